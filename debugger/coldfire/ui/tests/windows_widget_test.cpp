// Each ColdFire window offscreen, driven by one action the way a user does it: a double-click
// on a register and its input box, the "No INTs during step" box, the line assembler, a
// double-click in a symbol list, the code window's rows, and the variables window's add
// dialog with the data windows of the Windows menu.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <map>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QAbstractItemView>
#include <QInputDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QScrollBar>
#include <QTest>
#include <QTimer>

#include "dialogs_made_on_show.h"
#include "cf_window_fixture.h"
#include "debugger/coldfire/ui/coldfire_windows.h"
#include "session/hcs08/ui/load_dialog_view.h"
#include "testing/ui/test_application.h"

namespace varnok::coldfire {
namespace {

QApplication& app() { return test::test_application("coldfire_windows_widget_test"); }

// Answers the next modal input box with `text` once it is up.
void answer_input_box(const QString& text, QString* caption) {
    QTimer::singleShot(0, [text, caption] {
        auto* box = qobject_cast<QInputDialog*>(QApplication::activeModalWidget());
        ASSERT_NE(box, nullptr);
        *caption = box->windowTitle();
        box->setTextValue(text);
        box->accept();
    });
}

struct Fixture : testing::SessionBench {
    Fixture() {
        hub.set_next(&windows);
        loop.set_gui_commands(windows.gui_commands(nullptr));
        rig.parts().core().set_display(&windows.register_display());
        windows.create_windows();
        lines.clear();
    }
    std::uint16_t ram_word(std::uint32_t a) {
        return static_cast<std::uint16_t>(*rig.part().peek(a) << 8 | *rig.part().peek(a + 1));
    }

