// BrevikCFW, the ColdFire V1 in-circuit debugger.
#include <QApplication>

#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <memory>
#include <system_error>

#include "platform/clock.h"
#include "platform/paths.h"
#include "platform/program_about.h"
#include "session/coldfire/command_table.h"
#include "session/ui/debugger_shell.h"
#include "sim/coldfire/simulator.h"
#include "target_setup.h"

namespace {

// The offscreen platform reports window features it cannot show; those reports only
// clutter the console of a run without a display.
void message_handler(QtMsgType type, const QMessageLogContext& context, const QString& text) {
    if (text.contains(QLatin1String("does not support propagateSizeHints"))) return;
    std::cerr << qPrintable(qFormatLogMessage(type, context, text)) << std::endl;
}

constexpr const char* kUsage =
    "BrevikCFW [OBJECT-FILE] [SWITCH...] [-scriptfile MACRO-FILE]\n"
    "The ColdFire V1 in-circuit debugger. OBJECT-FILE is loaded into the target at the start:\n"
    "an S-record file (.s19 when the name has no extension), or a .map file, whose .s19 is\n"
    "verified and whose debug information is loaded (LOAD loads ELF files from gcc with their\n"
    "debug information). MACRO-FILE holds debugger\n"
    "commands, one per line, played after the start (else startup.brevik from the config\n"
    "folder, unless RUNNING is given). Relative names mean the current folder.\n"
    "Switches (any letter case):\n"
    "  LPT1 LPT2 LPT3 PCI1..PCI6 the port of that number\n"
    "  RUNNING                   attach to a running target without a reset\n"
    "  QUIET                     no target reads for the windows\n"
    "  NOSYNC                    no communication check after each command\n"
    "  IO_DELAY_CNT n            the background-debug clock divider (not 0)\n"
    "  RESET_DELAY ms            the reset delay in milliseconds\n"
    "  PCI_DELAY n, BDM_SPEED n  the interface speed index\n"
    "  LPTADDR address           a parallel port by I/O address\n"
    "  360_CHIP 340_CHIP 332_CHIP  the chip mode\n\n"
    "Without a display (no DISPLAY or WAYLAND_DISPLAY, or QT_QPA_PLATFORM=offscreen) the\n"
    "windows stay offscreen: the status lines go to standard output, questions are answered\n"
    "on standard error (Cancel; the connection dialog answers Connect a few times, then\n"
    "Abort), keys come from standard input (ESC ends a macro file) and the program ends when\n"
    "its macro files have run. SIGINT (Ctrl+C) or SIGTERM stops a running command as a key\n"
    "does, puts every breakpoint word back and ends the program; a second one ends it at once.\n\n"
    "Exit codes: 0 the session ran (without a display: and no command reported an error);\n"
    "1 the start was given up, or the target was lost for good; 2 (without a display) a\n"
    "command reported an error; 130 or 143 stopped by SIGINT or SIGTERM.\n"
    "Environment: VARNOK_CONFIG_DIR (settings, desktop, logs), VARNOK_SIMULATOR=cfv1 (a\n"
    "simulated cable and ColdFire V1 part), VARNOK_SIM_MEMORY=file (the simulated part's\n"
    "memory at the end).\n";

}  // namespace

int main(int argc, char** argv) {
    using namespace varnok;
    const ProgramIdentity identity = cfapp::program_identity();
    if (auto code = answer_help_or_version(argc, argv, ProgramAbout{"BrevikCFW", identity.version, kUsage}))
        return *code;
    // Without a display the debugger still runs its macro files, offscreen, and prints its
    // status lines, so it can be used from scripts and on build machines.
    const bool headless = ui::running_without_display();
    if (headless && !std::getenv("QT_QPA_PLATFORM")) ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
    if (headless) qInstallMessageHandler(message_handler);

    QApplication app(argc, argv);
    // The program ends when the main window closes, not when the last window does.
    QApplication::setQuitOnLastWindowClosed(false);

    const AppPaths paths = AppPaths::from_environment();
    ui::ShellOptions options;
    options.identity = identity;
    options.target_commands = &coldfire::cfv1_command_table();
    options.headless = headless;
    options.exit_after_macros = headless;
    std::error_code ec;
    const auto exe = std::filesystem::read_symlink("/proc/self/exe", ec);
    options.program_path = ec ? std::string(argv[0]) : exe.string();
    for (int i = 1; i < argc; ++i) options.arguments.emplace_back(argv[i]);
    options.config_dir = paths.config_dir();
    options.data_dir = paths.data_dir();

    // The simulated part (VARNOK_SIMULATOR) goes in before anything looks for a cable.
    std::string sim_error;
    auto simulator = sim::coldfire::ColdFireSimulator::from_environment(system_clock(), &sim_error);
    if (!sim_error.empty()) {
        std::cerr << "BrevikCFW: " << sim_error << std::endl;
        return 1;
    }
    if (simulator && !simulator->v1()) {
        std::cerr << "BrevikCFW: this build debugs ColdFire V1 parts; VARNOK_SIMULATOR names a V2/V3/V4 board"
                  << std::endl;
        return 1;
    }
    if (simulator) simulator->install();

    std::unique_ptr<ui::ProgramDebugInfo> debug_info;
    cfapp::TargetSetupOptions target_options;
    target_options.headless = headless;
    ui::DebuggerShell shell(options, system_clock(), [&](ui::ShellServices& services) {
        debug_info = cfapp::make_debug_info(services, headless, options.config_dir, options.data_dir);
        return cfapp::make_cfv1_target(services, *debug_info, target_options);
    });
    int code = shell.run();
    std::cout.flush();
    if (simulator && !simulator->finish(sim_error)) {
        std::cerr << "BrevikCFW: " << sim_error << std::endl;
        code = code ? code : 1;
    }
    return code;
}
