#include "platform/ini_file.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include "testing/temp_dir.h"

namespace varnok {
namespace {

namespace fs = std::filesystem;
using test::read_file;
using test::TempDir;
using namespace std::string_literals;  // "..."s keeps embedded NUL bytes

TEST(IniFileTest, LineEndsAndCaseInsensitiveLookup) {
    for (const char* eol : {"\n", "\r\n", "\r"}) {
        const std::string text = std::string("[Settings]") + eol + "Bell=1" + eol + "Name = two words " +
                                 eol + "; comment" + eol + "[Other]" + eol + "Bell=0" + eol;
        IniFile ini = IniFile::parse(text);
        SCOPED_TRACE(eol[0] == '\n' ? "LF" : (eol[1] ? "CRLF" : "CR"));
        EXPECT_EQ(ini.read_string("SETTINGS", "bell", "x"), "1");
        EXPECT_EQ(ini.read_string("settings", "NAME", "x"), "two words");
        EXPECT_EQ(ini.read_string("other", "Bell", "x"), "0");
        EXPECT_EQ(ini.sections(), (std::vector<std::string>{"Settings", "Other"}));
        EXPECT_EQ(ini.keys("SETTINGS"), (std::vector<std::string>{"Bell", "Name"}));
    }
}

TEST(IniFileTest, FirstOfRepeatedKeysWins) {
    // As profile reads do; a repeated section adds its other keys.
    IniFile ini = IniFile::parse("[A]\r\nk=first\r\nK = second\r\n[other]\r\nk=o\r\n[a]\r\nk=third\r\nj=x\r\n");
    EXPECT_EQ(ini.read_string("a", "k", ""), "first");
    EXPECT_EQ(ini.read_string("A", "j", ""), "x");
    EXPECT_EQ(ini.read_string("other", "K", ""), "o");
}

TEST(IniFileTest, OnlyAsciiLettersFoldInNames) {
    // Latin-1 and UTF-8 letters are bytes like any other: "\xC4" and "\xE4" stay two names.
    IniFile ini = IniFile::parse("[\xC4rger]\nk\xC4=1\nk\xE4=2\nKEY=3\n[\xE4rger]\nk=4\n[\xC3\x96l]\nX=5\n");
    EXPECT_EQ(ini.read_string("\xC4RGER", "K\xC4", ""), "1");
    EXPECT_EQ(ini.read_string("\xC4rger", "K\xE4", ""), "2");
    EXPECT_EQ(ini.read_string("\xC4rGeR", "key", ""), "3");
    EXPECT_EQ(ini.read_string("\xE4RGER", "K", ""), "4");
    EXPECT_EQ(ini.read_string("\xC3\xB6L", "x", "none"), "none");
    EXPECT_EQ(ini.read_string("\xC3\x96L", "x", "none"), "5");
    EXPECT_EQ(ini.sections(), (std::vector<std::string>{"\xC4rger", "\xE4rger", "\xC3\x96l"}));
}

TEST(IniFileTest, NumbersAndBooleansWithDefaults) {
    IniFile ini = IniFile::parse(
        "[N]\ndec=-42\nplus=+7\nhexd=$1F\nhexx=0x10\nbig=$FFFFFFFF\nbad=12abc\nempty=\n"
        "over=99999999999\nhex9=$100000000\nt=true\nno=No\nzero=0\nword=maybe\n");
    struct Case {
        const char* key;
        std::int32_t expect;
    } ints[] = {{"dec", -42},   {"plus", 7},     {"hexd", 31},    {"hexx", 16},  {"big", -1},
                {"bad", 555},   {"empty", 555},  {"over", 555},   {"hex9", 555}, {"absent", 555}};
    for (const auto& c : ints) EXPECT_EQ(ini.read_int("n", c.key, 555), c.expect) << c.key;

    EXPECT_TRUE(ini.read_bool("N", "dec", false));
    EXPECT_FALSE(ini.read_bool("N", "zero", true));
    EXPECT_TRUE(ini.read_bool("N", "t", false));
    EXPECT_FALSE(ini.read_bool("N", "no", true));
    EXPECT_TRUE(ini.read_bool("N", "word", true));
    EXPECT_FALSE(ini.read_bool("N", "word", false));
    EXPECT_FALSE(ini.read_bool("missing", "x", false));
}

TEST(IniFileTest, WritesKeepExistingSpellingAndOrder) {
    IniFile ini = IniFile::parse("[Main]\nLeft=1\n");
    ini.write_int("MAIN", "LEFT", 5);
    ini.write_bool("main", "Visible", true);
    ini.write_string("New Section", "Path", "C:\\tools\\x.exe");
    ini.write_string("New Section", "Padded", "  spaced  ");
    ini.write_string("New Section", "Broken", "line1\nline2");
    EXPECT_EQ(ini.to_string(),
              "[Main]\nLeft=5\nVisible=1\n\n\n[New Section]\nPath=C:\\tools\\x.exe\n"
              "Padded=\"  spaced  \"\nBroken=line1 line2\n");
    // What was written reads back the same.
    IniFile again = IniFile::parse(ini.to_string());
    EXPECT_EQ(again.read_string("new section", "padded", ""), "  spaced  ");
    EXPECT_EQ(again.read_int("MAIN", "left", 0), 5);

    EXPECT_TRUE(ini.erase_key("MAIN", "visible"));
    EXPECT_FALSE(ini.erase_key("MAIN", "visible"));
    EXPECT_TRUE(ini.erase_section("new SECTION"));
    EXPECT_FALSE(ini.has_section("New Section"));
    EXPECT_EQ(ini.keys("Main"), std::vector<std::string>{"Left"});
}

TEST(IniFileTest, SaveAndReloadThroughTemporaryFile) {
    TempDir dir;
    const fs::path file = dir / "settings.ini";
    IniFile ini = IniFile::load(file);
    EXPECT_EQ(ini.load_status(), IniFile::LoadStatus::missing);
    ini.write_string("A", "k", "v");
    std::string error;
    ASSERT_TRUE(ini.save(&error)) << error;
    IniFile back = IniFile::load(file);
    EXPECT_EQ(back.load_status(), IniFile::LoadStatus::loaded);
    EXPECT_EQ(back.read_string("a", "K", ""), "v");
    // No temporary files are left behind.
    int entries = 0;
    for ([[maybe_unused]] auto& e : fs::directory_iterator(dir.path())) ++entries;
    EXPECT_EQ(entries, 1);
}

TEST(IniFileTest, SaveKeepsPermissionsOfReplacedFile) {
    TempDir dir;
    const fs::path file = dir.write("p.ini", "[A]\nx=1\n");
    ASSERT_EQ(::chmod(file.c_str(), 0600), 0);
    IniFile ini = IniFile::load(file);
    ini.write_int("A", "x", 2);
    ASSERT_TRUE(ini.save());
    struct stat st {};
    ASSERT_EQ(::stat(file.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
}

// A save that would write the bytes the file already holds leaves the file alone (the same
// inode: nothing was written and renamed into place); any change, a longer or a shorter text
// alike, replaces it.
TEST(IniFileTest, SaveOfUnchangedTextLeavesTheFileAlone) {
    TempDir dir;
    const fs::path file = dir.write("same.ini", "[A]\nx=1\ny=22\n");
    const auto inode = [&] {
        struct stat st {};
        EXPECT_EQ(::stat(file.c_str(), &st), 0);
        return st.st_ino;
    };
    IniFile ini = IniFile::load(file);
    ASSERT_EQ(ini.to_string(), "[A]\nx=1\ny=22\n") << "the fixture must save to itself";
    auto before = inode();
    ini.write_int("A", "x", 1);
    ASSERT_TRUE(ini.save());
    EXPECT_EQ(inode(), before) << "the same value written back";
    struct Case {
        const char* what;
        const char* key;
        const char* value;
        const char* text;
    };
    for (const Case& c : {Case{"longer", "y", "222", "[A]\nx=1\ny=222\n"}, Case{"shorter", "y", "2", "[A]\nx=1\ny=2\n"},
                          Case{"same length", "y", "3", "[A]\nx=1\ny=3\n"}}) {
        before = inode();
        ini.write_string("A", c.key, c.value);
        ASSERT_TRUE(ini.save()) << c.what;
        EXPECT_NE(inode(), before) << c.what;
        EXPECT_EQ(read_file(file), c.text) << c.what;
    }
}

// Files that must read as defaults and never be replaced by what the program writes.
TEST(IniFileTest, DamagedOrUnreadableFilesAreNotOverwritten) {
    TempDir dir;
    struct Case {
        const char* name;
        std::string content;
        IniFile::LoadStatus status;
    } cases[] = {
        {"binary.ini", "[A]\nx=1\n\0\0\0\xff\x01garbage"s, IniFile::LoadStatus::damaged},
        {"nul-only.ini", std::string(64, '\0'), IniFile::LoadStatus::damaged},
    };
    for (const auto& c : cases) {
        const fs::path file = dir.write(c.name, c.content);
        IniFile ini = IniFile::load(file);
        EXPECT_EQ(ini.load_status(), c.status) << c.name;
        EXPECT_FALSE(ini.load_error().empty()) << c.name;
        EXPECT_EQ(ini.read_int("A", "x", 7), 7) << c.name;
        ini.write_int("A", "x", 3);
        std::string error;
        EXPECT_FALSE(ini.save(&error)) << c.name;
        EXPECT_NE(error.find(c.name), std::string::npos) << error;
        EXPECT_EQ(read_file(file), c.content) << c.name;
    }

    // A folder where the file should be.
    fs::create_directories(dir / "folder.ini");
    IniFile folder = IniFile::load(dir / "folder.ini");
    EXPECT_EQ(folder.load_status(), IniFile::LoadStatus::unreadable);
    EXPECT_FALSE(folder.save());

    // A file this user may not read (skipped when running as root, who can read anything).
    if (::geteuid() != 0) {
        const fs::path secret = dir.write("secret.ini", "[A]\nx=1\n");
        ASSERT_EQ(::chmod(secret.c_str(), 0200), 0);
        IniFile ini = IniFile::load(secret);
        EXPECT_EQ(ini.load_status(), IniFile::LoadStatus::unreadable);
        EXPECT_EQ(ini.read_int("A", "x", 9), 9);
        ini.write_int("A", "x", 2);
        EXPECT_FALSE(ini.save());
        ::chmod(secret.c_str(), 0600);
        EXPECT_EQ(read_file(secret), "[A]\nx=1\n");
    }
}

TEST(IniFileTest, OddButReadableLinesAreTolerated) {
    // Lines without "=" or without a key are skipped, as profile reads do; a section line
    // that lost its "]" (hand edits) names its section to the end of the line, and a
    // byte-order mark at the start is no part of the first line.
    IniFile ini = IniFile::parse("\xEF\xBB\xBF[Top]\nt=1\njunk line\n[Broken\nb=2\n[ ]\nc=3\n[Good]\n=novalue\nk=v\n\x1a");
    EXPECT_NE(ini.load_status(), IniFile::LoadStatus::damaged);
    EXPECT_EQ(ini.read_string("Top", "t", ""), "1");
    EXPECT_EQ(ini.read_string("Broken", "b", ""), "2");
    EXPECT_EQ(ini.read_string("Broken", "c", ""), "3") << "a section line without a name changes nothing";
    EXPECT_EQ(ini.read_string("Good", "k", ""), "v");
    EXPECT_EQ(ini.sections(), (std::vector<std::string>{"Top", "Broken", "Good"}));
}

TEST(IniFileTest, SavedTextReadsAndSavesToItself) {
    // Each of these once grew on every read and save, or changed its values.
    const char* texts[] = {
        "[4\n;\nZ=",                       // grew to 16 MB by the second start
        "[CPU\nCPU_LEFT=4\n",              // grew by a line on every start
        "[A]\n;c\n[\n;d\nk=1\n",
        "\xEF\xBB\xBF[S\nk=\"x\"\n",
        "[S\n\t\xEF\xBB\xBF=1\n",                // a byte-order mark behind a blank
        "[Q]\nv=\"\"x\"\"\n",               // a value that is itself in quotes
    };
    for (const char* t : texts) {
        const std::string once = IniFile::parse(t).to_string();
        EXPECT_EQ(IniFile::parse(once).to_string(), once) << t;
    }
    EXPECT_EQ(IniFile::parse("[Q]\nv=\"\"x\"\"\n").read_string("q", "v", ""), "\"x\"");
}

TEST(IniFileTest, WrittenValuesReadBackAsWritten) {
    IniFile ini;
    const std::string values[] = {"\"quoted\"", " lead", "trail\t", "\"", "a=b;c#d[e]"};
    for (const auto& v : values) {
        ini.write_string("S", "V", v);
        EXPECT_EQ(IniFile::parse(ini.to_string()).read_string("S", "V", "?"), v);
    }
    // Control bytes would make the file read as damaged: they become blanks.
    ini.write_string("S", "C", std::string("a\x01" "b\x1a\nc", 6));
    const IniFile back = IniFile::parse(ini.to_string());
    EXPECT_NE(back.load_status(), IniFile::LoadStatus::damaged);
    EXPECT_EQ(back.read_string("S", "C", ""), "a b  c");
}

TEST(IniFileTest, WriteFailureLeavesOriginal) {
    if (::geteuid() == 0) GTEST_SKIP() << "root ignores folder permissions";
    TempDir dir;
    const fs::path sub = dir / "ro";
    fs::create_directories(sub);
    const fs::path file = dir.write("ro/s.ini", "[A]\nx=1\n");
    ASSERT_EQ(::chmod(sub.c_str(), 0500), 0);
    IniFile ini = IniFile::load(file);
    ini.write_int("A", "x", 2);
    std::string error;
    EXPECT_FALSE(ini.save(&error));
    EXPECT_NE(error.find("s.ini"), std::string::npos);
    ::chmod(sub.c_str(), 0700);
    EXPECT_EQ(read_file(file), "[A]\nx=1\n");
}

} // namespace
} // namespace varnok
