// A person at BrevikCFW's main window, both builds, in this process and offscreen against the
// simulated part: the load items and buttons ask for their file (F2 as well; the HLoad button
// where the build has no load dialog), a cancelled
// choice keeps the program that is loaded, Run > Stop and the Stop button break into a running
// command and leave nothing behind when idle, Alt with a menu's letter opens that menu from
// the command box, and the Editor button starts the editor when none runs.
#include <gtest/gtest.h>

#include <QApplication>
#include <QFileDialog>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QTest>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>

#include <fstream>
#include <functional>

#include "in_process_debugger.h"
#include "main_window_clicks.h"
#include "windows/ui/status_window.h"
#include "windows/ui/windows.h"

namespace varnok::cfapp {
namespace {

namespace fs = std::filesystem;
using e2e::source_dir;

// One build of BrevikCFW as started on a display (real dialogs, modal), offscreen, and what a
// person does at its main window.
class Person {
public:
    explicit Person(bool v234, const fs::path& editor = {})
        : v234_(v234), debugger_(v234, temp_.path(), true, {}, editor) {
        EXPECT_TRUE(debugger_.started()) << debugger_.output();
        focus_command_box();
    }

    const fs::path& dir() const { return temp_.path(); }
    fs::path example() const {
        return v234_ ? source_dir() / "examples/coldfire_v234/demo_5208.elf" : source_dir() / "examples/coldfire/demo.elf";
    }
    // The first address of the part's RAM, hex.
    std::string ram() const { return v234_ ? "40100000" : "800000"; }
    ui::DebuggerShell& shell() { return debugger_.shell(); }
    ui::MainWindow& main_window() { return *shell().main_window(); }
    QLineEdit* command_box() { return shell().status_window()->command_box(); }
    bool program_loaded() {
        ui::ProgramDebugInfo& info = debugger_.debug_info();
        return info.loader().map_loaded() && info.store().object_byte_total() > 0;
    }

    // A person works in the status window: a click there makes it the active window again
    // (a closed dialog leaves none active on this platform) and gives its command box the keys.
    void focus_command_box() {
        QWidget* status = shell().status_window();
        status->activateWindow();
        EXPECT_TRUE(QTest::qWaitForWindowActive(status, 60000));
        command_box()->setFocus();
    }
    void press_in_command_box(Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
        focus_command_box();
        QTest::keyClick(command_box(), key, modifiers);
    }
    void type_command(const std::string& line) {
        focus_command_box();
        QTest::keyClicks(command_box(), QString::fromStdString(line));
        QTest::keyClick(command_box(), Qt::Key_Return);
    }
    std::size_t line_count() { return shell().status().lines().size(); }
    std::string lines_since(std::size_t from) {
        std::string text;
        const auto& lines = shell().status().lines();
        for (std::size_t i = from; i < lines.size(); ++i) text += lines[i] + "\n";
        return text;
    }

