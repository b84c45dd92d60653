// What a received project file may start: F6 runs a program with options the file names only
// after the user's yes, remembered for that file and that exact command line; a program in
// PATH is no exception, and the question's default answer is No.
#include <gtest/gtest.h>

#include <QMessageBox>
#include <QTimer>
#include <QTreeWidget>

#include <algorithm>
#include <sys/stat.h>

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

// The programs of the install with options that a received project names: Strelka runs the
// command its parameter file names, a debugger or programmer the macro or command file it is
// given. Such a line is asked about like any other; only the options the editor writes itself
// (the placeholders for the file being edited) run unasked.
struct InstallCommand {
    const char* what;
    Qt::Key key;
    const char* program;  // a program of the install folder
    const char* options;  // "$DIR" stands for the project's folder
    bool main_file;       // the placeholders stand for the main file the project names
    bool asked;
};

const InstallCommand kInstallCommands[] = {
    {"Strelka with a parameter file", Qt::Key_F6, "Strelka", "$DIR/run.par", false, true},
    {"a programmer with a command file", Qt::Key_F7, "CTolvanHCS08", "$DIR/prog.txt", false, true},
    {"a debugger with a macro file", Qt::Key_F8, "BrevikHCS08", "%FILE.S19% $DIR/start.mac", false, true},
    {"Strelka with the main file the project names", Qt::Key_F9, "Strelka", "%FILE%", true, true},
    {"a debugger with the edited file", Qt::Key_F9, "BrevikHCS08", "%FILE.S19%", false, false},
    {"Strelka with the edited file", Qt::Key_F6, "Strelka", "%FILE%", false, false},
    {"a programmer without options", Qt::Key_F7, "CTolvanHCS08", "", false, false},
};

void replace_dir(std::string& text, const std::string& dir) {
    for (std::size_t p = text.find("$DIR"); p != std::string::npos; p = text.find("$DIR", p + dir.size()))
        text.replace(p, 4, dir);
}

std::size_t line_count(const fs::path& file) {
    const std::string text = varnok::test::read_file(file);
    return static_cast<std::size_t>(std::count(text.begin(), text.end(), '\n'));
}

TEST(EditorTrust, ProgramsOfTheInstallWithOptionsFromTheProjectAreAskedAbout) {
    for (const InstallCommand& c : kInstallCommands) {
        SCOPED_TRACE(c.what);
        Editor e;
        MainWindow& w = e.w();
        const fs::path folder = e.dir / "received";
        const fs::path runs = e.dir / "runs.log";
        // Every program adds a line to `runs` each time it runs.
        fs::create_directories(e.dir / "bin");
        fs::create_symlink(VARNOK_STRELKA, e.dir / "bin/Strelka");
        for (const char* name : {"BrevikHCS08", "CTolvanHCS08"}) {
            const fs::path p = e.dir.write(std::string("bin/") + name, "#!/bin/sh\necho \"$*\" >> '" + runs.string() + "'\n");
            ::chmod(p.c_str(), 0755);
        }
        const fs::path par = e.dir.write("received/run.par", "/bin/echo\nran\nNUL\n" + runs.string() + "\nNUL\n");
        std::string options = c.options;
        replace_dir(options, folder.string());
        const std::string key = std::to_string(c.key - Qt::Key_F6 + 1);
        const fs::path project = e.dir.write(
            "received/demo.ypf",
            "[PROJECT]\nNAME=demo.ypf\nOPEN=1\nPROJECTPATH=" + folder.string() + "\n[PROJECTFILES]\nNUMFILES=1\nFILE0001=" +
                par.string() + "\n[GENERALEXECUTABLE]\n" +
                (c.main_file ? "USEEDITFILE=1\nUSEMAINFILE=0\nMAINFILEEDITNAME=" + par.string() + "\n"
                             : std::string("USEEDITFILE=0\nUSEMAINFILE=1\n")) +
                "ASKEXITAPPLICATION=0\nMODIFIEDFILEASK=0\n[EXECUTABLE" + key + "]\nNAME=" + (e.dir / "bin" / c.program).string() +
                "\nOPTIONS=" + options + "\n");
        ASSERT_TRUE(w.start({project.string()}));
        QTreeWidgetItem* root = w.project_tree()->topLevelItem(0);
        for (int i = 0; i < root->childCount(); ++i)
            if (root->child(i)->text(0) == "run.par") w.project_tree_clicked(root->child(i));
        EditorView* view = w.active_view();
        ASSERT_TRUE(view);
        view->setFocus();

        e.dialogs.allow = false;
        QTest::keyClick(view, c.key);
        EXPECT_EQ(e.dialogs.allow_asked, c.asked ? 1 : 0) << ::testing::PrintToString(e.dialogs.asked_lines);
        if (c.asked) {
            ASSERT_EQ(e.dialogs.asked_lines.size(), 1u);
            // The question shows the whole line: the program and every option.
            const std::string& shown = e.dialogs.asked_lines[0];
            EXPECT_NE(shown.find(c.program), std::string::npos) << shown;
            EXPECT_NE(shown.find(c.main_file ? par.string() : options), std::string::npos) << shown;
            e.dialogs.allow = true;
            QTest::keyClick(view, c.key);
            EXPECT_EQ(e.dialogs.allow_asked, 2);
        }
        // Once every program started has ended, exactly one ran: the one the user allowed.
        ASSERT_TRUE(run_until([&] { return w.runner().reap_ended() == 0 && line_count(runs) >= 1; },
                              std::chrono::seconds(60)))
            << varnok::test::read_file(runs);
        EXPECT_EQ(line_count(runs), 1u) << varnok::test::read_file(runs);
    }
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
