// The shared test helpers: a temporary folder that goes away whatever a test did to it, and
// an environment variable that comes back as it was.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

#include "testing/scoped_env.h"
#include "testing/temp_dir.h"

namespace varnok::test {
namespace {

namespace fs = std::filesystem;

TEST(TempDir, FreshFoldersAreRemovedWithWhatTheyHold) {
    fs::path kept;
    {
        TempDir a, b;
        EXPECT_NE(a.path(), b.path());
        EXPECT_TRUE(fs::is_directory(a.path()));
        EXPECT_TRUE(fs::is_empty(a.path()));
        const fs::path file = a.write("deep/er/file.bin", std::string("a\0b\r\n", 5));
        EXPECT_EQ(file, a / "deep/er/file.bin");
        EXPECT_EQ(read_file(file), std::string("a\0b\r\n", 5));
        EXPECT_EQ(a.read("deep/er/file.bin").size(), 5u);
        EXPECT_EQ(file_bytes(file), (std::vector<std::uint8_t>{'a', 0, 'b', '\r', '\n'}));
        // A folder a test took every right from still goes.
        fs::permissions(a / "deep", fs::perms::none);
        kept = a.path();
    }
    EXPECT_FALSE(fs::exists(kept));
}

TEST(TempDir, WritingReplacesAndAMissingFileReadsEmpty) {
    TempDir dir;
    dir.write("f", "longer text");
    write_file(dir / "f", "short");
    EXPECT_EQ(dir.read("f"), "short");
    EXPECT_EQ(dir.read("missing"), "");
}

TEST(ScopedEnv, PutsTheVariableBackAsItWas) {
    const char* name = "VARNOK_TESTING_SCOPED_ENV";
    ::unsetenv(name);
    {
        ScopedEnv env(name, "one");
        EXPECT_STREQ(std::getenv(name), "one");
        {
            ScopedEnv inner(name);
            inner.unset();
            EXPECT_EQ(std::getenv(name), nullptr);
        }
        EXPECT_STREQ(std::getenv(name), "one");
    }
    EXPECT_EQ(std::getenv(name), nullptr);
}

}  // namespace
}  // namespace varnok::test
