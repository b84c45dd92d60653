// A person at BrevikHCS08's windows, offscreen, in this process against the simulated target:
// commands typed into the command box open their dialogs and windows, and the keys typed there
// reach them (not a queue that later stops the next command); Escape typed in the main window
// still stops a running command. The breakpoint window lists what BR set, the variables window
// shows values of the last stop even after it was hidden during a run (and what the memory
// window wrote meanwhile), the "List Variables" form watches the symbol a double click picks,
// the terminal window shows what the target program sends on its serial line, and Code 2 and
// Memory 2 open from the Windows menu beside Code 1 and Memory 1.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDialogButtonBox>
#include <QLineEdit>
#include <QFontMetricsF>
#include <QPainter>
#include <QListView>
#include <QListWidget>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>
#include <QTimer>

#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "base/kstring.h"
#include "in_process_debugger.h"
#include "main_window_clicks.h"
#include "probe/interface/ui/qt_prompts.h"
#include "program_support.h"
#include "session/hcs08/ui/load_dialog_view.h"
#include "session/terminal/ui/terminal_window.h"
#include "windows/ui/asm_window.h"
#include "windows/ui/color_editor_dialog.h"
#include "windows/ui/memory_window.h"
#include "windows/ui/pick_list_dialog.h"
#include "windows/ui/status_window.h"
#include "windows/ui/symbol_list_form.h"
#include "windows/ui/trace_window.h"
#include "windows/ui/variables_window.h"
#include "windows/ui/windows.h"

namespace varnok::app {
namespace {

namespace fs = std::filesystem;

fs::path fixtures() { return source_dir() / "debugger" / "hcs08" / "app" / "tests" / "fixtures"; }

// With VARNOK_SCREENSHOT_DIR set (scripts/take_screenshots.sh), the picture of a window as
// the test left it is saved there for a person to look at.
void save_screenshot(QWidget& window, const char* name) {
    const char* dir = std::getenv("VARNOK_SCREENSHOT_DIR");
    if (!dir || !*dir) return;
    QApplication::processEvents();
    window.grab().save(QString::fromStdString((fs::path(dir) / name).string()));
}

// The columns of an image that hold dark pixels (text), as a string of '#' and '.'.
std::string ink_columns(const QImage& image) {
    std::string columns;
    for (int x = 0; x < image.width(); ++x) {
        bool ink = false;
        for (int y = 0; y < image.height() && !ink; ++y) ink = qGray(image.pixel(x, y)) < 128;
        columns += ink ? '#' : '.';
    }
    return columns;
}

// Runs `act` on the next modal dialog as soon as it shows (from inside its own event loop).
class WhenModal {
public:
    explicit WhenModal(std::function<void(QWidget&)> act) : act_(std::move(act)) {
        timer_.setInterval(5);
        QObject::connect(&timer_, &QTimer::timeout, [this] {
            QWidget* modal = QApplication::activeModalWidget();
            if (!modal || ran_) return;
            ran_ = true;
            timer_.stop();
            act_(*modal);
        });
        timer_.start();
    }
    bool ran() const { return ran_; }

private:
    std::function<void(QWidget&)> act_;
    QTimer timer_;
    bool ran_ = false;
};

class TypedInput : public ::testing::Test {
public:
    explicit TypedInput(bool own_program_dir = false) : d(true, own_program_dir) {}

    ui::StatusWindow& status_window() { return *d.shell().status_window(); }
    // A line typed into the command box and Enter, as a person does.
    void type_command(const std::string& line) {
        QLineEdit* box = status_window().command_box();
        QTest::keyClicks(box, QString::fromStdString(line));
        QTest::keyClick(box, Qt::Key_Return);
    }
    // The status lines written since `from`.
    std::string lines_since(std::size_t from) {
        std::string text;
        const auto& lines = d.shell().status().lines();
        for (std::size_t i = from; i < lines.size(); ++i) text += lines[i] + "\n";
        return text;
    }
    std::size_t line_count() { return d.shell().status().lines().size(); }
    // The program stopped in compute() after one pass (v_input 10, v_result 31).
    void load_and_stop_in_compute() {
        fs::copy_file(fixtures() / "vars_prog.elf", d.dir() / "vars.elf");
        fs::copy_file(fixtures() / "vars_prog.c", d.dir() / "vars_prog.c");
        type_command("HLOAD " + (d.dir() / "vars.elf").string());
        type_command("BR compute");
        type_command("PC main");
        type_command("GO");
    }
    std::string variable_row(const std::string& expression) {
        ui::VariablesWindowModel& model = d.windows().variables();
        for (int i = 0; i < model.variable_count(); ++i) {
            const auto& e = model.entries()[static_cast<std::size_t>(i)];
            if (e.variable.expression == expression) return e.text;
        }
        return {};
    }
    // Commands after a dialog must run as typed: no key queued while it was open stops them.
    void expect_next_commands_run_whole() {
        const std::size_t from = line_count();
        type_command("DUMP F00 F03");
        type_command("STEP");
        const std::string after = lines_since(from);
        EXPECT_EQ(after.find("Operator interrupt."), std::string::npos) << after;
        EXPECT_EQ(after.find("aborted by user"), std::string::npos) << after;
    }

    // Opens a menu of the main window's menu bar with a click, as a person does.
    QMenu* open_menu(const QString& title) {
        QMenuBar* bar = d.shell().main_window()->menuBar();
        for (QAction* m : bar->actions())
            if (m->text() == title) {
                QTest::mouseClick(bar, Qt::LeftButton, {}, bar->actionGeometry(m).center());
                return qobject_cast<QMenu*>(QApplication::activePopupWidget());
            }
        return nullptr;
    }
    QAction* item(QMenu* menu, const QString& text) {
        for (QAction* a : menu->actions())
            if (a->text() == text) return a;
        return nullptr;
    }

