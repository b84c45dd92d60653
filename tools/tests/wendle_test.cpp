/*
 * Checks the wait in two halves. The run_wendle tests use a fake probe and a virtual clock that
 * share one timeline, so the pauses inside run_wendle are what make a file become free, and exit
 * codes, messages and elapsed time can be checked. The RealFileProbe tests use a temporary file,
 * with a forked child holding a lock on it, because the probe must notice locks of other
 * processes.
 */
#include "tools/wendle.h"

#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <fcntl.h>
#include <unistd.h>

#include <fstream>
#include <map>
#include <sstream>

#include "platform/clock.h"
#include "testing/temp_dir.h"

namespace varnok::tools {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// A file system where a file becomes free at a given (virtual) time.
class FakeProbe final : public FileProbe {
public:
    explicit FakeProbe(const Clock& clock) : clock_(clock) {}
    std::optional<fs::path> find(const std::string& name) override {
        ++finds;
        if (free_at.count(name)) return fs::path("/resolved") / name;
        return std::nullopt;
    }
    // The file counts as free from its set time on, that moment included. Only the last path part
    // is looked up, which undoes the "/resolved" folder added by find.
    bool available(const fs::path& file) override {
        ++attempts;
        auto it = free_at.find(file.filename().string());
        return it != free_at.end() && clock_.now() >= it->second;
    }
    std::map<std::string, std::chrono::nanoseconds> free_at;
    int finds = 0;
    int attempts = 0;

private:
    // Must be the same clock that run_wendle sleeps on, or time would stand still for the probe;
    // it has to outlive the probe.
    const Clock& clock_;
};

// An hour lies far beyond the five-second limit, so the wait times out first.
constexpr std::chrono::nanoseconds never = std::chrono::hours(1);
const std::string waiting = "Waiting for a.elf to exist and be available for reading... (5 seconds max)...\n";

TEST(WendleTest, OutcomesWithVirtualTime) {
    struct Case {
        const char* what;
        std::vector<std::string> args;
        std::chrono::nanoseconds free_at;
        int code;
        std::string output;
        // Bounds on the total virtual time, pauses included. Free after 2 s takes 200 ms before
        // the lookup, 2000 ms of retries and 200 ms at the end, so 2400 ms.
        std::chrono::nanoseconds min_elapsed, max_elapsed;
    } cases[] = {
        {"no argument", {}, 0ns, 2, "Error : No filename specified. Syntax:   WENDLE  FILENAME.ELF\n", 0ns, 0ns},
        {"blank argument", {"   ", "a.elf"}, 0ns, 2,
         "Error : No filename specified. Syntax:   WENDLE  FILENAME.ELF\n", 0ns, 0ns},
        {"missing file", {"missing.elf"}, 0ns, 3, "Error : File not found. \n", 200ms, 200ms},
        {"star", {"*.elf"}, 0ns, 3, "Error : File not found. \n", 200ms, 200ms},
        {"question mark", {"a?elf"}, 0ns, 3, "Error : File not found. \n", 200ms, 200ms},
        {"free at once", {"a.elf", "ignored"}, 0ns, 0, waiting, 400ms, 400ms},
        {"free after 2 s", {"a.elf"}, 2s, 0, waiting, 2400ms, 2500ms},
        {"held past the limit", {"a.elf"}, never, 1,
         waiting + "Timed out : a.elf could not be opened within 5 seconds.\n", 5400ms, 5500ms},
    };
    for (const auto& c : cases) {
        VirtualClock clock;
        FakeProbe probe(clock);
        // The probe's clock starts after the first pause; free times count from the start.
        probe.free_at["a.elf"] = c.free_at + 200ms;
        probe.free_at["a?elf"] = 0ns; // would exist, but wildcards are never looked up
        probe.free_at["*.elf"] = 0ns;
        std::ostringstream out;
        EXPECT_EQ(run_wendle(c.args, clock, probe, out), c.code) << c.what;
        EXPECT_EQ(out.str(), c.output) << c.what;
        // The reading serves as elapsed time because the clock starts at zero for each row.
        EXPECT_GE(clock.now(), c.min_elapsed) << c.what;
        EXPECT_LE(clock.now(), c.max_elapsed) << c.what;
    }
}

// The limit is checked after each pause and includes its end: at exactly 5000 ms another attempt
// follows, and the pause after it brings 5100 ms and ends the loop.
TEST(WendleTest, RetriesEvery100MsUntilFiveSecondsPassed) {
    VirtualClock clock;
    FakeProbe probe(clock);
    probe.free_at["a.elf"] = never;
    std::ostringstream out;
    ASSERT_EQ(run_wendle(std::vector<std::string>{"a.elf"}, clock, probe, out), 1);
    // Attempts at 0, 100, ..., 5000 ms after the start, and one past it ends the loop.
    EXPECT_EQ(probe.attempts, 51);
}

// Runs `lock` in a child process and keeps it held until the returned guard is destroyed.
class LockHolder {
public:
    // A process's own record locks never conflict with its own queries, so the lock has to live in
    // a child. The ready pipe brings back whether locking worked; the release pipe carries no
    // data, its closing is the signal to end.
    LockHolder(const fs::path& file, bool use_flock) {
        int ready[2], release[2];
        if (::pipe(ready) != 0 || ::pipe(release) != 0) std::abort();
        pid_ = ::fork();
        if (pid_ == 0) {
            ::close(ready[0]);
            ::close(release[1]);
            const int fd = ::open(file.c_str(), O_RDWR);
            bool ok = fd >= 0;
            if (ok && use_flock) ok = ::flock(fd, LOCK_EX) == 0;
            if (ok && !use_flock) {
                struct flock l {};
                l.l_type = F_WRLCK;
                l.l_whence = SEEK_SET;
                // Locks bytes 10 to 14; the probe asks about the whole file, so this range
                // overlaps its query.
                l.l_start = 10; // part of the file is enough to be "in use"
                l.l_len = 5;
                ok = ::fcntl(fd, F_SETLK, &l) == 0;
            }
            const char flag = ok ? 'y' : 'n';
            [[maybe_unused]] auto w = ::write(ready[1], &flag, 1);
            char c;
            // Returns at end of file, which needs every write end closed; that is why the child
            // closed its own copy first.
            [[maybe_unused]] auto r = ::read(release[0], &c, 1); // until the parent closes it
            // Leaves without running the exit handlers or flushing the stream buffers copied from
            // the test process.
            _exit(0);
        }
        ::close(ready[1]);
        ::close(release[0]);
        release_fd_ = release[1];
        // Stays 'n' if the child dies before writing, since the read then meets end of file.
        char flag = 'n';
        [[maybe_unused]] auto r = ::read(ready[0], &flag, 1);
        ::close(ready[0]);
        held_ = flag == 'y';
    }
    // Closing the pipe ends the child and with it the lock; waiting for the child makes sure the
    // lock is gone before the test goes on.
    ~LockHolder() {
        ::close(release_fd_);
        int status;
        ::waitpid(pid_, &status, 0);
    }
    bool held() const { return held_; }

private:
    pid_t pid_ = -1;
    int release_fd_ = -1;
    bool held_ = false;
};

class RealProbeTest : public ::testing::Test {
protected:
    void SetUp() override {
        file = dir / "Out.ELF";
        // The temporary stream is closed at the end of this statement, so the 100 bytes are
        // written before a test opens the file.
        std::ofstream(file) << std::string(100, 'x');
    }
    test::TempDir temp;
    // Declared after temp because its initial value comes from it.
    fs::path dir = temp.path(), file;
    RealFileProbe probe;
};

TEST_F(RealProbeTest, FreeFileAndLookup) {
    EXPECT_TRUE(probe.available(file));
    // The name on disk is Out.ELF, so this match depends on the lookup ignoring letter case.
    EXPECT_EQ(probe.find((dir / "out.elf").string()), file);
    EXPECT_FALSE(probe.find((dir / "other.elf").string()));
    EXPECT_FALSE(probe.available(dir / "other.elf"));
    EXPECT_FALSE(probe.available(dir)); // a folder cannot be opened for writing
}

TEST_F(RealProbeTest, LockedByAnotherProcessIsNotAvailable) {
    for (bool use_flock : {true, false}) {
        {
            LockHolder holder(file, use_flock);
            ASSERT_TRUE(holder.held());
            EXPECT_FALSE(probe.available(file)) << (use_flock ? "flock" : "fcntl");
        }
        // The holder's scope has ended, so this shows that the lock alone made the file
        // unavailable.
        EXPECT_TRUE(probe.available(file)) << (use_flock ? "flock" : "fcntl");
    }
}

TEST_F(RealProbeTest, ReadOnlyFileIsNotAvailable) {
    if (::geteuid() == 0) GTEST_SKIP() << "root may write any file";
    // The probe opens for reading and writing, so a file without write permission fails at the
    // open, before any lock is checked.
    ASSERT_EQ(::chmod(file.c_str(), 0444), 0);
    EXPECT_FALSE(probe.available(file));
}

} // namespace
} // namespace varnok::tools
