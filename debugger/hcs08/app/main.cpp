// BrevikHCS08, the HCS08 in-circuit debugger.
#include <QApplication>
#include <QImage>
#include <QPainter>
#include <QWidget>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <memory>
#include <system_error>

#include "debug_info.h"
#include "platform/clock.h"
#include "platform/paths.h"
#include "platform/program_about.h"
#include "platform/ui/deferred_icons.h"
#include "platform/ui/display.h"
#include "session/hcs08/command_table.h"
#include "windows/ui/debugger_shell.h"
#include "windows/ui/status_window.h"
#include "windows/ui/windows.h"
#include "sim/select/simulator_select.h"
#include "target_setup.h"

namespace {

// VARNOK_SCREENSHOT: the main window above the status window, as they were when the
// session ended, for anyone to look at a run without a display.
bool save_screenshot(const std::string& file, QWidget* main_window, QWidget* status_window) {
    // Without both windows there is no picture; the false result makes main report it and turn a
    // zero exit code into 1.
    if (!main_window || !status_window) return false;
    const QPixmap top = main_window->grab();
    const QPixmap bottom = status_window->grab();
    // The canvas is as wide as the wider window and as tall as both: 800x600 above 900x200 gives
    // 900x800, with a white strip 100 pixels wide to the right of the upper one. A new QImage
    // holds uninitialized pixels, so the fill has to come before the drawing.
    QImage image(std::max(top.width(), bottom.width()), top.height() + bottom.height(), QImage::Format_RGB32);
    image.fill(Qt::white);
    QPainter painter(&image);
    painter.drawPixmap(0, 0, top);
    painter.drawPixmap(0, top.height(), bottom);
    // Painting ends explicitly so that the image is complete and no longer being painted on when
    // it is saved.
    painter.end();
    return image.save(QString::fromStdString(file), "PNG");
}

// The adjacent literals join into one string, so each line of the text has to carry its own
// newline.
constexpr const char* kUsage =
    "BrevikHCS08 [OBJECT-FILE] [SWITCH...] [-scriptfile MACRO-FILE]\n"
    "The HCS08 in-circuit debugger. OBJECT-FILE is loaded into the target at the start: an\n"
    "S-record file (.s19 when the name has no extension), or a .map file, whose .s19 is\n"
    "verified and whose debug information is loaded. MACRO-FILE holds debugger commands, one\n"
    "per line, played after the start (else startup.brevik from the config folder, unless\n"
    "RUNNING is given). Relative names mean the current folder.\n"
    "Switches (any letter case):\n"
    "  LPT1 LPT2 LPT3            the parallel-port cable on that port\n"
    "  MON08 NODTR NODTRADD FORCEBYPASS FORCEPASS HRESET   the other interface kinds\n"
    "  RUNNING                   attach to a running target without a reset\n"
    "  QUIET                     no target reads for the windows\n"
    "  IO_DELAY_CNT n            the cable's delay count\n"
    "  CONFIG1 ms                the reset delay\n"
    "  LPTADDR address           a parallel port by I/O address\n"
    "  /NCL08, /NCL08SYNC n      one hardware breakpoint only\n\n"
    "Without a display (no DISPLAY or WAYLAND_DISPLAY, or QT_QPA_PLATFORM=offscreen) the\n"
    "windows stay offscreen: the status lines go to standard output, questions are answered\n"
    "on standard error (Cancel), keys come from standard input (ESC ends a macro file) and the\n"
    "program ends when its macro files have run. SIGINT (Ctrl+C) or SIGTERM stops a running\n"
    "command as a key does, puts every breakpoint byte back and ends the program; a second\n"
    "one ends it at once. With a display only one instance runs per user: a second start\n"
    "brings the first forward.\n\n"
    "Exit codes: 0 the session ran (without a display: and no command reported an error);\n"
    "1 the start was given up, or the target was lost for good; 2 (without a display) a\n"
    "command reported an error; 130 or 143 stopped by SIGINT or SIGTERM.\n"
    "Environment: VARNOK_CONFIG_DIR (settings, desktop, logs), VARNOK_SIMULATOR=hcs08 (a\n"
    "simulated cable and target), VARNOK_SIM_MEMORY=file (the simulated memory at the end).\n";

} // namespace

