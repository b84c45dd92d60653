#include "programmer/common/ui/program_main.h"

#include <QApplication>
#include <QSocketNotifier>

#include <csignal>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <memory>

#include "platform/app_messages.h"
#include "platform/paths.h"
#include "programmer/common/ui/script_program.h"
#include "programmer/common/ui/windowed_program.h"
#include "platform/ui/display.h"

namespace varnok::programmer::ui {

namespace {

// Standard input is a file an argument names (the command file given as /dev/stdin): its
// lines are commands, not keys. Closed standard input has no keys either.
bool standard_input_named(const std::vector<std::string>& arguments) {
    struct stat in {};
    if (::fstat(0, &in) != 0) return true;
    for (const std::string& a : arguments) {
        struct stat named {};
        if (::stat(a.c_str(), &named) == 0 && named.st_dev == in.st_dev && named.st_ino == in.st_ino) return true;
    }
    return false;
}

std::string program_path(const char* argv0) {
    std::error_code ec;
    const auto exe = std::filesystem::read_symlink("/proc/self/exe", ec);
    return ec ? std::string(argv0) : exe.string();
}

bool simulator_installed(const ProgramMain& program) {
    std::string error;
    if (!program.install_simulator || program.install_simulator(error)) return true;
    std::cerr << program.about.name << ": " << error << std::endl;
    return false;
}

int simulator_finished(const ProgramMain& program, int code) {
    std::string error;
    if (!program.finish_simulator || program.finish_simulator(error)) return code;
    std::cerr << program.about.name << ": " << error << std::endl;
    return code == 0 ? 1 : code;
}

// The signal only writes to this pipe; the event loop does the rest.
int signal_pipe[2] = {-1, -1};
void on_signal(int) {
    const char c = 1;
    (void)!::write(signal_pipe[1], &c, 1);
}

} // namespace

int script_program_main(int argc, char** argv, const ProgramMain& program) {
    if (auto code = answer_help_or_version(argc, argv, program.about)) return *code;
    std::vector<std::string> arguments(argv + 1, argv + argc);
    if (!simulator_installed(program)) return 1;
    // Every status line reaches a log at once, also when stdout is a pipe or a file.
    std::cout << std::unitbuf;

    ScriptProgramOptions options;
    options.family = program.family(arguments);
    options.arguments = arguments;
    options.program_path = program_path(argv[0]);
    const AppPaths paths = AppPaths::from_environment();
    options.config_dir = paths.config_dir();
    options.data_dir = paths.data_dir();
    options.console = script_program_console(arguments);
    options.unseen = !options.console && unseen_platform();
    options.out_is_terminal = ::isatty(1) == 1;
    // Keys are read from standard input whatever it is (a terminal, a pipe, a file), as the
    // debugger reads them: Esc through a pipe stops a command as Esc typed does.
    options.console_keys = !standard_input_named(arguments);
    options.messages_folder = AppMessages::default_folder();

    std::unique_ptr<QApplication> app;
    if (!options.console) {
        if (options.unseen) varnok::ui::quiet_offscreen_messages();
        app = std::make_unique<QApplication>(argc, argv);
        QApplication::setQuitOnLastWindowClosed(false);
    }
    int code = 0;
    {
        ScriptProgram script(options);
        code = script.run();
    }
    std::cout.flush();
    return simulator_finished(program, code);
}

int windowed_program_main(int argc, char** argv, const ProgramMain& program) {
    if (auto code = answer_help_or_version(argc, argv, program.about)) return *code;
    std::vector<std::string> arguments(argv + 1, argv + argc);
    // Without a display the program still starts (offscreen); nobody answers its questions.
    const bool headless = varnok::ui::running_without_display();
    if (headless && !std::getenv("QT_QPA_PLATFORM")) ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
    if (headless) varnok::ui::quiet_offscreen_messages();
    std::cout << std::unitbuf;
    if (!simulator_installed(program)) return 1;

    QApplication app(argc, argv);
    QApplication::setQuitOnLastWindowClosed(false);

    WindowedProgramOptions options;
    options.family = program.family(arguments);
    options.arguments = arguments;
    options.program_path = program_path(argv[0]);
    const AppPaths paths = AppPaths::from_environment();
    options.config_dir = paths.config_dir();
    options.data_dir = paths.data_dir();
    options.headless = headless;
    options.messages_folder = AppMessages::default_folder();

    int code = 0;
    {
        WindowedProgram windowed(options);
        std::unique_ptr<QSocketNotifier> notifier;
        if (::socketpair(AF_UNIX, SOCK_STREAM, 0, signal_pipe) == 0) {
            notifier = std::make_unique<QSocketNotifier>(signal_pipe[0], QSocketNotifier::Read);
            QObject::connect(notifier.get(), &QSocketNotifier::activated, [&windowed] {
                char c = 0;
                (void)!::read(signal_pipe[0], &c, 1);
                windowed.request_close();
            });
            std::signal(SIGTERM, on_signal);
            std::signal(SIGINT, on_signal);
        }
        code = windowed.run();
    }
    return simulator_finished(program, code);
}

} // namespace varnok::programmer::ui
