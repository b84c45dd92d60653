// Each HCS08 window offscreen, driven by one action the way a user does it: a double-click
// in a code window's gutter, a click on a register value and its input box, the condition
// code editor, the line assembler, the trace window and the debug module setup; the variables
// window's add dialog and Delete key; a hint in a memory window's caption after the mouse rests.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QCursor>
#include <QMouseEvent>
#include <QInputDialog>
#include <QLineEdit>
#include <QListWidget>
#include <QRadioButton>
#include <QTest>
#include <QTimer>

#include <deque>
#include <filesystem>
#include <fstream>

#include "dialogs_made_on_show.h"
#include "debugger/hcs08/ui/hcs08_windows.h"
#include "fake_target.h"
#include "window_fixture.h"
#include "platform/clock.h"
#include "shell/ui/qt_platform.h"
#include "windows/ui/variables_window.h"
#include "testing/ui/test_application.h"

namespace varnok::hcs08 {
namespace {

using testing::FakeHcs08;
using testing::WindowUi;

// The fixture binds this before it builds a window, because Qt needs a QApplication to exist
// before the first widget is constructed.
QApplication& app() { return test::test_application("hcs08_windows_widget_test"); }

// Answers the next modal input box with `text` once it is up.
void answer_input_box(const QString& text) {
    // A modal box blocks its caller, so this must be called before the click that opens the box.
    // The zero timer then fires inside the box's own event loop. With no modal box up by then, the
    // ASSERT fails and ends this lambda, not the test around it.
    QTimer::singleShot(0, [text] {
        auto* box = qobject_cast<QInputDialog*>(QApplication::activeModalWidget());
        ASSERT_NE(box, nullptr);
        box->setTextValue(text);
        box->accept();
    });
}

// A complete debugger session over a fake target. The members depend on their order: each is built
// from those above it and destroyed before them, so the windows go first while the commands,
// colours and debug information they refer to still exist.
struct Fixture {
    Fixture() {
        // This runs after all members are constructed, so it reaches only code that reads the
        // variable later, such as during create_windows(). It changes the whole process and stays
        // set after the test.
        setenv("VARNOK_CONFIG_DIR", dir.path().c_str(), 1);
        state.set_program_directory(dir.path().string());
        // The commands need a hub when they are built and the windows need the commands, so the
        // hub is built empty and pointed at the windows here, once both exist.
        hub.set_next(&windows);
        ui.windows = &windows;
        loop.messages().output_enabled = true;
        loop.set_gui_commands(windows.gui_commands(nullptr));
        // The reset vector, high byte first: 01 00 makes the PC 0x0100, which the CPU window test
        // reads back. It has to be loaded before the reset below.
        target.load(0xFFFE, {0x01, 0x00});
        // A two-byte instruction at 0x0100, one-byte NOPs at 0x0102 to 0x0105, and a two-byte
        // branch at 0x0106 whose offset F8 (-8) leads from 0x0108 back to 0x0100. The tests count
        // on these addresses: listing rows 0 to 3 are 0x0100, 0x0102, 0x0103 and 0x0104.
        target.load(0x0100, {0xA6, 0x12, 0x9D, 0x9D, 0x9D, 0x9D, 0x20, 0xF8});
        target.connect();
        commands.reset_and_connect();
        windows.create_windows();
        // Drops what connecting and creating the windows printed, so that logged() finds only
        // output caused by the test itself.
        lines.clear();
    }
    // Matches a substring of one line. It does not check how often or in what order lines came,
    // and a text split over two lines is not found.
    bool logged(const std::string& text) const {
        for (const auto& l : lines)
            if (l.find(text) != std::string::npos) return true;
        return false;
    }