// The order of the steps matters: the Qt environment is settled before QApplication, the simulated
// board is installed before the shell is built, and the screenshot is taken after the run while
// the shell still owns its windows.
int main(int argc, char** argv) {
    using namespace varnok;
    const ProgramIdentity identity = app::program_identity();
    // Answered before Qt is set up, so asking for help or the version needs no display.
    if (auto code = answer_help_or_version(argc, argv, ProgramAbout{"BrevikHCS08", identity.version, kUsage}))
        return *code;
    // Without a display the debugger still runs its macro files, offscreen, and prints its
    // status lines, so it can be used from scripts and on build machines.
    const bool headless = ui::running_without_display();
    // QApplication chooses its platform plugin when it is constructed, so this has to be set
    // earlier. A platform the user already named is kept.
    if (headless && !std::getenv("QT_QPA_PLATFORM")) ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
    if (headless) ui::quiet_offscreen_messages();

    QApplication app(argc, argv);
    ui::defer_toolbar_extension_icons();
    // The program ends when the main window closes, not when the last window does.
    QApplication::setQuitOnLastWindowClosed(false);

    const AppPaths paths = AppPaths::from_environment();
    ui::ShellOptions options;
    options.identity = identity;
    options.target_commands = &hcs08::target_command_table();
    options.headless = headless;
    options.exit_after_macros = headless;
    std::error_code ec;
    // The link gives the real path of the executable even when it was started by a bare name
    // through PATH. With an error code passed in, a failure does not throw, and argv[0] is used
    // instead.
    const auto exe = std::filesystem::read_symlink("/proc/self/exe", ec);
    options.program_path = ec ? std::string(argv[0]) : exe.string();
    // Starts at 1 because argv[0] is the program name, not an argument.
    for (int i = 1; i < argc; ++i) options.arguments.emplace_back(argv[i]);
    options.config_dir = paths.config_dir();
    options.data_dir = paths.data_dir();

    // The simulated board (VARNOK_SIMULATOR) goes in before anything looks for a cable.
    std::string sim_error;
    auto simulator = sim::hcs08_simulator_from_environment(system_clock(), &sim_error);
    // The message, not the null pointer, marks a failure: a null simulator with an empty message
    // simply means the run goes on without a simulated board.
    if (!sim_error.empty()) {
        std::cerr << "BrevikHCS08: " << sim_error << std::endl;
        return 1;
    }
    if (simulator) simulator->install();

    // Declared before the shell and therefore destroyed after it, because the target layer made in
    // the callback is given a reference to this object. It stays null until the shell calls the
    // callback, since the command loop and breakpoint model it needs come from the shell's
    // services.
    std::unique_ptr<app::DebugInfo> debug_info;
    app::TargetSetupOptions target_options;
    target_options.headless = headless;
    // Only a plain pointer is handed over, null without a simulator. Ownership stays with main,
    // whose simulator is declared before the shell and so outlives it.
    target_options.board = simulator.get();
    ui::DebuggerShell shell(options, system_clock(), [&](ui::ShellServices& services) {
        debug_info = std::make_unique<app::DebugInfo>(services.loop, services.breakpoints, headless,
                                                      options.config_dir, options.data_dir);
        return app::make_hcs08_target(services, *debug_info, target_options);
    });
    int code = shell.run();
    std::cout.flush();
    // A variable that is set but empty counts as not set.
    if (const char* shot = std::getenv("VARNOK_SCREENSHOT"); shot && *shot) {
        if (!save_screenshot(shot, shell.main_window(), shell.status_window())) {
            std::cerr << "BrevikHCS08: cannot save the screenshot " << shot << std::endl;
            // A code the session already gave is kept, so 2 stays 2 and only 0 becomes 1.
            code = code ? code : 1;
        }
    }
    // Runs after the session whether or not it succeeded. The message string can be reused because
    // a start that had filled it has already returned.
    if (simulator && !simulator->finish(sim_error)) {
        std::cerr << "BrevikHCS08: " << sim_error << std::endl;
        code = code ? code : 1;
    }
    return code;
}
