#pragma once
// Starting other programs: always with an argument vector (no shell ever parses a command
// line), optionally with standard output and error sent to files, and waiting for the exit
// code while the caller's windows stay alive.
#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <sys/types.h>

namespace varnok {

class Clock;
class EventPump;

enum class OutputMode : std::uint8_t {
    inherit,    // keep the caller's stream
    overwrite,  // create or truncate the file
    append,     // create the file or write after its end
};

struct OutputRedirect {
    OutputMode mode = OutputMode::inherit;
    std::filesystem::path file;  // used unless mode is inherit
};

struct ProcessOptions {
    // Folder the program starts in (empty: the caller's current folder).
    std::filesystem::path working_dir;
    OutputRedirect stdout_to;
    OutputRedirect stderr_to;   // naming the same file as stdout_to shares one open file
    bool stdin_null = false;    // read from /dev/null instead of the caller's input
    // Start the program as the leader of a new process group, so that kill() also ends
    // whatever it started itself (the tools a build script runs).
    bool own_process_group = false;
    // Added to (or replacing in) the caller's environment.
    std::vector<std::pair<std::string, std::string>> environment;
};

// How a waited-for program ended.
struct ProcessExit {
    enum class Kind : std::uint8_t {
        exited,      // `code` holds its exit code
        signaled,    // killed by signal `signal`; `code` is 128 + signal, as shells report it
        timed_out,   // still running when the wait's time limit passed
        abandoned,   // the event pump asked the program to end while waiting
        failed,      // waiting failed (see `error`)
    };
    Kind kind = Kind::failed;
    int code = -1;
    int signal = 0;
    std::string error;

    bool finished() const { return kind == Kind::exited || kind == Kind::signaled; }
};

// A started program. Destroying a running one leaves it running (it is reaped later);
// call kill() first to end it.
class ChildProcess {
public:
    ChildProcess() = default;
    explicit ChildProcess(pid_t pid, bool group_leader = false) : pid_(pid), group_leader_(group_leader) {}
    ~ChildProcess();
    ChildProcess(ChildProcess&& other) noexcept;
    ChildProcess& operator=(ChildProcess&& other) noexcept;
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;

    pid_t pid() const { return pid_; }
    bool valid() const { return pid_ > 0; }

    // Non-blocking: the exit once the program has ended, else empty.
    std::optional<ProcessExit> poll();
    // Block until the program ends (no pumping; for command-line tools).
    ProcessExit wait();
    // Poll every `interval`, calling `pump` between polls, until the program ends, `timeout`
    // passes on `clock` (when given), or the pump reports that the caller is terminating.
    ProcessExit wait(Clock& clock, EventPump& pump,
                     std::optional<std::chrono::nanoseconds> timeout = std::nullopt,
                     std::chrono::nanoseconds interval = std::chrono::milliseconds(10));
    // Send SIGTERM (or SIGKILL when `force`); false when the program already ended. A program
    // started with its own process group gets the signal together with its whole group.
    bool kill(bool force = false);

    // The exit, once known.
    const std::optional<ProcessExit>& exit() const { return exit_; }

private:
    pid_t pid_ = -1;
    bool group_leader_ = false;
    std::optional<ProcessExit> exit_;
};

struct StartResult {
    ChildProcess process;   // valid() only when started
    std::string error;      // why it did not start, for the user
    int error_number = 0;   // errno of the failure (ENOENT for a missing program)
    explicit operator bool() const { return process.valid(); }
};

class ProcessRunner {
public:
    // argv[0] is the program: a name without "/" is looked up in PATH; a relative path is
    // taken from the caller's current folder (not the working folder given in options).
    static StartResult start(const std::vector<std::string>& argv, const ProcessOptions& options = {});

    // Start and wait without pumping; the exit, or kind failed with the start error.
    static ProcessExit run(const std::vector<std::string>& argv, const ProcessOptions& options = {});
};

} // namespace varnok
