// Choosing and refreshing the user's desktop file from the shipped defaults.
#include "platform/ini_file.h"
#include "shell/dialogs.h"
#include "shell/desktop.h"
#include "settings_fixture.h"

namespace varnok::testing {
namespace {

using namespace std::string_literals;

// Sets up two shipped desktops that differ in MAINWIN_LEFT, 1 for small.dsk and 5 for large.dsk,
// so that left() tells which one was loaded.
class DesktopTest : public SettingsFixture {
protected:
    DesktopTest() {
        // Sections are named after the screen width and their keys after the third screen value.
        // DEFAULT stands in for a missing key or section.
        write("data/BREVIKHCS08.DEF",
              "[1024]\n96=small.dsk\n[1280]\nDEFAULT=large.dsk\n[DEFAULT]\nDEFAULT=small.dsk\n");
        write("data/small.dsk",
              "[SCREENTYPE]\nFILENAME=small.dsk\n[SETTINGS]\nINIFILEVERSION=2\n[MAINWIN]\nMAINWIN_LEFT=1\n");
        write("data/large.dsk",
              "[SCREENTYPE]\nFILENAME=large.dsk\n[SETTINGS]\nINIFILEVERSION=2\n[MAINWIN]\nMAINWIN_LEFT=5\n");
    }
    int left() { return IniFile::load(root / "prog" / "BREVIKHCS08.dsk").read_int("MAINWIN", "MAINWIN_LEFT", -1); }
    void run(const ScreenInfo& screen, bool keep_user_desktop = false) {
        // The name goes in as a bare file name and comes back as a full path, so it has to be
        // reset before each run.
        name = "BREVIKHCS08.dsk";
        load_default_desktop(
            state, dialogs, name, screen,
            DesktopChoice{"BREVIKHCS08 - HCS08 In-Circuit Debugger", "BREVIKHCS08.DEF", keep_user_desktop});
    }
    ScriptedDialogs dialogs;
    std::string name;
};

TEST_F(DesktopTest, FirstStartCopiesTheMatchingDefaults) {
    // 1024 with 96 matches exactly. 1280 has no key 96 or 120 and uses its own DEFAULT, while 800
    // has no section and falls to [DEFAULT].
    struct Case { ScreenInfo screen; int left; };
    const std::vector<Case> cases = {
        {{1024, 768, 96}, 1}, {{1280, 1024, 96}, 5}, {{1280, 1024, 120}, 5}, {{800, 600, 96}, 1},
    };
    for (const auto& c : cases) {
        // Without a user file each case counts as a first start; otherwise the file left by the
        // previous case would take part.
        std::filesystem::remove(root / "prog" / "BREVIKHCS08.dsk");
        run(c.screen);
        EXPECT_EQ(name, (root / "prog" / "BREVIKHCS08.dsk").string());
        EXPECT_EQ(left(), c.left) << c.screen.width;
    }
    EXPECT_TRUE(dialogs.boxes.empty());
}

// The steps build on each other: each run starts from the user file that the one before left
// behind.
TEST_F(DesktopTest, ScreenChangeAndVersions) {
    run({1024, 768, 96});
    IniFile user = IniFile::load(root / "prog" / "BREVIKHCS08.dsk");
    user.write_int("MAINWIN", "MAINWIN_LEFT", 77);
    user.write_string("USER", "KEEP", "yes");
    ASSERT_TRUE(user.save());

    run({1024, 768, 96});  // same screen, same version: untouched
    EXPECT_EQ(left(), 77);

    run({1280, 1024, 96});  // another default applies
    // The user's 77 gives way to the shipped value, while a key that the defaults don't have
    // survives, as the KEEP check shows.
    EXPECT_EQ(left(), 5);
    EXPECT_EQ(dialogs.boxes.back(), "Information|Video mode has Changed. Loading default desktop file.");
    EXPECT_EQ(IniFile::load(root / "prog" / "BREVIKHCS08.dsk").read_string("USER", "KEEP", ""), "yes");

    user = IniFile::load(root / "prog" / "BREVIKHCS08.dsk");
    user.write_int("MAINWIN", "MAINWIN_LEFT", 66);
    ASSERT_TRUE(user.save());
    // Only the version and the position change. The screen still selects large.dsk, so the version
    // alone must trigger this refresh.
    write("data/large.dsk",
          "[SCREENTYPE]\nFILENAME=large.dsk\n[SETTINGS]\nINIFILEVERSION=3\n[MAINWIN]\nMAINWIN_LEFT=6\n");
    run({1280, 1024, 96});  // newer defaults: refreshed once
    EXPECT_EQ(left(), 6);
    EXPECT_EQ(dialogs.boxes.back(),
              "Information|The default desktop files have been upgraded to a newer version. Loading "
              "default desktop file.");
    // A further run must add no box, which shows that the refreshed user file now counts as up to
    // date.
    const auto boxes = dialogs.boxes.size();
    run({1280, 1024, 96});
    EXPECT_EQ(dialogs.boxes.size(), boxes);
}

TEST_F(DesktopTest, FatalCasesHalt) {
    // The message the user knows, then a line with the file and what is wrong with it.
    struct Case { std::string def; std::string box; std::string detail; };
    const std::string def = (root / "data" / "BREVIKHCS08.DEF").string();
    const std::string folders = (root / "work").string() + ", " + (root / "prog").string() + ", " +
                                (root / "data").string();
    // An empty def stands for a missing file. Only that case puts the program's title into the
    // message. The damaged text needs the s suffix, since a plain literal would end at its first
    // zero byte.
    const std::vector<Case> cases = {
        {"", "Error|BREVIKHCS08 - HCS08 In-Circuit Debugger Error - Can't find default desktop files. Halting.",
         "BREVIKHCS08.DEF: not found in " + folders},
        {"[DEFAULT]\nDEFAULT=gone.dsk\n", "Error|Can't find default desktop files. Halting.",
         def + " names gone.dsk: not found in " + folders},
        {"[OTHER]\nX=1\n", "Error|Can't find default desktop files. Halting.",
         def + ": names no default desktop file for a screen 1024 pixels wide (sections [1024] and [DEFAULT])"},
        {"[DEFAULT]\0\0\x01garbage"s, "Error|Error in desktop files. Halting.",
         "Settings file " + def + " is damaged"},
    };
    for (const auto& c : cases) {
        // Removed first, so that the case with no definition file doesn't find the one written by
        // the fixture or an earlier case.
        std::filesystem::remove(root / "data" / "BREVIKHCS08.DEF");
        if (!c.def.empty()) write("data/BREVIKHCS08.DEF", c.def);
        dialogs.boxes.clear();
        EXPECT_THROW(run({1024, 768, 96}), CommandException);
        ASSERT_EQ(dialogs.boxes.size(), 1u);
        EXPECT_EQ(dialogs.boxes[0].substr(0, dialogs.boxes[0].find('\n')), c.box);
        // Compares only as many characters as the expected detail has, so more text may follow it.
        EXPECT_EQ(dialogs.boxes[0].substr(dialogs.boxes[0].find('\n') + 1, c.detail.size()), c.detail);
        EXPECT_TRUE(state.abort_requested);
        // The flag lives in the shared state and would otherwise let the next case pass without
        // being set again.
        state.abort_requested = false;
    }
}

TEST_F(DesktopTest, AConfigFolderThatCannotBeWrittenSaysWhichFileAndWhy) {
    // A config folder below a plain file can never be created, whoever runs the test.
    write("plain", "not a folder");
    // The user's desktop file is created in the program directory, so moving that below a plain
    // file makes the write fail while the defaults can still be read.
    state.set_program_directory((root / "plain" / "cfg").string());
    EXPECT_THROW(run({1024, 768, 96}), CommandException);
    ASSERT_EQ(dialogs.boxes.size(), 1u);
    const std::string& box = dialogs.boxes[0];
    EXPECT_EQ(box.rfind("Error|Error in desktop files. Halting.\n", 0), 0u) << box;
    EXPECT_NE(box.find((root / "plain" / "cfg" / "BREVIKHCS08.dsk").string() + ": Not a directory"), std::string::npos)
        << box;
}

TEST_F(DesktopTest, ARunWithoutADisplayKeepsTheUsersDesktop) {
    run({1024, 768, 96});
    IniFile user = IniFile::load(root / "prog" / "BREVIKHCS08.dsk");
    user.write_int("MAINWIN", "MAINWIN_LEFT", 77);
    ASSERT_TRUE(user.save());
    // The whole file is kept as text, so a change to any key would show, not just one to the
    // window position.
    const std::string before = IniFile::load(root / "prog" / "BREVIKHCS08.dsk").to_string();
    dialogs.boxes.clear();
    // Another screen size and newer defaults: a windowed start would load the defaults.
    write("data/large.dsk",
          "[SCREENTYPE]\nFILENAME=large.dsk\n[SETTINGS]\nINIFILEVERSION=3\n[MAINWIN]\nMAINWIN_LEFT=6\n");
    // The same screen change without this flag replaces the position and shows a box, as
    // ScreenChangeAndVersions checks.
    run({1280, 1024, 96}, /*keep_user_desktop=*/true);
    EXPECT_TRUE(dialogs.boxes.empty());
    EXPECT_EQ(IniFile::load(root / "prog" / "BREVIKHCS08.dsk").to_string(), before);
}

TEST_F(DesktopTest, DamagedUserFileIsKeptAsideAndReplaced) {
    // The zero bytes make the file unreadable as settings. The s suffix keeps them in the string.
    write("prog/BREVIKHCS08.dsk", "\0\0\0\0garbage"s);
    run({1024, 768, 96});
    EXPECT_EQ(left(), 1);
    EXPECT_TRUE(std::filesystem::exists(root / "prog" / "BREVIKHCS08.dsk.bad"));
    // The damage is reported as a single status line and does not stop the start, unlike a damaged
    // definition file, which halts.
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_NE(lines[0].find("could not be read - default desktop loaded"), std::string::npos);
}

} // namespace
} // namespace varnok::testing
