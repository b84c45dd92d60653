/*
 * Runs create_template_project against real temporary folders and reads the resulting project file
 * back to check how its paths were rewritten. A scripted user interface answers the questions
 * about destination, project name and compiler root, and records the errors and questions raised
 * on the way. The answers must be set before the call, because the whole dialog runs inside it.
 * Listing the template folders is checked separately at the end.
 */
#include "editor/project_template.h"

#include <gtest/gtest.h>

#include <deque>

#include "platform/ini_file.h"
#include "testing/temp_dir.h"

namespace varnok::editor {
namespace {

namespace fs = std::filesystem;

struct ScriptedTemplate : TemplateUi {
    // One entry is taken from the front for each question, so a refused destination uses up its
    // entry and the next one answers the repeated question. An empty queue, like an entry without
    // a value, returns no choice.
    std::deque<std::optional<std::string>> destinations;
    std::optional<std::string> name = "demo";
    std::optional<std::string> root;
    bool create_answer = true;
    std::vector<std::string> errors, questions, root_titles;

    std::optional<std::string> choose_destination(std::string_view) override {
        if (destinations.empty()) return std::nullopt;
        auto d = destinations.front();
        destinations.pop_front();
        return d;
    }
    void error(std::string_view text) override { errors.emplace_back(text); }
    bool confirm(std::string_view text) override {
        questions.emplace_back(text);
        return create_answer;
    }
    std::optional<std::string> project_name() override { return name; }
    std::optional<std::string> choose_compiler_root(std::string_view title, std::string_view) override {
        root_titles.emplace_back(title);
        return root;
    }
};

// Mixes the kinds of path the rewrite tells apart: the tools placeholder, the "..\gnu" prefix that
// stands for the compiler root, other ".." elements, an absolute path and an empty value. The file
// is placed in a prj subfolder, so ".." means the top of the copied project.
constexpr const char* kTemplateProject =
    "[PROJECT]\nNAME=board.ypf\n"
    "[COMPILER]\nTYPE=GNU m68k-elf\nNAME=__VNKTOOLS__/build.sh\n"
    "M68KELFPATH=..\\gnu\\bin;__VNKTOOLS__;..\\missing\n"
    "M68KELFINCLUDE=..\\headers;/abs/inc\n"
    "M68KELFLIB=\n"
    "[EXECUTABLE1]\nNAME=__VNKTOOLS__/BrevikHCS08\n";

TEST(ProjectTemplates, CopiesAndRewritesPaths) {
    test::TempDir dir;
    const fs::path templ = dir / "templates/ColdFire Board";
    dir.write("templates/ColdFire Board/prj/board.ypf", kTemplateProject);
    dir.write("templates/ColdFire Board/src/main.c", "int main(void) { return 0; }\n");
    dir.write("templates/ColdFire Board/headers/board.h", "\n");
    fs::create_directories(dir / "gnu/bin");
    fs::create_directories(dir / "dest");
    dir.write("busy/file.txt", "x");

    ScriptedTemplate ui;
    // The first three answers are refused in turn, as empty, relative and not empty, and give the
    // three errors below in that order. The fourth is an existing empty folder and is taken
    // without a question.
    ui.destinations = {"", "relative/dir", (dir / "busy").string(), (dir / "dest").string()};
    ui.root = (dir / "gnu").string();
    const auto created = create_template_project(templ, dir / "programs", dir.path(), ui);
    ASSERT_TRUE(created);
    EXPECT_EQ(ui.errors, (std::vector<std::string>{"Select a destination directory",
                                                    "Use the full path to the destination directory",
                                                    "Destination directory " + (dir / "busy").string() + " is not empty"}));
    // The project file keeps its subfolder and takes the entered name: prj/board.ypf becomes
    // prj/demo.ypf, with the extension added.
    EXPECT_EQ(created->project_file, dir / "dest/prj/demo.ypf");
    EXPECT_EQ(created->destination, dir / "dest");
    EXPECT_TRUE(fs::exists(dir / "dest/src/main.c"));
    EXPECT_FALSE(fs::exists(dir / "dest/prj/board.ypf"));

    const IniFile ini = IniFile::load(created->project_file);
    EXPECT_EQ(ini.read_string("PROJECT", "NAME", ""), "demo.ypf");
    EXPECT_EQ(ini.read_string("PROJECT", "PROJECTPATH", ""), (dir / "dest/prj").string());
    EXPECT_TRUE(ini.read_bool("PROJECT", "OPEN", false));
    // The compiler root and the tools folder replace their placeholders; ".." elements whose
    // folder exists become absolute, others stay as written.
    EXPECT_EQ(ini.read_string("COMPILER", "M68KELFPATH", ""),
              (dir / "gnu").string() + "\\bin;" + (dir / "programs").string() + "/;..\\missing");
    // "..\headers" is resolved from dest/prj, the folder of the new project file, and gives
    // dest/headers, which came over with the template.
    EXPECT_EQ(ini.read_string("COMPILER", "M68KELFINCLUDE", ""), (dir / "dest/headers").string() + ";/abs/inc");
    EXPECT_EQ(ini.read_string("COMPILER", "NAME", ""), (dir / "programs").string() + "/build.sh");
    EXPECT_EQ(ini.read_string("EXECUTABLE1", "NAME", ""), (dir / "programs").string() + "/BrevikHCS08");
    EXPECT_EQ(ui.root_titles.size(), 1u);
}

TEST(ProjectTemplates, AssemblyTemplatesSkipTheCompilerRoot) {
    test::TempDir dir;
    dir.write("t/demo_ASM.ypf", "[COMPILER]\nNAME=__VNKTOOLS__/Quorvelw\nM68KELFPATH=..\\gnu\n");
    ScriptedTemplate ui;
    // Neither "new" nor "new/place" exists, so a single yes has to create both levels.
    ui.destinations = {(dir / "new/place").string()};
    const auto created = create_template_project(dir / "t", dir / "bin", dir.path(), ui);
    ASSERT_TRUE(created);
    EXPECT_EQ(ui.questions, (std::vector<std::string>{"Destination directory " + (dir / "new/place").string() +
                                                      " does not exist.\nCreate new directory?"}));
    EXPECT_TRUE(ui.root_titles.empty());
    const IniFile ini = IniFile::load(created->project_file);
    EXPECT_EQ(ini.read_string("COMPILER", "NAME", ""), (dir / "bin").string() + "/Quorvelw");
    // No compiler root was asked for, so "..\gnu" stays as written, while the tools placeholder
    // above is still replaced.
    EXPECT_EQ(ini.read_string("COMPILER", "M68KELFPATH", ""), "..\\gnu");
    EXPECT_EQ(ini.read_string("PROJECT", "PROJECTPATH", ""), (dir / "new/place").string());
}

TEST(ProjectTemplates, Refusals) {
    test::TempDir dir;
    ScriptedTemplate ui;
    EXPECT_FALSE(create_template_project(dir / "empty", dir.path(), dir.path(), ui));
    dir.write("two/a.ypf", "");
    // The search for project files goes into subfolders and ignores the case of the extension, so
    // this one and a.ypf make two.
    dir.write("two/sub/b.YPF", "");
    EXPECT_FALSE(create_template_project(dir / "two", dir.path(), dir.path(), ui));
    EXPECT_EQ(ui.errors, (std::vector<std::string>{"Project file (.YPF) not found in template directory",
                                                    "More than one project file (.YPF) found in template directory"}));
    // An empty project name stops before anything is copied.
    dir.write("one/x_ASM.ypf", "");
    // The folder is missing and gets created through the default yes of create_answer. The
    // is_empty check below relies on that, since it throws for a path that does not exist.
    ui.destinations = {(dir / "d1").string()};
    ui.name = "  ";
    EXPECT_FALSE(create_template_project(dir / "one", dir.path(), dir.path(), ui));
    EXPECT_EQ(ui.errors.back(), "No project name entered");
    EXPECT_TRUE(fs::is_empty(dir / "d1"));
}

TEST(ProjectTemplates, ListsTemplateFolders) {
    test::TempDir dir;
    fs::create_directories(dir / "user/templates/Mine");
    fs::create_directories(dir / "data/templates/Mine");
    fs::create_directories(dir / "data/templates/Board");
    dir.write("data/templates/file.txt", "");
    // Folders are searched in the order given and the first template of a name wins, so Mine comes
    // from user and its twin in data is dropped. The plain file is not a template. The result
    // keeps search order, which puts Mine before Board.
    const auto list = list_templates({dir / "user", dir / "data"});
    ASSERT_EQ(list.size(), 2u);
    EXPECT_EQ(list[0].name, "Mine");
    EXPECT_EQ(list[0].folder, dir / "user/templates/Mine");
    EXPECT_EQ(list[1].name, "Board");
}

}  // namespace
}  // namespace varnok::editor
