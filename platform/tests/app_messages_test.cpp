#include "platform/app_messages.h"

#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>

#include "platform/process_runner.h"
#include "testing/temp_dir.h"

namespace varnok {
namespace {

namespace fs = std::filesystem;
using test::TempDir;

const std::string child = VARNOK_TEST_CHILD;
constexpr const char* kInstance = "/OPT/VARNOK/BIN/BREVIKHCS08 BREVIKHCS08 - HCS08 IN-CIRCUIT DEBUGGER VERSION 1.46";
constexpr const char* kMaximize = "VARNOK - MAXIMIZE IDE!";

mode_t mode_of(const fs::path& p) {
    struct stat st {};
    if (::lstat(p.c_str(), &st) != 0) return 0;
    return st.st_mode & 07777;
}

std::vector<std::string> drain(AppMessages& m) {
    std::vector<std::string> got;
    m.poll([&](const std::string& s) { got.push_back(s); });
    return got;
}

TEST(AppMessagesTest, FolderIsPrivate) {
    TempDir dir;
    const fs::path folder = dir / "varnok";
    {
        AppMessages m(folder);
        ASSERT_TRUE(m.open()) << m.last_error();
        EXPECT_EQ(mode_of(folder), 0700u);
        EXPECT_EQ(m.socket_path().parent_path(), folder);
        EXPECT_TRUE(fs::exists(m.socket_path()));
    }
    // Our own folder left open to others is narrowed before use.
    ASSERT_EQ(::chmod(folder.c_str(), 0777), 0);
    {
        AppMessages m(folder);
        ASSERT_TRUE(m.open());
        EXPECT_EQ(mode_of(folder), 0700u);
    }
    // A symbolic link in its place is refused.
    const fs::path link = dir / "link";
    fs::create_directory_symlink(folder, link);
    AppMessages via_link(link);
    EXPECT_FALSE(via_link.open());
    EXPECT_NE(via_link.last_error().find("not a folder"), std::string::npos);
}

TEST(AppMessagesTest, FolderOfAnotherUserIsRefused) {
    TempDir dir;
    fs::path foreign;
    if (::geteuid() == 0) {
        foreign = dir / "foreign";
        fs::create_directory(foreign);
        ASSERT_EQ(::chown(foreign.c_str(), 65534, 65534), 0);
    } else {
        foreign = "/usr"; // owned by root; never changed since it is refused before any change
    }
    const mode_t before = mode_of(foreign);
    AppMessages m(foreign);
    EXPECT_FALSE(m.open());
    EXPECT_NE(m.last_error().find("another user"), std::string::npos) << m.last_error();
    EXPECT_EQ(mode_of(foreign), before);
}

TEST(AppMessagesTest, BroadcastReachesOtherProgramsAndOnlyRegisteredNamesArrive) {
    TempDir dir;
    AppMessages editor(dir / "m"), debugger(dir / "m"), programmer(dir / "m");
    editor.register_message(kMaximize);
    programmer.register_message("VARNOK - CLOSE DOWN APPLICATIONS!");
    ASSERT_TRUE(editor.open());
    ASSERT_TRUE(debugger.open());
    ASSERT_TRUE(programmer.open());

    EXPECT_EQ(debugger.broadcast("varnok - maximize ide!"), 2u); // two other sockets took it
    EXPECT_EQ(drain(editor), std::vector<std::string>{kMaximize}); // registered spelling
    EXPECT_TRUE(drain(programmer).empty());
    EXPECT_TRUE(drain(debugger).empty()); // not sent to itself

    // Over-long or empty messages are not sent.
    EXPECT_EQ(debugger.broadcast(std::string(AppMessages::max_message_length + 1, 'A')), 0u);
    EXPECT_FALSE(debugger.last_error().empty());
    EXPECT_EQ(debugger.broadcast(""), 0u);

    // A datagram longer than the limit is dropped even when it starts with a registered name.
    const int raw = ::socket(AF_UNIX, SOCK_DGRAM, 0);
    ASSERT_GE(raw, 0);
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    std::strcpy(addr.sun_path, editor.socket_path().c_str());
    std::string long_message = std::string(kMaximize) + std::string(300, 'x');
    ASSERT_GT(::sendto(raw, long_message.data(), long_message.size(), 0,
                       reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
    ASSERT_GT(::sendto(raw, kMaximize, std::strlen(kMaximize), 0, reinterpret_cast<sockaddr*>(&addr),
                       sizeof addr), 0);
    ::close(raw);
    EXPECT_EQ(drain(editor), std::vector<std::string>{kMaximize});
}

TEST(AppMessagesTest, SecondInstanceInAnotherProcessWakesTheFirst) {
    TempDir dir;
    const fs::path folder = dir / "m";
    AppMessages first(folder);
    ASSERT_TRUE(first.open());
    EXPECT_FALSE(first.another_instance_running(kInstance));
    EXPECT_TRUE(first.holds_instance());

    // A second start of the same program: it finds the first, sends the message, ends.
    ProcessExit second = ProcessRunner::run({child, "instance:" + folder.string() + ":" + kInstance});
    ASSERT_EQ(second.kind, ProcessExit::Kind::exited);
    EXPECT_EQ(second.code, 10);
    EXPECT_EQ(drain(first), std::vector<std::string>{kInstance});

    // Another program (another instance name) is not refused.
    ProcessExit other = ProcessRunner::run({child, "instance:" + folder.string() + ":OTHER PROGRAM"});
    EXPECT_EQ(other.code, 0);
    EXPECT_TRUE(drain(first).empty());

    // Once the first lets go, a new start runs.
    first.release_instance();
    ProcessExit third = ProcessRunner::run({child, "instance:" + folder.string() + ":" + kInstance});
    EXPECT_EQ(third.code, 0);
}

TEST(AppMessagesTest, CrashedProgramLeavesNoLockAndItsSocketIsCleanedUp) {
    TempDir dir;
    const fs::path folder = dir / "m";
    const pid_t pid = ::fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        AppMessages m(folder);
        const bool ok = m.open() && !m.another_instance_running(kInstance);
        _exit(ok ? 0 : 1); // ends without cleaning up, as a crash would
    }
    int status = 0;
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    ASSERT_EQ(WEXITSTATUS(status), 0);
    fs::path stale;
    for (const auto& e : fs::directory_iterator(folder))
        if (e.path().filename().string().starts_with(std::to_string(pid) + "-")) stale = e.path();
    ASSERT_FALSE(stale.empty()) << "the crashed program left no socket file";

    AppMessages next(folder);
    ASSERT_TRUE(next.open());
    EXPECT_FALSE(fs::exists(stale));
    EXPECT_FALSE(next.another_instance_running(kInstance)); // its lock died with it
}

TEST(AppMessagesTest, BroadcastRemovesSocketNobodyListensOn) {
    TempDir dir;
    AppMessages sender(dir / "m");
    ASSERT_TRUE(sender.open());
    // A socket file whose owner is alive (our own pid) but no longer bound.
    const fs::path orphan = dir / "m" / (std::to_string(::getpid()) + "-999.sock");
    {
        const int fd = ::socket(AF_UNIX, SOCK_DGRAM, 0);
        sockaddr_un addr{};
        addr.sun_family = AF_UNIX;
        std::strcpy(addr.sun_path, orphan.c_str());
        ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
        ::close(fd);
    }
    ASSERT_TRUE(fs::exists(orphan));
    EXPECT_EQ(sender.broadcast(kMaximize), 0u);
    EXPECT_FALSE(fs::exists(orphan));
}

TEST(AppMessagesTest, LockFileNameIgnoresCaseAndHidesPath) {
    EXPECT_EQ(instance_lock_file_name("C:/A/B"), instance_lock_file_name("c:/a/b"));
    EXPECT_NE(instance_lock_file_name("C:/A/B"), instance_lock_file_name("C:/AKB"));
    EXPECT_EQ(instance_lock_file_name("x/y").find('/'), std::string::npos);
}

} // namespace
} // namespace varnok
