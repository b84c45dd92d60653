// CTolvanCFZ, the script-driven ColdFire flash programmer: runs a command file against a
// ColdFire V1 target (or, with V234, a V2/V3/V4 target) and ends with an exit code that names
// the first failure (0 when every step succeeded).
#include "programmer/common/ui/program_main.h"
#include "programmer/coldfire/cf_session.h"
#include "programmer/coldfire/ui/program_family.h"
#include "sim/select/simulator_select.h"

namespace {

constexpr varnok::ProgramAbout kAbout{
    "CTolvanCFZ", varnok::programmer::coldfire::kV1Version,
    "CTolvanCFZ [options] [script]\n"
    "Runs the programming commands of the script (default: tolvan.cfg) on the ColdFire V1 target;\n"
    "V234 programs V2/V3/V4 targets instead.\n"
    "Options: 1..8 or LPTn, PCIn, USBn, PORT=..., INTERFACE=..., LPTADDR a, FREQ hz, PCI_DELAY n,\n"
    "BDM_SPEED n, IO_DELAY_CNT n, RESET_DELAY ms, V (no range check), NOSORT, NOSCAN, NOSYNC,\n"
    "BIM_MODULE, V234, ACTIVATECOMMAND=n, HIDEAPP (no window), ! (keep the window after a\n"
    "failure), ? (keep it always). Without a display it runs without a window.\n\n"
    "Exit codes: 0 every step succeeded (end of the script or QU); otherwise the code of the\n"
    "first failure, for example 3 verify error, 11 algorithm file cannot be opened, 18\n"
    "programming failed, 32 port not available, 33 command inactive, 39 bad hexadecimal\n"
    "argument, 40 no script and no tolvan.cfg, 42 bad number on the command line, 43 unknown\n"
    "argument, 45 lost contact with the interface, 47 unknown ':' line, 54 PORT=/INTERFACE=\n"
    "mismatch, 59 another instance is running, 99 CPRGVIDM.DEF missing (the README lists them all).\n"};

} // namespace

int main(int argc, char** argv) {
    using namespace varnok::programmer;
    const auto program = ui::with_simulated_board<varnok::sim::simulator_from_environment>(
        {.about = kAbout, .family = coldfire::ui::family_for_arguments});
    return ui::script_program_main(argc, argv, program);
}
