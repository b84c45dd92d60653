#pragma once
// The keyword rows the ColdFire V1 and V2/V3/V4 target command tables share, for either
// command set (`S` names the build's own routines, which both sets declare alike), woven into
// the rows every family shares. Each table appends the rows where the builds differ.
#include <cstddef>

#include "session/coldfire/command_table.h"
#include "session/command/target_command_table.h"
#include "session/target_commands/shared_command_rows.h"

namespace varnok::coldfire::rows_detail {

using namespace target_cmd;
using namespace cmd;
inline constexpr TargetNeeds halted = TargetNeeds::halted;
inline constexpr TargetNeeds anything = TargetNeeds::anything;

template <class S>
inline constexpr CommandHandler reg = on<&S::cmd_register>;

// The ColdFire's own rows; each shared_rows_here takes the next run of the shared rows.
template <class S>
inline constexpr TargetCommandRow coldfire_rows[] = {
    shared_rows_here,  // G .. TIME
    // LOADALL loads as LOAD does: an object file with its debug information.
    {"LOADALL", kLoadAll, on<&DownloadCommands::cmd_hload>, halted},
    {"PC", kPc, reg<S>, halted},
    {"VBR VB", kVbr, reg<S>, halted},
    {"CCR SR", kCcr, reg<S>, halted},
    {"C", kFlagC, reg<S>, halted},
    {"V", kFlagV, reg<S>, halted},
    {"Z", kFlagZ, reg<S>, halted},
    {"N", kFlagN, reg<S>, halted},
    {"X", kFlagX, reg<S>, halted},
    {"I0", kFlagI0, reg<S>, halted},
    {"I1", kFlagI1, reg<S>, halted},
    {"I2", kFlagI2, reg<S>, halted},
    {"S", kFlagS, reg<S>, halted},
    {"T0", kFlagT0, reg<S>, halted},
    {"T1", kFlagT1, reg<S>, halted},
    {"M", kFlagM, reg<S>, halted},
    {"D0", kD0, reg<S>, halted},
    {"D1", kD0 + 1, reg<S>, halted},
    {"D2", kD0 + 2, reg<S>, halted},
    {"D3", kD0 + 3, reg<S>, halted},
    {"D4", kD0 + 4, reg<S>, halted},
    {"D5", kD0 + 5, reg<S>, halted},
    {"D6", kD0 + 6, reg<S>, halted},
    {"D7", kD0 + 7, reg<S>, halted},
    {"A0", kA0, reg<S>, halted},
    {"A1", kA0 + 1, reg<S>, halted},
    {"A2", kA0 + 2, reg<S>, halted},
    {"A3", kA0 + 3, reg<S>, halted},
    {"A4", kA0 + 4, reg<S>, halted},
    {"A5", kA0 + 5, reg<S>, halted},
    {"A6", kA0 + 6, reg<S>, halted},
    {"A7", kA0 + 7, reg<S>, halted},
    shared_rows_here,  // COUNT COUNTER
    {"SERIAL", kSerial, on<&S::cmd_serial>, anything},
    {"SERIALON", kSerialOn, on<&S::cmd_serial_on>, anything},
    {"SERIALOFF", kSerialOff, on<&S::cmd_serial_off>, anything},
    shared_rows_here,  // LOADV
    {"SFC", kSfc},
    {"DFC", kDfc},
    shared_rows_here,  // ASCIIF3 ASCIIF6
    {"DEBUGGER_SFC", kDebuggerSfc},
    {"DEBUGGER_DFC", kDebuggerDfc},
    shared_rows_here,  // RUNNING GOEXIT
    // A binary image from an address; LOADV_BIN reads it back and compares.
    {"LOAD_BIN", kLoadBin, on<&DownloadCommands::cmd_load_bin>, halted},
    {"LOADV_BIN", kLoadVBin, on<&DownloadCommands::cmd_loadv_bin>, halted},
    {"STATUS", kStatus, on<&S::cmd_status>, halted},
    shared_rows_here,  // R .. SS
    {"360_CHIP", k360Chip},
    {"340_CHIP", k340Chip},
    {"332_CHIP", k332Chip},
    {"BIM_MODULE", kBimModule},
    shared_rows_here,  // COM1 .. FREQ
    {"SIM", kSim},
    shared_rows_here,  // GONEXT
    {"SIM7", kSim7, on<&S::cmd_sim7>, anything},
    {"CONTROL", kControl, on<&S::cmd_control>, halted},
    {"MBAR", kMbar, on<&S::cmd_mbar>, anything},
    {"NOMBAR", kNoMbar},
    shared_rows_here,  // VER
    {"RESET_DELAY", kResetDelay},
    {"CHIPMODE", kChipMode, on<&S::cmd_chip_mode>, anything},
    shared_rows_here,  // CAPTURE CAPTUREOFF SHOWTRACE
    {"LPT4", kLpt4, on<&OptionCommands::cmd_lpt4>, anything},
    {"LPT5", kLpt5, on<&OptionCommands::cmd_lpt5>, anything},
    shared_rows_here,  // TEST1 .. TEST3
    {"PCI1", kPci1},
    {"PCI2", kPci1 + 1},
    {"PCI3", kPci1 + 2},
    {"PCI4", kPci1 + 3},
    {"PCI5", kPci1 + 4},
    {"PCI6", kPci1 + 5},
};

// A build's keyword table: the shared rows and the ColdFire's, then the build's own `tail`.
template <class S, std::size_t Tail, const TargetCommandRow (&tail)[Tail]>
struct ColdFireTable {
    static constexpr auto own = join_rows(coldfire_rows<S>, tail);
    static constexpr auto all =
        weave_rows<woven_row_count(shared_rows::rows<S>, own.rows)>(shared_rows::rows<S>, own.rows);
    static const TargetCommandTable& table() { return command_table_of<all>(); }
};

}  // namespace varnok::coldfire::rows_detail
