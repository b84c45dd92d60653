#pragma once
// The target command rows every family's table holds, in table order, for the family command
// set `S` (whose reset, watchdog and register-block routines the rows name). A family's table
// weaves its own rows in where family_rows_here stands (weave_rows), so that one keyword table
// order holds: lookups keep the last matching row, the switch reader the first, and
// SHOWCOMMANDS lists the rows as they stand.
#include "session/command/command_numbers.h"
#include "session/command/target_command_table.h"
#include "session/target_commands/command_groups.h"

namespace varnok::shared_rows {

using namespace target_cmd;
inline constexpr TargetNeeds halted = TargetNeeds::halted;
inline constexpr TargetNeeds anything = TargetNeeds::anything;

template <class S>
inline constexpr TargetCommandRow rows[] = {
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
    family_rows_here,  // LOADALL, the registers
    {"COUNT", kCount, on<&RunControlCommands::cmd_count>, halted},
    {"COUNTER", kCounter, on<&BreakpointCommands::cmd_counter>, anything},
    family_rows_here,  // the serial line
    // LOADV loads an S-record file (the start-up turns a command-line file into it).
    {"LOADV", kLoadV, on<&DownloadCommands::cmd_loadv>, halted},
    family_rows_here,
    {"ASCIIF3", kAsciiF3, on<&OptionCommands::cmd_ascii_f3>, anything},
    {"ASCIIF6", kAsciiF6, on<&OptionCommands::cmd_ascii_f6>, anything},
    family_rows_here,
    {"RUNNING", kRunning},
    {"GOEXIT", kGoExit, on<&RunControlCommands::cmd_goexit>, halted},
    family_rows_here,
    {"R", kRegisterBlock, on<&S::cmd_register_block>, halted},
    {"BGND_TIME", kBackgroundTime, on<&RunControlCommands::cmd_bgnd_time>, halted},
    {"QUIET", kQuiet, on<&OptionCommands::cmd_quiet>, anything},
    {"IO_DELAY_CNT", kIoDelayCount},
    {"DUMP_TRACE", kDumpTrace, on<&OptionCommands::cmd_dump_trace>, anything},
    {"BF.W FILL.W", kFillWords, on<&MemoryCommands::cmd_fill_words>, halted},
    {"BF.L FILL.L", kFillLongs, on<&MemoryCommands::cmd_fill_longs>, halted},
    {"SS", kSourceSteps, on<&RunControlCommands::cmd_ss>, halted},
    family_rows_here,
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
    family_rows_here,
    {"GONEXT", kGoNext, on<&RunControlCommands::cmd_gonext>, halted},
    family_rows_here,
    {"VER VERSION", kVersion, on<&OptionCommands::cmd_version>, anything},
    family_rows_here,
    {"CAPTURE", kCapture, on<&OptionCommands::cmd_capture>, anything},
    {"CAPTUREOFF", kCaptureOff, on<&OptionCommands::cmd_capture_off>, anything},
    {"SHOWTRACE", kShowTrace, on<&OptionCommands::cmd_show_trace>, anything},
    family_rows_here,  // the parallel ports 4 and 5
    {"TEST1", kTest1, kAccepted},
    {"TEST2", kTest2, kAccepted},
    {"TEST3", kTest3, kAccepted},
};

}  // namespace varnok::shared_rows
