// TolvanCFZ, the windowed ColdFire flash programmer for V1 targets (or, with V234, V2/V3/V4
// targets): choose an algorithm module, then erase, blank-check, program, verify and upload
// the part's flash with buttons, menus or the pick list.
#include "programmer/common/ui/program_main.h"
#include "programmer/coldfire/cf_session.h"
#include "programmer/coldfire/ui/program_family.h"
#include "sim/select/simulator_select.h"

namespace {

constexpr varnok::ProgramAbout kAbout{
    "TolvanCFZ", varnok::programmer::coldfire::kV1Version,
    "TolvanCFZ [options]\n"
    "The windowed ColdFire flash programmer for V1 targets; V234 makes it the V2/V3/V4 build\n"
    "(Version 1.68). Options: 1..8 or LPTn, PCIn, USBn, PORT=..., INTERFACE=..., LPTADDR a,\n"
    "FREQ hz, PCI_DELAY n, BDM_SPEED n, IO_DELAY_CNT n, RESET_DELAY ms, V (no range check),\n"
    "NOSORT, NOSCAN, NOSYNC, BIM_MODULE, V234, ACTIVATECOMMAND=n. Without a display it runs\n"
    "offscreen.\n\n"
    "Exit codes: 0 the window was closed (or SIGINT/SIGTERM); 1 the connection dialog was\n"
    "cancelled; 32 no port could be opened; 42 a number on the command line is missing or\n"
    "wrong; 43 an unknown argument; 54 PORT= and INTERFACE= do not fit; 97 to 99 the desktop\n"
    "or chooser files cannot be read or made.\n"};

} // namespace

int main(int argc, char** argv) {
    using namespace varnok::programmer;
    const auto program = ui::with_simulated_board<varnok::sim::simulator_from_environment>(
        {.about = kAbout, .family = coldfire::ui::family_for_arguments});
    return ui::windowed_program_main(argc, argv, program);
}
