// The editor's windows offscreen: files changed on disk, saves that fail, large and binary
// files, untitled windows, the Window menu, the close key, error marks, searching, the
// settings dialogs and the register window.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QPushButton>
#include <QStackedWidget>
#include <QTest>
#include <QTimer>
#include <QTreeWidget>

#include "base/kstring.h"
#include "editor/ui/find_dialog.h"
#include "editor/ui/register_window.h"
#include "editor/ui/settings_windows.h"
#include "platform/app_messages.h"
#include "ui_support.h"

namespace varnok::editor::ui::test {
namespace {

namespace fs = std::filesystem;

// A file named on the command line opens in a window as large as one opened with Ctrl+O, not
// in the 200 by 100 pixels a desktop entry without sizes would give.
TEST(EditorWindow, ACommandLineFileOpensAsLargeAsFileOpen) {
    Editor e;
    const fs::path first = e.dir.write("work/first.asm", "; first\n");
    const fs::path second = e.dir.write("work/second.asm", "; second\n");
    ASSERT_TRUE(e.w().start({first.string()}));
    ASSERT_EQ(e.w().views().size(), 1u);
    auto* first_frame = qobject_cast<QMdiSubWindow*>(e.w().views().front()->parentWidget());
    ASSERT_TRUE(first_frame);
    e.dialogs.open_answers.push_back(std::vector<std::string>{second.string()});
    QTest::keyClick(&e.w(), Qt::Key_O, Qt::ControlModifier);
    ASSERT_EQ(e.w().views().size(), 2u);
    QMdiSubWindow* second_frame = nullptr;
    for (EditorView* v : e.w().views())
        if (auto* f = qobject_cast<QMdiSubWindow*>(v->parentWidget()); f && f != first_frame) second_frame = f;
    ASSERT_TRUE(second_frame);
    // Both at least the usual size (the main window takes its own size after the start's files).
    for (QMdiSubWindow* frame : {first_frame, second_frame}) {
        EXPECT_GE(frame->width(), 560);
        EXPECT_GE(frame->height(), 360);
    }
}

TEST(EditorWindow, FileChangedOnDiskIsOfferedOnce) {
    Editor e;
    ASSERT_TRUE(e.w().start({}));
    const fs::path file = e.dir.write("work/a.asm", "one\n");
    EditorView* v = e.w().open_file(file.string());
    ASSERT_TRUE(v);
    e.w().check_all_files_changed();
    EXPECT_TRUE(e.dialogs.shown.empty() || e.dialogs.last() != reload_question(file.string()));

    e.dir.write("work/a.asm", "two, changed elsewhere\n");
    e.dialogs.shown.clear();
    e.dialogs.replies = {Reply::no};
    e.w().check_all_files_changed();
    ASSERT_EQ(e.dialogs.texts(), std::vector<std::string>{"File '" + file.string() + "' has changed. Reload?"});
    EXPECT_EQ(line_text(v, 1), "one");
    // Declined: not offered again for the same change.
    e.w().check_all_files_changed();
    EXPECT_EQ(e.dialogs.shown.size(), 1u);

    e.dir.write("work/a.asm", "three, changed again\n");
    e.dialogs.replies = {Reply::yes};
    e.w().check_all_files_changed();
    EXPECT_EQ(e.dialogs.shown.size(), 2u);
    EXPECT_EQ(line_text(v, 1), "three, changed again");
    EXPECT_FALSE(v->is_modified());
    e.w().check_all_files_changed();
    EXPECT_EQ(e.dialogs.shown.size(), 2u);
}

TEST(EditorWindow, AFileThatCannotBeWrittenKeepsItsText) {
    Editor e;
    ASSERT_TRUE(e.w().start({}));
    const fs::path file = e.dir.write("work/a.asm", "original\n");
    EditorView* v = e.w().open_file(file.string());
    ASSERT_TRUE(v);
    v->setCursorPosition(0, 0);
    QTest::keyClicks(v, "edited ");
    // The folder goes away under the editor: nothing can be written there.
    fs::rename(e.dir / "work", e.dir / "moved");
    e.dialogs.shown.clear();
    EXPECT_FALSE(e.w().save_view(v));
    ASSERT_EQ(e.dialogs.shown.size(), 1u);
    EXPECT_EQ(e.dialogs.shown[0].kind, MessageKind::error);
    EXPECT_EQ(e.dialogs.last(), "Cannot save file (" + file.string() + ") .  No such file or directory.");
    EXPECT_TRUE(v->is_modified());
    EXPECT_EQ(line_text(v, 1), "edited original");

    // Closing asks to save; the save fails again, so the window (and the text) stays.
    e.dialogs.replies = {Reply::yes};
    e.w().close_active();
    EXPECT_EQ(e.w().views().size(), 1u);
    EXPECT_EQ(e.w().active_view(), v);
    // Save As somewhere that works ends it.
    e.dialogs.save_answers = {(e.dir / "moved/b.asm").string()};
    EXPECT_TRUE(e.w().save_view_as(v));
    EXPECT_EQ(varnok::test::read_file(e.dir / "moved/b.asm"), "edited original\n");
    EXPECT_FALSE(v->is_modified());
}

TEST(EditorWindow, ALargeSourceFileOpensWhole) {
    Editor e;
    ASSERT_TRUE(e.w().start({}));
    // 16 MB of source lines.
    std::string big;
    big.reserve(16u << 20);
    for (int i = 0; big.size() < (16u << 20); ++i) big += " LDA #$12 ; line " + std::to_string(i) + "\n";
    const fs::path big_file = e.dir.write("big.asm", big);
    const int lines = static_cast<int>(std::count(big.begin(), big.end(), '\n')) + 1;
    big.clear();
    EditorView* v = e.w().open_file(big_file.string());
    ASSERT_TRUE(v);
    EXPECT_EQ(v->text_line_count(), lines);
    v->go_to_position(lines - 1, 1);
    EXPECT_EQ(v->caret_position().first, lines - 1);
}

TEST(EditorWindow, BinaryFilesOpenAsTheyAreUnlessALineIsTooLong) {
    Editor e;
    ASSERT_TRUE(e.w().start({}));
    // A binary file opens with its bytes as they are, and saves them unchanged.
    std::string binary;
    for (int i = 0; i < 200000; ++i) binary.push_back(static_cast<char>((i * 37) & 0xFF));
    const fs::path bin = e.dir.write("image.bin", binary);
    EditorView* b = e.w().open_file(bin.string());
    ASSERT_TRUE(b);
    EXPECT_EQ(b->bytes(), binary);
    fs::remove(bin);
    ASSERT_TRUE(e.w().save_view(b));
    EXPECT_EQ(varnok::test::read_file(bin), binary);

    // A file with a line far too long to lay out (four times the longest an editor line may
    // be) is refused, with a message.
    const fs::path zeros = e.dir.write("zeros.bin", std::string(4 * kMaxEditorLineLength, '\0'));
    e.dialogs.shown.clear();
    EXPECT_FALSE(e.w().open_file(zeros.string()));
    ASSERT_EQ(e.dialogs.shown.size(), 1u);
    EXPECT_NE(e.dialogs.last().find("is not a text file"), std::string::npos) << e.dialogs.last();
    EXPECT_EQ(e.w().views().size(), 1u);
}

TEST(EditorWindow, UntitledWindowsAndSaveAs) {
    Editor e;
    ASSERT_TRUE(e.w().start({}));
    EXPECT_EQ(e.w().new_file()->file_name(), "NONAME1");
    EXPECT_EQ(e.w().new_file()->file_name(), "NONAME2");
    EXPECT_EQ(e.w().new_file()->file_name(), "NONAME3");
    EditorView* two = nullptr;
    for (auto* v : e.w().views())
        if (v->file_name() == "NONAME2") two = v;
    ASSERT_TRUE(two);
    e.w().mdi()->setActiveSubWindow(qobject_cast<QMdiSubWindow*>(two->parentWidget()));
    ASSERT_EQ(e.w().active_view(), two);
    QTest::keyClicks(two, "x");
    two->undo();
    EXPECT_FALSE(two->is_modified());  // undone back to the saved state
    e.dialogs.shown.clear();
    QTest::keyClick(two, Qt::Key_D, Qt::ControlModifier);
    EXPECT_TRUE(e.dialogs.shown.empty());
    EXPECT_EQ(e.w().views().size(), 2u);
    EXPECT_TRUE(e.w().recent_files().empty());  // untitled windows are no recent files
    EXPECT_EQ(e.w().new_file()->file_name(), "NONAME2");

    // Ctrl+Shift+D does not close.
    EditorView* active = e.w().active_view();
    QTest::keyClick(active, Qt::Key_D, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_EQ(e.w().views().size(), 3u);

    // Save As of an untitled window: the first filter's extension completes the name.
    active->setText("");
    QTest::keyClicks(active, " NOP");
    e.dialogs.save_answers = {(e.dir / "saved").string()};
    EXPECT_TRUE(e.w().save_view_as(active));
    EXPECT_EQ(active->file_name(), (e.dir / "saved.asm").string());
    EXPECT_EQ(varnok::test::read_file(e.dir / "saved.asm"), " NOP");
    EXPECT_EQ(e.w().new_file()->file_name(), "NONAME2");
    // Closing a saved file puts it on the recent-files list and the Re-open menu.
    e.w().open_file((e.dir / "saved.asm").string());
    e.w().close_active();
    EXPECT_EQ(e.w().recent_files(), std::vector<std::string>{(e.dir / "saved.asm").string()});
    EXPECT_EQ(e.w().reopen_menu()->actions().front()->text().toStdString(), (e.dir / "saved.asm").string());
}

TEST(EditorWindow, WindowMenuListsNineAndMore) {
    Editor e;
    ASSERT_TRUE(e.w().start({}));
    for (char c = 'j'; c >= 'a'; --c) e.w().open_file(e.dir.write(std::string("w/") + c + ".asm", "x\n").string());
    emit e.w().window_menu()->aboutToShow();
    std::vector<std::string> visible;
    QAction* more = nullptr;
    for (QAction* a : e.w().window_menu()->actions()) {
        if (a->text() == "&More Windows...") more = a;
        else if (a->isVisible() && a->text().startsWith('&') && a->text().size() > 3 && a->text()[1].isDigit())
            visible.push_back(a->text().toStdString());
    }
    ASSERT_EQ(visible.size(), 9u);
    EXPECT_EQ(visible[0], "&1 " + (e.dir / "w/a.asm").string());
    ASSERT_TRUE(more);
    EXPECT_TRUE(more->isVisible());
    e.w().window_item_clicked(2);
    EXPECT_EQ(e.w().active_view()->file_name(), (e.dir / "w/c.asm").string());
    e.w().window_item_clicked(20);  // beyond the list: nothing
    EXPECT_EQ(e.w().active_view()->file_name(), (e.dir / "w/c.asm").string());
    e.dialogs.pick_answers = {9};
    e.w().more_windows();
    EXPECT_EQ(e.dialogs.pick_titles.back(), " Editor File List ");
    EXPECT_EQ(e.w().active_view()->file_name(), (e.dir / "w/j.asm").string());
}

TEST(EditorWindow, ErrorMarkGoesWithCutNotCopy) {
    Editor e;
    ASSERT_TRUE(e.w().start({}));
    const fs::path marked = e.dir.write("a.asm", "one\ntwo\nthree\n");
    const fs::path other = e.dir.write("b.asm", "other\n");
    EditorView* b = e.w().open_file(other.string());
    e.w().show_error_line(marked.string(), 2);
    e.w().show_status_message("error 12 - Undefined label", StatusColour::maroon);
    EditorView* a = e.w().active_view();
    ASSERT_EQ(a->file_name(), marked.string());
    EXPECT_EQ(a->error_line(), 2);
    EXPECT_EQ(a->caret_position().first, 2);
    // Copy does not take it; Cut in another window neither.
    a->setSelection(0, 0, 0, 3);
    e.w().copy();
    EXPECT_EQ(a->error_line(), 2);
    EXPECT_TRUE(e.w().marks().message_shown());
    e.w().open_file(other.string());
    b->setSelection(0, 0, 0, 2);
    e.w().cut();
    EXPECT_EQ(a->error_line(), 2);
    EXPECT_TRUE(e.w().marks().message_shown());
    // Cut in the marked window takes mark and message.
    e.w().open_file(marked.string());
    a->setSelection(0, 0, 0, 1);
    e.w().cut();
    EXPECT_FALSE(a->error_line());
    EXPECT_FALSE(e.w().marks().message_shown());
    // Lines inserted above the mark: it follows its line.
    e.w().show_error_line(marked.string(), 3);
    a->setCursorPosition(0, 0);
    a->insert("new\nlines\n");
    EXPECT_EQ(a->error_line(), 5);
    // A line past the end opens the file but marks nothing.
    e.w().show_error_line(marked.string(), 99);
    EXPECT_FALSE(a->error_line());
}

TEST(EditorWindow, FindNextReplaceAllAndGoToLine) {
    Editor e;
    ASSERT_TRUE(e.w().start({}));
    EditorView* v = e.w().open_file(e.dir.write("s.asm", "Hello hello HELLO\nab ab ab ab\n").string());
    ASSERT_TRUE(v);
    // Find next with the case option off finds the next occurrence behind a selection that
    // differs from the search text only in case.
    e.w().state().set_last_search_text("hello");
    e.w().state().set_last_search_options(0x08);
    v->select_range(0, 5);
    e.w().find_next();
    EXPECT_EQ(v->selection_range(), (std::pair<std::size_t, std::size_t>{6, 11}));
    e.w().state().set_last_search_text("nowhere");
    e.dialogs.shown.clear();
    e.w().find_next();
    EXPECT_EQ(e.dialogs.last(), "\"nowhere\" not found");

    // Replace All with prompting, Cancel at the third: two replacements, one undo step.
    e.w().replace();
    FindDialog* r = e.w().replace_dialog();
    ASSERT_TRUE(r->isVisible());
    r->find_box()->setEditText("ab");
    r->replace_box()->setEditText("XY");
    r->prompt_box()->setChecked(true);
    e.dialogs.replies = {Reply::yes, Reply::yes, Reply::cancel};
    r->replace_all();
    EXPECT_EQ(line_text(v, 2), "XY XY ab ab");
    EXPECT_TRUE(r->prompt_box()->isEnabled());
    e.w().undo();
    EXPECT_EQ(line_text(v, 2), "ab ab ab ab");
    // Without prompting, and nothing shown when nothing is found.
    r->prompt_box()->setChecked(false);
    e.dialogs.shown.clear();
    r->replace_all();
    EXPECT_EQ(line_text(v, 2), "XY XY XY XY");
    r->find_box()->setEditText("zz");
    r->replace_all();
    EXPECT_TRUE(e.dialogs.shown.empty());
    r->reject();
    EXPECT_EQ(e.w().state().replace_history().front(), "XY");

    // Go to line: a number moves the caret, other text leaves it.
    e.dialogs.inputs = {"abc", "2"};
    v->setCursorPosition(0, 3);
    e.w().go_to_line();
    EXPECT_EQ(v->caret_position(), (std::pair<int, int>{1, 4}));
    e.w().go_to_line();
    EXPECT_EQ(v->caret_position(), (std::pair<int, int>{2, 1}));
}

QLabel* label_named(QWidget& window, const QString& text) {
    for (QLabel* label : window.findChildren<QLabel*>())
        if (label->text() == text) return label;
    return nullptr;
}

// Find and Replace as a person uses them: the text typed into the boxes, Enter and a click
// on Replace All; each box's label names its key (no literal "&").
TEST(EditorWindow, FindAndReplaceTakeTypedTextAndClicks) {
    Editor e;
    ASSERT_TRUE(e.w().start({}));
    EditorView* v = e.w().open_file(e.dir.write("t.asm", "one two one\nthree one\n").string());
    ASSERT_TRUE(v);
    v->setCursorPosition(0, 0);
    e.w().find();
    FindDialog* f = e.w().find_dialog();
    ASSERT_TRUE(f && f->isVisible());
    QLabel* find_label = label_named(*f, "&Text to find");
    ASSERT_NE(find_label, nullptr);
    EXPECT_EQ(find_label->buddy(), f->find_box());
    f->find_box()->lineEdit()->clear();
    QTest::keyClicks(f->find_box()->lineEdit(), "one");
    QTest::keyClick(f->find_box()->lineEdit(), Qt::Key_Return);
    EXPECT_EQ(v->selection_range(), (std::pair<std::size_t, std::size_t>{0, 3}));
    if (f->isVisible()) f->reject();

    e.w().replace();
    FindDialog* r = e.w().replace_dialog();
    ASSERT_TRUE(r && r->isVisible());
    QLabel* replace_label = label_named(*r, "Replace with");
    ASSERT_NE(replace_label, nullptr);
    EXPECT_EQ(replace_label->buddy(), r->replace_box());
    r->find_box()->lineEdit()->clear();
    QTest::keyClicks(r->find_box()->lineEdit(), "one");
    r->replace_box()->lineEdit()->clear();
    QTest::keyClicks(r->replace_box()->lineEdit(), "1");
    ASSERT_NE(r->replace_all_button(), nullptr);
    QTest::mouseClick(r->replace_all_button(), Qt::LeftButton);
    EXPECT_EQ(line_text(v, 1), "1 two 1");
    EXPECT_EQ(line_text(v, 2), "three 1");
    r->reject();
}

// The "Other" compiler panel keeps each label right above its box, however tall the dialog.
TEST(EditorWindow, OtherCompilerPanelKeepsItsLabelsByTheirBoxes) {
    Editor e;
    ASSERT_TRUE(e.w().start({}));
    std::string source = e.dir.path().string();
    EnvironmentDialog d(&e.w(), e.w().settings(), e.dialogs, source);
    d.panels()->setCurrentIndex(2);
    d.resize(700, 900);
    d.show();
    QApplication::processEvents();
    QWidget* other = d.panels()->widget(2);
    QLabel* options = label_named(*other, "Options");
    ASSERT_NE(options, nullptr);
    QLineEdit* below = nullptr;
    for (QLineEdit* edit : other->findChildren<QLineEdit*>())
        if (edit->mapTo(other, QPoint(0, 0)).y() > options->mapTo(other, QPoint(0, 0)).y() &&
            (!below || edit->mapTo(other, QPoint(0, 0)).y() < below->mapTo(other, QPoint(0, 0)).y()))
            below = edit;
    ASSERT_NE(below, nullptr);
    // The text sits in the middle of the label's height: where it ends.
    const int text_bottom =
        options->mapTo(other, QPoint(0, 0)).y() + (options->height() + options->sizeHint().height()) / 2;
    const int gap = below->mapTo(other, QPoint(0, 0)).y() - text_bottom;
    EXPECT_LT(gap, 12) << "the label floats " << gap << " pixels above its box";
    d.reject();
}

TEST(EditorWindow, EnvironmentDialogCancelRestoresEverything) {
    Editor e;
    ASSERT_TRUE(e.w().start({}));
    EditorSettings& s = e.w().settings();
    s.compiler.type = "VNK QuorvelWxx Assembler";
    std::string source = e.dir.path().string();
    {
        EnvironmentDialog d(&e.w(), s, e.dialogs, source);
        // The older name of the classic assembler shows as its present name.
        EXPECT_EQ(s.compiler.type, "VNK QuorvelxxZ Assembler");
        const EditorSettings before = s;
        EXPECT_EQ(d.type_box()->currentText().toStdString(), "VNK QuorvelxxZ Assembler");
        EXPECT_TRUE(d.classic_flag());
        QTimer::singleShot(0, &d, [&] {
            d.type_box()->setCurrentText("GNU m68k-elf");
            EXPECT_EQ(d.panels()->currentIndex(), 3);
            EXPECT_EQ(d.path_label()->text().toStdString(), "Batch File Build Script");
            d.add_filter("*.s08", "S08 sources");
            EXPECT_EQ(s.editor.file_filters.back(), "S08 sources|*.s08");
            EXPECT_EQ(s.compiler.type, "GNU m68k-elf");
            d.reject();
        });
        EXPECT_FALSE(run_with_settings_copy(s, d));
        EXPECT_EQ(s, before);
    }
    {
        EnvironmentDialog d(&e.w(), s, e.dialogs, source);
        QTimer::singleShot(0, &d, [&d] {
            d.type_box()->setCurrentText("GNU powerpc-eabi");
            d.accept();
        });
        EXPECT_TRUE(run_with_settings_copy(s, d));
    }
    EXPECT_EQ(s.compiler.type, "GNU powerpc-eabi");
}

TEST(EditorWindow, ProOptionsRefuseABadNumber) {
    Editor e;
    ProAssemblerOptions o;
    ProOptionsDialog d(&e.w(), o, e.dialogs);
    EXPECT_FALSE(d.trunc_map_box()->isEnabled());
    d.map_box()->setChecked(true);
    EXPECT_TRUE(d.trunc_map_box()->isEnabled());
    d.detab_box()->setChecked(true);
    d.detab_edit()->setText("");
    d.show();
    d.accept();
    EXPECT_TRUE(d.isVisible());
    EXPECT_EQ(e.dialogs.last(), "Use a postive integer");
    d.detab_edit()->setText("8");
    d.accept();
    EXPECT_FALSE(d.isVisible());
    EXPECT_TRUE(o.map && o.detab);
    EXPECT_EQ(o.detab_num, "8");
}

TEST(EditorWindow, RegisterWindowKeys) {
    Editor e;
    const auto file = cpu::parse_register_block_text(
        "Ports\nB 00000001 PTADD - direction\n B74 HIGH - upper\n  000A Ten\n R30 LOW - lower\n");
    RegisterViewerModel model(*cpu::read_register_block(file, 0), cpu::read_register_list(file, 8)[0]);
    RegisterWindow w(&e.w(), model, e.dialogs);
    w.show();
    QTest::keyClick(&w, Qt::Key_Right);
    QTest::keyClick(&w, Qt::Key_Right);
    EXPECT_EQ(model.record().value, 0x20u);
    QTest::keyClick(&w, Qt::Key_1);
    QTest::keyClick(&w, Qt::Key_A);
    EXPECT_EQ(model.record().value, 0xA0u);
    EXPECT_EQ(w.value_label()->text().toStdString(), "10100000  $A0  -096T");
    EXPECT_EQ(w.fields()->topLevelItem(0)->text(3).toStdString(), "Ten");
    // The read-only field ignores the keys.
    QTest::keyClick(&w, Qt::Key_Down);
    EXPECT_EQ(model.current_field(), 1u);
    EXPECT_EQ(w.access_label()->text().toStdString(), "Read Only ");
    QTest::keyClick(&w, Qt::Key_Right);
    EXPECT_EQ(model.record().value, 0xA0u);
    // Space on a field with value lines shows them; the choice sets the field.
    QTest::keyClick(&w, Qt::Key_Up);
    QTest::keyClick(&w, Qt::Key_0);
    e.dialogs.pick_answers = {0};
    QTest::keyClick(&w, Qt::Key_Space);
    EXPECT_EQ(e.dialogs.pick_titles.back(), "  HIGH - upper ");
    EXPECT_EQ(model.record().value, 0xA0u);
    QTest::keyClick(&w, Qt::Key_Return);
    EXPECT_EQ(w.result(), QDialog::Accepted);
    EXPECT_EQ(model.code_line(), "$A0 ;00000001 PTADD - direction");
}

TEST(EditorWindow, CompileOptionsGreyTheBuildChoicesForReadelfOnly) {
    Editor e;
    EditorSettings& s = e.w().settings();
    s.m68k.no_warn = true;
    CompileOptionsDialog d(&e.w(), s, false, e.dialogs, e.dir.path().string());
    EXPECT_FALSE(d.box("warnall")->isEnabled());
    d.box("readelfonly")->setChecked(true);
    EXPECT_TRUE(d.box("readelf")->isChecked());
    for (const char* name : {"readelf", "nowarn", "warnall", "verbose", "gendebug", "genlist", "gens19", "genobject"})
        EXPECT_FALSE(d.box(name)->isEnabled()) << name;
    EXPECT_TRUE(d.box("nowarn")->isChecked());  // greyed, not changed
    d.box("readelfonly")->setChecked(false);
    EXPECT_TRUE(d.box("nowarn")->isEnabled());
    EXPECT_FALSE(d.box("warnall")->isEnabled());
    d.box("genobject")->setChecked(true);
    EXPECT_FALSE(d.box("gens19")->isEnabled());
    EXPECT_TRUE(s.m68k.gen_obj);
}

TEST(EditorWindow, NewProjectFromATemplateOpensIt) {
    Editor e;
    ASSERT_TRUE(e.w().start({}));
    // "_ASM" in the project file's name: no compiler root is asked for.
    e.dir.write("templates/Blink_ASM/blink_ASM.ypf", "[PROJECTFILES]\nNUMFILES=1\nFILE0001=main.asm\n"
                                                 "[COMPILER]\nTYPE=VNK Quorvelxx_Pro Assembler\nNAME=__VNKTOOLS__/Quorvelw\n");
    e.dir.write("templates/Blink_ASM/main.asm", " NOP\n");
    e.dialogs.folder_answers = {(e.dir / "new project").string()};
    e.dialogs.replies = {Reply::ok};  // create the destination folder
    e.dialogs.inputs = {"first"};
    e.w().new_project_from_template(e.dir / "templates/Blink_ASM");
    EXPECT_EQ(e.w().windowTitle().toStdString(), "Scrivel - [first.ypf]");
    EXPECT_TRUE(fs::exists(e.dir / "new project/first.ypf"));
    EXPECT_EQ(e.w().settings().compiler.name, (e.dir / "bin/Quorvelw").string());
    ASSERT_EQ(e.w().project_tree()->topLevelItem(0)->childCount(), 1);
    EXPECT_EQ(e.w().project().state().members.names(),
              std::vector<std::string>{(e.dir / "new project/main.asm").string()});
    EXPECT_EQ(e.w().project().state().source_path, e.dir / "new project");
}

TEST(EditorWindow, MaximizeMessageBringsTheEditorForward) {
    Editor e;
    ASSERT_TRUE(e.w().start({}));
    e.w().showMinimized();
    ASSERT_TRUE(run_until([&] { return e.w().isMinimized(); }));
    AppMessages other(e.dir / "messages");
    ASSERT_TRUE(other.open());
    EXPECT_EQ(other.broadcast("VARNOK - MAXIMIZE IDE!"), 1u);
    EXPECT_TRUE(run_until([&] { return !e.w().isMinimized(); }));
}

}  // namespace
}  // namespace varnok::editor::ui::test
