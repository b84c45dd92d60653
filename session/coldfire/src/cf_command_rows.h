#pragma once
// The keyword rows the ColdFire V1 and V2/V3/V4 target command tables share, in table order,
// for either command set (`S` names the build's own routines, which both sets declare alike).
// Each table appends the rows where the builds differ.
#include <cstddef>

#include "session/coldfire/command_table.h"
#include "session/command/target_command_table.h"

namespace varnok::coldfire::rows_detail {

inline constexpr std::size_t kSharedRows = 117;

template <std::size_t N>
struct RowArray {
    TargetCommandRow rows[N];
};

template <class S, std::size_t Tail>
consteval RowArray<kSharedRows + Tail> coldfire_rows(const TargetCommandRow (&tail)[Tail]) {
    using namespace target_cmd;
    using namespace cmd;
    constexpr TargetNeeds halted = TargetNeeds::halted;
    constexpr TargetNeeds anything = TargetNeeds::anything;
    constexpr CommandHandler reg = on<&S::cmd_register>;
    // Table order matters: lookups keep the last matching row, the switch reader the first.
    const TargetCommandRow shared[] = {
        {"G GO RUN", kGo, on<&RunControlCommands::cmd_go>, halted},
        {"HGO", kSourceGo, on<&RunControlCommands::cmd_source_go>, halted},
        {"BR", kBreakpoint, on<&BreakpointCommands::cmd_br>, halted},
        {"HLOAD LOAD", kHighLevelLoad, on<&DownloadCommands::cmd_hload>, halted},
        {"GOTIL", kGotil, on<&RunControlCommands::cmd_gotil>, halted},
        {"ST STEP T", kStep, on<&RunControlCommands::cmd_step>, halted},
        {"BF FILL BF.B FILL.B", kFillBytes, on<&MemoryCommands::cmd_fill_bytes>, halted},
        {"TRACE", kTrace, on<&RunControlCommands::cmd_trace>, halted},
        {"STEPTIL", kStepTil, on<&RunControlCommands::cmd_steptil>, halted},
        {"SYSTEMDATA", kSystemData},
        {"RESET", kReset, on<&S::cmd_reset>, anything},
        {"HST HT HSTEP", kSourceStep, on<&RunControlCommands::cmd_source_step>, halted},
        {"LPT1", kLpt1, on<&OptionCommands::cmd_lpt1>, anything},
        {"LPT2", kLpt2, on<&OptionCommands::cmd_lpt2>, anything},
        {"LPT3", kLpt3, on<&OptionCommands::cmd_lpt3>, anything},
        {"GOTILROM", kGotilRom, on<&RunControlCommands::cmd_gotilrom>, halted},
        {"WATCHDOG", kWatchdog, on<&S::cmd_watchdog>, halted},
        {"STEPFOR", kStepForever, on<&RunControlCommands::cmd_stepfor>, halted},
        {"HSTEPFOR CSTEPFOR", kSourceStepForever, on<&RunControlCommands::cmd_source_stepfor>, halted},
        {"VERIFY", kVerify, on<&DownloadCommands::cmd_verify>, halted},
        {"NOBR", kNoBreakpoint, on<&BreakpointCommands::cmd_nobr>, anything},
        {"TIME", kTime, on<&RunControlCommands::cmd_time>, halted},
        // LOADALL loads as LOAD does: an object file with its debug information.
        {"LOADALL", kLoadAll, on<&DownloadCommands::cmd_hload>, halted},
        {"PC", kPc, reg, halted},
        {"VBR VB", kVbr, reg, halted},
        {"CCR SR", kCcr, reg, halted},
        {"C", kFlagC, reg, halted},
        {"V", kFlagV, reg, halted},
        {"Z", kFlagZ, reg, halted},
        {"N", kFlagN, reg, halted},
        {"X", kFlagX, reg, halted},
        {"I0", kFlagI0, reg, halted},
        {"I1", kFlagI1, reg, halted},
        {"I2", kFlagI2, reg, halted},
        {"S", kFlagS, reg, halted},
        {"T0", kFlagT0, reg, halted},
        {"T1", kFlagT1, reg, halted},
        {"M", kFlagM, reg, halted},
        {"D0", kD0, reg, halted},
        {"D1", kD0 + 1, reg, halted},
        {"D2", kD0 + 2, reg, halted},
        {"D3", kD0 + 3, reg, halted},
        {"D4", kD0 + 4, reg, halted},
        {"D5", kD0 + 5, reg, halted},
        {"D6", kD0 + 6, reg, halted},
        {"D7", kD0 + 7, reg, halted},
        {"A0", kA0, reg, halted},
        {"A1", kA0 + 1, reg, halted},
        {"A2", kA0 + 2, reg, halted},
        {"A3", kA0 + 3, reg, halted},
        {"A4", kA0 + 4, reg, halted},
        {"A5", kA0 + 5, reg, halted},
        {"A6", kA0 + 6, reg, halted},
        {"A7", kA0 + 7, reg, halted},
        {"COUNT", kCount, on<&RunControlCommands::cmd_count>, halted},
        {"COUNTER", kCounter, on<&BreakpointCommands::cmd_counter>, anything},
        {"SERIAL", kSerial, on<&S::cmd_serial>, anything},
        {"SERIALON", kSerialOn, on<&S::cmd_serial_on>, anything},
        {"SERIALOFF", kSerialOff, on<&S::cmd_serial_off>, anything},
        // LOADV loads an S-record file (the start-up turns a command-line file into it).
        {"LOADV", kLoadV, on<&DownloadCommands::cmd_loadv>, halted},
        {"SFC", kSfc},
        {"DFC", kDfc},
        {"ASCIIF3", kAsciiF3, on<&OptionCommands::cmd_ascii_f3>, anything},
        {"ASCIIF6", kAsciiF6, on<&OptionCommands::cmd_ascii_f6>, anything},
        {"DEBUGGER_SFC", kDebuggerSfc},
        {"DEBUGGER_DFC", kDebuggerDfc},
        {"RUNNING", kRunning},
        {"GOEXIT", kGoExit, on<&RunControlCommands::cmd_goexit>, halted},
        // A binary image from an address; LOADV_BIN reads it back and compares.
        {"LOAD_BIN", kLoadBin, on<&DownloadCommands::cmd_load_bin>, halted},
        {"LOADV_BIN", kLoadVBin, on<&DownloadCommands::cmd_loadv_bin>, halted},
        {"STATUS", kStatus, on<&S::cmd_status>, halted},
        {"R", kRegisterBlock, on<&S::cmd_register_block>, halted},
        {"BGND_TIME", kBackgroundTime, on<&RunControlCommands::cmd_bgnd_time>, halted},
        {"QUIET", kQuiet, on<&OptionCommands::cmd_quiet>, anything},
        {"IO_DELAY_CNT", kIoDelayCount},
        {"DUMP_TRACE", kDumpTrace, on<&OptionCommands::cmd_dump_trace>, anything},
        {"BF.W FILL.W", kFillWords, on<&MemoryCommands::cmd_fill_words>, halted},
        {"BF.L FILL.L", kFillLongs, on<&MemoryCommands::cmd_fill_longs>, halted},
        {"SS", kSourceSteps, on<&RunControlCommands::cmd_ss>, halted},
        {"360_CHIP", k360Chip},
        {"340_CHIP", k340Chip},
        {"332_CHIP", k332Chip},
        {"BIM_MODULE", kBimModule},
        {"COM1", kCom1},
        {"COM2", kCom2},
        {"COM3", kCom3},
        {"COM4", kCom4},
        {"COM5", kCom5},
        {"COM6", kCom6},
        {"COM7", kCom7},
        {"COM8", kCom8},
        {"COM9", kCom9},
        {"BAUD", kBaud},
        {"FREQ", kFrequency},
        {"SIM", kSim},
        {"GONEXT", kGoNext, on<&RunControlCommands::cmd_gonext>, halted},
        {"SIM7", kSim7, on<&S::cmd_sim7>, anything},
        {"CONTROL", kControl, on<&S::cmd_control>, halted},
        {"MBAR", kMbar, on<&S::cmd_mbar>, anything},
        {"NOMBAR", kNoMbar},
        {"VER VERSION", kVersion, on<&OptionCommands::cmd_version>, anything},
        {"RESET_DELAY", kResetDelay},
        {"CHIPMODE", kChipMode, on<&S::cmd_chip_mode>, anything},
        {"CAPTURE", kCapture, on<&OptionCommands::cmd_capture>, anything},
        {"CAPTUREOFF", kCaptureOff, on<&OptionCommands::cmd_capture_off>, anything},
        {"SHOWTRACE", kShowTrace, on<&OptionCommands::cmd_show_trace>, anything},
        {"LPT4", kLpt4, on<&OptionCommands::cmd_lpt4>, anything},
        {"LPT5", kLpt5, on<&OptionCommands::cmd_lpt5>, anything},
        {"TEST1", kTest1, kAccepted},
        {"TEST2", kTest2, kAccepted},
        {"TEST3", kTest3, kAccepted},
        {"PCI1", kPci1},
        {"PCI2", kPci1 + 1},
        {"PCI3", kPci1 + 2},
        {"PCI4", kPci1 + 3},
        {"PCI5", kPci1 + 4},
        {"PCI6", kPci1 + 5},
    };
    static_assert(sizeof shared / sizeof shared[0] == kSharedRows);
    RowArray<kSharedRows + Tail> out{};
    std::size_t i = 0;
    for (const auto& row : shared) out.rows[i++] = row;
    for (const auto& row : tail) out.rows[i++] = row;
    return out;
}

// A build's keyword table: the shared rows, then the build's own `tail`.
template <class S, std::size_t Tail, const TargetCommandRow (&tail)[Tail]>
struct ColdFireTable {
    static constexpr auto all = coldfire_rows<S>(tail);
    static constexpr auto keyword_chars = make_keyword_array<keyword_row_count(all.rows)>(all.rows);
    static const TargetCommandTable& table() {
        static const TargetCommandTable built{all.rows, {{keyword_chars.data(), keyword_chars.size()}}};
        return built;
    }
};

}  // namespace varnok::coldfire::rows_detail
