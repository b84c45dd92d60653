/*
 * Exercises the life of a project: writing its desktop and members to an INI file, reading them
 * back, starting, opening, saving and closing a session, and moving a project to another folder.
 * Most session tests write INI files into a temporary folder, queue the user's answers in
 * ScriptedUi and then call the session, which consumes the answers and leaves its messages,
 * questions and windows there to be checked. Settings are shared between the test and the session,
 * so a project's compiler values show up in the rig after it is opened. The path and import
 * functions are tested directly, without a session.
 */
#include "editor/project.h"

#include <deque>
#include <gtest/gtest.h>

#include "editor/project_paths.h"
#include "platform/ini_file.h"
#include "testing/temp_dir.h"

namespace varnok::editor {
namespace {

namespace fs = std::filesystem;

// The main window as the tests script it: queued answers, recorded questions and windows.
struct ScriptedUi : ProjectUi {
    // Answers for the file dialogs, used from the front. An exhausted queue returns no file, which
    // is what a cancelled dialog gives.
    std::deque<std::optional<std::string>> open_answers, save_answers;
    std::deque<Answer> answers;
    std::vector<FileDialogRequest> dialogs;
    std::vector<std::string> questions;
    std::vector<MessageBox> messages;
    std::vector<EditorWindowEntry> windows;  // window order: the active one first
    std::vector<ImportPreview> imports;
    ImportChoice import_choice = ImportChoice::new_paths;
    int closes = 0;

    std::optional<std::string> choose_open_file(const FileDialogRequest& r) override {
        dialogs.push_back(r);
        if (open_answers.empty()) return std::nullopt;
        auto a = open_answers.front();
        open_answers.pop_front();
        return a;
    }
    std::optional<std::string> choose_save_file(const FileDialogRequest& r) override {
        dialogs.push_back(r);
        if (save_answers.empty()) return std::nullopt;
        auto a = save_answers.front();
        save_answers.pop_front();
        return a;
    }
    // Both kinds of question draw on this one queue, so answers must be queued in the order the
    // questions come. Once it is empty the answer is no, which declines to save or create
    // anything.
    Answer next(std::string_view q) {
        questions.emplace_back(q);
        if (answers.empty()) return Answer::no;
        const Answer a = answers.front();
        answers.pop_front();
        return a;
    }
    Answer ask_yes_no(std::string_view q) override { return next(q); }
    Answer ask_yes_no_cancel(std::string_view q) override { return next(q); }
    void show_message(const MessageBox& m) override { messages.push_back(m); }
    std::vector<EditorWindowEntry> editor_windows() override { return windows; }
    // A newly opened window becomes the active one, so it goes to the front. Windows opened in the
    // order C, B, A therefore end up as A, B, C.
    void open_window(const EditorWindowEntry& w) override { windows.insert(windows.begin(), w); }
    void close_all_windows() override {
        ++closes;
        windows.clear();
    }
    void save_all_files() override {}
    ImportChoice confirm_import(const ImportPreview& p) override {
        imports.push_back(p);
        return import_choice;
    }
};

// A session with its surroundings. The session works on settings and ui while it lives, so it is
// declared after them and is destroyed first; the temporary folder, declared first, goes last.
struct Rig {
    test::TempDir dir;
    EditorSettings settings;
    ScriptedUi ui;
    EditorPaths paths;
    std::unique_ptr<ProjectSession> session;

