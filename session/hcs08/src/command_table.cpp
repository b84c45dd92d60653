// The HCS08 target command table: every keyword in table order, its routine (in a shared
// command group, or the HCS08's own) and whether it needs a halted target. Rows without a
// routine are command-line switches or reserved.
#include "session/hcs08/command_table.h"

#include "session/hcs08/command_set.h"

namespace varnok::hcs08 {

namespace {

using S = Hcs08CommandSet;
using namespace target_cmd;
using namespace cmd;
constexpr TargetNeeds halted = TargetNeeds::halted;
constexpr TargetNeeds anything = TargetNeeds::anything;

// Table order matters: lookups keep the last matching row, the switch reader the first.
constexpr TargetCommandRow rows[] = {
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
    {"LOADALL LOAD", kLoadAll, on<&DownloadCommands::cmd_hload>, halted},
    {"PC", kPc, on<&S::cmd_register>, halted},
    {"A ACCA ACC", kA, on<&S::cmd_register>, halted},
    {"HX", kHx, on<&S::cmd_register>, halted},
    {"SP", kSp, on<&S::cmd_register>, halted},
    {"CCR", kCcr, on<&S::cmd_register>, halted},
    {"C", kFlagC, on<&S::cmd_register>, halted},
    {"V", kFlagV, on<&S::cmd_register>, halted},
    {"Z", kFlagZ, on<&S::cmd_register>, halted},
    {"N", kFlagN, on<&S::cmd_register>, halted},
    {"H", kFlagH, on<&S::cmd_register>, halted},
    {"I", kFlagI, on<&S::cmd_register>, halted},
    {"XREG X", kX, on<&S::cmd_register>, halted},
    {"HREG", kHreg, on<&S::cmd_register>, halted},
    {"COUNT", kCount, on<&RunControlCommands::cmd_count>, halted},
    {"COUNTER", kCounter, on<&BreakpointCommands::cmd_counter>, anything},
    {"MAC", kMac},
    {"SERIAL", kSerial, on<&OptionCommands::cmd_serial>, anything},
    {"SERIALON", kSerialOn, on<&OptionCommands::cmd_serial_on>, anything},
    {"SERIALOFF", kSerialOff, on<&OptionCommands::cmd_serial_off>, anything},
    {"LOADV", kLoadV, on<&DownloadCommands::cmd_loadv>, halted},
    {"ASCIIF3", kAsciiF3, on<&OptionCommands::cmd_ascii_f3>, anything},
    {"ASCIIF6", kAsciiF6, on<&OptionCommands::cmd_ascii_f6>, anything},
    {"RUNNING", kRunning},
    {"GOEXIT", kGoExit, on<&RunControlCommands::cmd_goexit>, halted},
    {"R", kRegisterBlock, on<&S::cmd_register_block>, halted},
    {"BGND_TIME", kBackgroundTime, on<&RunControlCommands::cmd_bgnd_time>, halted},
    {"QUIET", kQuiet, on<&OptionCommands::cmd_quiet>, anything},
    {"IO_DELAY_CNT", kIoDelayCount},
    {"DUMP_TRACE", kDumpTrace, on<&OptionCommands::cmd_dump_trace>, anything},
    {"BF.W FILL.W", kFillWords, on<&MemoryCommands::cmd_fill_words>, halted},
    {"BF.L FILL.L", kFillLongs, on<&MemoryCommands::cmd_fill_longs>, halted},
    {"SS", kSourceSteps, on<&RunControlCommands::cmd_ss>, halted},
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
    {"GONEXT", kGoNext, on<&RunControlCommands::cmd_gonext>, halted},
    {"_STATUS _CONTROL", kStatusControl, on<&S::cmd_status_register>, halted},
    {"VER VERSION", kVersion, on<&OptionCommands::cmd_version>, anything},
    {"CONFIG1", kConfig1},
    {"INTCLOCK", kIntClock},
    {"NOIRQHV", kNoIrqHv},
    {"NORESETHV", kNoResetHv},
    {"NOCLOCKOUT", kNoClockOut},
    {"CAPTURE", kCapture, on<&OptionCommands::cmd_capture>, anything},
    {"CAPTUREOFF", kCaptureOff, on<&OptionCommands::cmd_capture_off>, anything},
    {"SHOWTRACE", kShowTrace, on<&OptionCommands::cmd_show_trace>, anything},
    {"STACK", kStack, on<&OptionCommands::cmd_stack>, halted},
    {"IRQ INT", kIrq, kAccepted},
    {"RAM_START", kRamStart},
    {"BREAK_BASE LPT4", kLpt4, on<&OptionCommands::cmd_lpt4>, anything},
    {"/B LPT5", kLpt5, on<&OptionCommands::cmd_lpt5>, anything},
    {"TEST1", kTest1, kAccepted},
    {"TEST2", kTest2, kAccepted},
    {"TEST3", kTest3, kAccepted},
    {"HALVIK08 /HALVIK08", kHalvik08},
    {"MON08 /MON08", kMon08},
    {"NODTR /NODTR", kNoDtr},
    {"NODTRADD /NODTRADD", kNoDtrAdd},
    {"FORCEBYPASS /FORCEBYPASS", kForceBypass},
    {"FORCEPASS /FORCEPASS", kForcePass},
    {"HRESET", kHReset},
    {"_12R", k12R, on<&S::cmd_read_cable_words>, anything},
    {"_FREQ", kBdcFrequency, on<&S::cmd_freq>, halted},
    {"_STEPSYNC", kStepSync, on<&S::cmd_stepsync>, anything},
    {"_FAST", kFast, on<&S::cmd_fast>, halted},
    {"_GOBDCOFF", kGoBdcOff, on<&S::cmd_go_bdc_off>, halted},
    {"_SYNC", kSync, on<&S::cmd_sync>, anything},
    {"PROFILE", kProfile, on<&S::cmd_profile>, halted},
    {"TRIGGER", kTrigger, on<&S::cmd_trigger>, anything},
    {"ARM", kArm, on<&S::cmd_arm>, anything},
    {"SHOWDATA", kShowData, on<&S::cmd_show_data>, anything},
    {"LPTADDR", kLptAddress},
    {"_NOPOLL", kNoPoll, on<&OptionCommands::cmd_no_poll>, anything},
    {"_SEND8", kSend8, on<&S::cmd_send8>, anything},
    {"_CLKSW", kClockSwitch, on<&S::cmd_clock_switch>, halted},
    {"/NCL08", kNcl08},
    {"/NCL08SYNC", kNcl08Sync},
    {"SYNCH", kSynch, on<&OptionCommands::cmd_synch>, anything},
    {"ALTCLOCK", kAltClock, on<&S::cmd_alt_clock>, halted},
    {"BUSCLOCK", kBusClock, on<&S::cmd_bus_clock>, halted},
    {"HLOADDIALOG", kLoadDialog, on<&S::cmd_load_dialog>, halted},
    {"DISABLEHV", kDisableHv},
};
static_assert(keyword_row_count(rows) == 141);

constexpr auto keyword_chars = make_keyword_array<keyword_row_count(rows)>(rows);

}  // namespace

const TargetCommandTable& target_command_table() {
    static const TargetCommandTable table{rows, {{keyword_chars.data(), keyword_chars.size()}}};
    return table;
}

}  // namespace varnok::hcs08
