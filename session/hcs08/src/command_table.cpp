// The HCS08 target command table: every keyword in table order, its routine (in a shared
// command group, or the HCS08's own) and whether it needs a halted target. Rows without a
// routine are command-line switches or reserved.
#include "session/hcs08/command_table.h"

#include "session/hcs08/command_set.h"
#include "session/target_commands/shared_command_rows.h"

namespace varnok::hcs08 {

namespace {

using S = Hcs08CommandSet;
using namespace target_cmd;
using namespace cmd;
// The last column of each row uses these two short names. A row here that names a routine with
// on<> states its need; rows that only carry a keyword and an id leave it out. The register and
// flag rows all lead to cmd_register and ask for a halted target, so that one routine has to tell
// from the command which register is meant. A first column with blanks lists several spellings of
// one command: A, ACCA and ACC all give kA.
constexpr TargetNeeds halted = TargetNeeds::halted;
constexpr TargetNeeds anything = TargetNeeds::anything;

// The HCS08's own rows; each shared_rows_here takes the next run of the shared rows.
constexpr TargetCommandRow own_rows[] = {
    shared_rows_here,  // G .. TIME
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
    shared_rows_here,  // COUNT COUNTER
    {"MAC", kMac},
    {"SERIAL", kSerial, on<&OptionCommands::cmd_serial>, anything},
    {"SERIALON", kSerialOn, on<&OptionCommands::cmd_serial_on>, anything},
    {"SERIALOFF", kSerialOff, on<&OptionCommands::cmd_serial_off>, anything},
    shared_rows_here,  // LOADV
    shared_rows_here,  // ASCIIF3 ASCIIF6
    shared_rows_here,  // RUNNING GOEXIT
    shared_rows_here,  // R .. SS
    shared_rows_here,  // COM1 .. FREQ
    shared_rows_here,  // GONEXT
    {"_STATUS _CONTROL", kStatusControl, on<&S::cmd_status_register>, halted},
    shared_rows_here,  // VER
    {"CONFIG1", kConfig1},
    {"INTCLOCK", kIntClock},
    {"NOIRQHV", kNoIrqHv},
    {"NORESETHV", kNoResetHv},
    {"NOCLOCKOUT", kNoClockOut},
    shared_rows_here,  // CAPTURE CAPTUREOFF SHOWTRACE
    {"STACK", kStack, on<&OptionCommands::cmd_stack>, halted},
    {"IRQ INT", kIrq, kAccepted},
    {"RAM_START", kRamStart},
    {"BREAK_BASE LPT4", kLpt4, on<&OptionCommands::cmd_lpt4>, anything},
    {"/B LPT5", kLpt5, on<&OptionCommands::cmd_lpt5>, anything},
    shared_rows_here,  // TEST1 .. TEST3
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

// Each shared_rows_here marker is replaced by the next run of shared rows, so markers count by
// position and the remarks beside them change nothing. The six markers in a row after SERIALOFF
// therefore stand for six successive runs; dropping one would move every later run up to the
// marker before it. The length is worked out from the same two arrays that are then woven, and
// both calls must name the same pair. As the result is constexpr, the weaving happens while
// compiling.
constexpr auto rows =
    weave_rows<woven_row_count(shared_rows::rows<S>, own_rows)>(shared_rows::rows<S>, own_rows);

}  // namespace

// The rows go in as a template argument, so which table this is gets settled at compile time. The
// result is a reference, not a copy.
const TargetCommandTable& target_command_table() { return command_table_of<rows>(); }

}  // namespace varnok::hcs08
