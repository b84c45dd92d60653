/*
 * Tests how names written with backslashes, drive letters or the wrong case are mapped to real
 * files, and where the program looks for its own files. Text-only tables cover separators, drives
 * and name parts. The ResolvePath fixture builds a small tree in a temporary folder and resolves
 * written names against it, for reading and for output. The AppPaths tests steer the folder choice
 * through environment variables or explicit folders, then check that config files win over data
 * files and that writing goes to the config folder.
 */
#include "platform/paths.h"

#include <cstdlib>
#include <gtest/gtest.h>

#include "testing/temp_dir.h"
#include "testing/scoped_env.h"

namespace varnok {
namespace {

namespace fs = std::filesystem;
using test::TempDir;

// A drive prefix is cut off without adding a slash, so "c:relative\f" stays relative and "z:"
// becomes empty.
TEST(NormalizeSeparators, Table) {
    struct Case {
        const char* in;
        const char* out;
    } cases[] = {
        {"", ""},
        {"a\\b\\c.txt", "a/b/c.txt"},
        {"C:\\TOOLS\\X.EXE", "/TOOLS/X.EXE"},
        {"c:relative\\f", "relative/f"},
        {"z:", ""},
        {"1:\\x", "1:/x"},      // not a drive letter
        {"dir/sub\\f", "dir/sub/f"},
        {"ab:c", "ab:c"},
    };
    for (const auto& c : cases) EXPECT_EQ(normalize_separators(c.in), c.out) << c.in;
}

// The tree holds readme beside README and exact.txt beside EXACT.TXT, which needs a case-sensitive
// file system; elsewhere the second write would hit the first file and the ambiguous cases could
// not arise.
class ResolvePath : public ::testing::Test {
protected:
    void SetUp() override {
        dir.write("Src/Main.ASM", "x");
        dir.write("Src/readme", "1");
        dir.write("Src/README", "2");
        dir.write("Src/exact.txt", "3");
        dir.write("Src/EXACT.TXT", "4");
        dir.write("Out/a.s19", "5");
        std::filesystem::create_directory_symlink(dir.path() / "Src", dir.path() / "Link");
    }
    TempDir dir;
};

TEST_F(ResolvePath, CasesRelativeToBase) {
    struct Case {
        const char* written;
        const char* expect;  // relative to the folder; nullptr: no match
    } cases[] = {
        {"Src/Main.ASM", "Src/Main.ASM"},        // exact
        {"src\\main.asm", "Src/Main.ASM"},       // case and backslashes
        {"C:\\SRC\\MAIN.asm", nullptr},          // drive dropped makes it absolute: not under /SRC
        {"SRC/readme", "Src/readme"},            // exact element wins over its case twin
        {"Src/ReadMe", nullptr},                 // two case-insensitive matches: ambiguous
        {"Src/exact.txt", "Src/exact.txt"},
        {"Src/EXACT.TXT", "Src/EXACT.TXT"},
        {"Src/Exact.Txt", nullptr},
        {"out//A.S19", "Out/a.s19"},             // doubled separator
        {"Src/./main.asm", "Src/Main.ASM"},
        {"Src/../OUT/a.s19", "Src/../Out/a.s19"},
        {"Src/missing.asm", nullptr},
        {"Gone/../Src/Main.ASM", nullptr},       // a missing folder on the way, though the rest exists
        {"Link/main.asm", "Link/Main.ASM"},      // through a linked folder
        {"Link/Main.ASM", "Link/Main.ASM"},
        {"Src/Main.ASM/x", nullptr},             // a file used as folder
        {"", nullptr},
    };
    for (const auto& c : cases) {
        auto got = resolve_path(c.written, dir.path());
        if (!c.expect) {
            EXPECT_FALSE(got) << c.written << " -> " << (got ? got->string() : "");
        } else {
            ASSERT_TRUE(got) << c.written;
            // Compared as strings because path comparison would overlook a doubled separator. The
            // result keeps "Src/.." and the name Link; it is not a canonical path.
            EXPECT_EQ(got->string(), (dir.path() / c.expect).string()) << c.written;
        }
    }
}

TEST_F(ResolvePath, AbsolutePathIgnoresBaseAndDriveIsDropped) {
    // With the drive cut off, the rest is an absolute path, so the nonexistent base must play no
    // part.
    const std::string written = "D:" + (dir.path() / "SRC" / "MAIN.ASM").string();
    auto got = resolve_path(written, "/nonexistent");
    ASSERT_TRUE(got);
    EXPECT_EQ(*got, dir.path() / "Src/Main.ASM");
}

// Unlike resolve_path, this accepts a missing last element, since an output file may not exist
// yet. A missing folder or an empty file name, as in "Src/", still gives no result.
TEST_F(ResolvePath, OutputPathKeepsNewNameAndResolvesFolder) {
    struct Case {
        const char* written;
        const char* expect;
    } cases[] = {
        {"src\\new.lst", "Src/new.lst"},     // folder found case-insensitively, name as written
        {"OUT/A.S19", "Out/a.s19"},          // an existing file keeps its spelling
        {"nofolder/x.txt", nullptr},
        {"Src/", nullptr},
        {"", nullptr},
    };
    for (const auto& c : cases) {
        auto got = resolve_output_path(c.written, dir.path());
        if (!c.expect) {
            EXPECT_FALSE(got) << c.written;
        } else {
            ASSERT_TRUE(got) << c.written;
            EXPECT_EQ(*got, dir.path() / c.expect) << c.written;
        }
    }
}

using test::ScopedEnv;

// Removing one variable at a time walks down the precedence. The explicit folder is used as it
// stands, while XDG_CONFIG_HOME gets /varnok and HOME gets /.config/varnok appended.
TEST(AppPathsTest, ConfigFolderRules) {
    ScopedEnv cfg("VARNOK_CONFIG_DIR"), xdg("XDG_CONFIG_HOME"), home("HOME");
    cfg.set("/tmp/cfg-explicit");
    xdg.set("/tmp/xdg");
    home.set("/tmp/home");
    EXPECT_EQ(AppPaths::from_environment().config_dir(), "/tmp/cfg-explicit");
    cfg.unset();
    EXPECT_EQ(AppPaths::from_environment().config_dir(), "/tmp/xdg/varnok");
    xdg.set("relative/xdg"); // not absolute: ignored
    EXPECT_EQ(AppPaths::from_environment().config_dir(), "/tmp/home/.config/varnok");
    xdg.unset();
    EXPECT_EQ(AppPaths::from_environment().config_dir(), "/tmp/home/.config/varnok");
}

TEST(AppPathsTest, DataFolderFromEnvironmentElseBuiltIn) {
    ScopedEnv data("VARNOK_DATA_DIR");
    data.set("/tmp/some-data");
    EXPECT_EQ(AppPaths::from_environment().data_dir(), "/tmp/some-data");
    data.unset();
    // Tests are not installed, so the source tree's data folder is the fallback.
    const char* source = std::getenv("VARNOK_SOURCE_DIR");
    ASSERT_NE(source, nullptr);
    EXPECT_EQ(AppPaths::from_environment().data_dir(), fs::path(source) / "data");
}

TEST(NameParts, FileNameAndExtensionOfWrittenNames) {
    struct Case {
        const char* name;
        const char* file;
        const char* ext;
        // Index in the whole written name, not in the file part: in C:\DIR\FILE.S19 the file part
        // starts at 7 and the dot is at 11. A name ending in a dot has an index but an empty
        // extension.
        std::size_t dot;
    } cases[] = {
        {"", "", "", std::string_view::npos},
        {"C:\\DIR\\FILE.S19", "FILE.S19", "S19", 11},
        {"/home/u/prog.tar.gz", "prog.tar.gz", "gz", 16},
        {"A.B\\FILE", "FILE", "", std::string_view::npos},  // the dot is in a folder name
        {"C:FILE.MAP", "FILE.MAP", "MAP", 6},
        {"name.", "name.", "", 4},
        {".profile", ".profile", "profile", 0},
        {"dir/", "", "", std::string_view::npos},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(file_name_part(c.name), c.file);
        EXPECT_EQ(extension_part(c.name), c.ext);
        EXPECT_EQ(extension_dot(c.name), c.dot);
    }
}

TEST(AppPathsTest, ReadableFromConfigBeforeDataAndWritableInConfig) {
    TempDir cfg, data;
    data.write("Defaults.DEF", "data");
    data.write("only-data.txt", "data");
    cfg.write("defaults.def", "config");
    // The sub folder does not exist yet: find_readable must pass over it to reach the data folder,
    // and the later writable call creates it.
    AppPaths paths(cfg.path() / "sub", data.path());
    EXPECT_EQ(paths.find_readable("only-data.txt"), data.path() / "only-data.txt");
    EXPECT_FALSE(paths.find_readable("absent.txt"));

    AppPaths paths2(cfg.path(), data.path());
    EXPECT_EQ(paths2.find_readable("DEFAULTS.DEF"), cfg.path() / "defaults.def");

    const fs::path w = paths.writable("new.dsk");
    EXPECT_EQ(w, cfg.path() / "sub" / "new.dsk");
    EXPECT_TRUE(fs::is_directory(cfg.path() / "sub"));
    // An existing config file is matched despite its case, so a write goes to defaults.def instead
    // of making a twin beside it.
    EXPECT_EQ(paths2.writable("DEFAULTS.def"), cfg.path() / "defaults.def");
}

} // namespace
} // namespace varnok
