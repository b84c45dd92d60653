// Scrivel, the editor and build environment: editor windows with syntax highlighting,
// projects, find and replace, the build key (F4) for our assemblers and the gcc toolchains,
// the four program keys (F6 to F9) and the register-block viewer (Shift+F1).
//
// Arguments: a project file (".YPF") to open, or files to open.
//
// Three variables serve demonstrations and tests without a display:
//   VARNOK_SCRIVEL_KEYS     program keys pressed once the window is up ("F4,F6"), each
//                           followed by the status message it left
//   VARNOK_SCRIVEL_QUIT_MS  end that long after the start, printing what is open
//   VARNOK_SCREENSHOT       a PNG file that receives the window just before it ends
#include <QAction>
#include <QApplication>
#include <QLabel>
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
#include "platform/program_about.h"
#include "platform/tool_set.h"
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

constexpr const char* kUsage =
    "Scrivel [PROJECT.YPF | FILE...]\n"
    "The editor and build environment: opens the project file (.YPF) or the files named. F4\n"
    "assembles the file with Quorvelw (or runs a gcc project's build script) and shows the first\n"
    "error; F6 to F9 start the debugger, the programmer and two more programs with the file.\n"
    "The programs are looked for beside Scrivel (in the build folder: its bin/ folder).\n"
    "Needs a display (QT_QPA_PLATFORM=offscreen runs it without one). Scrivel.ini and\n"
    "scrivel.dat live in the config folder.\n\n"
    "A project (.YPF) that does not exist is made and opened;\n"
    "a FILE that does not exist is not opened.\n\n"
    "Exit codes: 0 the window was closed; 1 no display, or no Scrivel.ini and no scrivel.dat to\n"
    "make it from.\n";

// The program key a name such as "F4" stands for: the action with that shortcut.
QAction* action_for_key(QWidget& window, const QString& key) {
    const QKeySequence wanted = QKeySequence::fromString(key.trimmed());
    if (wanted.isEmpty()) return nullptr;
    for (QAction* a : window.findChildren<QAction*>())
        if (a->shortcut() == wanted) return a;
    return nullptr;
}

}  // namespace

int main(int argc, char** argv) {
    using namespace varnok;
    if (auto code = answer_help_or_version(argc, argv, ProgramAbout{"Scrivel", editor::ui::kProgramVersion, kUsage}))
        return *code;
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
    environment.program_path = running_program_file(argv[0]).string();
    environment.program_dir = programs_folder();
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
    // Names on the command line mean the folder Scrivel was started in, in any letter case
    // and with either separator.
    for (int i = 1; i < argc; ++i) {
        std::error_code ec;
        const auto found = resolve_path(argv[i]);
        args.emplace_back(found ? std::filesystem::absolute(*found, ec).lexically_normal().string() : argv[i]);
    }
    if (!window.start(args)) return 1;

    int code = 0;
    // The quit timer starts once the keys have run, so a long build is not cut short.
    const auto arm_quit = [&] {
        const std::string quit = env("VARNOK_SCRIVEL_QUIT_MS");
        if (quit.empty()) return;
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
    };
    if (const std::string keys = env("VARNOK_SCRIVEL_KEYS"); !keys.empty()) {
        QTimer::singleShot(0, &window, [&window, keys, &code, &arm_quit] {
            for (const QString& key : QString::fromStdString(keys).split(',', Qt::SkipEmptyParts)) {
                QAction* a = action_for_key(window, key);
                if (!a) {
                    std::cerr << "Scrivel: no command on the key " << key.trimmed().toStdString() << std::endl;
                    code = 1;
                    break;
                }
                a->trigger();
                std::cout << "Scrivel: " << key.trimmed().toStdString() << ": "
                          << window.status_message_label()->text().toStdString() << std::endl;
            }
            arm_quit();
        });
    } else {
        arm_quit();
    }
    const int run = app.exec();
    return code ? code : run;
}