    // The application before any widget.
    QApplication& application = app();
    WindowColors colors{state};
    ColdFireWindows windows{parts(), colors, /*headless=*/false};
};

TEST(ColdFireWindowsWidget, DoubleClickOnARegisterAsksAndRunsTheCommand) {
    Fixture f;
    CfCpuWindow* cpu = f.windows.cpu_window();
    cpu->show();
    EXPECT_EQ(cpu->windowTitle(), "CPU");
    f.windows.redraw_cpu_window();
    EXPECT_EQ(cpu->value_label(cpu_tag::kPc)->text(), "000000B6");
    EXPECT_EQ(cpu->name_label(cpu_tag::kSr)->text(), "SR = ");
    QString caption;
    answer_input_box(" 1000 ", &caption);
    QTest::mouseDClick(cpu->value_label(cpu_tag::kA0 + 7), Qt::LeftButton);
    EXPECT_EQ(caption, "Change A7 Value");
    EXPECT_TRUE(f.logged(">A7 1000"));
    // The register's name label edits it too; the SR row has no edit.
    answer_input_box("20", &caption);
    QTest::mouseDClick(cpu->name_label(cpu_tag::kD0 + 2), Qt::LeftButton);
    EXPECT_EQ(caption, "Change D2 Value");
    EXPECT_TRUE(f.logged(">D2 20"));
    f.lines.clear();
    QTest::mouseDClick(cpu->value_label(cpu_tag::kSr), Qt::LeftButton);
    EXPECT_TRUE(f.lines.empty());
    // The layer's register reads show at once.
    f.rig.parts().codec().cfv1_put_data_reg(1, 0xCAFE0001);
    f.rig.parts().codec().cfv1_get_data_reg(1);
    EXPECT_EQ(cpu->value_label(cpu_tag::kD0 + 1)->text(), "CAFE0001");
    // The check box is run control's step option.
    ASSERT_TRUE(cpu->no_ints_box()->isChecked());
    cpu->no_ints_box()->click();
    EXPECT_FALSE(f.rig.parts().run().no_ints_during_step());
}

// While the part runs every field shows placeholders, the PC included: the reads a run makes
// on its own (stepping over a breakpoint, checking a stop) leave them; the stop shows values.
TEST(ColdFireWindowsWidget, ThePcFieldIsDashedWhileThePartRuns) {
    Fixture f;
    CfCpuWindow* cpu = f.windows.cpu_window();
    cpu->show();
    f.windows.redraw_cpu_window();
    ASSERT_EQ(cpu->value_label(cpu_tag::kPc)->text(), "000000B6");
    f.state.target_running = true;
    f.windows.redraw_cpu_window();
    f.rig.parts().run().cfv1_get_pc();
    f.rig.parts().codec().cfv1_get_data_reg(0);
    f.windows.cf_cpu_window_show_pc();
    EXPECT_EQ(cpu->value_label(cpu_tag::kPc)->text(), "--------");
    EXPECT_EQ(cpu->value_label(cpu_tag::kD0)->text(), "--------");
    EXPECT_EQ(cpu->value_label(cpu_tag::kSr)->text(), "----------------");
    f.state.target_running = false;
    f.windows.cf_cpu_window_show_pc();
    EXPECT_EQ(cpu->value_label(cpu_tag::kPc)->text(), "000000B6");
}

TEST(ColdFireWindowsWidget, LineAssemblerAndTraceWindowsAreMadeWhenFirstShownAndKeptAfter) {
    Fixture f;
    varnok::ui::test::expect_assembler_and_trace_made_on_first_show(
        f.windows,
        [&] {
            f.loop.type_line("ASM 800100");
            f.loop.type_line("ASM 800200");
            // What SHOWTRACE asks of the windows (the fixture's session has no target layer).
            f.windows.trace_window_refresh();
            f.windows.trace_window_refresh();
        },
        "$00800100", "$00800200");
}

TEST(ColdFireWindowsWidget, LineAssemblerWritesTheTypedInstruction) {
    Fixture f;
    f.windows.on_dialog_shown = [](QDialog& d) {
        auto* w = dynamic_cast<AsmWindow*>(&d);
        ASSERT_NE(w, nullptr);
        EXPECT_EQ(w->windowTitle(), "Assembly Window");
        EXPECT_EQ(w->address_label()->text(), "$00800100");
        EXPECT_EQ(w->edit()->maxLength(), 80);
        w->edit()->setText("bogus d0");
        QTest::keyClick(w->edit(), Qt::Key_Return);
        EXPECT_TRUE(w->error_label()->isVisibleTo(w));
        w->edit()->setText("move.l #1,d0");
        QTest::keyClick(w->edit(), Qt::Key_Return);
        EXPECT_FALSE(w->error_label()->isVisibleTo(w));
        EXPECT_EQ(w->address_label()->text(), "$00800106");
        QTest::keyClick(w, Qt::Key_Escape);
    };
    f.loop.type_line("ASM 800100");
    EXPECT_EQ(f.ram_word(0x800100), 0x203C);
    EXPECT_EQ(f.ram_word(0x800102), 0x0000);
    EXPECT_EQ(f.ram_word(0x800104), 0x0001);
    EXPECT_TRUE(f.logged(">00800106>."));
}

TEST(ColdFireWindowsWidget, DoubleClickInTheFunctionListShowsTheFunction) {
    Fixture f;
    f.load_debug_info(f.windows);
    f.lines.clear();
    bool shown = false;
    f.windows.on_dialog_shown = [&shown](QDialog& d) {
        auto* list = dynamic_cast<SymbolListDialog*>(&d);
        ASSERT_NE(list, nullptr);
        shown = true;
        EXPECT_EQ(list->windowTitle(), "List All Functions");
        EXPECT_EQ(list->row_button()->text(), "&Show function");
        EXPECT_TRUE(list->row_button()->isDefault());
        QTableWidget* grid = list->grid();
        EXPECT_EQ(grid->horizontalHeaderItem(1)->text(), "Address");
        // The columns show their cells whole and fill the grid without a sideways scroll bar.
        int columns = 0;
        for (int c = 0; c < 4; ++c) columns += grid->columnWidth(c);
        EXPECT_LE(columns, grid->viewport()->width());
        EXPECT_GT(columns, grid->viewport()->width() - 4);
        EXPECT_FALSE(grid->horizontalScrollBar()->isVisible());
        EXPECT_GE(grid->columnWidth(3), grid->fontMetrics().horizontalAdvance(grid->item(0, 3)->text()));
        int main_row = -1;
        for (int r = 0; r < grid->rowCount(); ++r)
            if (grid->item(r, 0)->text() == "main") main_row = r;
        ASSERT_GE(main_row, 0);
        EXPECT_EQ(grid->item(main_row, 1)->text(), "$000000B6");
        const QRect cell = grid->visualItemRect(grid->item(main_row, 1));
        QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, cell.center());
        QTest::mouseDClick(grid->viewport(), Qt::LeftButton, {}, cell.center());
        list->done_button()->click();
    };
    f.windows.show_symbol_list(CfSymbolListKind::kFunctions);
    EXPECT_TRUE(shown);
    EXPECT_TRUE(f.logged(">showcode $000000B6")) << ::testing::PrintToString(f.lines);
    EXPECT_EQ(f.windows.code_windows().window(1).code_window_line_address(0), 0xB6u);
}

// The variables window's drop-down opens each symbol list: an item chosen in the opened
// list shows that list's window; the functions list shows code window 2 in source mode.
TEST(ColdFireWindowsWidget, TheVariablesDropDownOpensEachSymbolList) {
    Fixture f;
    f.load_debug_info(f.windows);
    ui::VariablesWindow* view = f.windows.data_views().variables_window();
    f.loop.type_line("VAR");  // shows the window
    ASSERT_TRUE(view->isVisible());
    QApplication::processEvents();
    QComboBox* combo = view->combo();
    ASSERT_TRUE(combo->isVisible());
    QString shown;
    f.windows.on_dialog_shown = [&shown](QDialog& d) {
        auto* list = dynamic_cast<SymbolListDialog*>(&d);
        ASSERT_NE(list, nullptr);
        shown = list->windowTitle();
        list->done_button()->click();
    };
    const char* titles[] = {"List All Variables", "List Global Variables", "List Local Variables",
                            "List Register Variables", "List All Functions"};
    for (int item = 0; item < 5; ++item) {
        SCOPED_TRACE(item);
        shown.clear();
        QTest::mouseClick(combo, Qt::LeftButton);
        QAbstractItemView* items = combo->view();
        ASSERT_TRUE(items->isVisible());
        // The opened list takes the keys: down to the item, Enter chooses it.
        for (int k = 0; k < item; ++k) QTest::keyClick(items, Qt::Key_Down);
        QTest::keyClick(items, Qt::Key_Return);
        QApplication::processEvents();
        EXPECT_EQ(shown, titles[item]);
        EXPECT_EQ(combo->currentIndex(), 0);
    }
    EXPECT_EQ(f.windows.code_windows().window(2).display_mode(), 1);
    EXPECT_FALSE(f.logged(">guimap"));
}

TEST(ColdFireWindowsWidget, CodeWindowListsTheProgramAtThePc) {
    Fixture f;
    f.load_debug_info(f.windows);
    ui::CodeWindow* view = f.windows.code_window(1);
    view->resize(640, 300);
    view->show();
    QApplication::processEvents();
    f.session.fanout().refresh_code_windows();
    QApplication::processEvents();
    EXPECT_TRUE(view->windowTitle().startsWith("Code Window 1 : Disassembly"));
    EXPECT_EQ(f.windows.code_windows().window(1).get_discode_Listbox_string(0).substr(5, 4), "main");
    // The Windows menu hides and shows it; SHOWCODE shows the hidden second window.
    EXPECT_TRUE(f.windows.toggle_window(ui::WindowId::code1));
    EXPECT_FALSE(view->isVisible());
    f.loop.type_line("SHOWCODE");
    EXPECT_TRUE(view->isVisible());
    EXPECT_TRUE(f.windows.code_window(2)->isVisible());
}

TEST(ColdFireWindowsWidget, VarAddsAWatchedGlobalThroughTheDialogAndTheMenuShowsTheDataWindows) {
    Fixture f;
    f.load_debug_info(f.windows);
    int dialogs = 0;
    f.windows.on_dialog_shown = [&dialogs](QDialog& d) {
        ++dialogs;
        auto* add = dynamic_cast<ui::AddVariableDialog*>(&d);
        ASSERT_NE(add, nullptr);
        add->edit()->setText("g_counter");
        add->accept();
    };
    // VAR on the hidden window shows it; on the shown window it asks for a variable.
    ui::VariablesWindow* view = f.windows.data_views().variables_window();
    f.loop.type_line("VAR");
    EXPECT_TRUE(view->isVisible());
    EXPECT_EQ(dialogs, 0);
    f.loop.type_line("VAR");
    EXPECT_EQ(dialogs, 1);
    ASSERT_EQ(f.windows.variables().variable_count(), 1);
    EXPECT_EQ(f.windows.variables().entries()[0].variable.expression, "g_counter");
    const auto lines = f.windows.variables().snapshot_lines();
    EXPECT_TRUE(std::any_of(lines.begin(), lines.end(),
                            [](const std::string& l) { return l.rfind("g_counter : $", 0) == 0; }))
        << ::testing::PrintToString(lines);
    // The Windows menu shows and hides the memory windows, the stack and the variables.
    ui::DataWindowViews& views = f.windows.data_views();
    const std::pair<ui::WindowId, QWidget*> windows[] = {
        {ui::WindowId::memory1, views.memory_window(1)},
        {ui::WindowId::memory2, views.memory_window(2)},
        {ui::WindowId::stack, views.stack_window()},
        {ui::WindowId::variables, views.variables_window()},
    };
    for (const auto& [id, widget] : windows) {
        const bool was = widget->isVisible();
        EXPECT_TRUE(f.windows.toggle_window(id));
        EXPECT_NE(widget->isVisible(), was);
    }
}

}  // namespace
}  // namespace varnok::coldfire

