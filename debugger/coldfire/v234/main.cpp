// BrevikCFW for ColdFire V2, V3 and V4 cores (program file BrevikCFW234).
#include <QApplication>

#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <system_error>

#include "platform/clock.h"
#include "platform/paths.h"
#include "platform/program_about.h"
#include "session/coldfire/v234_command_table.h"
#include "session/ui/debugger_shell.h"
#include "session/ui/windows.h"
#include "sim/coldfire/simulator.h"
#include "v234_target_setup.h"

namespace {

// Installed for runs without a display, where Qt's offscreen platform repeats this harmless
// notice; other messages go to standard error in Qt's usual format.
void message_handler(QtMsgType type, const QMessageLogContext& context, const QString& text) {
    if (text.contains(QLatin1String("does not support propagateSizeHints"))) return;
    std::cerr << qPrintable(qFormatLogMessage(type, context, text)) << std::endl;
}

// Plain text that nothing checks against the code: the switches are passed on unparsed in
// options.arguments, and startup.brevik repeats startup_macro from cfv234_program_identity, so a
// change in either place has to be made here too.
constexpr const char* kUsage =
    "BrevikCFW234 [OBJECT-FILE] [SWITCH...] [-scriptfile MACRO-FILE]\n"
    "The in-circuit debugger for ColdFire V2, V3 and V4 cores. OBJECT-FILE is loaded into the\n"
    "target at the start (an S-record file, .s19 when the name has no extension; a .map file\n"
    "verifies its .s19 and loads its debug information). MACRO-FILE holds debugger commands,\n"
    "one per line, played after the start (else startup.brevik from the config folder, unless\n"
    "RUNNING is given). Relative names mean the current folder.\n"
    "Switches (any letter case):\n"
    "  LPT1 LPT2 LPT3            the parallel-port cable on that port\n"
    "  PCI1 .. PCI6              a PCI card channel\n"
    "  RUNNING                   join a running target without a reset\n"
    "  QUIET                     no window refreshes after commands\n"
    "  IO_DELAY_CNT n            the parallel cable's delay rounds\n"
    "  RESET_DELAY ms            the extra wait after a reset\n"
    "  PCI_DELAY n, BDM_SPEED n  the interface's shift speed\n"
    "  LPTADDR address           a parallel port by I/O address\n"
    "  NOSYNC                    no link test after commands\n"
    "  360_CHIP 340_CHIP 332_CHIP  the chip mode WATCHDOG and SIM7 look at\n\n"
    "Without a display (no DISPLAY or WAYLAND_DISPLAY, or QT_QPA_PLATFORM=offscreen) the\n"
    "windows stay offscreen: the status lines go to standard output, questions are answered\n"
    "on standard error (Cancel), keys come from standard input (ESC ends a macro file) and the\n"
    "program ends when its macro files have run.\n\n"
    "Exit codes: 0 the session ran (without a display: and no command reported an error);\n"
    "1 the start was given up, or the target was lost for good; 2 (without a display) a\n"
    "command reported an error; 130 or 143 stopped by SIGINT or SIGTERM.\n"
    "Environment: VARNOK_CONFIG_DIR (settings, desktop, logs), VARNOK_SIMULATOR=cfv234 or a\n"
    "simulator settings file (a simulated V2 or V4 board behind the parallel-port cable, the\n"
    "USB cable and the programmer), VARNOK_SIM_MEMORY=file (the simulated memory at the end).\n";

}  // namespace

// Order matters throughout: the Qt platform is settled before QApplication exists, and the
// simulator is installed before the shell is constructed, since the shell's factory builds the
// cable stack.
int main(int argc, char** argv) {
    using namespace varnok;
    const ProgramIdentity identity = app::cfv234_program_identity();
    // Answered before any Qt object is made, so help and version work without a display.
    if (auto code = answer_help_or_version(argc, argv, ProgramAbout{"BrevikCFW234", identity.version, kUsage}))
        return *code;
    const bool headless = ui::running_without_display();
    // QApplication picks its platform plugin while it is constructed, so the variable must be set
    // by then. A platform the user has named is kept.
    if (headless && !std::getenv("QT_QPA_PLATFORM")) ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
    if (headless) qInstallMessageHandler(message_handler);

    QApplication app(argc, argv);
    // Closing the last window must not end the event loop by itself, because the shell decides
    // when the session is over.
    QApplication::setQuitOnLastWindowClosed(false);

    const AppPaths paths = AppPaths::from_environment();
    ui::ShellOptions options;
    options.identity = identity;
    options.target_commands = &coldfire::cfv234_command_table();
    options.headless = headless;
    // Without a display there is no window to close, so the end of the macro files ends the
    // program.
    options.exit_after_macros = headless;
    std::error_code ec;
    // The link gives the real path of the executable even when it was started through PATH or a
    // symbolic link; argv[0] serves when the link can't be read.
    const auto exe = std::filesystem::read_symlink("/proc/self/exe", ec);
    options.program_path = ec ? std::string(argv[0]) : exe.string();
    // QApplication has by now removed the options it handles itself from argv and lowered argc, so
    // "-platform offscreen", for example, doesn't reach the debugger's own switches.
    for (int i = 1; i < argc; ++i) options.arguments.emplace_back(argv[i]);
    options.config_dir = paths.config_dir();
    options.data_dir = paths.data_dir();

    // The simulated board (VARNOK_SIMULATOR) goes in before anything looks for a cable.
    std::string sim_error;
    auto simulator = sim::coldfire::ColdFireSimulator::from_environment(system_clock(), &sim_error);
    // An error text ends the start with code 1. A null simulator without an error text is the
    // ordinary case of a run with no simulated board.
    if (!sim_error.empty()) {
        std::cerr << "BrevikCFW234: " << sim_error << std::endl;
        return 1;
    }
    if (simulator) simulator->install();

    app::Cfv234SetupOptions target_options;
    // The error stream and dialog parent stay null, which makes the console dialog fall back to
    // std::cerr.
    target_options.headless = headless;
    ui::DebuggerShell shell(options, system_clock(), [&](ui::ShellServices& services) {
        return app::make_cfv234_target(services, options, target_options);
    });
    int code = shell.run();
    std::cout.flush();
    // A failure to finish the simulator turns a code of 0 into 1 but doesn't hide an earlier
    // result: a session that ended with 2 still returns 2.
    if (simulator && !simulator->finish(sim_error)) {
        std::cerr << "BrevikCFW234: " << sim_error << std::endl;
        code = code ? code : 1;
    }
    return code;
}
