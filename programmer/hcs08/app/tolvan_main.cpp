// TolvanHCS08, the windowed HCS08 flash programmer: choose an algorithm module, then erase,
// blank-check, program, verify and upload the part's flash with buttons, menus or the pick
// list.
#include "programmer/common/ui/program_main.h"
#include "programmer/hcs08/programmer_session.h"
#include "programmer/hcs08/ui/program_family.h"
#include "sim/select/simulator_select.h"

namespace {

constexpr varnok::ProgramAbout kAbout{
    "TolvanHCS08", varnok::programmer::hcs08::kProgrammerVersion,
    "TolvanHCS08 [options]\n"
    "The windowed HCS08 flash programmer. Options: 1..8 or LPTn, PCIn, USBn, PORT=..., INTERFACE=...,\n"
    "LPTADDR a, FREQ hz, PCI_DELAY n, BDM_SPEED n, IO_DELAY_CNT n, RESET_DELAY ms, V (no range\n"
    "check), NOSORT, NOSCAN, /NCL08, /NCL08SYNC n, ACTIVATECOMMAND=n. Without a display it runs\n"
    "offscreen.\n\n"
    "Exit codes: 0 the window was closed (or SIGINT/SIGTERM); 1 the connection dialog was\n"
    "cancelled; 42 a number on the command line is missing or wrong; 43 an unknown argument;\n"
    "54 PORT= and INTERFACE= do not fit; 93 a bad /NCL08SYNC value; 97 to 99 the desktop or\n"
    "chooser files cannot be read or made.\n"};

} // namespace

int main(int argc, char** argv) {
    using namespace varnok::programmer;
    const auto program = ui::with_simulated_board<varnok::sim::hcs08_simulator_from_environment>(
        {.about = kAbout, .family = hcs08::ui::family_for_arguments});
    return ui::windowed_program_main(argc, argv, program);
}