    // The application before any widget.
    QApplication& application = app();
    test::TempDir dir;
    VirtualClock clock;
    ui::QtEventPump pump;
    SessionState state{clock, pump};
    std::vector<std::string> lines;
    // The callback appends to `lines` through `this`, so `lines` has to be declared above the
    // sink.
    CallbackStatusSink sink{[this](std::string_view line) { lines.emplace_back(line); }};
    StatusOutput status{state, &sink};
    CommandTables tables{target_command_table()};
    CommandLoop loop{state, status, tables};
    FakeHcs08 target{&clock};
    debuginfo::SessionDebugContext context{state};
    debuginfo::DebugInformation info{context, testing::hcs08_debug_setup()};
    MapFacadeDebugInfo debug_info{info.map(), info.loader(), info.store()};
    ForwardingWindowHub hub;
    WindowUi ui;
    Hcs08CommandSet commands{loop, target, target, &ui, &debug_info, &hub};
    WindowColors colors{state};
    Hcs08Windows windows{commands, info.map(), info.loader(), colors, /*headless=*/false};
};

TEST(Hcs08WindowsWidget, DoubleClickInTheGutterTogglesABreakpoint) {
    Fixture f;
    ui::CodeWindow* view = f.windows.code_window(1);
    view->resize(600, 300);
    view->show();
    QApplication::processEvents();
    ASSERT_TRUE(view->windowTitle().startsWith("Code Window 1 : Disassembly"));
    const int row_height = view->list()->row_height();
    QWidget* rows = view->list()->viewport();
    // Row 3 holds 0x0104; the click at x 30 is in the breakpoint half of the gutter.
    const QPoint at(30, 3 * row_height + row_height / 2);
    // A plain click on the same spot comes first. Exactly one breakpoint must be left afterwards,
    // so the single click must not toggle one of its own that the double-click would take away
    // again.
    QTest::mouseClick(rows, Qt::LeftButton, {}, at);
    QTest::mouseDClick(rows, Qt::LeftButton, {}, at);
    EXPECT_TRUE(f.logged(">Br 00000104"));
    // Fatal on purpose: the next check indexes element 0.
    ASSERT_EQ(f.commands.breakpoints().breakpoints().size(), 1u);
    EXPECT_EQ(f.commands.breakpoints().breakpoints()[0].address, 0x0104u);
    EXPECT_EQ(f.windows.code_windows().window(1).row_draw(3).glyph, 5);
    // The picture of the row: a red breakpoint mark in the right half of the gutter.
    const QImage image = rows->grab().toImage();
    // The image is indexed in device pixels, so these widget coordinates fit at a device pixel
    // ratio of 1. The colour is checked by bounds, which leaves room for a different shade of red.
    const QColor mark = image.pixelColor(26, 3 * row_height + row_height / 2);
    EXPECT_GT(mark.red(), 150);
    EXPECT_LT(mark.green(), 80);
}

TEST(Hcs08WindowsWidget, RegisterValueClickAsksAndRunsTheCommand) {
    Fixture f;
    CpuWindow* cpu = f.windows.cpu_window();
    cpu->show();
    EXPECT_EQ(cpu->windowTitle(), "CPU08");
    EXPECT_EQ(cpu->value_label(CpuField::pc)->text(), "0100");
    // Queued before the click, since the click does not return until the input box has closed.
    answer_input_box("5A");
    QTest::mouseClick(cpu->value_label(CpuField::acca), Qt::LeftButton);
    EXPECT_TRUE(f.logged(">A 5A"));
    // The register and the label are checked separately: the first shows that the command ran, the
    // second that the window was refreshed after it.
    EXPECT_EQ(f.commands.registers().a, 0x5A);
    EXPECT_EQ(cpu->value_label(CpuField::acca)->text(), "5A");
}

TEST(Hcs08WindowsWidget, ConditionCodeEditorTogglesAndSendsCcr) {
    Fixture f;
    f.windows.cpu_window()->show();
    // The hook has to be in place before the click below, which runs the editor from start to
    // finish before it returns.
    f.windows.on_dialog_shown = [](QDialog& d) {
        auto* editor = dynamic_cast<CcrEditorDialog*>(&d);
        ASSERT_NE(editor, nullptr);
        EXPECT_EQ(editor->windowTitle(), "Change CCR");
        editor->toggle(0x01)->click();  // C
        EXPECT_EQ(editor->ccr_label()->text(), "CCR : .11.I..C");
        editor->accept();
    };
    QTest::mouseClick(f.windows.cpu_window()->value_label(CpuField::ccr), Qt::LeftButton);
    // The label reads from bit 7 down to bit 0, with a dot for a clear bit: .11.I..C sets bits 6,
    // 5, 3 and 0, so 0x40 + 0x20 + 0x08 + 0x01 = 0x69. Before the toggle of bit 0 it was 0x68.
    EXPECT_TRUE(f.logged(">CCR 69"));
    EXPECT_EQ(f.windows.cpu_window()->value_label(CpuField::ccr)->text(), ".11.I..C");
}

TEST(Hcs08WindowsWidget, LineAssemblerWritesTheTypedInstruction) {
    Fixture f;
    f.windows.on_dialog_shown = [](QDialog& d) {
        auto* w = dynamic_cast<AsmWindow*>(&d);
        ASSERT_NE(w, nullptr);
        EXPECT_EQ(w->windowTitle(), "Assembly Window");
        EXPECT_EQ(w->address_label()->text(), "$0102");
        EXPECT_EQ(w->edit()->text(), "NOP");
        // INCA is one byte long, like the NOP it replaces, so Enter moves the address on by one,
        // from 0x0102 to 0x0103, and the following instruction stays intact.
        w->edit()->setText("inca");
        QTest::keyClick(w->edit(), Qt::Key_Return);
        EXPECT_EQ(w->address_label()->text(), "$0103");
        // Escape leaves like the Exit button, which echoes "." at the current address; that is the
        // ">0103>." looked for below.
        QTest::keyClick(w, Qt::Key_Escape);
    };
    f.loop.type_line("ASM 102");
    EXPECT_EQ(f.target.peek(0x0102), 0x4C);
    // The echo keeps the old byte and instruction beside the typed text, although memory already
    // holds 4C by now.
    EXPECT_TRUE(f.logged(">0102        9D       NOP                >inca"));
    EXPECT_TRUE(f.logged(">0103>."));
}

TEST(Hcs08WindowsWidget, LineAssemblerAndTraceWindowsAreMadeWhenFirstShownAndKeptAfter) {
    Fixture f;
    varnok::ui::test::expect_assembler_and_trace_made_on_first_show(
        f.windows,
        [&] {
            f.loop.type_line("ASM 102");
            // A different address from the first call, so a kept window that failed to take its
            // texts anew would still show $0102.
            f.loop.type_line("ASM 110");
            f.loop.type_line("SHOWTRACE");
            f.loop.type_line("SHOWTRACE");
        },
        "$0102", "$0110");
}

TEST(Hcs08WindowsWidget, TraceWindowShowsTheRingNewestSelected) {
    Fixture f;
    f.loop.type_line("TRACE 100 104");
    f.windows.on_dialog_shown = [](QDialog&) {};
    f.loop.type_line("SHOWTRACE");
    ui::TraceWindow* t = f.windows.trace_window();
    EXPECT_EQ(t->windowTitle(), "Trace Window");
    // The list has 256 rows however few instructions were traced. The newest is last, at row 255,
    // and the unused rows are at the top, so row 0 still reads "No Trace Record". Fatal, because
    // the items are dereferenced below.
    ASSERT_EQ(t->list()->count(), 256);
    EXPECT_EQ(t->list()->currentRow(), 255);
    EXPECT_TRUE(t->list()->item(255)->text().endsWith("; PC  "));
    EXPECT_TRUE(t->list()->item(0)->text().contains("No Trace Record"));
    QTest::keyClick(t, Qt::Key_Escape);
}

TEST(Hcs08WindowsWidget, DebugModuleSetupStoresOnExecute) {
    Fixture f;
    f.windows.on_dialog_shown = [](QDialog& d) {
        auto* setup = dynamic_cast<BsaSetupDialog*>(&d);
        ASSERT_NE(setup, nullptr);
        EXPECT_EQ(setup->windowTitle(), "Debug Module Setup");
        EXPECT_FALSE(setup->trigger_button(1)->isEnabled());  // mode 1 owns the comparators
        // Changing the mode re-evaluates each trigger button: trigger 1 becomes available, while 8
        // is not offered in this mode.
        setup->mode_button(AnalyzerMode::kBreak)->click();
        EXPECT_TRUE(setup->trigger_button(1)->isEnabled());
        EXPECT_FALSE(setup->trigger_button(8)->isEnabled());
        setup->trigger_button(3)->click();
        setup->address_a()->setText("0110");
        // Execute is what stores the controls, so the mode, trigger and address have to be set
        // before it. The address text is read as hex: "0110" becomes 0x0110.
        setup->execute_button()->click();
    };
    f.loop.type_line("TRIGGER");
    const AnalyzerSetup& s = f.commands.debug_module().setup();
    EXPECT_EQ(s.mode, AnalyzerMode::kBreak);
    EXPECT_EQ(s.trigger, 3);
    EXPECT_EQ(s.address_a, 0x0110);
}

}  // namespace
}  // namespace varnok::hcs08

