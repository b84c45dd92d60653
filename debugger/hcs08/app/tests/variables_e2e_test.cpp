// C variables end to end against the simulated target: an sdcc program (fixtures/vars_prog.c)
// runs to a breakpoint in a function. From a macro, VAR rows show every global as the C code
// set it and the function's local, a later stop shows the values the program computed, and
// SAVEDESK, LOADDESK and the next start bring the watched variables back. In this process,
// offscreen, the variables window shows the rows, its modify dialog refuses a bad value and
// writes a good one that the program then reads, and the examine window opens the structure,
// its array and the structure its pointer leads to, and a word of the C source under the mouse
// shows its value in the code window's caption.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QCursor>
#include <QMouseEvent>
#include <QTest>
#include <QTreeWidget>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "in_process_debugger.h"
#include "program_support.h"
#include "windows/ui/code_window.h"
#include "windows/ui/variables_window.h"

namespace varnok::app {
namespace {

namespace fs = std::filesystem;
using e2e::first_missing;
using e2e::read_file;

fs::path program_elf() { return source_dir() / "debugger" / "hcs08" / "app" / "tests" / "fixtures" / "vars_prog.elf"; }

// The rows of the variables window's snapshot after `after` in a log (without the frame).
std::vector<std::string> snapshot_rows(const std::string& log, const std::string& after) {
    std::vector<std::string> rows;
    std::size_t at = log.find(after);
    if (at == std::string::npos) return rows;
    at = log.find("*Variables Window - SNAPSHOT", at);
    if (at == std::string::npos) return rows;
    std::istringstream in(log.substr(log.find('\n', at) + 1));
    for (std::string line; std::getline(in, line);) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (line.rfind("*****", 0) == 0 || line.empty() || line[0] != '*') break;
        std::string row = line.substr(1, line.size() - 2);
        row.erase(row.find_last_not_of(' ') + 1);
        rows.push_back(row);
    }
    return rows;
}

const std::vector<std::string> kGlobals = {"v_uchar", "v_schar", "v_uint", "v_int", "v_ulong",
                                           "v_long",  "v_float", "v_mode", "v_text", "v_inner",
                                           "v_outer", "v_outer.data[2]", "v_outer.next->id"};

TEST(BrevikVariables, MacroShowsTheValuesTheProgramSetAndComputed) {
    e2e::ProgramFolder dir;
    const fs::path elf = dir.path() / "vars.elf";
    fs::copy_file(program_elf(), elf);
    const fs::path log = dir.path() / "vars.log";
    std::ofstream mac(dir.path() / "vars.mac");
    // The first stop is the first call of compute; the second follows one pass of the loop.
    mac << "logfile " << log.string() << "\nHLOAD " << elf.string() << "\nBR compute\nPC main\nGO\nREM first\n";
    for (const auto& g : kGlobals) mac << "VAR " << g << "\n";
    mac << "VAR local\nVAR v_result\nVAR v_passes\nVAR.S v_text\nRTVAR.W v_uint\nVAR.B v_schar\nSNAPSHOT\n"
        << "GO\nREM second\nSNAPSHOT\n"
        << "PC main\nSTEP\nREM outside\nSNAPSHOT\nPC compute\n"
        << "SAVEDESK\nCLEARVAR\nREM cleared\nSNAPSHOT\nLOADDESK\nREM loaded\nSNAPSHOT\nlogfile\nQUIT\n";
    mac.close();
    {
        e2e::Program p({"-scriptfile", (dir.path() / "vars.mac").string()}, e2e::environment(dir, e2e::source_data()));
        // The program runs in RAM; only its reset vector is for flash, which the blank part does
        // not program from a plain write: the download says so, and the run ends with the error
        // code.
        ASSERT_EQ(p.wait_exit(), 2) << p.out << p.err;
        EXPECT_NE(p.out.find("Load failed - the data written at $FFFE-$FFFF did not reach the target"),
                  std::string::npos)
            << p.out;
        EXPECT_NE((p.out + p.err).find(": 1 error reported;"), std::string::npos) << "no other error: " << p.err;
    }
    const std::string text = read_file(log);
    ASSERT_EQ(first_missing(text, {"File loaded properly.", ">BR compute", ">GO", "Preset breakpoint encountered."}),
              "")
        << text;

    const std::vector<std::string> first = {
        "v_uchar : $C8",
        "v_schar : -$05",
        "v_uint : $BEEF",
        "v_int : -$04D2",
        "v_ulong : $12345678",
        "v_long : -$000186A0",
        "v_float : 1.5000000E+00",
        "v_mode : $03",
        "v_text : [Array] : $68 69 09 00 00 00 03 00",
        "v_inner : [Structure] : $00 2A 07 01 02 03 04 01",
        "v_outer : [Structure] : $01 02 03 04 01 19 00 00",
        "v_outer.data[2] : $03",
        "v_outer.next->id : $002A",
        "local : $0000",
        "v_result : $0000",
        "v_passes : $00",
        "v_text : 'hi......*.'",
        "v_uint : $BEEF",
        "v_schar : $FB",  // VAR.B: an unsigned byte
        "",
    };
    EXPECT_EQ(snapshot_rows(text, ">REM first"), first) << text;

    // One pass later: local = 7 * 3, v_result = local + v_input (10), one pass counted.
    std::vector<std::string> second = first;
    second[13] = "local : $0015";
    second[14] = "v_result : $001F";
    second[15] = "v_passes : $01";
    EXPECT_EQ(snapshot_rows(text, ">REM second"), second) << text;

    // A step in main: the function's local is not visible there.
    const auto outside = snapshot_rows(text, ">REM outside");
    ASSERT_EQ(outside.size(), first.size()) << text;
    EXPECT_EQ(outside[13], "local : [Out Of Scope]");
    EXPECT_EQ(outside[0], "v_uchar : $C8");

    // CLEARVAR empties the window; LOADDESK brings back what SAVEDESK wrote.
    EXPECT_EQ(snapshot_rows(text, ">REM cleared"), std::vector<std::string>{""}) << text;
    EXPECT_EQ(snapshot_rows(text, ">REM loaded"), second) << text;

    // The next start reads the watched variables from the desktop file.
    const fs::path log2 = dir.path() / "again.log";
    std::ofstream(dir.path() / "again.mac") << "logfile " << log2.string() << "\nHLOAD " << elf.string()
                                          << "\nREM again\nSNAPSHOT\nlogfile\nQUIT\n";
    e2e::Program again({"-scriptfile", (dir.path() / "again.mac").string()}, e2e::environment(dir, e2e::source_data()));
    ASSERT_EQ(again.wait_exit(), 2) << "the reset vector again: " << again.out << again.err;
    EXPECT_NE((again.out + again.err).find(": 1 error reported;"), std::string::npos) << again.err;
    const auto restored = snapshot_rows(read_file(log2), ">REM again");
    ASSERT_EQ(restored.size(), first.size()) << read_file(log2);
    for (std::size_t i = 0; i < restored.size(); ++i)
        EXPECT_EQ(restored[i].substr(0, restored[i].find(" : ")), first[i].substr(0, first[i].find(" : ")));
}

// The row of the variables window that watches `expression` (-1: none).
int row_of(ui::VariablesWindowModel& model, const std::string& expression) {
    const auto& entries = model.entries();
    for (int i = 0; i < model.variable_count(); ++i)
        if (entries[static_cast<std::size_t>(i)].variable.expression == expression) return i;
    return -1;
}

std::string row_text(ui::VariablesWindowModel& model, const std::string& expression) {
    const int row = row_of(model, expression);
    return row < 0 ? std::string() : model.entries()[static_cast<std::size_t>(row)].text;
}

void double_click_row(ui::VariablesWindow& view, int row) {
    QWidget* rows = view.list()->viewport();
    const int h = view.list()->row_height();
    const QPoint at(40, static_cast<int>(row - view.list()->scroll().top_row()) * h + h / 2);
    QTest::mouseClick(rows, Qt::LeftButton, {}, at);
    QTest::mouseDClick(rows, Qt::LeftButton, {}, at);
}

TEST(BrevikVariables, WindowModifiesAValueTheProgramReadsAndExaminesAStructure) {
    Debugger d;
    const fs::path elf = d.dir() / "vars.elf";
    fs::copy_file(program_elf(), elf);
    d.type("HLOAD " + elf.string());
    d.type("BR compute");
    d.type("PC main");
    d.type("GO");
    d.type("GO");
    for (const char* v : {"v_input", "v_result", "v_passes", "v_outer", "local"}) d.type(std::string("VAR ") + v);

    ui::VariablesWindow* view = d.windows().variables_window();
    ASSERT_NE(view, nullptr);
    ASSERT_TRUE(view->isVisible());
    // Debug information: the drop-down symbol lists instead of the MAP file's button.
    EXPECT_TRUE(view->combo()->isVisibleTo(view));
    EXPECT_FALSE(view->button("List Variables")->isVisibleTo(view));
    ui::VariablesWindowModel& model = d.windows().variables();
    EXPECT_EQ(row_text(model, "v_input"), "v_input : $000A");
    EXPECT_EQ(row_text(model, "v_result"), "v_result : $001F");
    EXPECT_EQ(row_text(model, "local"), "local : $0015");

    // A double click on v_input opens the modify dialog: a non-hex value is refused and
    // leaves the dialog open, then 64 (hex) is written.
    std::vector<std::string> errors;
    bool modified = false;
    d.windows().on_dialog_shown = [&](QDialog& dialog) {
        auto* m = dynamic_cast<ui::ModifyVariableDialog*>(&dialog);
        ASSERT_NE(m, nullptr) << dialog.objectName().toStdString();
        ASSERT_TRUE(m->modify_value_box()->isEnabled());
        EXPECT_EQ(m->value_edit()->text().toStdString(), "000A");
        m->modify_value_box()->setChecked(true);
        m->value_edit()->setText(QStringLiteral("6G"));
        m->ok_button()->click();
        errors.push_back(m->last_error());
        EXPECT_TRUE(m->isVisible());
        m->value_edit()->setText(QStringLiteral("64"));
        m->ok_button()->click();
        modified = !m->isVisible();
    };
    double_click_row(*view, row_of(model, "v_input"));
    ASSERT_TRUE(modified);
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_EQ(errors[0].rfind("Use only the following characters for hexadecimal values:", 0), 0u) << errors[0];
    EXPECT_EQ(row_text(model, "v_input"), "v_input : $0064");

    // The program reads it on the next pass: v_result = 21 + 100.
    d.type("GO");
    EXPECT_EQ(row_text(model, "v_result"), "v_result : $0079");
    EXPECT_EQ(row_text(model, "v_passes"), "v_passes : $02");

    // A double click on the structure opens the examine window: its array's elements and the
    // structure its pointer leads to; "Add to Variables Window" watches the chosen member.
    std::vector<std::string> tree;
    d.windows().on_dialog_shown = [&](QDialog& dialog) {
        auto* e = dynamic_cast<ui::ExamineDialog*>(&dialog);
        if (!e) {
            ADD_FAILURE() << dialog.objectName().toStdString();
            dialog.reject();
            return;
        }
        QTreeWidgetItem* pick = nullptr;
        for (QTreeWidgetItemIterator it(e->tree()); *it; ++it) {
            tree.push_back((*it)->text(0).toStdString());
            if (tree.back().rfind("(*v_outer.next).level", 0) == 0) pick = *it;
        }
        if (pick) {
            e->tree()->setCurrentItem(pick);
            e->add_button()->click();
        }
        e->accept();
    };
    double_click_row(*view, row_of(model, "v_outer"));
    std::string all;
    for (const auto& t : tree) all += t + "\n";
    EXPECT_EQ(first_missing(all, {"v_outer\n", "v_outer.data[0] : $01", "v_outer.data[3] : $04", "v_outer.next : $0119",
                                   "(*v_outer.next).id : $002A", "(*v_outer.next).level : $07",
                                   "v_outer.total : $00000063"}),
              "")
        << all;
    EXPECT_EQ(row_text(model, "(*v_outer.next).level"), "(*v_outer.next).level : $07");
    d.windows().on_dialog_shown = nullptr;
}

TEST(BrevikVariables, CodeWindowHintShowsTheValueOfTheWordUnderTheMouse) {
    Debugger d;
    const fs::path fixtures = source_dir() / "debugger" / "hcs08" / "app" / "tests" / "fixtures";
    fs::copy_file(program_elf(), d.dir() / "vars_prog.elf");
    fs::copy_file(fixtures / "vars_prog.c", d.dir() / "vars_prog.c");
    d.code().menu(ui::CodeMenuItem::show_source);
    d.type("HLOAD " + (d.dir() / "vars_prog.elf").string());
    d.type("BR compute");
    d.type("PC main");
    d.type("GO");
    ui::CodeWindowModel& w = d.code();
    ASSERT_TRUE(w.source_shown());
    // The line that reads v_input, and the middle of that word in it.
    std::int64_t row = -1;
    std::size_t column = std::string::npos;
    for (std::int64_t r = 0; r < 60 && row < 0; ++r) {
        const std::string text = w.get_discode_Listbox_string(r);
        if (text.find("v_result = local + v_input;") == std::string::npos) continue;
        row = r;
        column = text.substr(5).find("v_input");
    }
    ASSERT_GE(row, 0);
    ui::CodeWindow& view = d.code_view();
    view.resize(700, 600);
    view.show();
    for (QWidget* top : QApplication::topLevelWidgets())
        if (top != &view) top->hide();
    QApplication::processEvents();
    const ui::WindowMetrics& m = w.metrics();
    // The hint is asked 4 pixels left of the cursor.
    const QPoint at(m.glyph_width + static_cast<int>(column + 2) * m.char_width + 4, d.row_y(row));
    QWidget* rows = view.list()->viewport();
    QCursor::setPos(rows->mapToGlobal(at));
    QApplication::processEvents();
    QMouseEvent move(QEvent::MouseMove, at, rows->mapToGlobal(at), Qt::NoButton, Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(rows, &move);
    ui::HintPopup& popup = d.windows().hint_popup();
    ASSERT_TRUE(popup.delay_timer()->isActive());
    EXPECT_EQ(popup.delay_timer()->interval(), 1200);
    popup.delay_timer()->start(0);
    const std::string expected = "v_input : $000A {Address=$0126 Type=signed short int}";
    // The bound is only reached by a hang.
    QTest::qWaitFor([&] { return view.windowTitle().toStdString() == expected; }, 60000);
    EXPECT_EQ(view.windowTitle().toStdString(), expected);
}

}  // namespace
}  // namespace varnok::app
