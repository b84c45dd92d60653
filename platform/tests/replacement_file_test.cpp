// Saves through a temporary file: what a killed writer leaves behind is removed by the next
// save to the same file, decided by the writer's lock, while a live writer's file, other
// files' temporary files and names that only look alike are left alone.
#include "platform/replacement_file.h"

#include <algorithm>
#include <csignal>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>

#include "platform/ini_file.h"
#include "testing/temp_dir.h"

namespace varnok {
namespace {

namespace fs = std::filesystem;
using test::TempDir;

std::vector<std::string> names_in(const fs::path& dir) {
    std::vector<std::string> out;
    for (const auto& e : fs::directory_iterator(dir)) out.push_back(e.path().filename().string());
    std::sort(out.begin(), out.end());
    return out;
}

TEST(ReplacementFile, NamesAreTheFilesNameHiddenWithSixRandomCharactersAndTmp) {
    const struct {
        const char* name;
        bool ours;
    } cases[] = {
        {".part.ser.Ab3xYz.tmp", true},
        {".part.ser.000000.tmp", true},
        {".part.ser.Ab3xYz", false},      // no ".tmp": not a name this helper makes
        {"part.ser.Ab3xYz.tmp", false},   // not hidden
        {".part.ser.Ab3xY.tmp", false},   // five characters
        {".part.ser.Ab3xYzz.tmp", false},
        {".part.ser.Ab-xYz.tmp", false},
        {".other.ser.Ab3xYz.tmp", false},
        {".part.ser.ser.Ab3xYz.tmp", false},
        {".part.serXAb3xYz.tmp", false},
        {".part.ser.Ab3xYz.TMP", false},
    };
    for (const auto& c : cases) EXPECT_EQ(is_replacement_name(c.name, "part.ser"), c.ours) << c.name;
    EXPECT_FALSE(is_replacement_name("..Ab3xYz.tmp", ""));
}

TEST(ReplacementFile, AKilledWritersFileIsRemovedByTheNextSave) {
    TempDir dir;
    const fs::path target = dir / "part.ser";
    ASSERT_TRUE(write_file_atomically(target, "0100002000303039"));
    // A writer killed after it had written its file whole, before the rename.
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        ReplacementFile f(target);
        if (!f.ok() || ::write(f.fd(), "0100002000313039", 16) != 16) ::_exit(1);
        ::raise(SIGKILL);
        ::_exit(2);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFSIGNALED(status)) << status;
    std::vector<std::string> left = names_in(dir.path());
    ASSERT_EQ(left.size(), 2u);
    EXPECT_TRUE(is_replacement_name(left[0], "part.ser")) << left[0];
    EXPECT_EQ(test::read_file(dir / left[0]), "0100002000313039");

    // A live writer's file, another file's, and look-alikes.
    ReplacementFile live(target);
    ASSERT_TRUE(live.ok());
    const fs::path other = dir.write(".other.ser.Ab3xYz.tmp", "x");
    const fs::path visible = dir.write("part.ser.Ab3xYz.tmp", "x");
    fs::create_directory(dir / ".part.ser.Dir123.tmp");

    ASSERT_TRUE(write_file_atomically(target, "0100002000323039"));
    EXPECT_EQ(test::read_file(target), "0100002000323039");
    EXPECT_FALSE(fs::exists(dir / left[0])) << "the killed writer's file";
    EXPECT_TRUE(fs::exists(live.path())) << "a writer that holds its file keeps it";
    EXPECT_TRUE(fs::exists(other));
    EXPECT_TRUE(fs::exists(visible));
    EXPECT_TRUE(fs::is_directory(dir / ".part.ser.Dir123.tmp"));

    // The live writer finishes normally; nothing of it is left.
    ASSERT_EQ(::write(live.fd(), "0100002000333039", 16), 16);
    ASSERT_TRUE(live.commit());
    EXPECT_EQ(test::read_file(target), "0100002000333039");
    EXPECT_FALSE(fs::exists(live.path()));
}

TEST(ReplacementFile, AnUncommittedFileIsRemovedAndALinkNamedLikeOneIsNotFollowed) {
    TempDir dir;
    const fs::path target = dir / "a.ini";
    fs::path left;
    {
        ReplacementFile f(target);
        ASSERT_TRUE(f.ok());
        left = f.path();
        EXPECT_TRUE(fs::exists(left));
    }
    EXPECT_FALSE(fs::exists(left));
    EXPECT_FALSE(fs::exists(target));
    // A link with a temporary file's name is no file a writer made: neither it nor what it
    // points to is touched.
    const fs::path elsewhere = dir.write("keep.txt", "kept");
    fs::create_symlink(elsewhere, dir / ".a.ini.Ab3xYz.tmp");
    ASSERT_TRUE(write_file_atomically(target, "[S]\n"));
    EXPECT_TRUE(fs::is_symlink(dir / ".a.ini.Ab3xYz.tmp"));
    EXPECT_EQ(test::read_file(elsewhere), "kept");
    // A folder that cannot be written reports the reason.
    ReplacementFile none(dir / "no" / "such" / "b.ini");
    EXPECT_FALSE(none.ok());
    EXPECT_EQ(none.error(), ENOENT);
}

}  // namespace
}  // namespace varnok
