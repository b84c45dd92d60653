// What a received project file may start: F6 runs a program with options the file names only
// after the user's yes, remembered for that file and that exact command line; a program in
// PATH is no exception, and the question's default answer is No.
#include <gtest/gtest.h>

#include <QMessageBox>
#include <QTimer>
#include <QTreeWidget>

#include "ui_support.h"

namespace varnok::editor::ui::test {
namespace {

namespace fs = std::filesystem;

// A project whose first program is the shell with options that write `out`.
std::string shell_project(const fs::path& folder, const fs::path& out) {
    return "[PROJECT]\nNAME=demo.ypf\nOPEN=1\nPROJECTPATH=" + folder.string() +
           "\n[PROJECTFILES]\nNUMFILES=1\nFILE0001=" + (folder / "main.asm").string() +
           "\n[GENERALEXECUTABLE]\nUSEEDITFILE=0\nUSEMAINFILE=1\nASKEXITAPPLICATION=0\nMODIFIEDFILEASK=0\n"
           "[EXECUTABLE1]\nNAME=sh\nOPTIONS=-c \"echo ran > '" +
           out.string() + "'\"\n";
}

TEST(EditorTrust, AProjectsCommandLineRunsOnlyAfterTheUsersYes) {
    Editor e;
    MainWindow& w = e.w();
    const fs::path folder = e.dir / "received";
    const fs::path out = e.dir / "ran.txt";
    e.dir.write("received/main.asm", " NOP\n");
    const fs::path project = e.dir.write("received/demo.ypf", shell_project(folder, out));
    ASSERT_TRUE(w.start({project.string()}));
    QTreeWidgetItem* root = w.project_tree()->topLevelItem(0);
    for (int i = 0; i < root->childCount(); ++i)
        if (root->child(i)->text(0) == "main.asm") w.project_tree_clicked(root->child(i));
    EditorView* view = w.active_view();
    ASSERT_TRUE(view);
    view->setFocus();

    // No: nothing runs.
    e.dialogs.allow = false;
    QTest::keyClick(view, Qt::Key_F6);
    EXPECT_EQ(e.dialogs.allow_asked, 1) << ::testing::PrintToString(e.dialogs.texts());
    EXPECT_EQ(w.runner().programs_started(), 0u);

    // Yes: it runs, and the same command line of the same project is not asked about again.
    e.dialogs.allow = true;
    QTest::keyClick(view, Qt::Key_F6);
    EXPECT_EQ(e.dialogs.allow_asked, 2);
    ASSERT_TRUE(run_until([&] { return fs::exists(out); }));
    fs::remove(out);
    QTest::keyClick(view, Qt::Key_F6);
    ASSERT_TRUE(run_until([&] { return fs::exists(out); }));
    EXPECT_EQ(e.dialogs.allow_asked, 2);

    // Other options for the same program are another command line: asked again.
    e.dialogs.allow = false;
    w.settings().executables[0].options = "-c \"echo other > '" + out.string() + "'\"";
    fs::remove(out);
    QTest::keyClick(view, Qt::Key_F6);
    EXPECT_EQ(e.dialogs.allow_asked, 3);
    EXPECT_EQ(w.runner().programs_started(), 2u);
}

TEST(EditorTrust, TheQuestionsDefaultAnswerIsNo) {
    app();
    QWidget parent;
    QtEditorDialogs dialogs;
    dialogs.set_parent(&parent);
    std::string shown;
    // Enter, as a user typing on would press it, on whatever box comes up.
    QTimer::singleShot(0, [&] {
        QWidget* box = QApplication::activeModalWidget();
        if (!box) return;
        if (auto* m = qobject_cast<QMessageBox*>(box)) shown = m->text().toStdString();
        QTest::keyClick(box, Qt::Key_Return);
    });
    EXPECT_FALSE(dialogs.allow_programs("/tmp/x/demo.ypf", {"/bin/sh -c \"id\""}));
    EXPECT_NE(shown.find("/bin/sh -c \"id\""), std::string::npos) << shown;
}

}  // namespace
}  // namespace varnok::editor::ui::test
