// CTolvanHCS08, the script-driven HCS08 flash programmer: runs a command file against the
// target and ends with an exit code that names the first failure (0 when every step
// succeeded).
#include <QApplication>

#include <unistd.h>

#include <filesystem>
#include <iostream>
#include <memory>
#include <string>
#include <vector>

#include "platform/app_messages.h"
#include "platform/paths.h"
#include "platform/program_about.h"
#include "programmer/hcs08/programmer_session.h"
#include "programmer/hcs08/ui/script_program.h"
#include "session/ui/debugger_shell.h"
#include "sim/cable/simulator.h"

namespace {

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
    using namespace varnok;
    if (auto code = answer_help_or_version(argc, argv, kAbout)) return *code;
    std::vector<std::string> arguments(argv + 1, argv + argc);

    // The simulated board (VARNOK_SIMULATOR) goes in before anything looks for a cable.
    std::string sim_error;
    auto simulator = sim::cable::Simulator::install_from_environment(system_clock(), &sim_error);
    if (!sim_error.empty()) {
        std::cerr << "CTolvanHCS08: " << sim_error << std::endl;
        return 1;
    }

    // Every status line reaches a log at once, also when stdout is a pipe or a file.
    std::cout << std::unitbuf;

    programmer::hcs08::ui::ScriptProgramOptions options;
    options.arguments = arguments;
    std::error_code ec;
    const auto exe = std::filesystem::read_symlink("/proc/self/exe", ec);
    options.program_path = ec ? std::string(argv[0]) : exe.string();
    const AppPaths paths = AppPaths::from_environment();
    options.config_dir = paths.config_dir();
    options.data_dir = paths.data_dir();
    options.console = programmer::hcs08::ui::script_program_console(arguments);
    options.unseen = !options.console && programmer::hcs08::ui::unseen_platform();
    options.out_is_terminal = ::isatty(1) == 1;
    options.console_keys = ::isatty(0) == 1;
    options.messages_folder = AppMessages::default_folder();

    std::unique_ptr<QApplication> app;
    if (!options.console) {
        if (options.unseen) ui::quiet_offscreen_messages();
        app = std::make_unique<QApplication>(argc, argv);
        QApplication::setQuitOnLastWindowClosed(false);
    }
    int code = 0;
    {
        programmer::hcs08::ui::ScriptProgram program(options);
        code = program.run();
    }
    std::cout.flush();
    if (simulator && !simulator->finish(sim_error)) {
        std::cerr << "CTolvanHCS08: " << sim_error << std::endl;
        if (code == 0) code = 1;
    }
    return code;
}
