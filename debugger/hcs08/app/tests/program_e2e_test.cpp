// The real BrevikHCS08 program, started without a display: a macro session writes its log
// and prints its status lines, a failed start ends non-zero, and a second start brings the
// first forward instead of running twice.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

class TempDir {
public:
    TempDir() {
        char templ[] = "/tmp/varnok_e2e_XXXXXX";
        path = mkdtemp(templ);
        fs::create_directories(path / "cfg");
        fs::create_directories(path / "run");
        ::chmod((path / "run").c_str(), 0700);
    }
    ~TempDir() {
        std::error_code ec;
        fs::remove_all(path, ec);
    }
    fs::path path;
};

// One started program with pipes to its stdin, stdout and stderr.
class Program {
public:
    Program(const std::vector<std::string>& args, const std::vector<std::string>& env) {
        int in[2], out[2], err[2];
        if (::pipe(in) != 0 || ::pipe(out) != 0 || ::pipe(err) != 0) return;
        pid_ = ::fork();
        if (pid_ == 0) {
            ::dup2(in[0], 0);
            ::dup2(out[1], 1);
            ::dup2(err[1], 2);
            for (int fd : {in[0], in[1], out[0], out[1], err[0], err[1]}) ::close(fd);
            ::unsetenv("DISPLAY");
            ::unsetenv("WAYLAND_DISPLAY");
            for (const auto& e : env) ::putenv(const_cast<char*>(e.c_str()));
            std::vector<char*> argv;
            std::string program = BREVIK_PROGRAM;
            argv.push_back(program.data());
            for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
            argv.push_back(nullptr);
            ::execv(program.c_str(), argv.data());
            ::_exit(127);
        }
        ::close(in[0]);
        ::close(out[1]);
        ::close(err[1]);
        stdin_ = in[1];
        stdout_ = out[0];
        stderr_ = err[0];
    }
    ~Program() {
        if (pid_ > 0 && !exited_) {
            ::kill(pid_, SIGKILL);  // only this test's own child
            ::waitpid(pid_, nullptr, 0);
        }
        for (int fd : {stdin_, stdout_, stderr_})
            if (fd >= 0) ::close(fd);
    }

    // Reads both streams until `text` appears in one of them, the program ends, or a
    // generous bound passes. True when the text appeared.
    bool wait_for(const std::string& text) {
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (std::chrono::steady_clock::now() < end) {
            if (out.find(text) != std::string::npos || err.find(text) != std::string::npos) return true;
            if (!read_some(200)) return out.find(text) != std::string::npos || err.find(text) != std::string::npos;
        }
        return false;
    }
    // Waits for the end (bounded); the exit code, or -1.
    int wait_exit() {
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (std::chrono::steady_clock::now() < end) {
            read_some(100);
            int status = 0;
            if (::waitpid(pid_, &status, WNOHANG) == pid_) {
                exited_ = true;
                while (read_some(0)) {
                }
                return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
            }
        }
        return -1;
    }
    void type(const std::string& keys) { (void)!::write(stdin_, keys.data(), keys.size()); }

    std::string out, err;

private:
    bool read_some(int timeout_ms) {
        pollfd fds[2] = {{stdout_, POLLIN, 0}, {stderr_, POLLIN, 0}};
        if (::poll(fds, 2, timeout_ms) <= 0) return true;
        bool any = false;
        char buf[4096];
        for (int i = 0; i < 2; ++i) {
            if (!(fds[i].revents & (POLLIN | POLLHUP))) continue;
            const ssize_t n = ::read(fds[i].fd, buf, sizeof buf);
            if (n > 0) {
                (i == 0 ? out : err).append(buf, static_cast<std::size_t>(n));
                any = true;
            }
        }
        return any;
    }

    pid_t pid_ = -1;
    bool exited_ = false;
    int stdin_ = -1, stdout_ = -1, stderr_ = -1;
};

std::vector<std::string> environment(const TempDir& dir, const fs::path& data) {
    return {"VARNOK_CONFIG_DIR=" + (dir.path / "cfg").string(), "XDG_RUNTIME_DIR=" + (dir.path / "run").string(),
            "VARNOK_DATA_DIR=" + data.string(), "QT_QPA_PLATFORM=offscreen"};
}

fs::path source_data() { return fs::path(std::getenv("VARNOK_SOURCE_DIR")) / "data"; }

