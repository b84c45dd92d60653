#pragma once
// The rows of a debugger's window table that every debugger shares: the main window, the
// status, MCU status and breakpoint windows, the About box from the Help menu and the colour
// editor (COLORS). `shell` finds the program's shell in the test's session; `program` leads the
// pictures' names ("brevikhcs08").
#include <QAction>
#include <QMenu>
#include <QMenuBar>
#include <QTest>

#include <deque>
#include <string>
#include <vector>

#include "testing/ui/window_check.h"
#include "windows/ui/debugger_shell.h"
#include "windows/ui/status_window.h"
#include "windows/ui/windows.h"

namespace varnok::debugger {

// Chooses `item` of the main window's `menu` as a click on it does.
inline void choose_main_menu(ui::MainWindow& window, const QString& menu, const QString& item) {
    for (QAction* m : window.menuBar()->actions())
        if (m->text() == menu && m->menu())
            for (QAction* a : m->menu()->actions())
                if (a->text() == item) {
                    a->trigger();
                    return;
                }
}

// Takes the first row of a pick list (R's list of register blocks) as Enter does.
inline bool choose_first_pick(QWidget* w) {
    if (!w->inherits("varnok::ui::PickListDialog")) return false;
    QTest::keyClick(w, Qt::Key_Return);
    return true;
}

template <typename Session, typename ShellOf>
std::vector<test::layout::WindowRow<Session>> shell_window_rows(const std::string& program, ShellOf shell) {
    // The names outlive the rows (which point at them) and never move.
    static std::deque<std::string> names;
    auto name = [&](const char* window) {
        names.push_back(program + "_" + window);
        return names.back().c_str();
    };
    return {
        {name("main"), "varnok::ui::MainWindow", false, [shell](Session& s) { shell(s).main_window()->show(); }},
        {name("status"), "varnok::ui::StatusWindow", false, [shell](Session& s) { shell(s).status_window()->show(); }},
        {name("mcu_status"), "varnok::ui::McuStatusWindow", false,
         [shell](Session& s) { shell(s).mcu_window()->show(); }},
        {name("breakpoints"), "varnok::ui::BreakpointWindow", false,
         [shell](Session& s) { shell(s).breakpoint_window()->show(); }},
        {name("about"), "varnok::ui::AboutBox", true,
         [shell](Session& s) { choose_main_menu(*shell(s).main_window(), "&Help", "&About"); }},
        {name("colors"), "varnok::ui::ColorEditorDialog", true,
         [shell](Session& s) { shell(s).loop().type_line("COLORS"); }},
    };
}

}  // namespace varnok::debugger
