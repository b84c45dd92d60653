// Every window and dialog of both BrevikCFW builds (V1, and V2/V3/V4 as "V234" chooses),
// opened the way a person opens it in a windowed session (in this process, against the
// simulated part), is checked at the size the program gives it: no text cut, nothing past an
// edge, no sideways scrolling, no window larger than 1024x768. A window the program made that
// no row of the table opened fails the test too. The connection dialog is checked in each
// build's own form, at the start and again after the link to the part was lost.
#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QTest>

#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <vector>

#include "connection_dialog_rows.h"
#include "debugger/coldfire/ui/coldfire_windows.h"
#include "debuginfo/ui/load_address_dialog.h"
#include "debugger_window_rows.h"
#include "in_process_debugger.h"
#include "platform/ini_file.h"
#include "windows/ui/memory_window.h"
#include "windows/ui/variables_window.h"

namespace varnok::cfapp {
namespace {

namespace fs = std::filesystem;
using test::layout::WindowRow;

// One build on its part with a gcc example, stopped in a function of its loop.
struct Build {
    const char* name;  // leads the pictures' names
    bool v234;
    std::string simulator;
    std::vector<std::string> start;
};

Build v1_build() {
    const fs::path v1 = e2e::source_dir() / "examples" / "coldfire";
    return {"brevikcfw", false, (v1 / "demo_sim.ini").string(),
            {"RESET", "HLOAD " + (v1 / "demo.elf").string(), "BR spin", "GO", "VAR counter", "VAR n", "STEP",
             "MBAR 0"}};
}

Build v234_build(const fs::path& folder) {
    const fs::path v234 = e2e::source_dir() / "examples" / "coldfire_v234";
    std::ofstream(folder / "v2.ini") << "[simulator]\nfamily=cfv234\n[target]\nprofile=cfv2\n";
    return {"brevikcfw_v234", true, (folder / "v2.ini").string(),
            {"HLOAD " + (v234 / "demo_5208.elf").string(), "BR scale", "GO", "VAR counter", "VAR value", "STEP",
             "MBAR FC000000"}};
}

struct Session {
    explicit Session(const Build& b) : d(b.v234, dir.path(), true, b.simulator) {
        // R offers the shipped V1 block and those of the config folder (here also two bytes of RAM).
        if (!b.v234)
            std::ofstream(dir.path() / "cfg" / "CFV1RAM.REG")
                << "ColdFire V1 Simulated Part - RAM (R after MBAR 0)\n"
                   "B 00800000RAM0     - First RAM byte\n"
                   " B70RAM0    RAM byte bits\n"
                   "  00   Zero\n"
                   "B 00800001RAM1     - Second RAM byte\n"
                   " B70RAM1    RAM byte bits\n";
        for (const std::string& line : b.start) d.shell().loop().type_line(line);
    }
    coldfire::ColdFireWindows& windows() { return *coldfire_windows(d.target()); }
    // The variables window shown with its first row chosen, as a click on it does.
    ui::VariablesWindow& variables() {
        ui::VariablesWindow* w = windows().data_views().variables_window();
        w->show();
        QTest::mouseClick(w->list()->viewport(), Qt::LeftButton, {}, QPoint(20, w->list()->row_height() / 2));
        return *w;
    }
    void type(const std::string& line) { d.shell().loop().type_line(line); }
    e2e::ProgramFolder dir;
    Debugger d;
};

std::vector<WindowRow<Session>> session_rows(const std::string& program) {
    // The names outlive the rows (which point at them) and never move.
    static std::deque<std::string> names;
    auto name = [&](const char* window) {
        names.push_back(program + "_" + window);
        return names.back().c_str();
    };
    std::vector<WindowRow<Session>> r =
        debugger::shell_window_rows<Session>(program, [](Session& s) -> ui::DebuggerShell& { return s.d.shell(); });
    const std::vector<WindowRow<Session>> own = {
        {name("code1"), "varnok::ui::CodeWindow", false, [](Session& s) { s.windows().code_window(1)->show(); }},
        {name("code2"), "varnok::ui::CodeWindow", false, [](Session& s) { s.windows().code_window(2)->show(); }},
        {name("cpu"), "varnok::coldfire::CfCpuWindow", false, [](Session& s) { s.windows().cpu_window()->show(); }},
        {name("memory1"), "varnok::ui::MemoryWindow", false,
         [](Session& s) { s.windows().data_views().memory_window(1)->show(); }},
        {name("memory2"), "varnok::ui::MemoryWindow", false,
         [](Session& s) { s.windows().data_views().memory_window(2)->show(); }},
        {name("memory_hint"), "varnok::ui::HintPopup", false,
         [](Session& s) {
             ui::MemoryWindow* view = s.windows().data_views().memory_window(1);
             const std::string text = view->model().hint_text(12 * view->model().metrics().char_width, 2, view->label_of);
             ui::HintPopup& popup = s.windows().data_views().hint_popup();
             popup.show_popup(popup.hint().place({200, 200}, text), text);
         }},
        {name("modify_memory"), "varnok::ui::ModifyMemoryDialog", true, [](Session& s) { s.type("MM 20000000"); }},
        {name("register_pick"), "varnok::ui::PickListDialog", true, [](Session& s) { s.type("R"); }},
        {.name = name("register_window"),
         .window_class = "varnok::ui::RegisterWindowDialog",
         .modal = true,
         .open = [](Session& s) { s.type("R"); },
         .answer = debugger::choose_first_pick},
        {name("stack"), "varnok::ui::StackListWindow", false,
         [](Session& s) { s.windows().data_views().stack_window()->show(); }},
        {name("variables"), "varnok::ui::VariablesWindow", false, [](Session& s) { s.variables(); }},
        {name("add_variable"), "varnok::ui::AddVariableDialog", true,
         [](Session& s) {
             s.variables();
             s.type("VAR");
         }},
        {name("modify_variable"), "varnok::ui::ModifyVariableDialog", true,
         [](Session& s) { s.variables().choose_menu("&Modify Variable"); }},
        {name("examine_variable"), "varnok::ui::ExamineDialog", true,
         [](Session& s) { s.variables().choose_menu("&Examine Variable"); }},
        {name("trace"), "varnok::ui::TraceWindow", true, [](Session& s) { s.type("SHOWTRACE"); }},
        {name("asm"), "varnok::ui::AsmWindow", true, [](Session& s) { s.type("ASM 20000400"); }},
        // What HLOAD asks of an ELF file whose segments load elsewhere than they run.
        {name("load_address"), "varnok::debuginfo::LoadAddressDialog", true,
         [](Session& s) { debuginfo::QtLoadAddressQuestion(s.d.shell().main_window()).ask(); }, {},
         // It takes an answer, not Escape.
         [](QWidget* w) { qobject_cast<debuginfo::LoadAddressDialog*>(w)->no_button()->click(); }},
    };
    r.insert(r.end(), own.begin(), own.end());
    // Each of the five symbol lists the variables window's list opens.
    static const char* const lists[] = {"symbols_all", "symbols_global", "symbols_local", "symbols_register",
                                        "symbols_functions"};
    for (int item = 0; item < 5; ++item)
        r.push_back({name(lists[item]), "varnok::coldfire::SymbolListDialog", true,
                     [item](Session& s) { s.windows().open_symbol_list(item); }});
    return r;
}

class BrevikCfwWindows : public ::testing::TestWithParam<bool> {
protected:
    Build build() { return GetParam() ? v234_build(ini.path()) : v1_build(); }
    e2e::ProgramFolder ini;
};

TEST_P(BrevikCfwWindows, EveryWindowOfASessionShowsWhole) {
    const Build b = build();
    Session s(b);
    ASSERT_TRUE(s.d.started()) << s.d.output();
    std::set<std::string> checked;
    const std::vector<std::string> problems = test::layout::check_rows(s, session_rows(b.name), checked);
    EXPECT_TRUE(problems.empty()) << test::layout::describe(problems);
    const std::vector<std::string> missing = test::layout::unchecked_windows(checked);
    EXPECT_TRUE(missing.empty()) << test::layout::describe(missing);
}

// The connection dialog in the build's own form: at the start when the desktop asks for it
// (with the address dialogs it opens), and after the part stopped answering, when its heading
// must say why it is up.
TEST_P(BrevikCfwWindows, TheConnectionDialogShowsWholeWithItsHeading) {
    const Build b = build();
    e2e::ProgramFolder folder;
    { Debugger seed(b.v234, folder.path(), false, b.simulator); }
    IniFile ini = IniFile::load(folder.path() / "cfg" / "cfzsetup.dsk");
    ini.write_string("STARTUP", "SHOWDIALOG", "1");
    ASSERT_TRUE(ini.save());

    const std::string name = std::string(b.name) + "_connection";
    std::unique_ptr<Debugger> d;
    std::vector<std::string> problems = test::layout::check_modal(
        {.open = [&] { d = std::make_unique<Debugger>(b.v234, folder.path(), true, b.simulator); },
         .accept = [](QWidget* w) { return w->inherits("varnok::ConnectionDialog"); },
         .close = connect_button_click,
         .after = [&](QWidget* w) { return connection_dialog_subwindows(w, b.name); }},
        name);
    EXPECT_TRUE(problems.empty()) << test::layout::describe(problems);
    ASSERT_TRUE(d && d->started()) << (d ? d->output() : std::string());

    // The cables stop answering: the next command finds the link lost and the dialog comes
    // back; the cables answer again before Connect.
    auto cables_answer = [&](bool answer) {
        d->simulator().usb_link().faults().dead = !answer;
        d->simulator().hs_link().faults().dead = !answer;
    };
    std::string heading;
    problems = test::layout::check_modal(
        {.open = [&] {
             cables_answer(false);
             d->shell().loop().type_line("STEP");
         },
         .accept = [](QWidget* w) { return w->inherits("varnok::ConnectionDialog"); },
         .prepare = [&](QWidget* w) { heading = qobject_cast<ConnectionDialog*>(w)->heading_label()->text().toStdString(); },
         .close =
             [&](QWidget* w) {
                 cables_answer(true);
                 connect_button_click(w);
             }},
        name + "_lost_link");
    EXPECT_TRUE(problems.empty()) << test::layout::describe(problems);
    // The V1 form says what its identification of the cable found; the V2/V3/V4 form, which
    // identifies nothing, says why it is up in its heading.
    if (b.v234) {
        EXPECT_EQ(heading, std::string(connection_text::no_target));
    } else {
        EXPECT_FALSE(heading.empty());
    }
}

INSTANTIATE_TEST_SUITE_P(Builds, BrevikCfwWindows, ::testing::Bool(),
                         [](const auto& info) { return info.param ? "V234" : "V1"; });

}  // namespace
}  // namespace varnok::cfapp