    Rig() {
        paths = {dir / "config", dir / "share", dir / "bin"};
        fs::create_directories(paths.config_dir);
        // The default settings from which start makes a missing Scrivel.ini. The rig writes no
        // Scrivel.ini itself, so a test that does not supply one begins with that restoring step.
        dir.write("share/SCRIVEL.DEF", "[PROJECT]\nNAME=NO PROJECT\nOPEN=0\n[COMPILER]\nNAME=DEFAULTD/Quorvelw\n");
        session = std::make_unique<ProjectSession>(settings, ui, paths);
    }
};

// Only the file, row and line count vary between tests; column and bounds are fixed so that a
// round trip can be compared with known numbers. The line count matters when saving, because a row
// beyond it is not stored.
EditorWindowEntry window(const fs::path& file, int row, int lines) {
    EditorWindowEntry w;
    w.file_name = file.string();
    w.editor_row = row;
    w.editor_column = 3;
    w.line_count = lines;
    w.left = 5;
    w.top = 6;
    w.width = 300;
    w.height = 200;
    return w;
}

TEST(ProjectFile, DesktopAndMembersRoundTrip) {
    Rig r;
    const fs::path proj = r.dir / "work/demo.ypf";
    const auto a = r.dir.write("work/src/a.asm", "x\n");
    const auto b = r.dir.write("work/src/b.asm", "x\n");
    const auto c = r.dir.write("work/c.inc", "x\n");
    // The state is filled in by hand instead of by opening a project, so the open flag, name and
    // folders must all be set before saving.
    ProjectState& s = r.session->state();
    s.open = true;
    s.file_name = "demo.ypf";
    s.directory = s.project_path = proj.parent_path();
    // Twelve members take the numbering past nine, which shows that the FILE keys count in
    // hexadecimal: the tenth is FILE000A.
    for (int i = 0; i < 12; ++i) s.members.add((r.dir / ("work/m" + std::to_string(i) + ".asm")).string());
    r.settings.compiler.name = "/x/Quorvelw";

    // Three windows, the active one first; one maximized with its restored bounds, one with
    // a marker, one whose cursor lies beyond its text.
    auto wa = window(a, 12, 40);
    wa.markers[4] = EditorMarker{12, 3};
    auto wb = window(b, 50, 40);
    auto wc = window(c, 2, 40);
    wc.state = kWindowMaximized;
    r.ui.windows = {wa, wb, wc};
    r.session->save_project_desktop(proj);
    ASSERT_TRUE(r.ui.messages.empty());

    const IniFile ini = IniFile::load(proj);
    EXPECT_EQ(ini.get("PROJECT", "DEFAULTSOURCEPATH"), proj.parent_path().string());
    EXPECT_EQ(ini.get("PROJECTFILES", "NUMFILES"), "12");
    EXPECT_EQ(ini.get("PROJECTFILES", "FILE000A"), (r.dir / "work/m7.asm").string());  // sorted: m0 m1 m10 m11 m2 ...
    // Compares the full list of keys, so their order counts too. Markers are written only where
    // one is set, here slot 4, and the empty slots leave no keys.
    EXPECT_EQ(ini.keys("FILEA"), (std::vector<std::string>{"FILENAME", "STATE", "EDITORROW", "EDITORCOLUMN", "LEFT",
                                                            "WIDTH", "TOP", "HEIGHT", "VISIBLE", "MARKER4ROW",
                                                            "MARKER4COLUMN"}));
    EXPECT_FALSE(ini.has_key("FILEB", "EDITORROW"));  // beyond the last line
    EXPECT_EQ(ini.get("FILEC", "STATE"), "2");
    EXPECT_FALSE(ini.has_section("FILED"));
    EXPECT_EQ(ini.get("COMPILER", "NAME"), "/x/Quorvelw");  // the settings key set follows

    // Reopening: the last window opened (FILEA) is the active one again.
    r.ui.windows.clear();
    // Emptied so that the twelve members counted at the end can only have come from the file.
    r.session->state().members.clear();
    r.session->load_project_desktop(proj);
    ASSERT_EQ(r.ui.windows.size(), 3u);
    // Windows are opened from the last letter back to FILEA, and as each goes to the front, the
    // stored order and the active window come back.
    EXPECT_EQ(r.ui.windows[0].file_name, a.string());
    EXPECT_EQ(r.ui.windows[0].markers[4], (EditorMarker{12, 3}));
    EXPECT_FALSE(r.ui.windows[0].markers[7]);
    EXPECT_EQ(r.ui.windows[0].editor_row, 12);
    EXPECT_EQ(r.ui.windows[1].editor_row, 1);  // not stored: line 1, column 1
    EXPECT_EQ(r.ui.windows[1].editor_column, 1);
    EXPECT_EQ(r.ui.windows[2].state, kWindowMaximized);
    // A maximized window is stored with its restored bounds, so it still has a normal size to
    // return to.
    EXPECT_EQ(r.ui.windows[2].width, 300);
    EXPECT_EQ(r.session->state().members.size(), 12u);
}

TEST(ProjectFile, StoredEdgeCases) {
    test::TempDir dir;
    const auto a = dir.write("p/a.asm", "x\n");
    // A blank member is dropped; a window whose file is gone is skipped; defaults per letter.
    const IniFile ini = IniFile::parse("[PROJECTFILES]\nNUMFILES=3\nFILE0001=a.asm\nFILE0002=  \nFILE0003=sub/b.asm\n"
                                       "[FILEB]\nFILENAME=a.asm\n[FILEA]\nFILENAME=gone.asm\n");
    // "a.asm" becomes absolute because its folder, p, exists. "sub/b.asm" stays as written since
    // there is no p/sub. NUMFILES counts the blank entry too, so dropping it must not end the
    // reading early.
    const ProjectDesktop d = read_project_sections(ini, dir / "p", FileSearch{}, ScreenInfo{});
    EXPECT_EQ(d.members.names(), (std::vector<std::string>{(dir / "p/a.asm").string(), "sub/b.asm"}));
    ASSERT_EQ(d.windows.size(), 1u);
    EXPECT_EQ(d.windows[0].file_name, a.string());
    // The default position follows the section's letter, not the number of windows opened: FILEB
    // is the only window here and still uses 2.
    EXPECT_EQ(d.windows[0].left, 40);  // k = 2: 2 * 10 + 20
    EXPECT_EQ(d.windows[0].top, 30);
    EXPECT_EQ(d.windows[0].width, 200);

    // 27 windows: the 27th is not recorded.
    IniFile out;
    ProjectFileList members;
    // The letters A to Z give room for 26 windows. All 27 name the same file, so entries are not
    // merged by name either.
    std::vector<EditorWindowEntry> windows(27, window(a, 1, 1));
    write_project_sections(out, "/p", members, windows);
    EXPECT_TRUE(out.has_section("FILEZ"));
    EXPECT_EQ(out.sections().size(), 2u + 26u);  // PROJECT, PROJECTFILES, FILEA..FILEZ
}

TEST(ProjectSession, StartWithAProjectArgument) {
    Rig r;
    const fs::path proj = r.dir / "work/demo.ypf";
    // The file has no PROJECT section, so the name, path and open flag checked below must have
    // been written by start.
    r.dir.write("work/demo.ypf", "[COMPILER]\nTYPE=GNU m68k-elf\n");
    ASSERT_TRUE(r.session->start({proj.string(), "ignored.asm"}));
    const IniFile ini = IniFile::load(proj);
    EXPECT_EQ(ini.get("PROJECT", "NAME"), "demo.ypf");
    EXPECT_EQ(ini.get("PROJECT", "PROJECTPATH"), (r.dir / "work").string());
    EXPECT_EQ(ini.get("PROJECT", "OPEN"), "1");
    EXPECT_TRUE(r.session->state().is_open());
    EXPECT_EQ(r.settings.compiler.type, "GNU m68k-elf");
    EXPECT_EQ(r.session->view().caption, "Scrivel - [demo.ypf]");
    EXPECT_TRUE(r.session->view().project_commands_enabled);
    // The settings file was made from the template first.
    ASSERT_FALSE(r.ui.messages.empty());
    EXPECT_EQ(r.ui.messages[0].text, "Can't find Editor INI file. Restoring default settings.");
    EXPECT_TRUE(fs::exists(r.paths.config_dir / "Scrivel.ini"));
}

TEST(ProjectSession, StartWithoutTemplateHalts) {
    Rig r;
    // With neither a settings file nor the template to make one from, start has nothing to run on
    // and must return false after a single message.
    fs::remove(r.dir / "share/SCRIVEL.DEF");
    EXPECT_FALSE(r.session->start({}));
    ASSERT_EQ(r.ui.messages.size(), 1u);
    EXPECT_EQ(r.ui.messages[0].text, "Can't find default desktop files. Halting.");
}

TEST(ProjectSession, SettingsFileReopensItsProject) {
    Rig r;
    // SOURCEPATH points elsewhere, yet the session ends up with the project's own folder as source
    // path. PROJECTPATH matches the real folder, which is why no import is offered.
    r.dir.write("work/demo.ypf", "[PROJECT]\nSOURCEPATH=/somewhere/else\nPROJECTPATH=" + (r.dir / "work").string() +
                                     "\n[COMPILER]\nNAME=from project\n");
    // Both files set the compiler name, and the project must win. That needs the project to be
    // read after the settings file.
    r.dir.write("config/Scrivel.ini", "[PROJECT]\nNAME=demo.ypf\nOPEN=1\nPROJECTPATH=" + (r.dir / "work").string() +
                                          "\n[COMPILER]\nNAME=from settings\n");
    const auto a = r.dir.write("work/a.asm", "x");
    ASSERT_TRUE(r.session->start({a.string()}));
    EXPECT_TRUE(r.session->state().is_open());
    EXPECT_EQ(r.settings.compiler.name, "from project");
    EXPECT_EQ(r.session->state().source_path, r.dir / "work");
    EXPECT_EQ(r.session->view().caption, "Scrivel - [demo.ypf]");
    EXPECT_TRUE(r.ui.imports.empty());
    // Files named on the command line open too.
    ASSERT_EQ(r.ui.windows.size(), 1u);
    EXPECT_EQ(r.ui.windows[0].file_name, a.string());
}

TEST(ProjectSession, MissingProjectIsLocatedOrForgotten) {
    Rig r;
    r.dir.write("config/Scrivel.ini", "[PROJECT]\nNAME=demo.ypf\nOPEN=1\nPROJECTPATH=/gone\n[COMPILER]\nNAME=from settings\n");
    // No dialog answer is queued, so the request to locate the project is cancelled. Start still
    // succeeds, without a project, and the compiler settings already read stay in force.
    ASSERT_TRUE(r.session->start({}));
    ASSERT_EQ(r.ui.dialogs.size(), 1u);
    EXPECT_EQ(r.ui.dialogs[0].title, "Locate project file: demo.ypf");
    EXPECT_EQ(r.ui.dialogs[0].filter, "Project File (*.YPF) | *.ypf");
    EXPECT_FALSE(r.session->state().is_open());
    EXPECT_EQ(r.settings.compiler.name, "from settings");
    EXPECT_EQ(r.session->view().caption, "Scrivel - [No Project]");

    // Located: opened, and the settings file names it from then on.
    Rig q;
    q.dir.write("config/Scrivel.ini", "[PROJECT]\nNAME=demo.ypf\nOPEN=1\nPROJECTPATH=/gone\n");
    const auto found = q.dir.write("new/demo.ypf", "[COMPILER]\nNAME=located\n");
    // The chosen file lies in another folder than the stored /gone. Its values are loaded and the
    // new folder is written back to Scrivel.ini, so the next start finds the project without
    // asking.
    q.ui.open_answers.push_back(found.string());
    ASSERT_TRUE(q.session->start({}));
    EXPECT_TRUE(q.session->state().is_open());
    EXPECT_EQ(q.settings.compiler.name, "located");
    EXPECT_EQ(IniFile::load(q.paths.config_dir / "Scrivel.ini").get("PROJECT", "PROJECTPATH"), (q.dir / "new").string());
}

// A project copied to another folder is found out and its stored paths rewritten once.
TEST(ProjectSession, MovedProjectIsImported) {
    Rig r;
    const std::string old_dir = "/old place/proj";
    // The stored PROJECTPATH names the old folder while the file lies in "new", and this
    // difference reveals the move. The old folder appears in members, windows, build files and
    // compiler settings. Next to it stand two paths that must survive: /other/x.c, and the old
    // folder with "2" appended, which matches as text but is another folder.
    const fs::path proj = r.dir.write("new/demo.ypf",
                                      "[PROJECT]\nNAME=demo.ypf\nPROJECTPATH=" + old_dir +
                                          "\n[PROJECTFILES]\nNUMFILES=2\nFILE0001=" + old_dir + "/main.c\nFILE0002=/other/x.c\n"
                                          "[FILEA]\nFILENAME=" + old_dir + "/main.c\n"
                                          "[COMPILER]\nTYPE=GNU m68k-elf\nNAME=" + old_dir + "/build.sh\n"
                                          "M68KELFOUTFILE=" + old_dir + "/out.elf\nM68KELFPATH=" + old_dir + "/bin;" + old_dir + "2;" + old_dir + "/tools\n"
                                          "[M68KELFBUILDFILES]\nM68KELFNUMBUILDFILES=1\nM68KELFBUILDFILE0=" + old_dir + "/main.c\n");
    // The window for main.c opens only if the file exists at its new place. The script and output
    // file are not created, yet their paths are rewritten all the same.
    r.dir.write("new/main.c", "int x;\n");
    const std::string new_dir = (r.dir / "new").string();
    r.ui.open_answers.push_back(proj.string());
    r.session->open_project();

    ASSERT_EQ(r.ui.imports.size(), 1u);
    const ImportPreview& p = r.ui.imports[0];
    EXPECT_EQ(p.old_location, old_dir);
    EXPECT_EQ(p.new_location, new_dir);
    // The preview lists changed entries only. The first grid holds the members, and /other/x.c is
    // absent from it because it does not lie under the old folder.
    EXPECT_EQ(p.grids[0], (std::vector<ImportRow>{{"", old_dir + "/main.c", new_dir + "/main.c"}}));
    EXPECT_EQ(p.grids[1], (std::vector<ImportRow>{{"", old_dir + "/main.c", new_dir + "/main.c"}}));
    EXPECT_EQ(p.grids[2], (std::vector<ImportRow>{{"", old_dir + "/main.c", new_dir + "/main.c"}}));
    // Compiler settings carry a label in the first column, where the file grids above leave it
    // empty. A path list is shown as one row with its whole text before and after.
    EXPECT_EQ(p.grids[3], (std::vector<ImportRow>{
                              {"Batch File Build Script", old_dir + "/build.sh", new_dir + "/build.sh"},
                              {"Output ELF/DWARF File", old_dir + "/out.elf", new_dir + "/out.elf"},
                              // Every occurrence in a path list; "proj2" is another folder.
                              {"Executable Search Path", old_dir + "/bin;" + old_dir + "2;" + old_dir + "/tools",
                               new_dir + "/bin;" + old_dir + "2;" + new_dir + "/tools"},
                          }));
    // The old file is kept as the backup; the open project holds the new paths.
    EXPECT_NE(test::read_file(r.dir / "new/demo.~pf").find(old_dir + "/out.elf"), std::string::npos);
    EXPECT_EQ(r.settings.m68k.out_file, new_dir + "/out.elf");
    EXPECT_EQ(r.settings.m68k.build_files.at(0).file, new_dir + "/main.c");
    // Sorted by full path, so this order holds while the temporary folder sorts after "/other".
    EXPECT_EQ(r.session->state().members.names(), (std::vector<std::string>{"/other/x.c", new_dir + "/main.c"}));
    ASSERT_EQ(r.ui.windows.size(), 1u);
    EXPECT_EQ(r.ui.windows[0].file_name, new_dir + "/main.c");

    // Opened again from the same folder: no import.
    r.ui.answers.push_back(Answer::no);  // do not save on closing
    r.ui.open_answers.push_back(proj.string());
    r.session->open_project();
    // The count stays at one although the project was closed without saving, so the first open had
    // already written the new folder into the file.
    EXPECT_EQ(r.ui.imports.size(), 1u);
}

TEST(ProjectSession, MovedProjectKeptWithItsOriginalPaths) {
    Rig r;
    const fs::path proj = r.dir.write("new/demo.ypf", "[PROJECT]\nPROJECTPATH=/old\n[COMPILER]\nTYPE=VNK Quorvelxx_Pro Assembler\n"
                                                      "[PROJECTFILES]\nNUMFILES=1\nFILE0001=/old/a.asm\n");
    // With this choice the move is still detected and previewed, but the file keeps its old member
    // path and no backup is made.
    r.ui.import_choice = ImportChoice::original_paths;
    // Started with the moved project on the command line: still found out.
    ASSERT_TRUE(r.session->start({proj.string()}));
    ASSERT_EQ(r.ui.imports.size(), 1u);
    EXPECT_EQ(r.ui.imports[0].grids[0].size(), 1u);  // members of an assembler project count too
    EXPECT_NE(test::read_file(proj).find("FILE0001=/old/a.asm"), std::string::npos);
    EXPECT_FALSE(fs::exists(r.dir / "new/demo.~pf"));
}

TEST(ProjectSession, OpenCreateSaveAndClose) {
    Rig r;
    ASSERT_TRUE(r.session->start({}));
    // A name that does not exist: asked, then created at that name.
    const fs::path proj = r.dir / "work/new.ypf";
    // Creating a project makes the file, so its folder is prepared here first.
    fs::create_directories(proj.parent_path());
    r.ui.open_answers.push_back(proj.string());
    r.ui.answers.push_back(Answer::yes);
    r.session->open_project();
    EXPECT_EQ(r.ui.questions.back(), "The project " + proj.string() + " does not exist. Do you wish to create it?");
    EXPECT_TRUE(fs::exists(proj));
    EXPECT_EQ(r.session->view().caption, "Scrivel - [new.ypf]");

    // Close with Cancel leaves everything; with No the project is gone.
    r.ui.windows = {window(proj, 1, 1)};
    r.ui.answers.push_back(Answer::cancel);
    EXPECT_FALSE(r.session->close_project());
    EXPECT_TRUE(r.session->state().is_open());
    EXPECT_EQ(r.ui.windows.size(), 1u);
    EXPECT_EQ(r.ui.questions.back(), "Do you wish to save project new.ypf?");
    r.ui.answers.push_back(Answer::no);
    EXPECT_TRUE(r.session->close_project());
    EXPECT_FALSE(r.session->state().is_open());
    // One closing in total: neither the cancelled attempt nor opening the project while none was
    // open closed the windows.
    EXPECT_EQ(r.ui.closes, 1);
    EXPECT_EQ(r.session->view().caption, "Scrivel - [No Project]");

    // Save Project on a read-only project file goes to Save As.
    r.ui.open_answers.push_back(proj.string());
    r.session->open_project();
    ASSERT_TRUE(r.session->state().is_open());
    fs::permissions(proj, fs::perms::owner_read);
    // A privileged user can write despite the permissions, and the save would then succeed. The
    // skip returns from the test, so the read-only part below does not run for such a user.
    if (::access(proj.c_str(), W_OK) == 0) GTEST_SKIP() << "running with rights that ignore permissions";
    const fs::path other = r.dir / "work/other.ypf";
    // Queued before the call because save_project itself moves on to the save dialog after
    // reporting the error. The project then continues under the chosen name, as the caption shows.
    r.ui.save_answers.push_back(other.string());
    r.session->save_project();
    EXPECT_EQ(r.ui.messages.back().text, "Error saving file: new.ypf - File is read-only.");
    EXPECT_TRUE(fs::exists(other));
    EXPECT_EQ(r.session->view().caption, "Scrivel - [other.ypf]");
}

TEST(ProjectSession, DamagedProjectFile) {
    Rig r;
    // The explicit length is needed because the text contains a zero byte. Without it the string
    // would end there, after 11 of the 13 bytes.
    const std::string garbage("\x01\x02[PROJECT]\x00\xff", 13);
    const fs::path proj = r.dir.write("work/bad.ypf", garbage);
    r.ui.open_answers.push_back(proj.string());
    r.session->open_project();
    ASSERT_EQ(r.ui.messages.size(), 1u);
    EXPECT_EQ(r.ui.messages[0].text, "Error reading from IDE project file.");
    EXPECT_FALSE(r.session->state().is_open());
    // A file that cannot be read must be left byte for byte as it was, and not be overwritten with
    // defaults.
    EXPECT_EQ(test::read_file(proj), garbage);
}

TEST(ProjectPaths, ResolveProjectPath) {
    test::TempDir dir;
    // Only the folders are created, not the files named in the cases: a relative name is resolved
    // when its folder exists, whether or not the file does. The folder is spelled "Src" so that
    // "src" has to be matched in another case and comes back in its real spelling.
    fs::create_directories(dir / "work/Src");
    const std::string work = (dir / "work").string();
    struct Case {
        std::string name, result;
    } cases[] = {
        {"src/main.asm", work + "/Src/main.asm"},    // the folder found in any letter case
        {"src\\main.asm", work + "/Src/main.asm"},
        {"main.asm", work + "/main.asm"},
        {"none/main.asm", "none/main.asm"},           // its folder does not exist
        {"../work/Src/x.c", work + "/Src/x.c"},
        {"  ", "  "},
        {"/abs/x.c", "/abs/x.c"},
        {work + "/Src/../x.c", work + "/x.c"},
    };
    for (const auto& c : cases) EXPECT_EQ(resolve_project_path(c.name, dir / "work"), c.result) << c.name;
    EXPECT_EQ(add_backslash_keep_quote("/tools"), "/tools/");
    EXPECT_EQ(add_backslash_keep_quote("/tools/"), "/tools/");
    // The separator goes inside the closing quote, so the quoted path stays one unit. One that is
    // already there is not doubled, and an empty string stays empty instead of turning into the
    // root folder.
    EXPECT_EQ(add_backslash_keep_quote("\"/my tools\""), "\"/my tools/\"");
    EXPECT_EQ(add_backslash_keep_quote(""), "");
}

TEST(ProjectImport, SpeProjectsMoveOneFolderUp) {
    const IniFile ini = IniFile::parse(
        "[COMPILER]\nTYPE=GNU powerpc-eabi\nPPCEABIUSESPE=1\n"
        "PPCEABICOMPILEROPTIONS=-O2 -Wa,-I/old/src -Wa,-I/old/headers\nPPCEABIINCLUDE=/old/inc\n");
    // With PPCEABIUSESPE set, both locations are taken one folder up, so /old is replaced by /new.
    // The full /old/VNKGnu occurs in none of the stored paths and would change nothing. Paths
    // inside compiler options are replaced as well: "-Wa,-I/old/src" becomes "-Wa,-I/new/src".
    const ImportPlan plan = plan_import(ini, "/old/VNKGnu", "/new/VNKGnu");
    ASSERT_TRUE(plan.applies);
    EXPECT_EQ(plan.preview.grids[3],
              (std::vector<ImportRow>{{"Additional Options Passed to GCC", "-O2 -Wa,-I/old/src -Wa,-I/old/headers",
                                       "-O2 -Wa,-I/new/src -Wa,-I/new/headers"},
                                      {"Include File Search Path", "/old/inc", "/new/inc"}}));
    // Same place, in another letter case: nothing to do.
    EXPECT_FALSE(plan_import(ini, "/OLD/", "/old").applies);
}

}  // namespace
}  // namespace varnok::editor
