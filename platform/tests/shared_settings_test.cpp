/*
 * Checks settings that are addressed by registry-style key paths but live in one INI file shared
 * between processes. A key path becomes a section and a value name a key in it; the tests compare
 * the file's exact text as well as what is read back. A damaged file must stay as it is, and two
 * processes that write at the same time must not lose each other's values.
 */
#include "platform/shared_settings.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include "platform/ini_file.h"
#include "platform/paths.h"
#include "testing/temp_dir.h"

namespace varnok {
namespace {

namespace fs = std::filesystem;
using test::TempDir;

constexpr const char* kPort = "Software\\Varnok\\Parallel Port";

TEST(SharedSettingsTest, KeyPathsAreSectionsOfRegistryIni) {
    TempDir dir;
    AppPaths paths(dir / "cfg", dir / "data");
    SharedSettings s = SharedSettings::in_config_folder(paths);
    EXPECT_EQ(s.file(), dir / "cfg" / "registry.ini");
    // No file has been written yet, so the read falls back to the default passed in.
    EXPECT_EQ(s.read_int(kPort, "virtuallpt1", -1), -1);
    ASSERT_TRUE(s.write_int(kPort, "virtuallpt1", 0x378)) << s.last_error();
    // Same key as kPort in other letter case and with outer backslashes: the value must join the
    // existing section, which keeps its first spelling.
    ASSERT_TRUE(s.write_string("\\software\\varnok\\parallel port\\", "Note", "x y"));
    ASSERT_TRUE(s.write_bool("Software\\Varnok\\Scrivel", "Wrap", true));
    // Numbers are stored in decimal, so 0x378 appears as 888, and true as 1.
    EXPECT_EQ(test::read_file(s.file()),
              "[Software\\Varnok\\Parallel Port]\nvirtuallpt1=888\nNote=x y\n\n\n"
              "[Software\\Varnok\\Scrivel]\nWrap=1\n");
    EXPECT_EQ(s.read_int("SOFTWARE\\VARNOK\\PARALLEL PORT", "VIRTUALLPT1", 0), 888);
    EXPECT_TRUE(s.read_bool("Software\\Varnok\\Scrivel", "wrap", false));
    EXPECT_EQ(s.value_names(kPort), (std::vector<std::string>{"virtuallpt1", "Note"}));
    EXPECT_TRUE(s.erase_value(kPort, "note"));
    EXPECT_FALSE(s.read(kPort, "Note"));
    EXPECT_TRUE(s.erase_key("Software\\Varnok\\Scrivel"));
    EXPECT_FALSE(s.key_exists("Software\\Varnok\\Scrivel"));
    EXPECT_FALSE(fs::exists(dir / "cfg" / ".registry.ini.XXXXXX"));
}

TEST(SharedSettingsTest, DamagedFileIsReportedAndKept) {
    TempDir dir;
    // The length is given because of the zero bytes: 4 characters of "[A]" and newline, 3 zeros
    // and 2 control bytes make 9.
    const std::string garbage("[A]\n\0\0\0\x02\x03", 9);
    const fs::path file = dir.write("registry.ini", garbage);
    SharedSettings s(file);
    EXPECT_EQ(s.read_string("A", "x", "dflt"), "dflt");
    // Writing means rewriting the whole file, which would destroy content that could not be read;
    // the write must fail and leave the bytes alone.
    EXPECT_FALSE(s.write_string("A", "x", "1"));
    EXPECT_NE(s.last_error().find("damaged"), std::string::npos) << s.last_error();
    EXPECT_EQ(test::read_file(file), garbage);
}

// Two processes writing at once: every value of both must survive.
TEST(SharedSettingsTest, ConcurrentWritersLoseNothing) {
    TempDir dir;
    const fs::path file = dir / "registry.ini";
    constexpr int kValues = 60;
    pid_t children[2];
    for (int w = 0; w < 2; ++w) {
        const pid_t pid = ::fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            // Opened after the fork, so each child has an object of its own and the two meet only
            // through the file.
            SharedSettings s(file);
            for (int i = 0; i < kValues; ++i) {
                // Both writers share one section and write to a second, own one.
                if (!s.write_int(kPort, "w" + std::to_string(w) + "_" + std::to_string(i), i)) _exit(1);
                if (!s.write_int("Software\\Varnok\\W" + std::to_string(w), "v" + std::to_string(i), i)) _exit(1);
            }
            // _exit leaves at once, so the child neither runs the remaining tests nor the exit
            // handlers inherited from the parent.
            _exit(0);
        }
        children[w] = pid;
    }
    for (pid_t pid : children) {
        int status = 0;
        ASSERT_EQ(::waitpid(pid, &status, 0), pid);
        ASSERT_TRUE(WIFEXITED(status));
        EXPECT_EQ(WEXITSTATUS(status), 0);
    }
    IniFile ini = IniFile::load(file);
    ASSERT_EQ(ini.load_status(), IniFile::LoadStatus::loaded);
    int missing = 0;
    for (int w = 0; w < 2; ++w) {
        for (int i = 0; i < kValues; ++i) {
            // The values run from 0 to 59, so the default of -1 can never pass for a stored one.
            if (ini.read_int(kPort, "w" + std::to_string(w) + "_" + std::to_string(i), -1) != i) ++missing;
            if (ini.read_int("Software\\Varnok\\W" + std::to_string(w), "v" + std::to_string(i), -1) != i) ++missing;
        }
    }
    EXPECT_EQ(missing, 0);
    // Two writers with 60 values each leave 120 keys in the shared section; a larger count would
    // mean that a key was stored twice.
    EXPECT_EQ(ini.keys(kPort).size(), 2u * kValues);
}

} // namespace
} // namespace varnok