namespace varnok::hcs08 {
namespace {

// The modify-memory dialog is made when first asked for, not with the windows: a session that
// never modifies memory does not pay for it. Once made it is kept.
TEST(Hcs08WindowsWidget, TheModifyMemoryDialogIsMadeAtItsFirstUse) {
    Fixture f;
    // Counts over the whole process, hidden dialogs included, so the zero below also needs earlier
    // tests to have destroyed theirs with their fixtures.
    const auto dialogs = [] {
        int n = 0;
        for (QWidget* w : QApplication::topLevelWidgets())
            n += dynamic_cast<ui::ModifyMemoryDialog*>(w) != nullptr;
        return n;
    };
    EXPECT_EQ(dialogs(), 0);
    ui::ModifyMemoryDialog* made = f.windows.modify_dialog();
    ASSERT_NE(made, nullptr);
    EXPECT_EQ(f.windows.modify_dialog(), made);
    EXPECT_EQ(dialogs(), 1);
}

TEST(Hcs08WindowsWidget, MemoryWindowDoubleClickModifiesThroughTheDialog) {
    Fixture f;
    f.target.load(0x0080, {0x11, 0x22, 0x33});
    f.loop.type_line("MD 80");
    ui::MemoryWindow* view = f.windows.memory_window(1);
    view->resize(700, 200);
    view->show();
    QApplication::processEvents();
    EXPECT_EQ(view->windowTitle(), "Memory Window 1");
    // The 15 characters are a blank, four address digits, two blanks and three cells of two digits
    // with a blank between them: 1 + 4 + 2 + 8.
    EXPECT_EQ(view->model().row_text(0).substr(0, 15), " 0080  11 22 33");
    f.windows.on_dialog_shown = [](QDialog& d) {
        auto* mm = dynamic_cast<ui::ModifyMemoryDialog*>(&d);
        ASSERT_NE(mm, nullptr);
        EXPECT_EQ(mm->windowTitle(), "Modify Memory");
        EXPECT_EQ(mm->address_edit()->text(), "0081");
        EXPECT_EQ(mm->present_label()->text(), "22");
        mm->value_edit()->setText("A5");
        // This button writes the value and steps to the next address. The reject() after it
        // therefore closes the dialog without undoing the byte at 0x0081.
        mm->button(">>")->click();
        EXPECT_EQ(mm->address_edit()->text(), "0082");
        mm->reject();
    };
    // A row starts with 4 + 3 = 7 characters of address and blanks, and each cell takes 3
    // characters. The second cell thus starts at character 10, and the click lands 2 pixels inside
    // it.
    const int w = view->model().metrics().char_width;
    // The second hex cell of the first row.
    const QPoint at((4 + 3) * w + 3 * w + 2, view->list()->row_height() / 2);
    QTest::mouseDClick(view->list()->viewport(), Qt::LeftButton, {}, at);
    EXPECT_EQ(f.target.peek(0x0081), 0xA5);
    EXPECT_TRUE(f.logged("MM 0081"));
    EXPECT_TRUE(f.logged(">0081=22>"));
    EXPECT_EQ(view->model().row_text(0).substr(0, 15), " 0080  11 A5 33");
}

TEST(Hcs08WindowsWidget, StackWindowsShowTheWordsAtSpAndTheFrames) {
    Fixture f;
    f.loop.type_line("SP 1F0");
    f.target.load(0x01F0, {0xAA, 0x01, 0x23, 0x45, 0x67, 0x89});
    ui::StackListWindow* list = f.windows.stack_window();
    list->resize(120, 80);
    list->show();
    QApplication::processEvents();
    // The bytes were loaded straight into the target, not by a command, so the list is redrawn
    // explicitly before its text is read.
    f.windows.redraw_stack_window();
    EXPECT_EQ(list->windowTitle(), "Stack");
    EXPECT_EQ(f.windows.memory_windows().stack().row_text(0).substr(0, 9), "SP-> AA01");
    f.windows.on_dialog_shown = [](QDialog& d) {
        auto* view = dynamic_cast<StackViewDialog*>(&d);
        ASSERT_NE(view, nullptr);
        EXPECT_EQ(view->windowTitle(), "Stack Window");
        ASSERT_EQ(view->list()->count(), 21);
        EXPECT_EQ(view->list()->currentRow(), 6);
        EXPECT_EQ(view->list()->item(6)->text(), "SP> $AA $01F0");
        // SP points at the next free byte, so a frame starts at SP+1. A return from subroutine
        // takes the PC from 0x01F1 and 0x01F2: 01 23. Read as an interrupt frame, the same bytes
        // give CCR 01 at 0x01F1, then A and X, then the PC 67 89 at 0x01F4.
        EXPECT_EQ(view->label("RTS PC = ")->text(), "$0123");
        EXPECT_EQ(view->label("CCR = ")->text(), "$01");
        EXPECT_EQ(view->label("RTI PC = ")->text(), "$6789");
        d.reject();
    };
    f.loop.type_line("STACK");
}

TEST(Hcs08WindowsWidget, RegisterWindowKeysAndWriteBack) {
    Fixture f;
    // The stream is a temporary, so the file is flushed and closed at the end of this statement,
    // before R looks for it. The folder is the one the fixture set as program directory.
    std::ofstream(f.dir.path() / "ram.reg") << "RAM Block\n"
                                             "B 00000080CELL     - A cell of RAM\n"
                                             " B74HI       High nibble\n"
                                             " B30LO       Low nibble\n";
    f.target.load(0x0080, {0x35});
    // The answers in the order the pick lists ask: entry 0 twice, then Cancel twice. A fifth
    // question would read from an empty queue, and the final check that it is empty shows that all
    // four were asked.
    std::deque<std::optional<std::size_t>> picks = {0, 0, std::nullopt, std::nullopt};
    f.windows.actions().ask_pick = [&](std::string_view, const std::vector<std::string>&) {
        auto p = picks.front();
        picks.pop_front();
        return p;
    };
    f.windows.register_ui().answer_write_back = [] { return true; };
    f.windows.register_ui().dialog().on_shown = [](ui::RegisterWindowDialog& d) {
        EXPECT_EQ(d.windowTitle(), "Register Window");
        EXPECT_EQ(d.value_label()->text(), "00110101  $35   053T");
        d.key(Qt::Key_Down);
        EXPECT_EQ(d.list()->currentRow(), 1);
        d.key(Qt::Key_9, "9");
        d.key(Qt::Key_Right);
        // Down selected the low nibble, typing 9 sets it to 9 and Right raises it by one to A. The
        // high nibble keeps its 3, so 0x35 becomes 0x3A, which is 58 in decimal.
        EXPECT_EQ(d.value_label()->text(), "00111010  $3A   058T");
        d.key(Qt::Key_Escape);
    };
    f.loop.type_line("R");
    // Written after Escape because answer_write_back says yes.
    EXPECT_EQ(f.target.peek(0x0080), 0x3A);
    EXPECT_TRUE(picks.empty());
}

TEST(Hcs08WindowsWidget, RegisterWindowIsMadeWhenFirstAskedForOverTheFirstCodeWindow) {
    Fixture f;
    ui::QtRegisterWindowUi& reg = f.windows.register_ui();
    EXPECT_FALSE(reg.dialog_made());
    // Raising a window never opened makes nothing.
    reg.raise_window();
    EXPECT_FALSE(reg.dialog_made());
    ui::RegisterWindowDialog& d = reg.dialog();
    EXPECT_TRUE(reg.dialog_made());
    // The second call has to return the same object, not build another dialog.
    EXPECT_EQ(&reg.dialog(), &d);
    EXPECT_EQ(d.parentWidget(), f.windows.code_window(1));
    EXPECT_EQ(d.objectName(), "TRegisterWindow");
    // Its value list goes through the windows' pick list as before.
    std::string asked;
    f.windows.actions().ask_pick = [&](std::string_view caption, const std::vector<std::string>& rows) {
        asked = std::string(caption) + ":" + rows.at(1);
        return std::optional<std::size_t>(1);
    };
    ASSERT_TRUE(d.pick_value);
    // The callback's index 1 has to come back unchanged, and `asked` proves that the caption and
    // the rows got through: "Values" and "1 on".
    EXPECT_EQ(d.pick_value({"Values", {"0 off", "1 on"}, std::nullopt}), std::optional<std::size_t>(1));
    EXPECT_EQ(asked, "Values:1 on");
}

TEST(Hcs08WindowsWidget, VariablesWindowAddsThroughItsDialogAndDeletesByKey) {
    Fixture f;
    ui::VariablesWindow* view = f.windows.variables_window();
    ASSERT_NE(view, nullptr);
    EXPECT_EQ(view->windowTitle(), "Variables Window");
    view->show();
    // No symbols: "List Variables" shows disabled, the drop-down list is hidden.
    EXPECT_TRUE(view->button("List Variables")->isVisibleTo(view));
    EXPECT_FALSE(view->button("List Variables")->isEnabled());
    EXPECT_FALSE(view->combo()->isVisibleTo(view));
    f.windows.on_dialog_shown = [](QDialog& d) {
        auto* add = dynamic_cast<ui::AddVariableDialog*>(&d);
        ASSERT_NE(add, nullptr);
        EXPECT_EQ(add->windowTitle(), "Add Variable");
        // The address is read as hex. As an unsigned word it covers 0x0100 and 0x0101, high byte
        // first, so the program's A6 12 shows as $A612.
        add->edit()->setText("100");
        add->set_type(ui::kUnsignedWord);
        add->accept();
    };
    view->button("Add Variable")->click();
    ui::VariablesWindowModel& model = f.windows.variables();
    ASSERT_EQ(model.variable_count(), 1);
    EXPECT_EQ(model.entries()[0].text, "100 : $A612");
    EXPECT_TRUE(f.logged(">var"));
    // The row follows memory at the next stop.
    f.loop.type_line("BF 100 101 5A");
    EXPECT_EQ(model.entries()[0].text, "100 : $5A5A");
    // Delete on the selected row removes it.
    model.select(0);
    QTest::keyClick(view->list()->viewport(), Qt::Key_Delete);
    EXPECT_EQ(model.variable_count(), 0);
}

TEST(Hcs08WindowsWidget, MemoryWindowHintShowsInTheCaptionAfterTheMouseRests) {
    Fixture f;
    f.loop.type_line("MD 100");
    ui::MemoryWindow* view = f.windows.memory_window(1);
    view->resize(700, 200);
    view->show();
    QApplication::processEvents();
    ui::HintPopup& popup = f.windows.hint_popup();
    QWidget* rows = view->list()->viewport();
    // The x below is 7 + 3 + 1 = 11 characters plus 4 pixels. Less the 4 pixels, that is character
    // 11, the middle of the second cell's characters 10 to 12, in row 2.
    const int w = view->model().metrics().char_width;
    // The hint is asked 4 pixels left of the cursor: the middle of a cell then.
    const QPoint at((4 + 3) * w + 3 * w + w + 4, view->list()->row_height() * 2 + 3);
    // Only this window under the cursor (offscreen, every window lies at the origin).
    for (QWidget* top : QApplication::topLevelWidgets())
        if (top != view) top->hide();
    // The real cursor is moved as well as the event sent, so that code asking for the cursor
    // position gets the same point as the event.
    QCursor::setPos(rows->mapToGlobal(at));
    QApplication::processEvents();
    QMouseEvent move(QEvent::MouseMove, at, rows->mapToGlobal(at), Qt::NoButton, Qt::NoButton, Qt::NoModifier);
    // sendEvent delivers the move before it returns, so the timer can be checked at once.
    QApplication::sendEvent(rows, &move);
    ASSERT_TRUE(popup.delay_timer()->isActive());
    EXPECT_EQ(popup.delay_timer()->interval(), 1000);
    // The delay need not be waited out.
    popup.delay_timer()->start(0);
    // Taken from the model, so the test shows that the caption carries the model's hint, whatever
    // its wording. The check that it is not empty keeps an empty hint from passing.
    const std::string expected = view->model().hint_text(at.x() - 4, at.y(), view->label_of);
    ASSERT_FALSE(expected.empty());
    // The bound is only reached by a hang.
    QTest::qWaitFor([&] { return view->windowTitle().toStdString() == expected; }, 60000);
    EXPECT_EQ(view->windowTitle().toStdString(), expected);
    EXPECT_TRUE(popup.hint().active());
    // A move elsewhere puts the caption back.
    const QPoint away = at + QPoint(0, view->list()->row_height());
    QMouseEvent moved(QEvent::MouseMove, away, rows->mapToGlobal(away), Qt::NoButton, Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(rows, &moved);
    EXPECT_FALSE(popup.hint().active());
    EXPECT_EQ(view->windowTitle(), "Memory Window 1");
}

}  // namespace
}  // namespace varnok::hcs08
