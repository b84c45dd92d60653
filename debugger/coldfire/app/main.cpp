// BrevikCFW, the ColdFire in-circuit debugger: the ColdFire V1 build, or the build for V2, V3
// and V4 cores when V234 is on the command line (as the ColdFire programmers choose theirs).
#include <QApplication>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <memory>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include "platform/clock.h"
#include "platform/paths.h"
#include "platform/program_about.h"
#include "platform/ui/deferred_icons.h"
#include "platform/ui/display.h"
#include "session/coldfire/command_table.h"
#include "session/coldfire/v234_command_table.h"
#include "windows/ui/debugger_shell.h"
#include "sim/select/simulator_select.h"
#include "target_setup.h"
#include "v234_target_setup.h"

namespace {

// The offscreen platform reports window features it cannot show; those reports only
// clutter the console of a run without a display.
void message_handler(QtMsgType type, const QMessageLogContext& context, const QString& text) {
    // Only this one report is dropped; the rest keep Qt's usual formatting and go to standard
    // error, away from the status lines on standard output.
    if (text.contains(QLatin1String("does not support propagateSizeHints"))) return;
    std::cerr << qPrintable(qFormatLogMessage(type, context, text)) << std::endl;
}

constexpr const char* kUsage =
    "BrevikCFW [V234] [OBJECT-FILE] [SWITCH...] [-scriptfile MACRO-FILE]\n"
    "The ColdFire in-circuit debugger: the build for ColdFire V1 parts, or with V234 (any\n"
    "letter case, anywhere on the command line) the build for ColdFire V2, V3 and V4 cores.\n"
    "OBJECT-FILE is loaded into the target at the start: an S-record file (.s19 when the name\n"
    "has no extension), or a .map file, whose .s19 is verified and whose debug information is\n"
    "loaded (LOAD and HLOAD load ELF files from gcc with their debug information). MACRO-FILE\n"
    "holds debugger commands, one per line, played after the start (else startup.brevik from\n"
    "the config folder, unless RUNNING is given). Relative names mean the current folder.\n"
    "Switches of both builds (any letter case):\n"
    "  LPT1 LPT2 LPT3            the parallel-port cable on that port\n"
    "  PCI1 .. PCI6              a PCI card channel\n"
    "  RUNNING                   join a running target without a reset\n"
    "  QUIET                     no target reads for the windows after commands\n"
    "  NOSYNC                    no communication check (link test) after each command\n"
    "  RESET_DELAY ms            the extra wait after a reset, in milliseconds\n"
    "  PCI_DELAY n, BDM_SPEED n  the interface speed index\n"
    "  LPTADDR address           a parallel port by I/O address\n"
    "  360_CHIP 340_CHIP 332_CHIP  the chip mode (V2/V3/V4: the one WATCHDOG and SIM7 look at)\n"
    "  IO_DELAY_CNT n            V1: the background-debug clock divider (not 0);\n"
    "                            V2/V3/V4: the parallel cable's delay rounds\n\n"
    "Without a display (no DISPLAY or WAYLAND_DISPLAY, or QT_QPA_PLATFORM=offscreen) the\n"
    "windows stay offscreen: the status lines go to standard output, questions are answered\n"
    "on standard error (Cancel; in the V1 build the connection dialog answers Connect a few\n"
    "times, then Abort), keys come from standard input (ESC ends a macro file) and the\n"
    "program ends when its macro files have run. SIGINT (Ctrl+C) or SIGTERM stops a running\n"
    "command as a key does, puts every breakpoint word back and ends the program; a second\n"
    "one ends it at once.\n\n"
    "Exit codes: 0 the session ran (without a display: and no command reported an error);\n"
    "1 the start was given up, or the target was lost for good; 2 (without a display) a\n"
    "command reported an error; 130 or 143 stopped by SIGINT or SIGTERM.\n"
    "Environment: VARNOK_CONFIG_DIR (settings, desktop, logs), VARNOK_SIMULATOR=cfv1 (a\n"
    "simulated cable and ColdFire V1 part) or, with V234, VARNOK_SIMULATOR=cfv234 or a\n"
    "simulator settings file (a simulated V2 or V4 board behind the parallel-port cable, the\n"
    "USB cable and the programmer), VARNOK_SIM_MEMORY=file (the simulated memory at the end).\n";

// The length test comes first, so an empty argument is never indexed. The match is exact: V234 and
// v234 count, -V234 does not.
bool is_v234_switch(std::string_view arg) {
    return arg.size() == 4 && (arg[0] == 'V' || arg[0] == 'v') && arg.substr(1) == "234";
}

}  // namespace