    Debugger d;
};

TEST_F(TypedInput, AddVariableDialogOpenedByVarTakesTheTypedName) {
    load_and_stop_in_compute();
    WhenModal typing([](QWidget& modal) {
        auto* dialog = qobject_cast<ui::AddVariableDialog*>(&modal);
        ASSERT_NE(dialog, nullptr) << modal.objectName().toStdString();
        QTest::keyClicks(dialog->edit(), "v_input");
        QTest::keyClick(dialog->edit(), Qt::Key_Return);
    });
    // VAR shows a hidden variables window first; typed again it asks for the variable.
    if (!d.windows().variables_window()->isVisible()) type_command("VAR");
    ASSERT_TRUE(d.windows().variables_window()->isVisible());
    type_command("VAR");
    ASSERT_TRUE(typing.ran());
    EXPECT_EQ(variable_row("v_input"), "v_input : $000A");
    expect_next_commands_run_whole();
}

TEST_F(TypedInput, AsmWindowAssemblesTheTypedLine) {
    load_and_stop_in_compute();
    const std::size_t from = line_count();
    WhenModal typing([](QWidget& modal) {
        auto* asm_window = qobject_cast<ui::AsmWindow*>(&modal);
        ASSERT_NE(asm_window, nullptr) << modal.objectName().toStdString();
        QTest::keyClicks(asm_window->edit(), "LDA #12");
        QTest::keyClick(asm_window->edit(), Qt::Key_Return);
        // The next line goes after the two bytes written.
        EXPECT_TRUE(asm_window->address_label()->text().contains("82")) << asm_window->address_label()->text().toStdString();
        save_screenshot(*asm_window, "asm_window_typed_line.png");
        QTest::keyClick(asm_window->edit(), Qt::Key_Escape);
    });
    type_command("ASM 80");
    ASSERT_TRUE(typing.ran());
    EXPECT_FALSE(d.windows().asm_dialog()->isVisible());
    type_command("DUMP 80 81");
    const std::string text = lines_since(from);
    EXPECT_NE(text.find("A6 12"), std::string::npos) << text;
    // The echo ">address listing>" + the typed line: the typed line is drawn where the echo
    // ends, as one line of text would be (nothing drawn over anything).
    status_window().resize(900, 400);
    QListView* list = status_window().list();
    QModelIndex echo;
    for (int row = 0; row < list->model()->rowCount(); ++row) {
        const QModelIndex i = list->model()->index(row, 0);
        if (i.data(Qt::UserRole).toString().contains(QStringLiteral("\x01LDA #12"))) echo = i;
    }
    ASSERT_TRUE(echo.isValid());
    list->scrollTo(echo);
    QApplication::processEvents();
    const QRect rect = list->visualRect(echo);
    const QImage drawn = list->viewport()->grab(rect).toImage();
    QImage plain(drawn.size(), QImage::Format_RGB32);
    plain.fill(Qt::white);
    {
        QPainter p(&plain);
        p.setFont(list->font());
        p.setPen(Qt::black);
        QString text = echo.data(Qt::UserRole).toString();
        text.remove(QChar(1));
        p.drawText(QRect(QPoint(0, 0), rect.size()).adjusted(1, 0, 0, 0), Qt::AlignVCenter | Qt::AlignLeft, text);
    }
    EXPECT_EQ(ink_columns(drawn), ink_columns(plain));
    save_screenshot(status_window(), "status_window_asm_echo.png");
    expect_next_commands_run_whole();
}

// MM with an address only opens the modify-memory form there: a typed value, ">>" and the
// next typed value, then OK.
TEST_F(TypedInput, ModifyMemoryFormOpenedByMmWritesTheTypedValues) {
    load_and_stop_in_compute();
    const std::size_t from = line_count();
    WhenModal typing([](QWidget& modal) {
        auto* form = qobject_cast<ui::ModifyMemoryDialog*>(&modal);
        ASSERT_NE(form, nullptr) << modal.objectName().toStdString();
        EXPECT_TRUE(form->address_edit()->text().contains("80")) << form->address_edit()->text().toStdString();
        form->value_edit()->selectAll();
        QTest::keyClicks(form->value_edit(), "5A");
        QTest::mouseClick(form->button(">>"), Qt::LeftButton);
        form->value_edit()->selectAll();
        QTest::keyClicks(form->value_edit(), "C3");
        QTest::mouseClick(form->button("OK"), Qt::LeftButton);
    });
    type_command("MM 80");
    ASSERT_TRUE(typing.ran());
    type_command("DUMP 80 81");
    const std::string text = lines_since(from);
    EXPECT_EQ(text.find("Window not available"), std::string::npos) << text;
    EXPECT_NE(text.find("5A C3"), std::string::npos) << text;
    expect_next_commands_run_whole();
}

// The shipped desktop does not put the second code and memory windows on top of the first.
TEST_F(TypedInput, SecondCodeAndMemoryWindowsOpenBesideTheFirst) {
    ui::expect_second_code_and_memory_windows_beside_first(d.shell().main_window()->menuBar());
}

// TRIGGER's setup takes clicks and a typed address; opened again it shows what was stored.
TEST_F(TypedInput, TriggerSetupTakesClicksAndATypedAddress) {
    load_and_stop_in_compute();
    WhenModal setting([](QWidget& modal) {
        auto* setup = qobject_cast<hcs08::BsaSetupDialog*>(&modal);
        ASSERT_NE(setup, nullptr) << modal.objectName().toStdString();
        // A radio button takes a click on its circle or its text (not on the empty rest of its row).
        auto on_circle = [](QWidget* w) { return QPoint(7, w->height() / 2); };
        QTest::mouseClick(setup->mode_button(hcs08::AnalyzerMode::kBreak), Qt::LeftButton, {},
                          on_circle(setup->mode_button(hcs08::AnalyzerMode::kBreak)));
        EXPECT_TRUE(setup->mode_button(hcs08::AnalyzerMode::kBreak)->isChecked());
        QTest::mouseClick(setup->trigger_button(3), Qt::LeftButton, {}, on_circle(setup->trigger_button(3)));
        EXPECT_TRUE(setup->trigger_button(3)->isChecked());
        setup->address_a()->selectAll();
        QTest::keyClicks(setup->address_a(), "0110");
        EXPECT_EQ(setup->address_a()->text().toStdString(), "0110");
        QTest::mouseClick(setup->execute_button(), Qt::LeftButton);
        EXPECT_FALSE(setup->isVisible());
    });
    type_command("TRIGGER");
    ASSERT_TRUE(setting.ran());
    EXPECT_EQ(d.windows().commands().debug_module().setup().mode, hcs08::AnalyzerMode::kBreak);
    std::string address;
    bool break_mode = false, trigger_3 = false;
    WhenModal reading([&](QWidget& modal) {
        auto* setup = qobject_cast<hcs08::BsaSetupDialog*>(&modal);
        ASSERT_NE(setup, nullptr);
        address = setup->address_a()->text().toStdString();
        break_mode = setup->mode_button(hcs08::AnalyzerMode::kBreak)->isChecked();
        trigger_3 = setup->trigger_button(3)->isChecked();
        QTest::keyClick(setup, Qt::Key_Escape);
    });
    type_command("TRIGGER");
    ASSERT_TRUE(reading.ran());
    EXPECT_TRUE(break_mode);
    EXPECT_TRUE(trigger_3);
    EXPECT_NE(address.find("110"), std::string::npos) << address;
    expect_next_commands_run_whole();
}

// A click on the CPU window's CCR opens the condition code editor: a click on a flag and
// Enter set it.
TEST_F(TypedInput, ConditionCodeEditorTakesAClickAndEnter) {
    load_and_stop_in_compute();
    type_command("CCR 60");
    hcs08::CpuWindow* cpu = d.windows().cpu_window();
    cpu->show();
    WhenModal editing([](QWidget& modal) {
        auto* editor = qobject_cast<hcs08::CcrEditorDialog*>(&modal);
        ASSERT_NE(editor, nullptr) << modal.objectName().toStdString();
        QTest::mouseClick(editor->toggle(0x01), Qt::LeftButton);  // C
        QTest::keyClick(editor, Qt::Key_Return);
    });
    QTest::mouseClick(cpu->value_label(hcs08::CpuField::ccr), Qt::LeftButton);
    ASSERT_TRUE(editing.ran());
    const std::string ccr = cpu->value_label(hcs08::CpuField::ccr)->text().toStdString();
    EXPECT_EQ(ccr.back(), 'C') << ccr;
    expect_next_commands_run_whole();
}

// A double click on a cell of the memory window opens the modify form at that cell; the
// typed value and Enter write it.
TEST_F(TypedInput, MemoryWindowCellTakesADoubleClickAndATypedValue) {
    load_and_stop_in_compute();
    type_command("MM 80 11 22 33");
    type_command("MD 80");
    ui::MemoryWindow* view = d.windows().memory_window(1);
    view->resize(700, 200);
    view->show();
    QApplication::processEvents();
    ASSERT_EQ(view->model().row_text(0).substr(0, 15), " 0080  11 22 33");
    WhenModal typing([](QWidget& modal) {
        auto* form = qobject_cast<ui::ModifyMemoryDialog*>(&modal);
        ASSERT_NE(form, nullptr) << modal.objectName().toStdString();
        EXPECT_EQ(form->address_edit()->text().toStdString(), "0081");
        form->value_edit()->selectAll();
        QTest::keyClicks(form->value_edit(), "A5");
        QTest::mouseClick(form->button("OK"), Qt::LeftButton);
    });
    const int w = view->model().metrics().char_width;
    const QPoint at((4 + 3) * w + 3 * w + 2, view->list()->row_height() / 2);  // the second cell
    QTest::mouseDClick(view->list()->viewport(), Qt::LeftButton, {}, at);
    ASSERT_TRUE(typing.ran());
    EXPECT_EQ(view->model().row_text(0).substr(0, 15), " 0080  11 A5 33");
    expect_next_commands_run_whole();
}

// Memory window 1 at several widths: every row shows as many bytes as the next row's
// address moves on, its text fits the window (no byte or character cut off), and a double
// click on the last byte shown in a row modifies that byte.
TEST_F(TypedInput, MemoryWindowRowsShowTheBytesTheyStepOver) {
    type_command("MD1 0");
    ui::MemoryWindow* view = d.windows().memory_window(1);
    view->show();
    for (const int width : {300, 510, 700}) {
        SCOPED_TRACE(width);
        view->resize(width, 200);
        QApplication::processEvents();
        const QFontMetricsF font(view->list()->font());
        const int shown = view->list()->viewport()->width();
        std::vector<std::string> rows;
        for (int r = 0; r < 3; ++r) rows.push_back(view->model().row_text(r));
        for (int r = 0; r < 2; ++r) {
            const std::string& row = rows[static_cast<std::size_t>(r)];
            const unsigned long address = std::stoul(row.substr(1, 4), nullptr, 16);
            const unsigned long next = std::stoul(rows[static_cast<std::size_t>(r + 1)].substr(1, 4), nullptr, 16);
            // " AAAA  " then "XX " per byte, then the characters.
            const std::size_t hex_end = row.find("  ", 7);
            ASSERT_NE(hex_end, std::string::npos) << row;
            EXPECT_EQ((hex_end - 7 + 1) / 3, next - address) << row;
            EXPECT_LE(font.horizontalAdvance(QString::fromStdString(row).trimmed()) + font.horizontalAdvance('1'),
                      shown)
                << row;
        }
        // The last byte of the second row, at the middle of its two digits as they are drawn.
        const std::string& row = rows[1];
        const std::size_t last = row.find("  ", 7) - 2;
        const qreal x = font.horizontalAdvance(QString::fromStdString(row.substr(0, last))) + font.horizontalAdvance('1');
        const unsigned long want = std::stoul(rows[2].substr(1, 4), nullptr, 16) - 1;
        std::string opened;
        WhenModal modify([&](QWidget& modal) {
            auto* form = qobject_cast<ui::ModifyMemoryDialog*>(&modal);
            if (form) opened = form->address_edit()->text().toStdString();
            modal.close();
        });
        QTest::mouseDClick(view->list()->viewport(), Qt::LeftButton, {},
                           QPoint(static_cast<int>(x), view->list()->row_height() * 3 / 2));
        ASSERT_TRUE(modify.ran());
        EXPECT_EQ(std::stoul(opened.empty() ? "-1" : opened, nullptr, 16), want) << row;
    }
}

// SHOWTRACE's window closes with Escape typed in it, and that Escape stops nothing later.
TEST_F(TypedInput, TraceWindowClosesWithEscape) {
    load_and_stop_in_compute();
    type_command("STEP");
    WhenModal closing([](QWidget& modal) {
        auto* trace = qobject_cast<ui::TraceWindow*>(&modal);
        ASSERT_NE(trace, nullptr) << modal.objectName().toStdString();
        QTest::keyClick(trace->list(), Qt::Key_Escape);
    });
    type_command("SHOWTRACE");
    ASSERT_TRUE(closing.ran());
    EXPECT_FALSE(d.windows().trace_window()->isVisible());
    expect_next_commands_run_whole();
}

// The simulated board's serial line (its SCI, COM2): after SERIAL and SERIALON a GO runs in
// the terminal window, which shows what the target program sends and sends what is typed;
// its Stop button ends the run.
TEST_F(TypedInput, TerminalWindowShowsWhatTheTargetSends) {
    type_command("MM 3B 0C");  // SCIC2: transmitter and receiver on
    // LDA #'H'; STA SCID; LDA #'i'; STA SCID; BRA *
    type_command("MM 100 A6 48 B7 3F A6 69 B7 3F 20 FE");
    type_command("SERIAL 2 9600 N 8 1");
    const std::size_t from = line_count();
    type_command("SERIALON");
    EXPECT_EQ(lines_since(from).find("Failure"), std::string::npos) << lines_since(from);
    type_command("PC 100");
    std::string shown;
    std::size_t received = 0;
    WhenModal watching([&](QWidget& modal) {
        auto* terminal = qobject_cast<ui::TerminalWindow*>(&modal);
        ASSERT_NE(terminal, nullptr) << modal.objectName().toStdString();
        const auto& screen = terminal->terminal().screen();
        EXPECT_TRUE(QTest::qWaitFor([&] { return screen.row_text(0).find("Hi") != std::string::npos; }, 60000));
        shown = screen.row_text(0);
        QTest::keyClick(terminal->view(), Qt::Key_X);
        EXPECT_TRUE(QTest::qWaitFor([&] { return d.simulator().target().sci()->received_waiting() == 1; }, 60000));
        received = d.simulator().target().sci()->received_waiting();
        save_screenshot(*terminal, "terminal_window_target_output.png");
        QTest::mouseClick(terminal->stop_button(), Qt::LeftButton);
    });
    type_command("GO");
    ASSERT_TRUE(watching.ran());
    EXPECT_EQ(shown.rfind("Hi", 0), 0u) << shown;
    EXPECT_EQ(received, 1u);
    type_command("SERIALOFF");
}

// "Exit Application?" answered No from the keyboard, or dismissed with Escape (which once did
// nothing, leaving only a mouse click to end the question): the program keeps running.
TEST_F(TypedInput, ExitQuestionTakesNoOrEscapeFromTheKeyboard) {
    for (const Qt::Key key : {Qt::Key_N, Qt::Key_Escape}) {
        SCOPED_TRACE(key == Qt::Key_N ? "N" : "Escape");
        bool closed = false;
        WhenModal answering([&](QWidget& modal) {
            auto* box = qobject_cast<QMessageBox*>(&modal);
            ASSERT_NE(box, nullptr) << modal.objectName().toStdString();
            EXPECT_EQ(box->text().toStdString(), "Exit Application?");
            QTest::keyClick(box, key);
            // A letter clicks its button after the button's short press animation (the bound
            // is only reached by a hang).
            closed = QTest::qWaitFor([box] { return !box->isVisible(); }, 60000);
            if (!closed)  // a click still ends it, so the test goes on
                for (QAbstractButton* b : box->buttons())
                    if (b->text() == "No") b->click();
        });
        type_command("QUIT");
        ASSERT_TRUE(answering.ran());
        EXPECT_TRUE(closed) << "the question stayed open";
        EXPECT_FALSE(d.shell().state().terminating());
        EXPECT_TRUE(d.shell().main_window()->isVisible());
        expect_next_commands_run_whole();
    }
}

// Escape in the command windows stops a running command; a key typed in another window does
// not.
TEST_F(TypedInput, EscapeInTheMainWindowStopsARunningCommand) {
    struct Case {
        const char* name;
        std::function<QWidget*(TypedInput&)> target;
        Qt::Key key;
        const char* result;
    };
    const std::vector<Case> cases = {
        {"main window, Escape", [](TypedInput& t) -> QWidget* { return t.d.shell().main_window(); }, Qt::Key_Escape,
         "Aborted."},
        {"command box, Escape", [](TypedInput& t) -> QWidget* { return t.status_window().command_box(); },
         Qt::Key_Escape, "Aborted."},
        {"variables window, a letter", [](TypedInput& t) -> QWidget* { return t.d.windows().variables_window(); },
         Qt::Key_A, "Done."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QWidget* target = c.target(*this);
        QTimer::singleShot(50, [target, &c] { QTest::keyClick(target, c.key); });
        const std::size_t from = line_count();
        type_command("DELAY 400");
        EXPECT_NE(lines_since(from).find(c.result), std::string::npos) << lines_since(from);
        status_window().command_box()->clear();
        d.shell().loop().set_command_box_text("");
    }
}

TEST_F(TypedInput, BreakpointWindowListsTheBreakpoints) {
    load_and_stop_in_compute();
    QListWidget* rows = d.shell().breakpoint_window()->list();
    ASSERT_EQ(rows->count(), 1);
    const std::string row = rows->item(0)->text().toStdString();
    EXPECT_EQ(row.rfind("compute", 0), 0u) << row;
    EXPECT_NE(row.find("vars_prog.c"), std::string::npos) << row;
    type_command("BR 0848 3");
    ASSERT_EQ(rows->count(), 2);
    EXPECT_NE(rows->item(1)->text().toStdString().find("3T"), std::string::npos) << rows->item(1)->text().toStdString();
    QWidget& window = *d.shell().breakpoint_window();
    window.resize(560, 160);
    window.show();
    save_screenshot(window, "breakpoint_window.png");
    type_command("NOBR");
    EXPECT_EQ(rows->count(), 0);
}

TEST_F(TypedInput, HiddenVariablesWindowShowsTheLastStopWhenShownAgain) {
    load_and_stop_in_compute();
    type_command("VAR v_passes");
    type_command("VAR local");
    EXPECT_EQ(variable_row("v_passes"), "v_passes : $00");
    ui::VariablesWindow* view = d.windows().variables_window();
    view->close();
    ASSERT_FALSE(view->isVisible());
    type_command("GO");
    type_command("GO");
    QAction* toggle = d.shell().main_window()->menu_action(44);  // Windows, "Variables 1"
    ASSERT_NE(toggle, nullptr);
    toggle->trigger();
    EXPECT_TRUE(view->isVisible());
    EXPECT_EQ(variable_row("v_passes"), "v_passes : $02");
    EXPECT_EQ(variable_row("local"), "local : $0015");
    save_screenshot(*view, "variables_after_hidden_run.png");
}

// A value typed into the memory window's modify form while the variables window is hidden:
// shown again, the window has the watched variable's new value.
TEST_F(TypedInput, HiddenVariablesWindowShowsWhatTheMemoryWindowWrote) {
    load_and_stop_in_compute();
    type_command("VAR v_passes");
    EXPECT_EQ(variable_row("v_passes"), "v_passes : $00");
    ui::VariablesWindow* variables = d.windows().variables_window();
    QAction* toggle = d.shell().main_window()->menu_action(44);  // Windows, "Variables 1"
    ASSERT_NE(toggle, nullptr);
    toggle->trigger();
    ASSERT_FALSE(variables->isVisible());
    type_command("MD 12A");  // v_passes
    ui::MemoryWindow* view = d.windows().memory_window(1);
    view->resize(700, 200);
    view->show();
    QApplication::processEvents();
    WhenModal typing([](QWidget& modal) {
        auto* form = qobject_cast<ui::ModifyMemoryDialog*>(&modal);
        ASSERT_NE(form, nullptr) << modal.objectName().toStdString();
        form->value_edit()->selectAll();
        QTest::keyClicks(form->value_edit(), "2A");
        QTest::mouseClick(form->button("OK"), Qt::LeftButton);
    });
    const int w = view->model().metrics().char_width;
    const QPoint at((4 + 3) * w + 2, view->list()->row_height() / 2);  // the first cell
    QTest::mouseDClick(view->list()->viewport(), Qt::LeftButton, {}, at);
    ASSERT_TRUE(typing.ran());
    EXPECT_EQ(view->model().row_text(0).substr(0, 9), " 012A  2A");
    toggle->trigger();
    ASSERT_TRUE(variables->isVisible());
    EXPECT_EQ(variable_row("v_passes"), "v_passes : $2A");
}

// An ImageCraft debug file: members and array elements show with their own type, not with
// the structure's or array's they belong to; a whole array, alone or as a member, shows its
// first bytes as an array.
TEST_F(TypedInput, ImageCraftMembersAndElementsShowWithTheirOwnType) {
    const fs::path dbg = source_dir() / "debuginfo" / "readers" / "tests" / "fixtures" / "blink.dbg";
    fs::copy_file(dbg, d.dir() / "blink.dbg");
    type_command("HLOAD " + (d.dir() / "blink.dbg").string());
    type_command("MM 80 12 34 56 78 9A");
    type_command("MM 87 01 02 03 04 05 06 07 08");
    type_command("MM 97 AB CD");
    type_command("MM 9C BE EF 11 22 33 44 55 66");
    const std::vector<std::pair<std::string, std::string>> rows = {
        {"g_point.x", "g_point.x : $1234"},
        {"g_point.y", "g_point.y : $5678"},
        {"g_matrix[1][3]", "g_matrix[1][3] : -$5433"},
        {"g_word.w", "g_word.w : $BEEF"},
        {"g_matrix", "g_matrix : [Array] : $01 02 03 04 05 06 07 08 "},
        {"g_word.b", "g_word.b : [Array] : $BE EF 11 22 33 44 55 66 "},
    };
    for (const auto& [expression, row] : rows) {
        type_command("VAR " + expression);
        EXPECT_EQ(variable_row(expression), row);
    }
}

// R offers the register blocks of this debugger's family only, not the ColdFire boards' that
// ship beside them; Escape leaves the list.
TEST_F(TypedInput, RegisterBlockListOffersOnlyThisFamilysFiles) {
    std::vector<std::string> offered;
    WhenModal pick([&](QWidget& modal) {
        auto* list = qobject_cast<ui::PickListDialog*>(&modal);
        ASSERT_NE(list, nullptr);
        for (int i = 0; i < list->list()->count(); ++i) offered.push_back(list->list()->item(i)->text().toStdString());
        QTest::keyClick(list->list(), Qt::Key_Escape);
    });
    type_command("R");
    ASSERT_TRUE(pick.ran());
    std::string rows;
    for (const auto& r : offered) rows += r + "\n";
    EXPECT_NE(rows.find("HCS08 Simulated Part"), std::string::npos) << rows;
    EXPECT_EQ(rows.find("ColdFire"), std::string::npos) << rows;
}

// COLORS: the editor lists the status window's and the pick lists' colours beside the other
// windows'; its preview shows a system colour as the window does; Help says there is no help
// file; colours chosen with the grid reach the status window and the next pick list, and
// SAVEDESK keeps them.
TEST_F(TypedInput, ColorEditorHasEveryWindowsColoursAndHelp) {
    std::vector<std::string> rows;
    QColor preview_panel, expected_panel;
    std::string after_help;
    bool help_found = false;
    WhenModal edit([&](QWidget& modal) {
        auto* editor = qobject_cast<ui::ColorEditorDialog*>(&modal);
        auto* buttons = modal.findChild<QDialogButtonBox*>();
        if (!editor || !buttons) {
            ADD_FAILURE() << "not the colour editor";
            modal.close();
            return;
        }
        QListWidget* list = editor->list();
        for (int i = 0; i < list->count(); ++i) rows.push_back(list->item(i)->text().trimmed().toStdString());
        auto click_row = [&](const QString& caption) {
            for (int i = 0; i < list->count(); ++i)
                if (list->item(i)->text().trimmed() == caption) {
                    list->scrollToItem(list->item(i));
                    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualItemRect(list->item(i)).center());
                    return true;
                }
            return false;
        };
        auto click_cell = [&](int cell) {
            if (auto* grid = editor->findChild<QWidget*>("ColorGrid1"))
                QTest::mouseClick(grid, Qt::LeftButton, {}, QPoint((cell % 4) * 28 + 14, (cell / 4) * 28 + 14));
        };
        // A text colour on the default window colour (a system colour).
        EXPECT_TRUE(click_row("Memory Window 1 - Text Color"));
        if (auto* preview = editor->findChild<QLabel*>("Panel1")) {
            preview_panel = preview->palette().color(QPalette::Window);
            expected_panel = editor->palette().color(QPalette::Base);
        }
        save_screenshot(*editor, "color_editor.png");
        for (QAbstractButton* b : buttons->buttons())
            if (b->text() == "Help") {
                help_found = true;
                const std::size_t from = line_count();
                QTest::mouseClick(b, Qt::LeftButton);
                after_help = lines_since(from);
            }
        // Red (cell 9) for the echoed commands, blue (cell 12) for a pick list's rows.
        EXPECT_TRUE(click_row("Status Window - Dialog Commands"));
        click_cell(9);
        EXPECT_TRUE(click_row("Popup Selection Windows - Normal"));
        click_cell(12);
        QTest::mouseClick(buttons->button(QDialogButtonBox::Ok), Qt::LeftButton);
    });
    type_command("COLORS");
    ASSERT_TRUE(edit.ran());
    std::string listed;
    for (const auto& r : rows) listed += r + "\n";
    for (const char* entry : {"Status Window - Dialog Commands", "Status Window - Dialog Responses",
                              "Status Window - Dialog Background", "Status Window - Dialog Selected",
                              "Status Window - Commandbox Text", "Status Window - Status Bar",
                              "Popup Selection Windows - Normal", "Popup Selection Windows - Selected",
                              "Popup Selection Windows - Disabled", "Memory Window 1 - Text Color"})
        EXPECT_NE(std::find(rows.begin(), rows.end(), entry), rows.end()) << entry << "\n" << listed;
    EXPECT_TRUE(expected_panel.isValid());
    EXPECT_EQ(preview_panel, expected_panel) << preview_panel.name().toStdString();
    EXPECT_TRUE(help_found);
    EXPECT_NE(after_help.find("Error opening Help File"), std::string::npos) << after_help;
    EXPECT_EQ(status_window().command_colour, QColor(255, 0, 0));

    // The next pick list (R's file list) shows its rows in the chosen colour.
    QColor pick_text;
    WhenModal pick([&](QWidget& modal) {
        auto* list = qobject_cast<ui::PickListDialog*>(&modal);
        ASSERT_NE(list, nullptr);
        pick_text = list->list()->palette().color(QPalette::Text);
        QTest::keyClick(list->list(), Qt::Key_Escape);
    });
    type_command("R");
    ASSERT_TRUE(pick.ran());
    EXPECT_EQ(pick_text, QColor(0, 0, 255));

    type_command("SAVEDESK");
    const std::string desktop = e2e::read_file(d.dir() / "cfg" / "BREVIKHCS08.dsk");
    EXPECT_NE(desktop.find("STATUS_WINDOW_-_DIALOG_COMMANDS0000F=255"), std::string::npos) << desktop;
    EXPECT_NE(desktop.find("POPUP_SELECTION_WINDOWS_-_NORMAL0000F=16711680"), std::string::npos) << desktop;
}

TEST_F(TypedInput, ListVariablesFormWatchesTheDoubleClickedSymbol) {
    load_and_stop_in_compute();
    type_command("GUIMAP");
    ui::SymbolListForm* form = d.debug_info().symbol_list_form();
    ASSERT_NE(form, nullptr);
    ASSERT_TRUE(form->isVisible());
    EXPECT_EQ(form->windowTitle().toStdString(), "List Variables");
    QListWidget* list = form->list();
    QListWidgetItem* pick = nullptr;
    for (int i = 0; i < list->count(); ++i)
        if (list->item(i)->text().startsWith("v_result")) pick = list->item(i);
    ASSERT_NE(pick, nullptr);
    list->scrollToItem(pick);
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualItemRect(pick).center());
    QTest::mouseDClick(list->viewport(), Qt::LeftButton, {}, list->visualItemRect(pick).center());
    EXPECT_EQ(variable_row("v_result"), "v_result : $0000");  // before the first pass
    QTest::mouseClick(form->done_button(), Qt::LeftButton);
    EXPECT_FALSE(form->isVisible());
}

// The Windows menu ticks the windows that are shown, and its click hides and shows them.
TEST_F(TypedInput, WindowsMenuTicksTheShownWindows) {
    ui::VariablesWindow* view = d.windows().variables_window();
    for (const bool shown : {true, false}) {
        view->setVisible(shown);
        QMenu* menu = open_menu("&Windows");
        ASSERT_NE(menu, nullptr);
        QAction* variables = item(menu, "Variables 1");
        ASSERT_NE(variables, nullptr);
        EXPECT_EQ(variables->isChecked(), shown);
        EXPECT_TRUE(item(menu, "Status") && item(menu, "Status")->isChecked());
        QTest::mouseClick(menu, Qt::LeftButton, {}, menu->actionGeometry(variables).center());
        EXPECT_EQ(view->isVisible(), !shown);
    }
}

// The Hints menu shows the hint settings the desktop file gave, and changes them.
TEST_F(TypedInput, HintsMenuFollowsTheHintSettings) {
    ui::HintSettings& settings = d.windows().hint_popup().hint().settings;
    QMenu* menu = open_menu("&Hints");
    ASSERT_NE(menu, nullptr);
    ASSERT_NE(item(menu, "Debug Hints Enabled"), nullptr);
    EXPECT_EQ(item(menu, "Debug Hints Enabled")->isChecked(), !settings.disabled);
    EXPECT_EQ(item(menu, "Show hint as Window Caption")->isChecked(), settings.in_caption);
    const bool popup = settings.as_popup;
    QAction* as_popup = item(menu, "Show hint as popup");
    QTest::mouseClick(menu, Qt::LeftButton, {}, menu->actionGeometry(as_popup).center());
    EXPECT_EQ(settings.as_popup, !popup);
    menu = open_menu("&Hints");
    ASSERT_NE(menu, nullptr);
    EXPECT_EQ(item(menu, "Show hint as popup")->isChecked(), !popup);
    QTest::keyClick(menu, Qt::Key_Escape);
}

// The source-level buttons (high-level load, source step, multi-step and go) stay off the tool
// bar until BETA is typed; then they show, and a click on one issues its command.
TEST_F(TypedInput, SourceLevelButtonsShowOnlyAfterBeta) {
    ui::MainWindow& main = *d.shell().main_window();
    main.show();
    QApplication::processEvents();
    auto button = [&](int tag) -> QWidget* {
        QAction* a = main.button_action(tag);
        return a ? main.tool_bar()->widgetForAction(a) : nullptr;
    };
    ASSERT_NE(button(ui::button_tag::kStep), nullptr);
    EXPECT_TRUE(button(ui::button_tag::kStep)->isVisible()) << "the assembly-level buttons show from the start";
    for (int tag : ui::button_tag::kSourceLevel) {
        QWidget* b = button(tag);
        EXPECT_TRUE(!b || !b->isVisible()) << "button " << tag << " shows before BETA";
    }
    type_command("BETA");
    QApplication::processEvents();
    for (int tag : ui::button_tag::kSourceLevel) {
        QWidget* b = button(tag);
        ASSERT_NE(b, nullptr) << tag;
        EXPECT_TRUE(b->isVisible()) << "button " << tag << " hidden after BETA";
    }
    const std::size_t from = line_count();
    QTest::mouseClick(button(ui::button_tag::kSourceStep), Qt::LeftButton);
    // The echo carries a colour marker after the prompt; HST without debug information says so.
    const auto issued = [&] { return lines_since(from).find("HST\nError: No debug information") != std::string::npos; };
    EXPECT_TRUE(QTest::qWaitFor(issued, 60000)) << lines_since(from);
}

// The connection's power-cycle prompt: on a display its window asks and a click on OK answers.
TEST_F(TypedInput, PowerCyclePromptAsksInItsWindow) {
    auto* prompt = dynamic_cast<PowerCyclePrompt*>(installed_power_prompt(d.shell().target()));
    ASSERT_NE(prompt, nullptr) << "installed in the connection";
    WhenModal answering([](QWidget& modal) {
        auto* dialog = qobject_cast<PowerCycleDialog*>(&modal);
        ASSERT_NE(dialog, nullptr) << modal.objectName().toStdString();
        EXPECT_EQ(dialog->windowTitle().toStdString(), "Power Cycle Dialog");
        QTest::mouseClick(dialog->ok_button(), Qt::LeftButton);
    });
    EXPECT_TRUE(prompt->power_cycle());
    ASSERT_TRUE(answering.ran());
    EXPECT_FALSE(prompt->dialog()->isVisible());
}

// The MCU status window of a part that stops answering its background line says so in words
// while the connection dialog waits (no empty clock before the "@"); the person cycles the
// part's power and reconnects, and the window shows the part in background with its clock.
TEST_F(TypedInput, McuStatusSaysInWordsThatThePartDoesNotAnswer) {
    ui::McuStatusWindow* mcu = d.shell().mcu_window();
    ASSERT_NE(mcu, nullptr);
    {
        const auto held = d.simulator().lock();
        d.simulator().target().refuse_background_until_power_cycle();
    }
    std::string state, signals;
    WhenModal reconnect([&](QWidget& modal) {
        state = mcu->state_label()->text().toStdString();
        signals = mcu->signals_label()->text().toStdString();
        {
            const auto held = d.simulator().lock();
            d.simulator().target().power_off();
            d.simulator().target().power_on();
        }
        QTest::keyClick(&modal, Qt::Key_Return);  // the dialog's default: connect
    });
    type_command("_SYNC");
    ASSERT_TRUE(reconnect.ran()) << "no connection dialog";
    EXPECT_EQ(state, "Not Responding") << signals;
    // The cable's own clock setting and the voltage it reads are still shown.
    const auto at = signals.find(" @ ");
    ASSERT_NE(at, std::string::npos) << signals;
    EXPECT_FALSE(trim_blanks(signals.substr(0, at)).empty()) << signals;
    EXPECT_FALSE(trim_blanks(signals.substr(at + 3)).empty()) << signals;
    type_command("REG");
    EXPECT_EQ(mcu->state_label()->text().toStdString(), "Background");
    EXPECT_TRUE(mcu->signals_label()->text().contains(QStringLiteral(" Hz @ "))) << mcu->signals_label()->text().toStdString();
}

// A macro started with -scriptfile on a display, with a desktop file last used at another
// screen size: the default desktop is loaded and the status window says so; no information
// box waits for someone to press OK, and the macro runs.
TEST(ScriptOnADisplay, TheChangedVideoModeIsAStatusLineNotABox) {
    application();  // the guard's timer needs the application's event loop
    std::vector<std::string> boxes;
    QTimer guard;
    guard.setInterval(5);
    QObject::connect(&guard, &QTimer::timeout, [&] {
        if (QWidget* modal = QApplication::activeModalWidget()) {
            auto* box = qobject_cast<QMessageBox*>(modal);
            boxes.push_back(box ? box->text().toStdString() : modal->windowTitle().toStdString());
            modal->close();
        }
    });
    guard.start();
    Debugger d(true, false, {}, [](const fs::path& cfg, ui::ShellOptions& o) {
        // Made on a wide screen; offscreen, the screen is another size.
        fs::copy_file(source_dir() / "data" / "BREVIK1280.DSK", cfg / "BREVIKHCS08.dsk");
        std::ofstream(cfg / "run.mac") << "TEST\n";
        o.arguments = {"-scriptfile", (cfg / "run.mac").string()};
    });
    auto status = [&d] {
        std::string text;
        for (const auto& line : d.shell().status().lines()) text += line + "\n";
        return text;
    };
    EXPECT_TRUE(QTest::qWaitFor([&] { return status().find("Source Path = ") != std::string::npos; }, 60000))
        << status();
    guard.stop();
    std::string shown;
    for (const auto& b : boxes) shown += b + "\n";
    EXPECT_TRUE(boxes.empty()) << shown;
    EXPECT_NE(status().find("Video mode has Changed. Loading default desktop file."), std::string::npos) << status();
    EXPECT_NE(e2e::read_file(d.dir() / "cfg" / "BREVIKHCS08.dsk").find("FILENAME=BREVIK1024.DSK"), std::string::npos);
}

// SIGTERM or SIGINT to the program on a display, idle after its macro: it ends with 128 + the
// signal, its log closed and its desktop written as at QUIT, and no question ("Exit
// Application?") holds it up.
TEST(StopSignalOnADisplay, EndsTheProgramWithoutAQuestion) {
    application();  // the guard's timer needs the application's event loop
    for (const int signal : {SIGTERM, SIGINT}) {
        SCOPED_TRACE(signal);
        // A question that shows is noted and answered Yes, so that the program still ends.
        std::vector<std::string> boxes;
        QTimer guard;
        guard.setInterval(5);
        QObject::connect(&guard, &QTimer::timeout, [&] {
            if (QWidget* modal = QApplication::activeModalWidget()) {
                auto* box = qobject_cast<QMessageBox*>(modal);
                boxes.push_back(box ? box->text().toStdString() : modal->windowTitle().toStdString());
                for (QPushButton* b : modal->findChildren<QPushButton*>())
                    if (b->text().remove('&') == "Yes") {
                        b->click();
                        return;
                    }
                modal->close();
            }
        });
        guard.start();
        fs::path log, desktop;
        Debugger d(true, false, {}, [&](const fs::path& cfg, ui::ShellOptions& o) {
            log = cfg / "session.log";
            desktop = cfg / "BREVIKHCS08.dsk";
            std::ofstream(cfg / "run.mac") << "LOGFILE " << log.string() << "\nTEST\n";
            o.arguments = {"-scriptfile", (cfg / "run.mac").string()};
        }, false);
        // Once the macro has run and nothing runs any more, the signal comes.
        QTimer signaller;
        signaller.setInterval(5);
        QObject::connect(&signaller, &QTimer::timeout, [&] {
            if (d.shell().loop().macro_level_count() != 0 || d.shell().state().command_running) return;
            for (const auto& line : d.shell().status().lines())
                if (line.find("Source Path = ") != std::string::npos) {
                    signaller.stop();
                    ::raise(signal);
                    return;
                }
        });
        signaller.start();
        const int code = d.shell().run();
        guard.stop();
        EXPECT_EQ(code, 128 + signal) << d.err();
        std::string shown;
        for (const auto& b : boxes) shown += b + "\n";
        EXPECT_TRUE(boxes.empty()) << shown;
        const std::string logged = e2e::read_file(log);
        EXPECT_TRUE(e2e::first_missing(logged, {">TEST", "Source Path = "}).empty()) << logged;
        EXPECT_NE(e2e::read_file(desktop).find("DEFAULT_SOURCE_PATH="), std::string::npos);
    }
}

// Without a display nobody can cycle the power: "not cycled" at once, and a line says why.
TEST(PowerCyclePromptHeadless, AnswersAtOnceWithTheReason) {
    Debugger headless;
    auto* prompt = dynamic_cast<PowerCyclePrompt*>(installed_power_prompt(headless.shell().target()));
    ASSERT_NE(prompt, nullptr) << "installed in the connection";
    const std::size_t from = headless.shell().status().lines().size();
    EXPECT_FALSE(prompt->power_cycle());
    EXPECT_EQ(prompt->dialog(), nullptr) << "no window without a display";
    const auto& lines = headless.shell().status().lines();
    ASSERT_GT(lines.size(), from);
    EXPECT_EQ(lines.back(), power_text::unanswered);
}

// A wedged part that only a power cycle brings back: the connection at the start asks in the
// prompt window; the person switches the board off and on and answers with Enter, and the
// debugger connects.
TEST(PowerCyclePromptOnAWedgedPart, ThePersonCyclesThePowerAndTheDebuggerConnects) {
    application();
    sim::cable::Simulator* board = nullptr;
    bool asked = false;
    std::string title;
    std::string state, signals;
    WhenModal answering([&](QWidget& modal) {
        auto* dialog = qobject_cast<PowerCycleDialog*>(&modal);
        ASSERT_NE(dialog, nullptr) << modal.objectName().toStdString();
        asked = true;
        title = dialog->windowTitle().toStdString();
        // What the MCU status window says meanwhile: in words, nothing measured yet.
        for (QWidget* w : QApplication::topLevelWidgets())
            if (auto* mcu = qobject_cast<ui::McuStatusWindow*>(w)) {
                state = mcu->state_label()->text().toStdString();
                signals = mcu->signals_label()->text().toStdString();
            }
        ASSERT_NE(board, nullptr);
        {
            const auto held = board->lock();
            EXPECT_TRUE(board->target().refusing_background());
            board->target().power_off();
            board->target().power_on();
        }
        QTest::keyClick(dialog, Qt::Key_Return);
    });
    ::setenv("VARNOK_SIM_FAULT", "needs_power_cycle", 1);
    Debugger d(true, false, [&](sim::cable::Simulator& s) { board = &s; });
    ::unsetenv("VARNOK_SIM_FAULT");
    ASSERT_TRUE(asked) << "no prompt at the start";
    EXPECT_EQ(title, power_text::caption);
    EXPECT_EQ(state, "Not Responding");
    EXPECT_EQ(signals, "No BDC clock @ No voltage reading");
    EXPECT_FALSE(board->target().refusing_background());
    EXPECT_TRUE(board->target().in_active_background()) << "the power came on with the background line held low";
    const std::size_t from = d.shell().status().lines().size();
    d.type("REG");
    std::string text;
    for (std::size_t i = from; i < d.shell().status().lines().size(); ++i) text += d.shell().status().lines()[i] + "\n";
    EXPECT_NE(text.find("PC:"), std::string::npos) << text;
}

#ifdef CTOLVAN_PROGRAM
// The flash programmer is part of the build, so the load dialog can program flash (the
// debugger finds it where the tool set's programs are); the programming script goes into the
// private program folder.
class FlashLoadDialog : public TypedInput {
public:
    FlashLoadDialog() : TypedInput(true) {}
};

// A configuration that names no algorithm yet: the form offers the shipped one, and the flash
// load the person chooses with clicks and a typed file name programs the part with it.
TEST_F(FlashLoadDialog, ProgramsFlashOnAFreshConfiguration) {
    const fs::path object = source_dir() / "programmer" / "hcs08" / "tests" / "fixtures" / "flash_demo.s19";
    WhenModal loading([&](QWidget& modal) {
        auto* form = qobject_cast<hcs08::ui::LoadDialogForm*>(&modal);
        if (!form || !form->flash_button()->isEnabled()) {
            ADD_FAILURE() << "no load dialog with the flash choice: " << modal.objectName().toStdString();
            modal.close();
            return;
        }
        EXPECT_EQ(form->algorithm_box()->text().toStdString(), "FLAT60K.S8P 1080");
        QTest::mouseClick(form->flash_button(), Qt::LeftButton, {}, QPoint(8, form->flash_button()->height() / 2));
        EXPECT_TRUE(form->algorithm_box()->isEnabled());
        QTest::keyClick(form->file_box(), Qt::Key_A, Qt::ControlModifier);
        QTest::keyClicks(form->file_box(), QString::fromStdString(object.string()));
        QTest::mouseClick(form->load_button(), Qt::LeftButton);
    });
    const std::size_t from = line_count();
    type_command("HLOADDIALOG");
    ASSERT_TRUE(loading.ran());
    const std::string after = lines_since(from);
    EXPECT_NE(after.find("Flash programmer started..."), std::string::npos) << after;
    EXPECT_NE(after.find("Flash programming successful!"), std::string::npos) << after;
    EXPECT_EQ(after.find("Failure during Flash programming"), std::string::npos) << after;
    // The programmer programmed the part this debugger works on: its flash holds the program.
    const std::size_t dumped = line_count();
    type_command("DUMP 1870 1875");
    type_command("DUMP FFFE FFFF");
    const std::string dump = lines_since(dumped);
    EXPECT_NE(dump.find("00001870 45 10 80 94 CD 19"), std::string::npos) << dump;
    EXPECT_NE(dump.find("0000FFFE 18 70"), std::string::npos) << dump;
}
#endif

}  // namespace
}  // namespace varnok::app
