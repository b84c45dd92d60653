#pragma once
// A small target command table for the command-language tests, with the numbers and the
// row order a family table has where it matters: LOAD in two rows, rows without a
// routine (switches), accepted rows and the register range. Its routines only count calls.
#include "session/command/command_numbers.h"
#include "session/command/command_sets.h"
#include "session/command/command_tables.h"

namespace varnok::testing {

struct TestCommands final : CommandGroup {
    static constexpr CommandGroupId kGroupId = CommandGroupId::family;
    void run(CommandContext&) { ++calls; }
    int calls = 0;
};

inline constexpr TargetCommandRow kTestRows[] = {
    {"G GO RUN", target_cmd::kGo, on<&TestCommands::run>, TargetNeeds::halted},
    {"HLOAD LOAD", target_cmd::kHighLevelLoad, on<&TestCommands::run>, TargetNeeds::halted},
    {"LOADBIN", target_cmd::kLoadBinary},
    {"GOTIL", target_cmd::kGotil, on<&TestCommands::run>, TargetNeeds::halted},
    {"ST STEP T", target_cmd::kStep, on<&TestCommands::run>, TargetNeeds::halted},
    {"BF FILL BF.B FILL.B", target_cmd::kFillBytes, on<&TestCommands::run>, TargetNeeds::halted},
    {"LOADALL LOAD", target_cmd::kLoadAll, on<&TestCommands::run>, TargetNeeds::halted},
    {"PC", target_cmd::kPc, on<&TestCommands::run>, TargetNeeds::halted},
    {"A ACCA ACC", 50, on<&TestCommands::run>, TargetNeeds::halted},
    {"XREG X", 64, on<&TestCommands::run>, TargetNeeds::halted},
    {"LOAD_BIN", target_cmd::kLoadBin},
    {"LOADV_BIN", target_cmd::kLoadVBin},
    {"RUNNING", target_cmd::kRunning},
    {"R", target_cmd::kRegisterBlock, on<&TestCommands::run>},
    {"QUIET", target_cmd::kQuiet, on<&TestCommands::run>},
    {"COM1", target_cmd::kCom1},
    {"VER VERSION", target_cmd::kVersion, on<&TestCommands::run>},
    {"CONFIG1", 320},
    {"IRQ INT", 421, kAccepted},
    {"TEST1", target_cmd::kTest1, kAccepted},
    {"TEST2", target_cmd::kTest2, kAccepted},
    {"TEST3", target_cmd::kTest3, kAccepted},
    {"FORCEBYPASS /FORCEBYPASS", 514},
    {"SYNCH", target_cmd::kSynch, on<&TestCommands::run>},
    {"HLOADDIALOG", target_cmd::kLoadDialog, on<&TestCommands::run>},
    {"DISABLEHV", 560},
};
inline constexpr std::size_t kTestKeywordRows = keyword_row_count(kTestRows);
inline constexpr auto kTestKeywordText = make_keyword_array<kTestKeywordRows>(kTestRows);
inline const TargetCommandTable kTestTable{kTestRows, {{kTestKeywordText.data(), kTestKeywordText.size()}}};

}  // namespace varnok::testing
