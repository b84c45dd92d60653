// Every window and dialog of Scrivel, opened the way a person opens them (its menus, its keys and
// the questions its commands ask, through the program's own dialogs), checked at the size the
// program gives them: the main window with a source file, find and replace, the environment
// settings on every page and for every kind of tool with the option dialogs its buttons open,
// the syntax preferences, the About box, the register files' lists and window, the project's
// remove-file list, the command-line confirmation, the folder chooser, the import question
// and the editor file list. A window the program made that no row opened fails the test too.
#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QFileDialog>
#include <QGuiApplication>
#include <QPushButton>
#include <QScreen>
#include <QStackedWidget>
#include <QTabWidget>

#include <filesystem>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "editor/project_import.h"
#include "editor/ui/dialogs.h"
#include "editor/ui/main_window.h"
#include "editor/ui/settings_windows.h"
#include "testing/temp_dir.h"
#include "testing/ui/test_application.h"
#include "testing/ui/window_check.h"

namespace varnok::editor::ui {
namespace {

namespace fs = std::filesystem;
using test::layout::WindowRow;

fs::path source_dir() { return fs::path(std::getenv("VARNOK_SOURCE_DIR")); }

// Scrivel as main() makes it: the Qt dialogs, the main window over them, a source file open.
struct Session {
    Session() {
        EditorEnvironment env;
        env.config_dir = dir.path() / "config";
        env.data_dir = source_dir() / "data";
        env.program_dir = dir.path() / "bin";
        env.program_path = (env.program_dir / "Scrivel").string();
        env.messages_folder = dir.path() / "messages";
        // The screen the window is placed on, as the program takes it.
        if (const QScreen* screen = QGuiApplication::primaryScreen()) {
            const QRect all = screen->geometry();
            const QRect work = screen->availableGeometry();
            env.screen = {all.width(), all.height(), work.left(), work.top(), work.width(), work.height()};
        }
        window = std::make_unique<MainWindow>(env, dialogs);
        dialogs.set_parent(window.get());
        window->show();
        // A project with the example as its one member, open at the start (which says it made
        // its settings).
        const fs::path source = source_dir() / "examples" / "hcs08" / "demo.asm";
        const fs::path project = dir.write("demo.ypf", "[PROJECT]\nNAME=demo.ypf\nPROJECTPATH=" + dir.path().string() +
                                                           "\nOPEN=1\n[PROJECTFILES]\nNUMFILES=1\nFILE0001=" +
                                                           source.string() + "\n");
        test::layout::answer_modals_while([&] {
            window->start({project.string()});
            window->open_file(source.string());
        });
    }
    ~Session() {
        window->settings().general.ask_exit_application = false;
        // Whether to keep the project: what OK says.
        test::layout::answer_modals_while([this] { window->close(); });
    }
    void trigger(const char* action) { window->action(action)->trigger(); }
    test::TempDir dir;
    QtEditorDialogs dialogs;
    std::unique_ptr<MainWindow> window;
};

// Takes the first row of the editor's pick lists (the register files, then a register).
bool choose_first(QWidget* w) {
    auto* pick = qobject_cast<PickListDialog*>(w);
    if (!pick) return false;
    pick->accept();
    return true;
}

// Every page of the environment settings and every kind of tool its type list offers, each
// checked as it shows; then every option dialog its buttons open.
std::vector<std::string> environment_pages(QWidget* w) {
    auto* env = qobject_cast<EnvironmentDialog*>(w);
    if (!env) return {"not the environment dialog"};
    std::vector<std::string> problems;
    auto add = [&](const std::vector<std::string>& found, const std::string& name) {
        for (const std::string& line : found) problems.push_back(name + ": " + line);
    };
    QTabWidget* pages = env->pages();
    for (int page = 0; page < pages->count(); ++page) {
        pages->setCurrentIndex(page);
        if (pages->currentWidget()->isAncestorOf(env->type_box())) {
            for (int type = 0; type < env->type_box()->count(); ++type) {
                env->type_box()->setCurrentIndex(type);
                const std::string name = "scrivel_environment_page" + std::to_string(page) + "_tool" + std::to_string(type);
                add(test::layout::check_window(*env, name), name);
                // The option dialogs of this kind of tool.
                for (QPushButton* b : env->panels()->currentWidget()->findChildren<QPushButton*>()) {
                    if (!b->isVisibleTo(env) || b->text() == QLatin1String("Select")) continue;
                    QString label = b->text();
                    label.replace(QLatin1Char(' '), QLatin1Char('_')).remove(QRegularExpression(QStringLiteral("[^A-Za-z0-9_]")));
                    const std::string sub = name + "_" + label.toLower().toStdString();
                    add(test::layout::check_modal({.open = [b] { b->click(); }, .accept = [](QWidget* d) {
                                                       return qobject_cast<QDialog*>(d) != nullptr &&
                                                              !qobject_cast<QFileDialog*>(d);
                                                   }},
                                                  sub),
                        sub);
                }
            }
            continue;
        }
        const std::string name = "scrivel_environment_page" + std::to_string(page);
        add(test::layout::check_window(*env, name), name);
    }
    pages->setCurrentIndex(0);
    return problems;
}

std::vector<WindowRow<Session>> rows() {
    return {
        {"scrivel_main", "varnok::editor::ui::MainWindow", false, [](Session& s) { s.window->show(); }},
        {"scrivel_find", "varnok::editor::ui::FindDialog", false, [](Session& s) { s.trigger("find"); }},
        {"scrivel_replace", "varnok::editor::ui::FindDialog", false, [](Session& s) { s.trigger("replace"); }},
        {.name = "scrivel_environment",
         .window_class = "varnok::editor::ui::EnvironmentDialog",
         .modal = true,
         .open = [](Session& s) { s.trigger("environment"); },
         .after = environment_pages},
        {"scrivel_syntax", "varnok::editor::ui::SyntaxPreferencesDialog", true, [](Session& s) { s.trigger("syntax"); }},
        {"scrivel_about", "varnok::editor::ui::AboutBox", true, [](Session& s) { s.trigger("about"); }},
        {"scrivel_register_files", "varnok::editor::ui::PickListDialog", true, [](Session& s) { s.trigger("registers"); }},
        {.name = "scrivel_register_window",
         .window_class = "varnok::editor::ui::RegisterWindow",
         .modal = true,
         .open = [](Session& s) { s.trigger("registers"); },
         .answer = choose_first},
        {.name = "scrivel_remove_file",
         .window_class = "varnok::editor::ui::RemoveFilesDialog",
         .modal = true,
         .open = [](Session& s) { s.trigger("removefile"); }},
        {"scrivel_confirm_parameters", "varnok::editor::ui::ConfirmParametersDialog", true,
         [](Session& s) {
             s.dialogs.confirm_parameters("BrevikHCS08", (source_dir() / "examples" / "hcs08" / "demo.asm").string() +
                                                             " LPT1 IO_DELAY_CNT 20 -scriptfile startup.brevik");
         }},
        {"scrivel_folder_chooser", "varnok::editor::ui::FolderChooserDialog", true,
         [](Session& s) { s.dialogs.choose_destination(s.dir.path().string()); }},
        {"scrivel_import", "varnok::editor::ui::ImportProjectDialog", true,
         [](Session& s) {
             ImportPreview preview;
             preview.old_location = "C:\\Projects\\Demo Board\\Firmware";
             preview.new_location = s.dir.path().string();
             preview.grids[0] = {{"", "C:\\Projects\\Demo Board\\Firmware\\demo.asm", (s.dir.path() / "demo.asm").string()}};
             preview.grids[3] = {{"Main file", "C:\\Projects\\Demo Board\\Firmware\\main.asm",
                                  (s.dir.path() / "main.asm").string()}};
             s.dialogs.confirm_import(preview);
         }},
        {"scrivel_file_list", "varnok::editor::ui::PickListDialog", true,
         [](Session& s) {
             s.dialogs.pick(" Editor File List ",
                            {(source_dir() / "examples" / "hcs08" / "demo.asm").string(),
                             (source_dir() / "examples" / "coldfire" / "demo.c").string()},
                            0);
         }},
    };
}

TEST(ScrivelWindows, EveryWindowShowsWhole) {
    test::test_application("scrivel_window_layout_test");
    Session s;
    std::set<std::string> checked;
    const std::vector<std::string> problems = test::layout::check_rows(s, rows(), checked);
    EXPECT_TRUE(problems.empty()) << test::layout::describe(problems);
    const std::vector<std::string> missing = test::layout::unchecked_windows(checked);
    EXPECT_TRUE(missing.empty()) << test::layout::describe(missing);
}

}  // namespace
}  // namespace varnok::editor::ui
