#pragma once
// Starting the real BrevikHCS08 program from a test: a private config and runtime folder,
// pipes to its standard streams, bounded waits, and the files it leaves behind.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "testing/program_folder.h"
#include "testing/temp_dir.h"

namespace varnok::e2e {

namespace fs = std::filesystem;

using test::ProgramFolder;

// One started program with pipes to its stdin, stdout and stderr.
class Program {
public:
    Program(const std::vector<std::string>& args, const std::vector<std::string>& env,
            const std::string& program = BREVIK_PROGRAM, const fs::path& cwd = {}) {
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
            if (!cwd.empty() && ::chdir(cwd.c_str()) != 0) ::_exit(126);
            std::vector<char*> argv;
            std::string name = program;
            argv.push_back(name.data());
            for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
            argv.push_back(nullptr);
            ::execv(name.c_str(), argv.data());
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
    Program(const Program&) = delete;
    Program& operator=(const Program&) = delete;

    // The bound of every wait below: only a hang reaches it, also under the sanitizers on a
    // machine running other suites beside this one (a minute was reached there), and it stays
    // under the test's own time-out.
    static constexpr auto kHangBound = std::chrono::minutes(4);

    // Reads both streams until `text` appears in one of them, the program ends, or a
    // generous bound passes. True when the text appeared.
    bool wait_for(const std::string& text) {
        const auto end = std::chrono::steady_clock::now() + kHangBound;
        while (std::chrono::steady_clock::now() < end) {
            if (out.find(text) != std::string::npos || err.find(text) != std::string::npos) return true;
            if (!read_some(200)) return out.find(text) != std::string::npos || err.find(text) != std::string::npos;
        }
        return false;
    }
    // Reads both streams until `done` holds or a generous bound passes; true when it held.
    template <class Done>
    bool wait_until(Done done) {
        const auto end = std::chrono::steady_clock::now() + kHangBound;
        while (std::chrono::steady_clock::now() < end) {
            if (done()) return true;
            read_some(100);
        }
        return done();
    }
    // Waits for the end (bounded); the exit code, or -1.
    int wait_exit() {
        const auto end = std::chrono::steady_clock::now() + kHangBound;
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
    // The program may have ended before the keys come (a macro that ran to its QUIT): the
    // write then fails instead of ending this test with SIGPIPE.
    void type(const std::string& keys) {
        static const bool pipe_signal_ignored = ::signal(SIGPIPE, SIG_IGN) != SIG_ERR;
        (void)pipe_signal_ignored;
        (void)!::write(stdin_, keys.data(), keys.size());
    }
    pid_t pid() const { return pid_; }
    // End of standard input: no key will come any more.
    void close_stdin() {
        if (stdin_ >= 0) ::close(stdin_);
        stdin_ = -1;
    }
    // Only this test's own child.
    void signal(int number) {
        if (pid_ > 0 && !exited_) ::kill(pid_, number);
    }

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

using test::read_file;
using test::source_dir;
inline fs::path source_data() { return source_dir() / "data"; }

// The program's environment: private folders, offscreen, and (unless empty) a simulator.
inline std::vector<std::string> environment(const ProgramFolder& dir, const fs::path& data,
                                            const std::string& simulator = "hcs08") {
    std::vector<std::string> env = {"VARNOK_CONFIG_DIR=" + (dir.path() / "cfg").string(),
                                    "XDG_RUNTIME_DIR=" + (dir.path() / "run").string(),
                                    "VARNOK_DATA_DIR=" + data.string(), "QT_QPA_PLATFORM=offscreen"};
    if (!simulator.empty()) env.push_back("VARNOK_SIMULATOR=" + simulator);
    return env;
}

// The lines in order (each found after the one before); empty when all are there, else
// the first missing one.
inline std::string first_missing(const std::string& text, const std::vector<std::string>& lines) {
    std::size_t at = 0;
    for (const auto& line : lines) {
        const auto found = text.find(line, at);
        if (found == std::string::npos) return line;
        at = found + line.size();
    }
    return {};
}

// The console dialog's text for a cable that never answered, on standard error: the cable
// named (not the target) as not detected, and no Connect taken after that (the start is given
// up at once). Empty when all holds, else what is wrong.
inline std::string silent_cable_dialog_fault(const std::string& err) {
    const std::string named =
        "VARNOK Connection Manager: Can't communicate with BDM Interface Cable. Check power and connections.";
    const std::string silent = "VARNOK Connection Manager: Cable Detected : No\n";
    const std::string missing = first_missing(err, {named, silent, "no display to ask on - Abort."});
    if (!missing.empty()) return "missing: " + missing;
    // A showing that found the cable silent names it, never the target.
    const std::string target = "VARNOK Connection Manager: Can't communicate with the target processor!";
    for (auto at = err.find(target); at != std::string::npos; at = err.find(target, at + 1)) {
        const auto next = err.find('\n', at);
        if (next != std::string::npos && err.compare(next + 1, silent.size(), silent) == 0)
            return "the target named for a silent cable";
    }
    if (err.find("no display to ask on - Connect", err.find(named)) != std::string::npos)
        return "Connect taken again for a cable that never answered";
    return {};
}

// The data bytes of an S19 file by address (S1 records only, which is what our examples use).
inline std::vector<std::pair<std::uint16_t, std::uint8_t>> s19_bytes(const fs::path& file) {
    std::vector<std::pair<std::uint16_t, std::uint8_t>> bytes;
    std::istringstream in(read_file(file));
    std::string line;
    while (std::getline(in, line)) {
        if (line.size() < 10 || line[0] != 'S' || line[1] != '1') continue;
        const unsigned count = std::stoul(line.substr(2, 2), nullptr, 16);
        auto address = static_cast<std::uint16_t>(std::stoul(line.substr(4, 4), nullptr, 16));
        for (unsigned i = 0; i + 3 < count; ++i)
            bytes.emplace_back(static_cast<std::uint16_t>(address + i),
                               static_cast<std::uint8_t>(std::stoul(line.substr(8 + 2 * i, 2), nullptr, 16)));
    }
    return bytes;
}

inline const fs::path& demo_s19() {
    static const fs::path p = source_dir() / "examples" / "hcs08" / "demo.s19";
    return p;
}

// The program's memory image when it ended (VARNOK_SIM_MEMORY).
inline std::string memory_image(const fs::path& file) {
    std::string image = read_file(file);
    if (image.size() != 0x10000) ADD_FAILURE() << "memory image of " << image.size() << " bytes";
    image.resize(0x10000);
    return image;
}

// Every byte of the example program is in target memory as the file has it: no breakpoint
// or counter byte was left behind.
inline void expect_program_intact(const std::string& image) {
    for (const auto& [address, value] : s19_bytes(demo_s19()))
        EXPECT_EQ(static_cast<std::uint8_t>(image[address]), value) << "at " << std::hex << address;
}

// The keywords of a debugger's two tables, in table order, from SHOWCOMMANDS's listing in
// the program's output.
inline std::vector<std::string> listed_keywords(const std::string& out) {
    std::vector<std::string> words;
    std::set<std::string> seen;
    const std::regex row(R"(^(\S+) +(-?\d+)\s*$)");
    std::istringstream in(out);
    bool listing = false;
    for (std::string line; std::getline(in, line);) {
        if (line.find("General Commands:") != std::string::npos) listing = true;
        std::smatch m;
        if (listing && std::regex_match(line, m, row) && seen.insert(m[1]).second) words.push_back(m[1]);
    }
    return words;
}

// Each command's output in a run of a macro file: the lines after its echo up to the next echo.
inline std::map<std::string, std::string> command_outputs(const std::string& out) {
    std::map<std::string, std::string> by_command;
    std::istringstream in(out);
    std::string current;
    for (std::string line; std::getline(in, line);) {
        if (!line.empty() && line[0] == '>') {
            current = line.substr(1);
            by_command[current];
            continue;
        }
        if (!current.empty()) by_command[current] += line + "\n";
    }
    return by_command;
}

// A keyword walk's macro run to its EXIT, with a key now and then as a user at the keyboard
// (a run that no breakpoint ends stops at the next one); then every walked word must have
// run, and only those of `not_built` may answer that they are not available.
inline void expect_walk_answers(Program& p, const std::vector<std::string>& walked,
                                const std::set<std::string>& not_built = {}) {
    ASSERT_TRUE(p.wait_until([&p] {
        p.type(" ");
        return p.out.find(">EXIT") != std::string::npos;
    })) << p.out;
    // Rows run without their parameters report errors: the run ends with 2.
    EXPECT_EQ(p.wait_exit(), 2) << p.out << p.err;
    const auto by_keyword = command_outputs(p.out);
    for (const auto& w : walked) {
        const auto it = by_keyword.find(w);
        ASSERT_NE(it, by_keyword.end()) << w << " was not run:\n" << p.out;
        const bool unavailable = it->second.find("Command not available in this program.") != std::string::npos;
        EXPECT_EQ(unavailable, not_built.count(w) == 1) << w << ":\n" << it->second;
    }
}

}  // namespace varnok::e2e
