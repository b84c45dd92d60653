// TolvanHCS08, the windowed HCS08 flash programmer: choose an algorithm module, then erase,
// blank-check, program, verify and upload the part's flash with buttons, menus or the pick
// list.
#include <QApplication>
#include <QSocketNotifier>

#include <csignal>
#include <sys/socket.h>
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
#include "programmer/hcs08/ui/windowed_program.h"
#include "session/ui/debugger_shell.h"
#include "sim/cable/simulator.h"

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

// SIGTERM and SIGINT end the program the way closing its window does (the settings are
// stored); the signal only writes to this pipe, the event loop does the rest.
int signal_pipe[2] = {-1, -1};
void on_signal(int) {
    const char c = 1;
    (void)!::write(signal_pipe[1], &c, 1);
}

} // namespace

int main(int argc, char** argv) {
    using namespace varnok;
    if (auto code = answer_help_or_version(argc, argv, kAbout)) return *code;
    std::vector<std::string> arguments(argv + 1, argv + argc);
    // Without a display the program still starts (offscreen); nobody answers its questions.
    const bool headless = ui::running_without_display();
    if (headless && !std::getenv("QT_QPA_PLATFORM")) ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
    if (headless) ui::quiet_offscreen_messages();
    std::cout << std::unitbuf;

    std::string sim_error;
    auto simulator = sim::cable::Simulator::install_from_environment(system_clock(), &sim_error);
    if (!sim_error.empty()) {
        std::cerr << "TolvanHCS08: " << sim_error << std::endl;
        return 1;
    }

    QApplication app(argc, argv);
    QApplication::setQuitOnLastWindowClosed(false);

    programmer::hcs08::ui::WindowedProgramOptions options;
    options.arguments = arguments;
    std::error_code ec;
    const auto exe = std::filesystem::read_symlink("/proc/self/exe", ec);
    options.program_path = ec ? std::string(argv[0]) : exe.string();
    const AppPaths paths = AppPaths::from_environment();
    options.config_dir = paths.config_dir();
    options.data_dir = paths.data_dir();
    options.headless = headless;
    options.messages_folder = AppMessages::default_folder();

    int code = 0;
    {
        programmer::hcs08::ui::WindowedProgram program(options);
        std::unique_ptr<QSocketNotifier> notifier;
        if (::socketpair(AF_UNIX, SOCK_STREAM, 0, signal_pipe) == 0) {
            notifier = std::make_unique<QSocketNotifier>(signal_pipe[0], QSocketNotifier::Read);
            QObject::connect(notifier.get(), &QSocketNotifier::activated, [&program] {
                char c = 0;
                (void)!::read(signal_pipe[0], &c, 1);
                program.request_close();
            });
            std::signal(SIGTERM, on_signal);
            std::signal(SIGINT, on_signal);
        }
        code = program.run();
    }
    if (simulator && !simulator->finish(sim_error)) {
        std::cerr << "TolvanHCS08: " << sim_error << std::endl;
        if (code == 0) code = 1;
    }
    return code;
}
