// Scrivel end to end, offscreen: a project opens, a file is edited and saved with its backup,
// F4 assembles it with Quorvelw, the error line is shown and marked, the fix builds cleanly,
// F6 to F9 start the configured programs with the file as one argument each, and the
// register-block viewer inserts a definition at the caret.
#include <gtest/gtest.h>

#include <QClipboard>
#include <QLabel>
#include <QTreeWidget>

#include <map>

#include "base/kstring.h"
#include "ui_support.h"

namespace varnok::editor::ui::test {
namespace {

namespace fs = std::filesystem;

constexpr const char* kBrokenSource = " ORG $8000\nSTART: LDA #$12\n LDA #$123\n BRA START\n";

constexpr const char* kRegisters =
    "Port registers\n"
    "B 00000000 PTAD - Port A Data\n"
    " B70 PTAD - data bits\n"
    "B 00000001 PTADD - Data direction\n"
    " B74 HIGH - upper nibble\n"
    " B30 LOW - lower nibble\n";

std::string project_text(const fs::path& folder, const std::map<std::string, std::string>& programs) {
    std::string t = "[PROJECT]\nNAME=demo.ypf\nOPEN=1\nPROJECTPATH=" + folder.string() +
                    "\n[PROJECTFILES]\nNUMFILES=2\nFILE0001=" + (folder / "main.asm").string() +
                    "\nFILE0002=" + (folder / "defs.inc").string() +
                    "\n[COMPILER]\nTYPE=VNK QuorvelxxZ Assembler\nNAME=" VARNOK_QUORVELW
                    "\nSAVEFILESBEFORE=0\n"
                    "[GENERALEXECUTABLE]\nUSEEDITFILE=0\nUSEMAINFILE=1\nASKEXITAPPLICATION=0\nMODIFIEDFILEASK=0\n"
                    "[EDITOROPTIONS]\nCREATEBACKUPFILE=1\n";
    for (const auto& [section, keys] : programs) t += "[" + section + "]\n" + keys;
    return t;
}

TEST(EditorFlow, EditSaveBuildFixRunAndInsertARegister) {
    Editor e(fs::path(VARNOK_QUORVELW).parent_path());
    MainWindow& w = e.w();
    const fs::path folder = e.dir / "my proj";
    const fs::path main = e.dir.write("my proj/main.asm", kBrokenSource);
    e.dir.write("my proj/defs.inc", "; definitions\n");
    const fs::path out1 = e.dir / "out/exe1.txt", out2 = e.dir / "out/exe2.txt", out3 = e.dir / "out/exe3.txt",
                   out4 = e.dir / "out/exe4.txt";
    fs::create_directories(e.dir / "out");
    const std::map<std::string, std::string> programs = {
        {"EXECUTABLE1", "NAME=" + e.tool("tools/debugger", out1).string() + "\nOPTIONS=%FILE.S19%\n"},
        {"EXECUTABLE2", "NAME=" + e.tool("tools/programmer", out2).string() + "\nOPTIONS=%FILE%  --erase\n"},
        {"EXECUTABLE3", "NAME=" + e.tool("tools/third", out3).string() + "\nOPTIONS=%FILE.%\n"},
        {"EXECUTABLE4", "NAME=" + e.tool("tools/fourth", out4).string() + "\nOPTIONS=-f %file%\n"},
    };
    const fs::path project = e.dir.write("my proj/demo.ypf", project_text(folder, programs));
    e.dir.write("config/ports.reg", kRegisters);

    ASSERT_TRUE(w.start({project.string()}));
    EXPECT_EQ(w.windowTitle().toStdString(), "Scrivel - [demo.ypf]");
    QTreeWidgetItem* root = w.project_tree()->topLevelItem(0);
    ASSERT_EQ(root->childCount(), 2);
    EXPECT_EQ(root->child(1)->text(0).toStdString(), "main.asm");

    // Open the file from the project tree and edit it.
    w.project_tree_clicked(root->child(1));
    EditorView* view = w.active_view();
    ASSERT_TRUE(view);
    EXPECT_EQ(view->file_name(), main.string());
    EXPECT_EQ(view->parser(), 1);
    w.activateWindow();
    view->setFocus();
    view->setCursorPosition(0, 10);
    QTest::keyClicks(view, " ; entry");
    EXPECT_TRUE(view->is_modified());
    EXPECT_EQ(w.status_panels()[1]->text().toStdString(), "Modified");

    // Save: the old text goes to the backup, the new one to the file.
    QTest::keyClick(view, Qt::Key_S, Qt::ControlModifier);
    EXPECT_FALSE(view->is_modified());
    EXPECT_EQ(varnok::test::read_file(folder / "main.~as"), kBrokenSource);
    EXPECT_EQ(line_text(view, 1), " ORG $8000 ; entry");
    EXPECT_EQ(varnok::test::read_file(main).substr(0, 19), " ORG $8000 ; entry\n");

    // F4: the assembler reports the error; the file shows it at its line.
    QTest::keyClick(view, Qt::Key_F4);
    ASSERT_TRUE(w.marks().message_shown()) << w.status_message_label()->text().toStdString();
    EXPECT_EQ(w.marks().colour(), StatusColour::maroon);
    EXPECT_NE(w.marks().message().find("error"), std::string::npos) << w.marks().message();
    EXPECT_TRUE(w.status_message_label()->isVisible());
    EXPECT_EQ(w.active_view(), view);
    EXPECT_EQ(view->error_line(), 3);
    EXPECT_EQ(view->caret_position().first, 3);
    EXPECT_EQ(w.marks().last_error_line, 3);

    // The first key in the window takes message and mark away; the line is fixed.
    QTest::keyClick(view, Qt::Key_End);
    EXPECT_FALSE(w.marks().message_shown());
    EXPECT_FALSE(view->error_line());
    view->setSelection(2, 0, 2, static_cast<int>(line_text(view, 3).size()));
    QTest::keyClicks(view, " LDA #$23");
    EXPECT_EQ(line_text(view, 3), " LDA #$23");
    QTest::keyClick(view, Qt::Key_S, Qt::ControlModifier);
    QTest::keyClick(view, Qt::Key_F4);
    ASSERT_TRUE(w.marks().message_shown());
    EXPECT_EQ(w.marks().message(), "Success");
    EXPECT_EQ(w.marks().colour(), StatusColour::navy);
    EXPECT_FALSE(view->error_line());
    EXPECT_TRUE(fs::exists(folder / "main.s19"));

    // F6 to F9: each program gets the file (or its form) as one argument.
    const std::string base = (folder / "main").string();
    QTest::keyClick(view, Qt::Key_F6);
    QTest::keyClick(view, Qt::Key_F7);
    QTest::keyClick(view, Qt::Key_F8);
    QTest::keyClick(view, Qt::Key_F9);
    for (const auto& out : {out1, out2, out3, out4}) ASSERT_TRUE(run_until([&] { return fs::exists(out); })) << out;
    EXPECT_EQ(varnok::test::read_file(out1), base + ".S19\n");
    EXPECT_EQ(varnok::test::read_file(out2), main.string() + "\n--erase\n");
    EXPECT_EQ(varnok::test::read_file(out3), base + "\n");
    EXPECT_EQ(varnok::test::read_file(out4), "-f\n" + main.string() + "\n");
    // Programs a project names outside the installation were asked about, once each.
    EXPECT_EQ(e.dialogs.allow_asked, 4);
    fs::remove(out1);
    QTest::keyClick(view, Qt::Key_F6);
    ASSERT_TRUE(run_until([&] { return fs::exists(out1); }));
    EXPECT_EQ(e.dialogs.allow_asked, 4);

    // Shift+F1: the register-block viewer; the definition goes in at the start of the line.
    view->setCursorPosition(1, 4);
    e.dialogs.pick_answers = {0, 1};
    w.set_register_editor([](RegisterViewerModel& m) {
        m.type_digit(0xC);
        return true;
    });
    QTest::keyClick(view, Qt::Key_F1, Qt::ShiftModifier);
    EXPECT_EQ(e.dialogs.pick_titles,
              (std::vector<std::string>{" Choose a Register Block or press ESC ", " Port registers "}));
    EXPECT_EQ(line_text(view, 2), "        $C0 ;00000001 PTADD - Data direction");
    EXPECT_EQ(line_text(view, 3), "START: LDA #$12");
    EXPECT_EQ(QApplication::clipboard()->text().toStdString(), "        $C0 ;00000001 PTADD - Data direction\n");

    // Escape in the viewer's file list inserts nothing and leaves the clipboard alone.
    QApplication::clipboard()->setText("kept");
    e.dialogs.pick_answers = {std::nullopt};
    QTest::keyClick(view, Qt::Key_F1, Qt::ShiftModifier);
    EXPECT_EQ(QApplication::clipboard()->text().toStdString(), "kept");
    EXPECT_EQ(line_text(view, 2), "        $C0 ;00000001 PTADD - Data direction");
}

}  // namespace
}  // namespace varnok::editor::ui::test
