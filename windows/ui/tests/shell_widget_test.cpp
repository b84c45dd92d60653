// The debugger shell offscreen: the start-up creates the desktop file and the windows, the
// command box, the history keys and the tool buttons reach the command loop, the status
// list follows the status output, and a picture of the main and status windows is saved
// for a human to look at.
#include <gtest/gtest.h>

#include <QAbstractEventDispatcher>
#include <QApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QPainter>
#include <QTest>
#include <QTimer>

#include <signal.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

#include "base/session_state.h"
#include "base/status_output.h"
#include "platform/clock.h"
#include "platform/ini_file.h"
#include "shell/desktop.h"
#include "platform/event_pump.h"
#include "session/command/command_loop.h"
#include "windows/ui/debugger_shell.h"
#include "windows/ui/pick_list_dialog.h"
#include "shell/ui/qt_platform.h"
#include "windows/ui/status_window.h"
#include "windows/ui/windows.h"
#include "testing/ui/test_application.h"
#include "test_table.h"
#include "testing/temp_dir.h"

namespace varnok::ui {
namespace {

QApplication& app() { return test::test_application("shell_widget_test"); }

// The shipped data files come from the source tree, which ctest names in the environment.
std::filesystem::path source_dir() {
    const char* source = std::getenv("VARNOK_SOURCE_DIR");
    if (!source) throw std::runtime_error("VARNOK_SOURCE_DIR is not set; run this test through ctest");
    return source;
}

using test::TempDir;

// A program of its own: the shell shows the names it is given, not those of a shipped one.
ProgramIdentity test_program() {
    return {.title = "VNKTEST - Shell Test Debugger",
            .version = "Version 0.9",
            .startup_title = "VNKTEST",
            .desktop_file = "VNKTEST.dsk",
            .settings_file = "BREVIKHCS08.DEF",
            .startup_macro = "startup.vnktest",
            .about_purpose = "A test program",
            .about_detail = ""};
}

struct ShellFixture {
    explicit ShellFixture(TargetFactory make_target = {}, bool headless = true,
                          std::filesystem::path messages_folder = {}) {
        app();
        std::filesystem::create_directories(dir.path() / "cfg");
        std::filesystem::create_directories(dir.path() / "run");
        ShellOptions o;
        o.identity = test_program();
        o.target_commands = &testing::kTestTable;
        // Headless answers dialogs on the console: nothing modal can hang a test. A test that
        // starts a windowed shell shows no dialog.
        o.headless = headless;
        o.program_path = "/test/BrevikHCS08";
        o.messages_folder = messages_folder.empty() ? dir.path() / "run" : messages_folder;
        o.config_dir = dir.path() / "cfg";
        o.data_dir = source_dir() / "data";
        o.out = &out;
        o.err = &err;
        shell = std::make_unique<DebuggerShell>(o, clock, std::move(make_target));
    }
    std::vector<std::string> status_lines() const {
        return {shell->status().lines().begin(), shell->status().lines().end()};
    }
    TempDir dir;
    VirtualClock clock;
    std::ostringstream out, err;
    std::unique_ptr<DebuggerShell> shell;
};

TEST(DebuggerShell, StartsWithItsWindowsAndDesktop) {
    ShellFixture f;
    ASSERT_EQ(f.shell->start(), DebuggerShell::StartResult::running) << f.err.str();
    EXPECT_TRUE(std::filesystem::exists(f.dir.path() / "cfg" / "VNKTEST.dsk"));
    ASSERT_NE(f.shell->main_window(), nullptr);
    ASSERT_NE(f.shell->status_window(), nullptr);
    EXPECT_EQ(f.shell->main_window()->windowTitle().toStdString(),
              "VNKTEST - Shell Test Debugger - Version 0.9");
    EXPECT_TRUE(f.shell->status_window()->isVisible());
    EXPECT_EQ(f.shell->status_window()->state_panel()->text().toStdString(), "Ready");
    EXPECT_EQ(f.shell->mcu_model().state_text(), "Background");
    // The layouts of the shipped default desktop were applied.
    EXPECT_EQ(f.shell->status_window()->geometry().width(), 620);
}

// Without a display nobody sees a window: a label's new text (after every STEP of a macro)
// lays its window out again once the message loop is about to wait or the program ends, not
// at each look at the messages. A layout held back is never lost.
TEST(DebuggerShell, WithoutADisplayLayoutsWaitForTheIdleLoopAndTheEnd) {
    ShellFixture f;
    ASSERT_EQ(f.shell->start(), DebuggerShell::StartResult::running) << f.err.str();
    QWidget window;
    auto* row = new QHBoxLayout(&window);
    auto* label = new QLabel(QStringLiteral("a"), &window);
    row->addWidget(label);
    row->addStretch(1);
    window.resize(600, 60);
    window.show();
    QCoreApplication::processEvents();
    Q_EMIT QAbstractEventDispatcher::instance()->aboutToBlock();
    const int narrow = label->width();

    label->setText(QString(30, QLatin1Char('W')));
    QCoreApplication::processEvents();
    EXPECT_EQ(label->width(), narrow) << "laid out before the loop waits";
    Q_EMIT QAbstractEventDispatcher::instance()->aboutToBlock();
    const int wide = label->width();
    EXPECT_GT(wide, narrow);
    EXPECT_EQ(wide, label->sizeHint().width());

    label->setText(QStringLiteral("b"));
    QCoreApplication::processEvents();
    EXPECT_EQ(label->width(), wide);
    f.shell->shutdown();
    EXPECT_LT(label->width(), wide) << "the end lays out what waits";
}

TEST(DebuggerShell, CommandBoxHistoryAndButtons) {
    ShellFixture f;
    ASSERT_EQ(f.shell->start(), DebuggerShell::StartResult::running);
    StatusWindow& sw = *f.shell->status_window();
    const int rows_before = sw.lines()->rowCount();
    QTest::keyClicks(sw.command_box(), "delay 5");
    QTest::keyClick(sw.command_box(), Qt::Key_Return);
    EXPECT_TRUE(sw.command_box()->text().isEmpty());
    auto lines = f.status_lines();
    ASSERT_GE(lines.size(), 2u);
    EXPECT_EQ(lines[lines.size() - 2], ">\x01" "delay 5");
    EXPECT_EQ(lines.back(), "Delaying for 5mS ... Done.");
    EXPECT_EQ(sw.lines()->rowCount(), rows_before + 2);
    // The list rows show the store's lines.
    EXPECT_EQ(sw.lines()->data(sw.lines()->index(rows_before + 1), Qt::UserRole).toString().toStdString(),
              "Delaying for 5mS ... Done.");

    QTest::keyClicks(sw.command_box(), "test");
    QTest::keyClick(sw.command_box(), Qt::Key_Return);
    QTest::keyClicks(sw.command_box(), "half");
    QTest::keyClick(sw.command_box(), Qt::Key_Up);
    EXPECT_EQ(sw.command_box()->text().toStdString(), "test");
    QTest::keyClick(sw.command_box(), Qt::Key_Up);
    EXPECT_EQ(sw.command_box()->text().toStdString(), "delay 5");
    QTest::keyClick(sw.command_box(), Qt::Key_Down);
    QTest::keyClick(sw.command_box(), Qt::Key_Down);
    EXPECT_EQ(sw.command_box()->text().toStdString(), "half");

    // A tool button goes through the same entry as a typed line.
    QAction* step = f.shell->main_window()->button_action(4);
    ASSERT_NE(step, nullptr);
    step->trigger();
    lines = f.status_lines();
    EXPECT_EQ(lines[lines.size() - 2], ">\x01" "step");
    EXPECT_EQ(lines.back(), "Command not available - no target command set.");
    // The state panel is back to its resting text after the button's command.
    EXPECT_EQ(sw.state_panel()->text().toStdString(), "Ready");

    // Typing in the main window types into the command box.
    QTest::keyClicks(f.shell->main_window(), "go");
    EXPECT_EQ(sw.command_box()->text().toStdString(), "halfgo");
}

TEST(DebuggerShell, LogButtonsFollowTheSessionFlags) {
    ShellFixture f;
    ASSERT_EQ(f.shell->start(), DebuggerShell::StartResult::running);
    MainWindow& mw = *f.shell->main_window();
    EXPECT_TRUE(mw.menu_action(16)->isEnabled());
    EXPECT_FALSE(mw.menu_action(17)->isEnabled());
    const auto log = f.dir.path() / "session.log";
    f.shell->loop().execute_command("logfile " + log.string());
    EXPECT_FALSE(mw.menu_action(16)->isEnabled());
    EXPECT_TRUE(mw.menu_action(17)->isEnabled());
    f.shell->loop().execute_command("logfile");
    EXPECT_TRUE(mw.menu_action(16)->isEnabled());
}

// A target layer whose commands run a test's code while they run.
class ProbingTarget final : public TargetLayer, public TargetCommandSet {
public:
    explicit ProbingTarget(ShellServices& s) : services(s) {}
    TargetCommandSet& target_commands() override { return *this; }
    void startup_connect(StartupContext&) override {}
    void run_command_line_file(CommandLoop&) override {}
    void execute_target_command(CommandContext&) override {
        if (during) during();
    }
    ShellServices services;
    std::function<void()> during;
};

TEST(DebuggerShell, RunButtonsAreDisabledWhileACommandRuns) {
    ProbingTarget* target = nullptr;
    ShellFixture f([&](ShellServices& s) {
        auto t = std::make_unique<ProbingTarget>(s);
        target = t.get();
        return t;
    });
    ASSERT_EQ(f.shell->start(), DebuggerShell::StartResult::running);
    ASSERT_NE(target, nullptr);
    MainWindow& mw = *f.shell->main_window();
    QAction* go = mw.button_action(6);
    QAction* step = mw.button_action(4);
    QAction* stop = mw.button_action(7);
    QAction* go_item = mw.menu_action(24);
    ASSERT_TRUE(go && step && stop && go_item);
    EXPECT_TRUE(go->isEnabled() && step->isEnabled() && go_item->isEnabled());

    struct Seen {
        bool go = true, step = true, stop = false, go_item = true;
        std::string state;
    } seen;
    target->during = [&] {
        target->services.main_window.set_button_enabled(6, false);  // as GO does with its button
        // A waiting command lets window events in: by then the controls show that it runs.
        f.shell->state().process_messages();
        seen = {go->isEnabled(), step->isEnabled(), stop->isEnabled(), go_item->isEnabled(),
                f.shell->status_window()->state_panel()->text().toStdString()};
        target->services.main_window.set_button_enabled(6, true);
    };
    go->trigger();
    EXPECT_FALSE(seen.go);
    EXPECT_FALSE(seen.step);
    EXPECT_FALSE(seen.go_item);
    EXPECT_TRUE(seen.stop) << "Stop must reach the running command";
    EXPECT_EQ(seen.state, "Executing");
    // The command is over: everything is usable again.
    EXPECT_TRUE(go->isEnabled());
    EXPECT_TRUE(step->isEnabled());
    EXPECT_TRUE(go_item->isEnabled());
    EXPECT_EQ(f.shell->status_window()->state_panel()->text().toStdString(), "Ready");

    // A command typed in the command box does the same.
    target->during = [&] {
        f.shell->state().process_messages();
        seen.step = step->isEnabled();
    };
    QTest::keyClicks(f.shell->status_window()->command_box(), "step");
    QTest::keyClick(f.shell->status_window()->command_box(), Qt::Key_Return);
    EXPECT_FALSE(seen.step);
    EXPECT_TRUE(step->isEnabled());
}

std::string file_text(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

TEST(DebuggerShell, RelativeNamesStartInTheCurrentFolderAndDialogsWhereTheUserWas) {
    for (const bool headless : {false, true}) {
        ShellFixture f({}, headless);
        // The desktop of an earlier session on this screen, with the folder it saved.
        const std::filesystem::path saved = f.dir.path() / "saved";
        std::filesystem::create_directories(saved);
        const std::string matching =
            default_desktop_name(IniFile::load(source_dir() / "data" / "BREVIKHCS08.DEF"), primary_screen_info());
        IniFile desktop = IniFile::load(source_dir() / "data" / matching);
        desktop.write_string("SETTINGS", "DEFAULT_SOURCE_PATH", saved.string());
        ASSERT_TRUE(desktop.save_as(f.dir.path() / "cfg" / "VNKTEST.dsk"));
        ASSERT_EQ(f.shell->start(), DebuggerShell::StartResult::running) << f.err.str();
        EXPECT_EQ(f.shell->state().working_directory, std::filesystem::current_path().string()) << headless;
        EXPECT_EQ(f.shell->state().dialog_directory, headless ? "" : saved.string());
        f.shell->state().dialog_directory = f.dir.path().string();
        const std::string before = file_text(f.dir.path() / "cfg" / "VNKTEST.dsk");
        f.shell->shutdown();
        const std::string after = file_text(f.dir.path() / "cfg" / "VNKTEST.dsk");
        if (headless) {
            // A run without a display leaves the user's desktop as it was.
            EXPECT_EQ(after, before);
        } else {
            EXPECT_NE(after.find("DEFAULT_SOURCE_PATH=" + f.dir.path().string() + "\n"), std::string::npos) << after;
        }
    }
}

TEST(DebuggerShell, OnlyAWindowedStartTakesTheSingleInstanceLock) {
    ShellFixture windowed({}, false);
    const auto folder = windowed.dir.path() / "run";
    ASSERT_EQ(windowed.shell->start(), DebuggerShell::StartResult::running) << windowed.err.str();
    // Runs from scripts beside the window, and beside each other, do their own work.
    ShellFixture headless({}, true, folder);
    ASSERT_EQ(headless.shell->start(), DebuggerShell::StartResult::running) << headless.err.str();
    ShellFixture headless_too({}, true, folder);
    ASSERT_EQ(headless_too.shell->start(), DebuggerShell::StartResult::running) << headless_too.err.str();
    EXPECT_EQ(windowed.shell->forward_requests(), 0);
    // A second windowed start hands over and says so.
    ShellFixture second({}, false, folder);
    EXPECT_EQ(second.shell->run(), exit_ok);
    EXPECT_NE(second.err.str().find("VNKTEST - Shell Test Debugger: already running for this user (/test/BrevikHCS08); "
                                    "asked it to come forward. This start ends without running its command line."),
              std::string::npos)
        << second.err.str();
    windowed.shell->read_instance_messages();
    EXPECT_EQ(windowed.shell->forward_requests(), 1);
}

TEST(DebuggerShell, AStopSignalIsAKeyForTheRunningCommandThenEndsTheProgram) {
    ShellFixture f;
    ASSERT_EQ(f.shell->start(), DebuggerShell::StartResult::running) << f.err.str();
    ASSERT_EQ(::raise(SIGTERM), 0);  // taken from the pipe, not the end of the test process
    f.shell->loop().execute_command("delay 600000");
    const auto lines = f.status_lines();
    EXPECT_NE(std::find(lines.begin(), lines.end(), "Delaying for 600000mS ... Aborted."), lines.end())
        << ::testing::PrintToString(lines);
    EXPECT_NE(f.err.str().find("VNKTEST - Shell Test Debugger: SIGTERM - stopping."), std::string::npos) << f.err.str();
    // Once no command runs, the program ends.
    f.shell->check_stop_signals();
    EXPECT_TRUE(f.shell->state().terminating());
    EXPECT_EQ(f.shell->stop_signal(), SIGTERM);
    EXPECT_FALSE(f.shell->state().abort_requested);
}

TEST(DebuggerShell, ASecondStopSignalEndsTheProgramAtOnce) {
    ShellFixture f;
    ASSERT_EQ(f.shell->start(), DebuggerShell::StartResult::running) << f.err.str();
    f.shell->state().command_running = true;  // a command that does not look at its keys
    ASSERT_EQ(::raise(SIGINT), 0);
    f.shell->check_stop_signals();
    EXPECT_FALSE(f.shell->state().terminating());
    EXPECT_TRUE(f.shell->state().key_waiting);
    ASSERT_EQ(::raise(SIGINT), 0);
    f.shell->check_stop_signals();
    EXPECT_TRUE(f.shell->state().terminating());
    EXPECT_EQ(f.shell->stop_signal(), SIGINT);
    f.shell->state().command_running = false;
}

TEST(DebuggerShell, MissingDefaultSettingsFileFailsTheStart) {
    ShellFixture f;
    TempDir empty;
    ShellOptions o;
    o.identity = test_program();
    o.target_commands = &testing::kTestTable;
    o.headless = true;
    o.program_path = "/test/BrevikHCS08";
    o.messages_folder = f.dir.path() / "run";
    o.config_dir = f.dir.path() / "cfg";
    o.data_dir = empty.path();
    o.out = &f.out;
    o.err = &f.err;
    DebuggerShell shell(o, f.clock);
    EXPECT_EQ(shell.start(), DebuggerShell::StartResult::failed);
    EXPECT_NE(f.err.str().find("Can't find default desktop files. Halting."), std::string::npos);
    EXPECT_EQ(shell.status_window(), nullptr);
}

// A thousand status lines in a row reach the list in one change a frame later, not one
// repaint each; where nothing is shown they wait until someone looks at the list.
TEST(StatusWindow, LinesReachTheListOnceAFrame) {
    app();
    VirtualClock clock;
    NullEventPump pump;
    SessionState state(clock, pump);
    StatusOutput status(state);
    CommandTables tables(testing::kTestTable);
    CommandLoop loop(state, status, tables);
    for (const bool paints : {true, false}) {
        StatusWindow window(loop);
        status.set_sink(&window);
        EXPECT_FALSE(window.paints()) << "the offscreen platform shows nothing";
        window.set_paints(paints);
        const int before = window.shown_rows();
        int inserts = 0;
        QObject::connect(window.lines(), &QAbstractItemModel::rowsInserted, [&] { ++inserts; });
        for (int i = 0; i < 1000; ++i) status.write_status_line("line " + std::to_string(i));
        status.write_status_text("Downloading ... ");
        status.write_status_text("$1000");
        EXPECT_EQ(window.shown_rows(), before) << "nothing before the frame";
        // The frame comes on the event loop's timer; the bound is only reached by a hang.
        if (paints)
            QTest::qWaitFor([&] { return window.shown_rows() == static_cast<int>(status.lines().size()); }, 60000);
        else
            QApplication::processEvents();
        if (paints) {
            EXPECT_EQ(inserts, 1);
            EXPECT_EQ(window.shown_rows(), static_cast<int>(status.lines().size()));
        } else {
            EXPECT_EQ(inserts, 0);
            EXPECT_EQ(window.shown_rows(), before);
        }
        // Looking at the rows brings them up to date, the last line as it stands.
        StatusLineModel* rows = window.lines();
        ASSERT_EQ(rows->rowCount(), static_cast<int>(status.lines().size()));
        EXPECT_EQ(rows->data(rows->index(rows->rowCount() - 1), Qt::UserRole).toString().toStdString(),
                  "Downloading ... $1000");
        status.end_status_text();
        status.set_sink(nullptr);
    }
}

// The pick list as a person uses it: one or two typed letters pick the row, a refused row
// cannot be chosen, the arrow keys move on and Enter chooses.
TEST(PickListDialog, TypeAheadRefusedRowsAndEnter) {
    app();
    const std::vector<std::string> rows = {"ALPHA", "BETA", "BRAVO", "CHARLIE"};
    PickListDialog dialog(
        [&rows](std::uint16_t position, std::string& text, bool& available) {
            text = rows[position - 1];
            available = text != "BRAVO";
        },
        static_cast<int>(rows.size()), " MODULES ", 1);
    std::vector<std::string> seen;
    QTimer::singleShot(0, &dialog, [&] {
        QListWidget* list = dialog.list();
        auto note = [&] {
            seen.push_back(std::to_string(list->currentRow()) + dialog.hot_key_label()->text().toStdString());
        };
        QTest::keyClick(list, Qt::Key_B);
        note();
        QTest::keyClick(list, Qt::Key_R);
        note();
        QTest::keyClick(list, Qt::Key_Return);  // BRAVO is refused: the dialog stays
        seen.push_back(dialog.isVisible() ? "open" : "closed");
        QTest::keyClick(list, Qt::Key_C);
        note();
        QTest::keyClick(list, Qt::Key_Up);
        QTest::keyClick(list, Qt::Key_Up);
        note();
        QTest::keyClick(list, Qt::Key_Return);
    });
    const auto chosen = dialog.choose();
    EXPECT_EQ(seen, (std::vector<std::string>{"1B_", "2BR", "open", "3C_", "1C_"}));
    ASSERT_TRUE(chosen.has_value());
    EXPECT_EQ(*chosen, 2);
    EXPECT_EQ(dialog.windowTitle().toStdString(), " MODULES ");
}

TEST(DebuggerShell, ScreenshotOfMainAndStatusWindows) {
    ShellFixture f;
    ASSERT_EQ(f.shell->start(), DebuggerShell::StartResult::running);
    for (const char* line : {"test", "delay 20", "reset", "step", "step", "frobnicate", "reg"})
        f.shell->loop().execute_command(line);
    QApplication::processEvents();
    // The list lays out new rows lazily; a picture needs them now.
    f.shell->status_window()->list()->doItemsLayout();
    f.shell->status_window()->list()->scrollToBottom();

    // The windows are separate top-level windows, as on a desktop: paint each where it is.
    QWidget* windows[] = {f.shell->main_window(), f.shell->status_window(),
                          reinterpret_cast<QWidget*>(f.shell->mcu_window()),
                          reinterpret_cast<QWidget*>(f.shell->breakpoint_window())};
    QRect area;
    for (QWidget* w : windows)
        if (w && w->isVisible()) area |= w->frameGeometry();
    ASSERT_FALSE(area.isEmpty());
    QImage desktop(area.size(), QImage::Format_RGB32);
    desktop.fill(QColor(0, 96, 128));
    QPainter painter(&desktop);
    for (QWidget* w : windows)
        if (w && w->isVisible()) painter.drawPixmap(w->geometry().topLeft() - area.topLeft(), w->grab());
    painter.end();

    const QImage status = f.shell->status_window()->grab().toImage();
    EXPECT_GT(status.width(), 100);
    // Something was drawn in the list: not every pixel of it has the same colour.
    bool varied = false;
    for (int y = 0; y < status.height() && !varied; y += 3)
        for (int x = 0; x < status.width() && !varied; x += 3) varied = status.pixel(x, y) != status.pixel(0, 0);
    EXPECT_TRUE(varied);

    const std::string file = std::filesystem::current_path() / "brevikhcs08_screenshot.png";
    ASSERT_TRUE(desktop.save(QString::fromStdString(file), "PNG"));
    EXPECT_GT(std::filesystem::file_size(file), 1000u);
}

}  // namespace
}  // namespace varnok::ui