namespace varnok::coldfire {
namespace {

// HLOADDIALOG's form in this debugger: its own caption, the flash choice off with the note
// that says where parts are programmed, and a typed file name loaded by Load; a name that
// does not exist loads nothing.
TEST(ColdFireWindowsWidget, TheLoadDialogLoadsTheTypedFileAndOffersNoFlashProgramming) {
    Fixture f;
    const std::string elf = testing::program_file(".elf").string();
    struct Case {
        std::string typed;
        std::string expected;
    } cases[] = {{elf, ">Hload " + elf}, {elf + ".missing", "Error - the file(s) specified for load could not be found!"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed);
        f.lines.clear();
        bool shown = false;
        QTimer::singleShot(0, [&] {
            auto* form = qobject_cast<hcs08::ui::LoadDialogForm*>(QApplication::activeModalWidget());
            ASSERT_NE(form, nullptr);
            shown = true;
            EXPECT_EQ(form->windowTitle().toStdString(), hcs08::kColdFireLoadDialogCaption);
            EXPECT_FALSE(form->flash_button()->isEnabled());
            EXPECT_TRUE(form->ram_button()->isChecked());
            EXPECT_FALSE(form->flash_note()->isHidden());
            EXPECT_NE(form->flash_note()->text().toStdString().find("CTolvanCFZ"), std::string::npos);
            form->file_box()->clear();
            QTest::keyClicks(form->file_box(), QString::fromStdString(c.typed));
            QTest::mouseClick(form->load_button(), Qt::LeftButton);
        });
        EXPECT_TRUE(f.hub.open_load_dialog());
        EXPECT_TRUE(shown);
        EXPECT_TRUE(f.logged(c.expected)) << ::testing::PrintToString(f.lines);
        // Only a file that is there is loaded, after the maps are cleared.
        EXPECT_EQ(f.logged(">Clearmap"), c.typed == elf) << ::testing::PrintToString(f.lines);
        EXPECT_TRUE(f.logged(std::string(hcs08::kColdFireNoFlashNote)));
    }
}

}  // namespace
}  // namespace varnok::coldfire

