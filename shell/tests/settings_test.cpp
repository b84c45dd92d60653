// Single-key settings operations and window layouts.
#include <fstream>

#include "platform/ini_file.h"
#include "shell/ini_access.h"
#include "settings_fixture.h"

namespace varnok::testing {
namespace {

class IniAccessTest : public SettingsFixture {
protected:
    IniAccess ini{state};
};

TEST_F(IniAccessTest, ReadsAndWritesWithProfileRules) {
    ini.ini_write_string("t.dsk", "Settings", "Bell", "on");
    ini.ini_write_integer("t.dsk", "Settings", "Count", -12);
    ini.ini_write_bool("t.dsk", "Settings", "Flag", true);
    const IniFile f = IniFile::load(root / "prog" / "t.dsk");
    EXPECT_EQ(f.sections(), std::vector<std::string>{"SETTINGS"});
    EXPECT_EQ(f.keys("SETTINGS"), (std::vector<std::string>{"BELL", "COUNT", "FLAG"}));
    EXPECT_EQ(f.read_string("SETTINGS", "FLAG", ""), "1");

    struct Case { std::string section, key; std::string value; };
    const std::vector<Case> cases = {
        {"settings", "bell", "on"}, {"SETTINGS", "COUNT", "-12"}, {"x", "bell", "dflt"},
        {"settings", "nokey", "dflt"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ini.ini_read_string("t.dsk", c.section, c.key, "dflt"), c.value) << c.key;
    EXPECT_EQ(ini.ini_read_integer("t.dsk", "settings", "count", 5), -12);
    EXPECT_EQ(ini.ini_read_integer("t.dsk", "settings", "bell", 5), 5);  // not a number
    EXPECT_EQ(ini.ini_read_integer("missing.dsk", "a", "b", 7), 7);
    EXPECT_TRUE(ini.ini_read_bool("t.dsk", "settings", "flag", false));
    EXPECT_TRUE(lines.empty());
}

TEST_F(IniAccessTest, HexIntegersAndFolders) {
    write("work/own.ini", "[A]\nX=$1F\nY=0x10\n");
    const std::string own = (root / "work" / "OWN.INI").string();  // any case
    EXPECT_EQ(ini.ini_read_integer(own, "a", "x", 0), 31);
    EXPECT_EQ(ini.ini_read_integer(own, "a", "y", 0), 16);
    // A name without a folder: the program folder, then the shipped data folder.
    write("data/shipped.def", "[DEFAULT]\nDEFAULT=x.dsk\n");
    EXPECT_EQ(ini.ini_read_string("shipped.def", "default", "default", ""), "x.dsk");
    ini.ini_write_string("shipped.def", "DEFAULT", "DEFAULT", "y.dsk");
    EXPECT_EQ(read("data/shipped.def"), "[DEFAULT]\nDEFAULT=x.dsk\n");  // never written
    EXPECT_EQ(ini.ini_read_string("shipped.def", "default", "default", ""), "y.dsk");
}

TEST_F(IniAccessTest, DamagedFilesReadAsDefaultsAndAreKept) {
    const std::string garbage("[A]\nX=1\n\0\0\0\x01\x02", 13);
    write("prog/bad.dsk", garbage);
    EXPECT_EQ(ini.ini_read_integer("bad.dsk", "A", "X", 9), 9);
    ini.ini_write_integer("bad.dsk", "A", "X", 2);
    EXPECT_EQ(lines, (std::vector<std::string>{"Error reading from INI File", "Error reading from INI File"}));
    EXPECT_EQ(read("prog/bad.dsk"), garbage);
}

// A file is parsed once for many reads, yet every change on disk is seen at the next read:
// one written by this program, one replaced by another, one rewritten in place with the same
// length, one removed.
TEST_F(IniAccessTest, ReadsSeeEveryChangeOfTheFile) {
    write("prog/desk.dsk", "[A]\nK=1\n");
    EXPECT_EQ(ini.ini_read_string("desk.dsk", "A", "K", "-"), "1");
    EXPECT_EQ(ini.ini_read_string("desk.dsk", "A", "K", "-"), "1");
    ini.ini_write_string("desk.dsk", "A", "K", "2");
    EXPECT_EQ(ini.ini_read_string("desk.dsk", "A", "K", "-"), "2");
    const auto path = root / "prog" / "desk.dsk";
    write("prog/other.dsk", "[A]\nK=3\n");
    std::filesystem::rename(root / "prog" / "other.dsk", path);
    EXPECT_EQ(ini.ini_read_string("desk.dsk", "A", "K", "-"), "3");
    {
        // In place, same length, same inode.
        std::fstream f(path, std::ios::in | std::ios::out | std::ios::binary);
        f.seekp(6);
        f.put('4');
    }
    EXPECT_EQ(ini.ini_read_string("desk.dsk", "A", "K", "-"), "4");
    std::filesystem::remove(path);
    EXPECT_EQ(ini.ini_read_string("desk.dsk", "A", "K", "-"), "-");
}

// A file written a moment ago (a start copies its desktop, then reads it key by key) is
// parsed once too, though its times cannot tell a same-sized rewrite in the same tick: its
// bytes are compared instead.
TEST_F(IniAccessTest, AFreshFileIsParsedOnceAndItsSameSizedRewriteSeen) {
    write("prog/fresh.dsk", "[A]\nK=1\n");
    const auto path = root / "prog" / "fresh.dsk";
    const auto first = load_parsed_ini(path);
    EXPECT_EQ(load_parsed_ini(path), first) << "the second read takes the first parse";
    {
        std::fstream f(path, std::ios::in | std::ios::out | std::ios::binary);
        f.seekp(6);
        f.put('5');
    }
    const auto rewritten = load_parsed_ini(path);
    EXPECT_NE(rewritten, first);
    EXPECT_EQ(rewritten->read_string("A", "K", "-"), "5");
    EXPECT_EQ(rewritten->load_status(), IniFile::LoadStatus::loaded);
    EXPECT_EQ(rewritten->file(), path);
    EXPECT_EQ(load_parsed_ini(path), rewritten);
}

TEST_F(IniAccessTest, WindowLayoutRoundTrip) {
    const WindowLayout written{10, 300, 20, 200, 2, true, 1, 0, 3};
    ini.write_window_layout("t.dsk", "  CODE1 ", written, ScreenInfo{1280, 1024, 120});
    const IniFile f = IniFile::load(root / "prog" / "t.dsk");
    EXPECT_EQ(f.sections(), (std::vector<std::string>{"VIDEO MODE", "CODE1"}));
    EXPECT_EQ(f.keys("CODE1"),
              (std::vector<std::string>{"CODE1_LEFT", "CODE1_WIDTH", "CODE1_TOP", "CODE1_HEIGHT",
                                        "CODE1_STATE", "CODE1_VISIBLE", "CODE1_DATA1", "CODE1_DATA2",
                                        "CODE1_DATA3"}));
    EXPECT_EQ(f.read_int("VIDEO MODE", "WIDTH", 0), 1280);
    EXPECT_EQ(f.read_int("VIDEO MODE", "FONTSIZE", 0), 120);

    WindowLayout read_back{1, 2, 3, 4, 0, false, 5, 6, 7};
    ini.read_window_layout("t.dsk", "CODE1", read_back);
    EXPECT_EQ(read_back, written);

    // A file without the window's section leaves every field as it was.
    WindowLayout untouched{1, 2, 3, 4, 1, true, 5, 6, 7};
    const WindowLayout before = untouched;
    ini.read_window_layout("t.dsk", "MEMORY1", untouched);
    ini.read_window_layout("none.dsk", "CODE1", untouched);
    EXPECT_EQ(untouched, before);
}

} // namespace
} // namespace varnok::testing
