#pragma once
// What the editor's window tests share: the application, a main window on a temporary
// configuration folder with scripted dialogs, and small helpers.
#include <QApplication>
#include <QTest>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <sys/stat.h>
#include <thread>

#include "editor/ui/editor_view.h"
#include "editor/ui/main_window.h"
#include "scripted_dialogs.h"
#include "testing/temp_dir.h"
#include "testing/ui/test_application.h"

namespace varnok::editor::ui::test {

// The offscreen platform reports window features it cannot show.
inline void quiet_offscreen(QtMsgType type, const QMessageLogContext& context, const QString& text) {
    if (text.contains(QLatin1String("does not support"))) return;
    fprintf(stderr, "%s\n", qPrintable(qFormatLogMessage(type, context, text)));
}

inline QApplication& app() { return varnok::test::test_application("editor_ui_test", quiet_offscreen); }

// Pumps events until `done`; the bound is only reached by a hang.
inline bool run_until(const std::function<bool()>& done, std::chrono::milliseconds timeout = std::chrono::seconds(60)) {
    const auto end = std::chrono::steady_clock::now() + timeout;
    while (!done()) {
        if (std::chrono::steady_clock::now() > end) return false;
        QApplication::processEvents(QEventLoop::AllEvents, 20);
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return true;
}

inline std::filesystem::path data_dir() {
    const char* d = std::getenv("VARNOK_DATA_DIR");
    return d ? std::filesystem::path(d) : std::filesystem::path();
}

// A main window on its own configuration folder.
struct Editor {
    varnok::test::TempDir dir;
    ScriptedDialogs dialogs;
    std::unique_ptr<MainWindow> window;

    explicit Editor(std::filesystem::path program_dir = {}) {
        app();
        EditorEnvironment env;
        env.config_dir = dir / "config";
        env.data_dir = data_dir();
        env.program_dir = program_dir.empty() ? dir / "bin" : program_dir;
        env.program_path = (env.program_dir / "Scrivel").string();
        env.messages_folder = dir / "messages";
        window = std::make_unique<MainWindow>(env, dialogs);
        window->resize(1000, 700);
        window->show();
        // Shortcuts reach the active window only.
        window->activateWindow();
        QApplication::setActiveWindow(window.get());
        (void)QTest::qWaitForWindowActive(window.get(), 60000);
    }
    ~Editor() {
        if (window) {
            window->settings().general.ask_exit_application = false;
            // Whatever is still open closes without questions.
            for (int i = 0; i < 64; ++i) dialogs.replies.push_back(Reply::no);
            window->close();
            window.reset();
        }
    }
    MainWindow& w() { return *window; }

    // A program that writes its arguments, one per line, to `out`.
    std::filesystem::path tool(const std::string& name, const std::filesystem::path& out) {
        const auto p = dir.write(name, "#!/bin/sh\n: > '" + out.string() + ".tmp'\nfor a in \"$@\"; do printf '%s\\n' \"$a\" >> '" +
                                           out.string() + ".tmp'; done\nmv '" + out.string() + ".tmp' '" + out.string() + "'\n");
        ::chmod(p.c_str(), 0755);
        return p;
    }
};

// The text of line `line` (from 1) without its line end.
inline std::string line_text(EditorView* v, int line) {
    QString t = v->text(line - 1);
    while (t.endsWith('\n') || t.endsWith('\r')) t.chop(1);
    return t.toStdString();
}

}  // namespace varnok::editor::ui::test
