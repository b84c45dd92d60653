// The programmers' Qt windows, offscreen: every tool button and menu item reaches the main
// window model with its tag and follows its command's active flag; the pick list's two-letter
// type-ahead and its choosing rules; the status window's keys.
#include <gtest/gtest.h>

#include <QApplication>
#include <QMdiSubWindow>
#include <QKeyEvent>
#include <QTest>

#include <filesystem>

#include "platform/app_messages.h"
#include "platform/clock.h"
#include "platform/event_pump.h"
#include "programmer/common/ui/instance_listener.h"
#include "programmer/common/ui/programmer_main_window.h"
#include "programmer/common/ui/programmer_windows.h"
#include "programmer/common/ui/script_main_window.h"
#include "programmer/common/ui/status_window.h"
#include "testing/temp_dir.h"

namespace varnok::programmer::ui {
namespace {

struct QtApp {
    int argc = 1;
    char name[24] = "programmer_windows_test";
    char* argv[2] = {name, nullptr};
    QApplication app{argc, argv};
};

TEST(ProgrammerMainWindow, EveryButtonAndMenuItemReachesTheModelWithItsTag) {
    QtApp qt;
    std::vector<int> ran;
    int breaks = 0, others = 0;
    bool busy = false;
    MainWindowHooks hooks;
    hooks.command_running = [&] { return busy; };
    hooks.break_request = [&] { ++breaks; };
    hooks.run_command = [&](int n) { ran.push_back(n); };
    hooks.back_to_editor = hooks.change_colors = hooks.reload_desktop = hooks.save_desktop = hooks.show_about =
        [&] { ++others; };
    ProgrammerMainWindowModel model(hooks);
    ProgrammerMainWindow window(model, "TolvanHCS08 Programmer - Version 1.52");
    window.show();
    window.set_trim_button_visible(true);  // as the engine does for a module with trim values

    std::vector<int> expected;
    int expected_others = 0;
    for (const auto& c : programmer_tool_buttons()) {
        QToolButton* b = window.button(c.tag);
        ASSERT_NE(b, nullptr) << c.tag;
        if (window.findChild<QToolButton*>(QString::fromLatin1(c.name.data(), static_cast<int>(c.name.size()))) != b)
            continue;  // a hidden twin of a tag (Return to Debugger) is reached through the first
        b->click();
        if (c.action == MainAction::command) expected.push_back(c.command);
        else if (c.action != MainAction::none) ++expected_others;
    }
    for (const auto& m : programmer_menus())
        for (const auto& i : m.items) {
            if (i.tag == 0) continue;
            QAction* a = window.findChild<QAction*>(QString::fromLatin1(i.name.data(), static_cast<int>(i.name.size())));
            ASSERT_NE(a, nullptr) << i.tag;
            a->trigger();
            if (i.action == MainAction::command) expected.push_back(i.command);
            else if (i.action != MainAction::none) ++expected_others;
        }
    EXPECT_EQ(ran, expected);
    EXPECT_EQ(others, expected_others);
    EXPECT_EQ(breaks, 0);

    // While a command runs a click only asks it to stop.
    busy = true;
    ran.clear();
    window.button(7)->click();
    window.menu_action(36)->trigger();
    EXPECT_TRUE(ran.empty());
    EXPECT_EQ(breaks, 2);

    // The controls of a command follow its active flag; the trim controls their own.
    window.set_command_enabled(command::EM, false);
    EXPECT_FALSE(window.button(5)->isEnabled());
    EXPECT_FALSE(window.menu_action(36)->isEnabled());
    EXPECT_TRUE(window.button(7)->isEnabled());
    window.set_command_enabled(command::EM, true);
    EXPECT_TRUE(window.menu_action(36)->isEnabled());
    EXPECT_FALSE(window.menu_action(37)->isVisible());
    window.set_trim_item_visible(true);
    EXPECT_TRUE(window.menu_action(37)->isVisible());
}

TEST(PickListWindow, TwoLetterTypeAheadAndChoosing) {
    QtApp qt;
    struct Row {
        std::string text;
        bool active;
    };
    const std::vector<Row> rows = {{"BM Blank check module", true},
                                   {"BR Blank check range", false},
                                   {"PM Program module", true},
                                   {"X", true}};
    PickListWindow pick;
    std::vector<int> chosen;
    pick.setup(
        "Choose Programming Function",
        [&](std::uint16_t position, std::string& text, bool& available) {
            text = rows[position - 1].text;
            available = rows[position - 1].active;
        },
        [&](int row) { chosen.push_back(row); }, 3, static_cast<int>(rows.size()));
    EXPECT_EQ(pick.list()->currentRow(), 2);
    EXPECT_EQ(pick.list()->item(3)->text(), "X..");  // a one-character label gets ".."
    EXPECT_EQ(pick.list()->item(1)->foreground().color(), QColor(128, 128, 128));

    struct Step {
        char key;
        int row;
        const char* label;
    };
    const Step steps[] = {
        {'b', 0, "B_"}, {'R', 1, "BR"},  // B then R: the BR row
        {'M', 1, "  "},                  // no row begins with M: the selection stays
        {'B', 0, "B_"}, {'X', 3, "X_"},  // B then X: no "BX", so the first row beginning with X
        {'Q', 3, "  "},
    };
    for (const auto& s : steps) {
        QTest::keyClick(pick.list(), s.key);
        EXPECT_EQ(pick.list()->currentRow(), s.row) << s.key;
        EXPECT_EQ(pick.hot_key_label()->text().toStdString(), s.label) << s.key;
    }
    // Enter on an inactive row only gives the focus back to the list; on an active row it runs it.
    pick.list()->setCurrentRow(1);
    QTest::keyClick(pick.list(), Qt::Key_Return);
    EXPECT_TRUE(chosen.empty());
    // A double click is a press and release, then the second press.
    const QPoint inactive = pick.list()->visualItemRect(pick.list()->item(1)).center();
    QTest::mouseClick(pick.list()->viewport(), Qt::LeftButton, {}, inactive);
    QTest::mouseDClick(pick.list()->viewport(), Qt::LeftButton, {}, inactive);
    EXPECT_TRUE(chosen.empty());
    // Where the dispatcher answers for inactive commands, they are handed to it.
    pick.set_choose_inactive_rows(true);
    QTest::mouseClick(pick.list()->viewport(), Qt::LeftButton, {}, inactive);
    QTest::mouseDClick(pick.list()->viewport(), Qt::LeftButton, {}, inactive);
    EXPECT_EQ(chosen, std::vector<int>{2});
    chosen.clear();
    pick.set_choose_inactive_rows(false);
    pick.list()->setCurrentRow(2);
    pick.ok_button()->click();
    EXPECT_EQ(chosen, std::vector<int>{3});
}

TEST(ProgrammerStatusWindow, EscapeStopsARunningCommandAndOtherKeysGoOn) {
    QtApp qt;
    VirtualClock clock;
    NullEventPump pump;
    SessionState state{clock, pump};
    StatusOutput status{state};
    ProgrammerStatusWindow window(status);
    status.set_sink(&window);
    bool running = false;
    std::string forwarded;
    window.command_running = [&] { return running; };
    window.forward_key = [&](char c) { forwarded += c; };
    window.show();

    status.write_status_line("plain");
    status.write_status_line("\x01" "CM demo.s8p 1080");
    EXPECT_EQ(window.lines()->rowCount(), 2);
    window.set_status_state("  ready ");
    EXPECT_EQ(window.state_panel()->text(), "Ready");
    window.set_status_state("Executing command (ESC to Abort)...");
    EXPECT_EQ(window.state_panel()->text(), "Executing command (ESC to Abort)...");

    QTest::keyClick(window.list(), 'p');
    QTest::keyClick(window.list(), Qt::Key_Escape);
    EXPECT_EQ(forwarded, std::string("p\x1b"));
    EXPECT_FALSE(state.key_waiting);

    running = true;
    QTest::keyClick(window.list(), 'q');
    EXPECT_FALSE(state.key_waiting);  // only remembered
    EXPECT_EQ(state.last_key, 'q');
    QTest::keyClick(window.list(), Qt::Key_Escape);
    EXPECT_TRUE(state.key_waiting);
    EXPECT_EQ(read_key_code(state), 256 + 27);
    EXPECT_EQ(forwarded, std::string("p\x1b"));
}

// The script programmer's window takes the sizes of its desktop file: the status window
// inside the main window at its stored size, not shrunk to its smallest.
TEST(ScriptMainWindow, StatusWindowOpensAtItsStoredSize) {
    QtApp qt;
    VirtualClock clock;
    NullEventPump pump;
    SessionState state{clock, pump};
    StatusOutput status{state};
    ScriptMainWindow window(status, "CTolvanHCS08", {});
    WindowLayout main_layout{.left = 0, .width = 800, .top = 0, .height = 440, .state = 0, .visible = true};
    varnok::ui::apply_layout(window, main_layout);
    WindowLayout status_layout{.left = 0, .width = 780, .top = 0, .height = 360, .state = 0, .visible = true};
    varnok::ui::apply_layout(*window.status_frame(), status_layout);
    window.show();
    QApplication::processEvents();
    EXPECT_EQ(window.status_frame()->size(), QSize(780, 360));
    EXPECT_EQ(window.size(), QSize(800, 440));
    // A window stored maximized, then normal again, gets its place back.
    status_layout.state = 2;
    varnok::ui::apply_layout(*window.status_frame(), status_layout);
    EXPECT_TRUE(window.status_frame()->isMaximized());
    status_layout.state = 0;
    varnok::ui::apply_layout(*window.status_frame(), status_layout);
    EXPECT_FALSE(window.status_frame()->isMaximized());
    EXPECT_EQ(window.status_frame()->size(), QSize(780, 360));
}

TEST(InstanceListener, ASecondStartBringsTheWindowBack) {
    QtApp qt;
    const test::TempDir dir;
    const std::filesystem::path folder = dir.path();
    const std::string name = "/OPT/VARNOK/BIN/TOLVANHCS08 TOLVANHCS08 PROGRAMMER VERSION 1.52";
    {
        AppMessages first(folder / "msg");
        ASSERT_TRUE(first.open());
        first.register_message(name);
        ASSERT_FALSE(first.another_instance_running(name));
        QWidget window;
        window.showMinimized();
        InstanceListener listener(first, name, &window);
        AppMessages second(folder / "msg");
        ASSERT_TRUE(second.open());
        second.register_message("VARNOK - CLOSE DOWN APPLICATIONS!");
        EXPECT_TRUE(second.another_instance_running(name));
        EXPECT_EQ(second.broadcast("VARNOK - CLOSE DOWN APPLICATIONS!"), 1u);  // recognised, does nothing
        listener.read_messages();
        EXPECT_EQ(listener.restores(), 1);
        EXPECT_FALSE(window.isMinimized());
    }
}

} // namespace
} // namespace varnok::programmer::ui
