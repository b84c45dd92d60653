// Scrivel, the editor and build environment: editor windows with syntax highlighting,
// projects, find and replace, the build key (F4) for our assemblers and the gcc toolchains,
// the four program keys (F6 to F9) and the register-block viewer (Shift+F1).
//
// Arguments: a project file (".YPF") to open, or files to open.
//
// Two variables serve demonstrations and tests without a display:
//   VARNOK_SCRIVEL_QUIT_MS  end that long after the start, printing what is open
//   VARNOK_SCREENSHOT       a PNG file that receives the window just before it ends
#include <QApplication>
#include <QScreen>
#include <QTimer>

#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <string>
#include <vector>

#include "editor/ui/dialogs.h"
#include "editor/ui/editor_view.h"
#include "editor/ui/main_window.h"
#include "platform/paths.h"
#include "platform/ui/display.h"

namespace {

// The offscreen platform reports window features it cannot show; those reports only clutter
// the console of a run without a display.
void message_handler(QtMsgType type, const QMessageLogContext& context, const QString& text) {
    if (text.contains(QLatin1String("does not support propagateSizeHints"))) return;
    std::cerr << qPrintable(qFormatLogMessage(type, context, text)) << std::endl;
}

std::string env(const char* name) {
    const char* v = std::getenv(name);
    return v ? std::string(v) : std::string();
}

std::filesystem::path program_path(const char* argv0) {
    std::error_code ec;
    const auto exe = std::filesystem::read_symlink("/proc/self/exe", ec);
    return ec ? std::filesystem::absolute(argv0, ec) : exe;
}

}  // namespace

int main(int argc, char** argv) {
    using namespace varnok;
    if (env("QT_QPA_PLATFORM").empty() && env("DISPLAY").empty() && env("WAYLAND_DISPLAY").empty()) {
        std::cerr << "Scrivel: no display (set DISPLAY, or QT_QPA_PLATFORM=offscreen to run without one)" << std::endl;
        return 1;
    }
    qInstallMessageHandler(message_handler);
    QApplication app(argc, argv);
    QApplication::setApplicationName("Scrivel");

    const AppPaths paths = AppPaths::from_environment();
    editor::ui::EditorEnvironment environment;
    environment.config_dir = paths.config_dir();
    environment.data_dir = paths.data_dir();
    environment.program_path = program_path(argv[0]).string();
    environment.program_dir = std::filesystem::path(environment.program_path).parent_path();
    if (QScreen* screen = QGuiApplication::primaryScreen()) {
        const QRect all = screen->geometry();
        const QRect work = screen->availableGeometry();
        environment.screen = {all.width(), all.height(), work.left(), work.top(), work.width(), work.height()};
    }

    editor::ui::QtEditorDialogs qt_dialogs;
    editor::ui::ConsoleEditorDialogs console_dialogs(std::cerr);
    const bool headless = varnok::ui::running_without_display();
    editor::ui::EditorDialogs& dialogs = headless ? static_cast<editor::ui::EditorDialogs&>(console_dialogs) : qt_dialogs;
    editor::ui::MainWindow window(environment, dialogs);
    qt_dialogs.set_parent(&window);
    window.show();
    std::vector<std::string> args;
    for (int i = 1; i < argc; ++i) args.emplace_back(argv[i]);
    if (!window.start(args)) return 1;

    int code = 0;
    if (const std::string quit = env("VARNOK_SCRIVEL_QUIT_MS"); !quit.empty()) {
        const int ms = std::atoi(quit.c_str());
        QTimer::singleShot(ms > 0 ? ms : 1, &window, [&] {
            std::cout << "Scrivel: " << window.windowTitle().toStdString() << ", windows " << window.views().size();
            for (auto* v : window.views()) std::cout << ", " << v->file_name();
            std::cout << std::endl;
            if (const std::string shot = env("VARNOK_SCREENSHOT"); !shot.empty() &&
                !window.grab().save(QString::fromStdString(shot), "PNG")) {
                std::cerr << "Scrivel: cannot save the screenshot " << shot << std::endl;
                code = 1;
            }
            app.exit(code);
        });
    }
    const int run = app.exec();
    return code ? code : run;
}