std::string read_file(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

TEST(BrevikHCS08, MacroSessionWritesLogAndStatusLines) {
    TempDir dir;
    const fs::path log = dir.path / "session.log";
    const fs::path mac = dir.path / "session.mac";
    std::ofstream(mac) << "logfile " << log.string() << "\n"
                       << "REM a short session\n"
                       << "test\n"
                       << "delay 10\n"
                       << "nosuchcommand\n"
                       << "step ; one instruction\n"
                       << "logfile\n"
                       << "delay 1\n"
                       << "quit\n"
                       << "test\n";
    Program p({"-scriptfile", mac.string()}, environment(dir, source_data()));
    ASSERT_EQ(p.wait_exit(), 0) << p.out << p.err;

    const std::string text = read_file(log);
    const std::vector<std::string> expected = {
        "Opening log file " + log.string(),
        ">REM a short session",
        ">test",
        "Source Path = ",
        ">delay 10",
        "Delaying for 10mS ... Done.",
        ">nosuchcommand",
        "Invalid command or parameter.",
        ">step ; one instruction",
        "Command not available - no target command set.",
        ">logfile",
    };
    std::size_t at = 0;
    for (const auto& line : expected) {
        const auto found = text.find(line, at);
        ASSERT_NE(found, std::string::npos) << "missing in log: " << line << "\n" << text;
        at = found + line.size();
    }
    EXPECT_EQ(text.find('\x01'), std::string::npos) << "colour markers reach the log";
    EXPECT_EQ(text.find("delay 1\r\n"), std::string::npos) << "lines after the log was closed";
    // Stdout carries the whole session, also after the log closed; QUIT ended it there.
    EXPECT_NE(p.out.find(">delay 1\n"), std::string::npos) << p.out;
    EXPECT_NE(p.out.find(">quit"), std::string::npos);
    EXPECT_EQ(p.out.find(">test", p.out.find(">quit")), std::string::npos) << "a line ran after QUIT";
    // The user's desktop file was created from the shipped default.
    EXPECT_TRUE(fs::exists(dir.path / "cfg" / "BREVIKHCS08.dsk"));
}

TEST(BrevikHCS08, EndsWithItsMacrosWithoutADisplay) {
    TempDir dir;
    const fs::path mac = dir.path / "short.mac";
    std::ofstream(mac) << "test\n";
    Program p({"-scriptfile", mac.string()}, environment(dir, source_data()));
    EXPECT_EQ(p.wait_exit(), 0) << p.err;
    EXPECT_NE(p.out.find("Source Path = "), std::string::npos) << p.out;
}

TEST(BrevikHCS08, FailedStartsEndNonZero) {
    struct Case {
        const char* name;
        std::vector<std::string> args;
        bool empty_data;
        const char* message;
    };
    const Case cases[] = {
        {"no default settings file", {}, true, "Can't find default desktop files. Halting."},
        {"bad switch", {"/no/such/object"}, false, "Error - invalid command line parameter.(/NO/SUCH/OBJECT)"},
        {"missing script file", {"-scriptfile", "/no/such.mac"}, false, "Error in -scriptfile parameter."},
    };
    for (const auto& c : cases) {
        TempDir dir;
        TempDir empty;
        Program p(c.args, environment(dir, c.empty_data ? empty.path : source_data()));
        EXPECT_EQ(p.wait_exit(), 1) << c.name << "\n" << p.out << p.err;
        EXPECT_NE(p.err.find(c.message), std::string::npos) << c.name << "\n" << p.err;
    }
}

TEST(BrevikHCS08, SecondStartBringsTheFirstForward) {
    TempDir dir;
    const fs::path mac = dir.path / "wait.mac";
    // The first instance waits for a key (from stdin), then ends.
    std::ofstream(mac) << "delay 600000\nquit\n";
    const auto env = environment(dir, source_data());
    Program first({"-scriptfile", mac.string()}, env);
    ASSERT_TRUE(first.wait_for("Delaying for 600000mS")) << first.out << first.err;

    Program second({}, env);
    EXPECT_EQ(second.wait_exit(), 0) << second.err;
    EXPECT_TRUE(second.out.empty()) << second.out;  // it ran nothing
    EXPECT_TRUE(first.wait_for("a second start asked this instance to come forward")) << first.err;

    first.type("x");
    EXPECT_EQ(first.wait_exit(), 0);
    EXPECT_NE(first.out.find("Delaying for 600000mS ... Aborted."), std::string::npos) << first.out;

    // Once the first has ended, a new start runs normally.
    const fs::path mac2 = dir.path / "after.mac";
    std::ofstream(mac2) << "test\n";
    Program third({"-scriptfile", mac2.string()}, env);
    EXPECT_EQ(third.wait_exit(), 0);
    EXPECT_NE(third.out.find("Source Path"), std::string::npos) << third.out;
}

}  // namespace