    // Clicks a tool button by its face, as a person does.
    void click_button(const QString& label) {
        QToolBar* bar = main_window().tool_bar();
        for (QAction* a : bar->actions())
            if (a->text() == label && a->isVisible()) {
                QTest::mouseClick(bar->widgetForAction(a), Qt::LeftButton);
                return;
            }
        ADD_FAILURE() << "no button " << label.toStdString();
    }
    // Opens a menu of the menu bar with a click and clicks one of its items.
    void click_menu_item(const QString& menu_title, const QString& item_text) {
        ui::click_menu_item(main_window().menuBar(), menu_title, item_text);
    }

private:
    bool v234_;
    e2e::ProgramFolder temp_;
    Debugger debugger_;
};

// Answers the next file dialog as soon as it shows (from inside its own event loop): chooses
// `file`, or cancels when `file` is empty. seen() tells whether a file dialog came up; one
// that did not come up is not answered later by this.
class FileDialogAnswer {
public:
    explicit FileDialogAnswer(std::string file) : file_(std::move(file)) {
        timer_.setInterval(5);
        QObject::connect(&timer_, &QTimer::timeout, [this] {
            auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
            if (!dialog || !dialog->isVisible()) return;
            seen_ = true;
            timer_.stop();
            if (file_.empty()) {
                dialog->reject();
                return;
            }
            dialog->selectFile(QString::fromStdString(file_));
            QMetaObject::invokeMethod(dialog, "accept");
        });
        timer_.start();
    }
    bool seen() const { return seen_; }

private:
    std::string file_;
    QTimer timer_;
    bool seen_ = false;
};

class BrevikCfwMenus : public ::testing::TestWithParam<bool> {};

TEST_P(BrevikCfwMenus, LoadItemsAskForTheFileAndACancelKeepsTheLoadedProgram) {
    Person d(GetParam());
    // File > Load Object/Debug File with a file chosen in its dialog loads it.
    std::size_t from = d.line_count();
    {
        FileDialogAnswer answer(d.example().string());
        d.click_menu_item("&File", "&Load Object/Debug File");
        EXPECT_TRUE(answer.seen());
    }
    EXPECT_NE(d.lines_since(from).find("File loaded properly."), std::string::npos) << d.lines_since(from);
    EXPECT_TRUE(d.program_loaded());

    // The Map button, File > Load and F2, each cancelled: said so, and the program stays.
    std::vector<std::pair<const char*, std::function<void()>>> ways = {
        {"Map button", [&] { d.click_button("Map"); }},
        {"File menu", [&] { d.click_menu_item("&File", "&Load Object/Debug File"); }},
        {"F2", [&] { d.press_in_command_box(Qt::Key_F2); }},
    };
    // The V2/V3/V4 build has no load dialog: its HLoad button (one of the source-level
    // buttons BETA shows) asks for the file instead.
    if (GetParam()) ways.emplace_back("HLoad button", [&] {
        d.type_command("BETA");
        d.click_button("HLoad");
    });
    for (const auto& [what, act] : ways) {
        SCOPED_TRACE(what);
        from = d.line_count();
        FileDialogAnswer answer("");
        act();
        EXPECT_TRUE(answer.seen());
        const std::string text = d.lines_since(from);
        EXPECT_NE(text.find("Load aborted - No file specified."), std::string::npos) << text;
        EXPECT_EQ(text.find("Error during load."), std::string::npos) << text;
        EXPECT_TRUE(d.program_loaded()) << text;
    }
    // The loaded program is still the one the debugger knows: its labels still resolve.
    from = d.line_count();
    d.type_command("PC main");
    EXPECT_EQ(d.lines_since(from).find("mproper"), std::string::npos) << d.lines_since(from);

    // The Map button with a file chosen loads it as well.
    from = d.line_count();
    FileDialogAnswer answer(d.example().string());
    d.click_button("Map");
    EXPECT_TRUE(answer.seen());
    EXPECT_NE(d.lines_since(from).find("File loaded properly."), std::string::npos) << d.lines_since(from);
}

TEST_P(BrevikCfwMenus, StopBreaksIntoARunningCommandAndIsNothingWhenIdle) {
    Person d(GetParam());
    d.type_command("STATUS");
    // Idle: Run > Stop and the Stop button write nothing (no "Invalid command", no empty echo).
    std::size_t from = d.line_count();
    d.click_menu_item("&Run", "&Stop");
    d.click_button("Stop");
    EXPECT_EQ(d.lines_since(from), "");
    // Repeat Last Command (F9) repeats the last real command, not a stop.
    d.press_in_command_box(Qt::Key_F9);
    const std::string repeated = d.lines_since(from);
    EXPECT_NE(repeated.find("STATUS"), std::string::npos) << repeated;
    EXPECT_EQ(repeated.find("Invalid command"), std::string::npos) << repeated;

    // A GO on a branch to itself runs until Run > Stop ends it (or the test would wait here
    // for ever).
    const std::string loop_at = d.ram();
    d.type_command("BF.W " + loop_at + " " + loop_at + " 60FE");
    d.type_command("PC " + loop_at);
    // Run > Stop is chosen once the GO runs (its run looks at events while the part runs),
    // never after a time: on a busy machine a timed click could come before the GO starts.
    bool stopped_during_go = false;
    QTimer stop;
    QObject::connect(&stop, &QTimer::timeout, [&] {
        if (!d.shell().loop().state().command_running) return;
        stop.stop();
        stopped_during_go = true;
        d.click_menu_item("&Run", "&Stop");
    });
    stop.start(10);
    from = d.line_count();
    d.type_command("GO");
    const std::string go = d.lines_since(from);
    EXPECT_TRUE(stopped_during_go) << go;
    EXPECT_EQ(go.find("Invalid command"), std::string::npos) << go;
    EXPECT_FALSE(d.shell().loop().state().command_running);
}

TEST_P(BrevikCfwMenus, AltAndAMenuLetterInTheCommandBoxOpenThatMenu) {
    Person d(GetParam());
    for (const auto& [key, title] : {std::pair{Qt::Key_W, "&Windows"}, std::pair{Qt::Key_F, "&File"},
                                     std::pair{Qt::Key_R, "&Run"}, std::pair{Qt::Key_H, "&Hints"}}) {
        SCOPED_TRACE(title);
        d.press_in_command_box(key, Qt::AltModifier);
        auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
        ASSERT_NE(menu, nullptr);
        EXPECT_EQ(menu->title(), title);
        EXPECT_EQ(d.command_box()->text(), "");
        menu->close();
        QApplication::processEvents();
    }
    // Alt and a letter that names no menu is no menu key: the box keeps it for itself.
    d.press_in_command_box(Qt::Key_Q, Qt::AltModifier);
    EXPECT_EQ(QApplication::activePopupWidget(), nullptr);
}

// On the shipped desktop, Code 2 and Memory 2 open beside Code 1 and Memory 1 (offset, still
// on the screen), not exactly on top of them.
TEST_P(BrevikCfwMenus, SecondCodeAndMemoryWindowsOpenBesideTheFirst) {
    Person d(GetParam());
    ui::expect_second_code_and_memory_windows_beside_first(d.main_window().menuBar());
}

// The Editor button with no editor running starts one; one that cannot be started is said.
TEST_P(BrevikCfwMenus, TheEditorButtonStartsTheEditorWhenNoneRuns) {
    e2e::ProgramFolder files;
    const fs::path marker = files.path() / "started";
    const fs::path editor = files.path() / "Scrivel";
    std::ofstream(editor) << "#!/bin/sh\ntouch '" << marker.string() << "'\n";
    fs::permissions(editor, fs::perms::owner_all);
    {
        Person d(GetParam(), editor);
        const std::size_t from = d.line_count();
        d.click_button("Editor");
        EXPECT_NE(d.lines_since(from).find("Starting the editor (Scrivel) ..."), std::string::npos) << d.lines_since(from);
        // The started editor runs beside the debugger; the bound is only reached by a hang.
        EXPECT_TRUE(QTest::qWaitFor([&] { return fs::exists(marker); }, 60000));
    }
    Person d(GetParam(), files.path() / "missing" / "Scrivel");
    const std::size_t from = d.line_count();
    d.click_button("Editor");
    EXPECT_NE(d.lines_since(from).find("could not be started"), std::string::npos) << d.lines_since(from);
}

INSTANTIATE_TEST_SUITE_P(Builds, BrevikCfwMenus, ::testing::Values(false, true),
                         [](const auto& info) { return info.param ? std::string("V234") : std::string("V1"); });

}  // namespace
}  // namespace varnok::cfapp