int main(int argc, char** argv) {
    using namespace varnok;
    // V234 picks the build and leaves the command line before anything else reads it.
    std::vector<char*> args(argv, argv + argc);
    // The search starts after the program name, which stays even if it happens to read V234. Every
    // occurrence is removed and the order of the others is kept: prog V234 a.s19 becomes prog
    // a.s19.
    const auto first_v234 = std::remove_if(args.begin() + (argc > 0 ? 1 : 0), args.end(),
                                           [](const char* a) { return is_v234_switch(a); });
    // Has to be decided before the erase, after which the new end equals the old cut point and the
    // switch would look absent.
    const bool v234 = first_v234 != args.end();
    args.erase(first_v234, args.end());
    // Counted before the closing null pointer is added, so that pointer is not taken for an
    // argument.
    int arg_count = static_cast<int>(args.size());
    args.push_back(nullptr);  // argv ends with a null pointer, QApplication included

    const ProgramIdentity identity = v234 ? app::cfv234_program_identity() : cfapp::program_identity();
    // Answered before QApplication exists, so help and version need no display.
    if (auto code = answer_help_or_version(arg_count, args.data(), ProgramAbout{"BrevikCFW", identity.version, kUsage}))
        return *code;
    // Without a display the debugger still runs its macro files, offscreen, and prints its
    // status lines, so it can be used from scripts and on build machines.
    const bool headless = ui::running_without_display();
    // Qt picks its platform when QApplication is constructed, so this must come before it. A
    // platform the user has chosen is left alone.
    if (headless && !std::getenv("QT_QPA_PLATFORM")) ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
    if (headless) qInstallMessageHandler(message_handler);

    // QApplication keeps references to the count and the array and removes the options it handles
    // itself, so both must outlive it, and the loop that fills the shell's arguments below sees
    // only what is left.
    QApplication app(arg_count, args.data());
    ui::defer_toolbar_extension_icons();
    // The program ends when the main window closes, not when the last window does.
    QApplication::setQuitOnLastWindowClosed(false);

    const AppPaths paths = AppPaths::from_environment();
    ui::ShellOptions options;
    options.identity = identity;
    options.target_commands = v234 ? &coldfire::cfv234_command_table() : &coldfire::cfv1_command_table();
    options.headless = headless;
    // With no window to close, the end of the macro files has to end the program.
    options.exit_after_macros = headless;
    std::error_code ec;
    // The link gives the real path of the executable even when it was started through the search
    // path; argv[0] is the fallback when it cannot be read.
    const auto exe = std::filesystem::read_symlink("/proc/self/exe", ec);
    options.program_path = ec ? std::string(argv[0]) : exe.string();
    for (int i = 1; i < arg_count; ++i) options.arguments.emplace_back(args[i]);
    options.config_dir = paths.config_dir();
    options.data_dir = paths.data_dir();

    // The simulated part (VARNOK_SIMULATOR) goes in before anything looks for a cable.
    std::string sim_error;
    // There are three outcomes: an error text when the setting could not be used, a null pointer
    // without error when no simulation is asked for, or a simulator to install.
    auto simulator = sim::coldfire_simulator_from_environment(system_clock(), &sim_error);
    if (!sim_error.empty()) {
        std::cerr << "BrevikCFW: " << sim_error << std::endl;
        return 1;
    }
    // Checked before the install, so a board this build cannot debug is never put in place of a
    // cable.
    if (simulator && !v234 && !simulator->v1()) {
        std::cerr << "BrevikCFW: this build debugs ColdFire V1 parts; VARNOK_SIMULATOR names a V2/V3/V4 board"
                     " (V234 on the command line debugs those)"
                  << std::endl;
        return 1;
    }
    if (simulator) simulator->install();

    // Declared before the shell and therefore destroyed after it, because the target layer made
    // for the shell is given a reference to this object.
    std::unique_ptr<ui::ProgramDebugInfo> debug_info;
    // The shell calls this back with its services to get the target layer. The debug information
    // has to be made first, since both target setups take it by reference. The captured locals
    // belong to main and stay valid as long as the shell does.
    ui::DebuggerShell shell(options, system_clock(), [&](ui::ShellServices& services) -> std::unique_ptr<ui::TargetLayer> {
        debug_info = cfapp::make_debug_info(services, headless, options.config_dir, options.data_dir);
        if (v234) {
            app::Cfv234SetupOptions target_options;
            target_options.headless = headless;
            return app::make_cfv234_target(services, *debug_info, target_options);
        }
        cfapp::TargetSetupOptions target_options;
        target_options.headless = headless;
        return cfapp::make_cfv1_target(services, *debug_info, target_options);
    });
    int code = shell.run();
    // Pushes out the session's output before a simulator error may be written to the other stream,
    // so the two appear in order.
    std::cout.flush();
    // Runs after the session has ended, so what the simulator does at the end sees the final state
    // of the part.
    if (simulator && !simulator->finish(sim_error)) {
        std::cerr << "BrevikCFW: " << sim_error << std::endl;
        // A failure here only replaces success: a session that ended with 2 still returns 2, and 0
        // becomes 1.
        code = code ? code : 1;
    }
    return code;
}
