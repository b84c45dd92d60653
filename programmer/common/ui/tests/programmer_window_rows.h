#pragma once
// The rows of a windowed programmer's window table (TolvanHCS08, TolvanCFZ in both builds): the
// main window with its pick list, configuration and status windows, the memory window that
// View opens at `address` with its modify dialog, the algorithm source window, the colour
// dialog and the About box. `program` finds the running program in the test's session;
// `name` leads the pictures' names.
#include <QAction>
#include <QInputDialog>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <deque>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "programmer/common/ui/script_program.h"
#include "programmer/common/ui/windowed_program.h"
#include "testing/ui/window_check.h"

namespace varnok::programmer::ui {

// Answers the address box of View Module Data with `address`.
inline bool answer_address(QWidget* w, const QString& address) {
    auto* box = qobject_cast<QInputDialog*>(w);
    if (!box) return false;
    box->setTextValue(address);
    box->accept();
    return true;
}

template <typename Session, typename ProgramOf>
std::vector<test::layout::WindowRow<Session>> programmer_window_rows(const std::string& name, ProgramOf program,
                                                                     const QString& address) {
    // The names outlive the rows (which point at them) and never move.
    static std::deque<std::string> names;
    auto named = [&](const char* window) {
        names.push_back(name + "_" + window);
        return names.back().c_str();
    };
    auto click = [program](int tag) {
        return [program, tag](Session& s) { program(s).window()->button(tag)->click(); };
    };
    auto choose = [program](int tag) {
        return [program, tag](Session& s) { program(s).window()->menu_action(tag)->trigger(); };
    };
    return {
        {named("main"), "varnok::programmer::ui::ProgrammerMainWindow", false,
         [program](Session& s) { program(s).window()->show(); }},
        {named("pick_list"), "varnok::programmer::ui::PickListWindow", false,
         [program](Session& s) { program(s).window()->show(); }},
        {named("configuration"), "varnok::programmer::ui::ConfigurationWindow", false,
         [program](Session& s) { program(s).window()->show(); }},
        {named("status"), "varnok::programmer::ui::ProgrammerStatusWindow", false,
         [program](Session& s) { program(s).window()->show(); }},
        {.name = named("memory"),
         .window_class = "varnok::programmer::ui::MemoryWindow",
         .modal = true,
         .open = click(20),
         .answer = [address](QWidget* w) { return answer_address(w, address); }},
        // A double click on the first cell opens the modify dialog over the memory window.
        {.name = named("modify_memory"),
         .window_class = "varnok::programmer::ui::ModifyMemoryDialog",
         .modal = true,
         .open = click(20),
         .answer =
             [address, clicked = std::make_shared<bool>(false)](QWidget* w) {
                 if (auto* memory = qobject_cast<MemoryWindow*>(w)) {
                     // Once (a click that opened nothing leaves the window to be closed), and
                     // after this answer returns: the dialog runs its own loop.
                     if (*clicked) return false;
                     *clicked = true;
                     QTimer::singleShot(0, memory, [memory] {
                         // On the first byte: the row's first cell follows the address.
                         const QString row = QString::fromStdString(memory->model().rows().front());
                         const qsizetype cell = row.indexOf(QLatin1String("  "), 1) + 2;
                         const int x = static_cast<int>(cell) * memory->rows()->char_width() + 2;
                         memory->open_modify_dialog_at(QPoint(x, memory->rows()->row_height() / 2));
                     });
                     return true;
                 }
                 return answer_address(w, address);
             }},
        {named("algorithm_source"), "varnok::programmer::ui::AlgorithmSourceWindow", true, click(28)},
        {named("colors"), "varnok::programmer::ui::ColorDialog", true, choose(61)},
        {named("about"), "QDialog", true, choose(72)},
    };
}

// The script programmer's window (CTolvanHCS08, CTolvanCFZ) kept after its run ("?" among
// `options`' arguments): the main window with its result and the status window in it, checked
// whole; then Quit.
inline std::vector<std::string> script_run_windows(ScriptProgramOptions options, const std::string& name,
                                                   std::set<std::string>& checked) {
    ScriptProgram program(std::move(options));
    if (program.start()) return {name + ": the run ended at its start"};
    QTest::qWaitFor([&] { return program.end() && program.end()->finished(); }, 60000);
    if (!program.window()) return {name + ": no window"};
    static std::deque<std::string> names;
    names.push_back(name + "_main");
    const char* main = names.back().c_str();
    names.push_back(name + "_status");
    const char* status = names.back().c_str();
    const std::vector<test::layout::WindowRow<ScriptProgram>> rows = {
        {main, "varnok::programmer::ui::ScriptMainWindow", false, [](ScriptProgram& p) { p.window()->show(); }},
        {status, "varnok::programmer::ui::ProgrammerStatusWindow", false, [](ScriptProgram& p) { p.window()->show(); }},
    };
    std::vector<std::string> problems = test::layout::check_rows(program, rows, checked);
    program.window()->button()->click();
    return problems;
}

}  // namespace varnok::programmer::ui
