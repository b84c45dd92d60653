// CTolvanHCS08, the script-driven HCS08 flash programmer: runs a command file against the
// target and ends with an exit code that names the first failure (0 when every step
// succeeded).
#include "programmer/common/ui/program_main.h"
#include "programmer/hcs08/programmer_session.h"
#include "programmer/hcs08/ui/program_family.h"
#include "sim/select/simulator_select.h"

namespace {

// The third string is the help text. Its first line starts with the program's name, and the
// "Usage: " that the help test looks for in front of it is put there by the code that prints it.
// The exit codes named here are what a batch file relies on, so they must agree with the table in
// ctolvan_e2e_test.cpp: 3, 32, 43, 45, 47 and 99 have rows there, and 59 has its own test.
constexpr varnok::ProgramAbout kAbout{
    "CTolvanHCS08", varnok::programmer::hcs08::kProgrammerVersion,
    "CTolvanHCS08 [options] [script]\n"
    "Runs the programming commands of the script (default: tolvan.cfg) on the HCS08 target.\n"
    "Options: 1..8 or LPTn, PCIn, USBn, PORT=..., INTERFACE=..., LPTADDR a, FREQ hz, PCI_DELAY n,\n"
    "BDM_SPEED n, IO_DELAY_CNT n, RESET_DELAY ms, V (no range check), NOSORT, NOSCAN, /NCL08,\n"
    "/NCL08SYNC n, ACTIVATECOMMAND=n, HIDEAPP (no window), ! (keep the window after a failure),\n"
    "? (keep it always). Without a display it runs without a window.\n\n"
    "Exit codes: 0 every step succeeded (end of the script or QU); otherwise the code of the\n"
    "first failure, for example 3 verify error, 11 algorithm file cannot be opened, 18\n"
    "programming failed, 32 port cannot be opened, 43 unknown argument or missing script, 45\n"
    "transfer to the interface failed, 47 unknown ':' line, 59 another instance is running,\n"
    "99 CPRGVIDM.DEF missing (the README lists them all).\n"};

} // namespace

int main(int argc, char** argv) {
    using namespace varnok::programmer;
    // family_for_arguments is handed over as a function and not called here, so the choice of
    // family waits until the arguments are known.
    const auto program = ui::with_simulated_board<varnok::sim::hcs08_simulator_from_environment>(
        {.about = kAbout, .family = hcs08::ui::family_for_arguments});
    // The value returned here becomes the process's exit code.
    return ui::script_program_main(argc, argv, program);
}