namespace varnok::coldfire {
namespace {

// The V2/V3/V4 build's symbol lists: the gcc -mcpu=5208 example's debug information fills
// them, and each list opened from the variables window's drop-down shows that program's
// symbols at their 32-bit addresses (the functions with scale at 40100028, the variables with
// the example's globals), whether the list was opened for an earlier program or not.
TEST(ColdFireWindowsWidget, TheDropDownsListsShowTheV2ExamplesSymbols) {
    Fixture f;
    const char* source = std::getenv("VARNOK_SOURCE_DIR");
    ASSERT_NE(source, nullptr);
    f.info.loader().set_hooks({.symbol_lists = [&f](bool fill) { f.windows.symbol_lists_after_load(fill); }});
    ui::VariablesWindow* view = f.windows.data_views().variables_window();
    f.loop.type_line("VAR");
    ASSERT_TRUE(view->isVisible());
    QApplication::processEvents();
    std::map<std::string, std::string> shown;  // name -> address, of the list last shown
    QString title;
    f.windows.on_dialog_shown = [&](QDialog& d) {
        auto* list = dynamic_cast<SymbolListDialog*>(&d);
        ASSERT_NE(list, nullptr);
        title = list->windowTitle();
        shown.clear();
        QTableWidget* grid = list->grid();
        for (int r = 0; r < grid->rowCount(); ++r)
            if (grid->item(r, 0) && grid->item(r, 1))
                shown[grid->item(r, 0)->text().toStdString()] = grid->item(r, 1)->text().toStdString();
        list->done_button()->click();
    };
    const auto open_item = [&](int item) {
        QTest::mouseClick(view->combo(), Qt::LeftButton);
        QAbstractItemView* items = view->combo()->view();
        QTest::keyClick(items, Qt::Key_Home);  // the drop-down opens at the list last chosen
        for (int k = 0; k < item; ++k) QTest::keyClick(items, Qt::Key_Down);
        QTest::keyClick(items, Qt::Key_Return);
        QApplication::processEvents();
    };
    // The functions list opened with the V1 example loaded: the next load fills the list
    // already made; the others are made with the program's symbols when first opened.
    ASSERT_TRUE(f.debug_info.load((std::filesystem::path(source) / "examples/coldfire/demo.elf").string()));
    f.windows.open_symbol_list(4);
    QApplication::processEvents();
    EXPECT_EQ(title, "List All Functions");
    EXPECT_EQ(shown["scale"], "$0000043C");
    ASSERT_TRUE(f.debug_info.load((std::filesystem::path(source) / "examples/coldfire_v234/demo_5208.elf").string()));
    struct Case {
        int item;
        const char* title;
        std::vector<std::string> names;  // each listed at a 32-bit address in the example's RAM
    } cases[] = {{0, "List All Variables", {"g_s8", "g_u32", "g_mode", "g_point", "g_table", "g_ptr", "counter"}},
                 {1, "List Global Variables", {"g_s8", "g_u16", "g_s32", "g_table"}},
                 {4, "List All Functions", {"scale", "main"}}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.title);
        title.clear();
        open_item(c.item);
        EXPECT_EQ(title, c.title);
        for (const std::string& name : c.names) {
            const auto it = shown.find(name);
            ASSERT_NE(it, shown.end()) << name << " " << ::testing::PrintToString(shown);
            EXPECT_EQ(it->second.substr(0, 7), "$401000") << name;
        }
    }
    EXPECT_EQ(shown["scale"], "$40100028");
}

}  // namespace
}  // namespace varnok::coldfire
