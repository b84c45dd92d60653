// BrevikHCS08, the HCS08 in-circuit debugger.
#include <QApplication>

#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <memory>
#include <system_error>

#include "debug_info.h"
#include "platform/clock.h"
#include "platform/paths.h"
#include "session/ui/debugger_shell.h"
#include "target_setup.h"

namespace {

// The offscreen platform reports window features it cannot show; those reports only
// clutter the console of a run without a display.
void message_handler(QtMsgType type, const QMessageLogContext& context, const QString& text) {
    if (text.contains(QLatin1String("does not support propagateSizeHints"))) return;
    std::cerr << qPrintable(qFormatLogMessage(type, context, text)) << std::endl;
}

} // namespace

int main(int argc, char** argv) {
    using namespace varnok;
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
    options.headless = headless;
    options.exit_after_macros = headless;
    std::error_code ec;
    const auto exe = std::filesystem::read_symlink("/proc/self/exe", ec);
    options.program_path = ec ? std::string(argv[0]) : exe.string();
    for (int i = 1; i < argc; ++i) options.arguments.emplace_back(argv[i]);
    options.config_dir = paths.config_dir();
    options.data_dir = paths.data_dir();

    std::unique_ptr<app::DebugInfo> debug_info;
    ui::DebuggerShell shell(options, system_clock(), [&](ui::ShellServices& services) {
        debug_info = std::make_unique<app::DebugInfo>(services.state, services.breakpoints, options.config_dir,
                                                      options.data_dir);
        return app::make_hcs08_target(services, *debug_info);
    });
    const int code = shell.run();
    std::cout.flush();
    return code;
}
