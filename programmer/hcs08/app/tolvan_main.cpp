// TolvanHCS08, the windowed HCS08 flash programmer: choose an algorithm module, then erase,
// blank-check, program, verify and upload the part's flash with buttons, menus or the pick
// list.
#include <memory>
#include <string>

#include "platform/clock.h"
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

std::unique_ptr<varnok::sim::cable::Simulator> simulator;

} // namespace

int main(int argc, char** argv) {
    using namespace varnok;
    programmer::ui::ProgramMain program;
    program.about = kAbout;
    program.family = [](const std::vector<std::string>&) { return programmer::hcs08::ui::program_family(); };
    program.install_simulator = [](std::string& error) {
        simulator = sim::hcs08_simulator_from_environment(system_clock(), &error);
        if (simulator) simulator->install();
        return error.empty();
    };
    program.finish_simulator = [](std::string& error) { return !simulator || simulator->finish(error); };
    return programmer::ui::windowed_program_main(argc, argv, program);
}
