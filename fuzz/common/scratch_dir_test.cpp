// The harnesses' private folders: two processes (or suites) on one machine never share or
// remove each other's folder, and the folders of processes that ended without cleaning up
// are swept.
#include "scratch_dir.h"

#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <set>

#include "testing/temp_dir.h"

namespace varnok::fuzz {
namespace {

namespace fs = std::filesystem;

std::set<std::string> names(const fs::path& base) {
    std::set<std::string> out;
    for (const auto& e : fs::directory_iterator(base)) out.insert(e.path().filename().string());
    return out;
}

// A child that makes its folder and leaves as a crashed fuzzer does (_Exit: no destructor):
// the folder it leaves behind.
fs::path folder_of_crashed_process(const fs::path& base) {
    int pipe_ends[2];
    if (::pipe(pipe_ends) != 0) return {};
    const pid_t child = ::fork();
    if (child == 0) {
        auto* dir = new ScratchDir("crashed", base);  // never destroyed
        std::ofstream(dir->path() / "left.txt") << "x";
        const std::string p = dir->path().string();
        (void)!::write(pipe_ends[1], p.data(), p.size());
        std::_Exit(0);
    }
    ::close(pipe_ends[1]);
    std::string path;
    char buffer[512];
    for (ssize_t n; (n = ::read(pipe_ends[0], buffer, sizeof buffer)) > 0;) path.append(buffer, static_cast<std::size_t>(n));
    ::close(pipe_ends[0]);
    int status = 0;
    ::waitpid(child, &status, 0);
    return path;
}

TEST(ScratchDir, EachOwnerHasItsOwnFolderAndRemovesOnlyThatOne) {
    const test::TempDir base;
    auto first = std::make_unique<ScratchDir>("same", base.path());
    const ScratchDir second("same", base.path());
    ASSERT_NE(first->path(), second.path());
    second.write("kept.txt", "kept");
    first->write("gone.txt", "gone");
    first.reset();
    // A new owner's sweep and the end of another leave a living owner's folder whole.
    const ScratchDir third("same", base.path());
    EXPECT_EQ(test::read_file(second.path() / "kept.txt"), "kept");
    EXPECT_TRUE(fs::is_directory(third.path()));
    EXPECT_EQ(names(base.path()), (std::set<std::string>{second.path().filename().string(),
                                                         second.path().filename().string() + ".lock",
                                                         third.path().filename().string(),
                                                         third.path().filename().string() + ".lock"}));
}

TEST(ScratchDir, ClearEmptiesOnlyItsFolder) {
    const test::TempDir base;
    const ScratchDir dir("clear", base.path());
    dir.write("a", "1");
    fs::create_directories(dir.path() / "sub");
    dir.clear();
    EXPECT_TRUE(fs::is_empty(dir.path()));
    EXPECT_TRUE(fs::exists(dir.path().string() + ".lock"));
}

TEST(ScratchDir, TheSweepRemovesOnlyFoldersWhoseOwnerIsGone) {
    const test::TempDir base;
    const ScratchDir living("living", base.path());
    living.write("data", "mine");
    const fs::path crashed = folder_of_crashed_process(base.path());
    ASSERT_FALSE(crashed.empty());
    ASSERT_TRUE(fs::exists(crashed / "left.txt"));
    // Without its lock a folder may be one being made: it stays. So do other names.
    fs::create_directories(base.path() / "varnok_fuzz.making.ABCDEF");
    fs::create_directories(base.path() / "other");

    const ScratchDir next("next", base.path());
    EXPECT_FALSE(fs::exists(crashed));
    EXPECT_FALSE(fs::exists(crashed.string() + ".lock"));
    EXPECT_EQ(test::read_file(living.path() / "data"), "mine");
    EXPECT_TRUE(fs::is_directory(base.path() / "varnok_fuzz.making.ABCDEF"));
    EXPECT_TRUE(fs::is_directory(base.path() / "other"));
    EXPECT_TRUE(fs::is_directory(next.path()));
}

} // namespace
} // namespace varnok::fuzz
