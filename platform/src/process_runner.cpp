/*
 * Starts other programs with posix_spawn and follows them until they end. ProcessRunner::start()
 * prepares redirections, signals, arguments and environment, and hands the new process id to a
 * ChildProcess, which polls, waits or kills. An exit status can be collected from the kernel only
 * once, so ChildProcess keeps it and answers later calls from there. A program still running when
 * its ChildProcess goes away moves to a list shared under a mutex, which the next start() clears
 * of those that have ended.
 */
#include "platform/process_runner.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <mutex>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "platform/clock.h"
#include "platform/event_pump.h"

extern char** environ;

namespace varnok {
namespace fs = std::filesystem;

namespace {

// Programs left running when their ChildProcess went away; reaped when they end so they do
// not stay zombies for the life of the caller.
std::mutex g_orphans_mutex;
// Touch only with g_orphans_mutex held.
std::vector<pid_t> g_orphans;

// Waits for the listed ids one by one rather than for any child, which would take exit statuses
// that live ChildProcess objects still need.
void reap_orphans() {
    std::lock_guard lock(g_orphans_mutex);
    std::erase_if(g_orphans, [](pid_t pid) {
        int status = 0;
        const pid_t r = ::waitpid(pid, &status, WNOHANG);
        // ECHILD means there is no such child to wait for any more, so the id is dropped as well.
        return r == pid || (r < 0 && errno == ECHILD);
    });
}

void adopt_orphan(pid_t pid) {
    std::lock_guard lock(g_orphans_mutex);
    g_orphans.push_back(pid);
}

ProcessExit exit_from_status(int status) {
    ProcessExit e;
    if (WIFEXITED(status)) {
        e.kind = ProcessExit::Kind::exited;
        e.code = WEXITSTATUS(status);
    } else if (WIFSIGNALED(status)) {
        e.kind = ProcessExit::Kind::signaled;
        e.signal = WTERMSIG(status);
        // The shell's convention: a program ended by SIGKILL (9) reports code 137.
        e.code = 128 + e.signal;
    }
    return e;
}

// Sole owner of a descriptor, closing it on every early return of start(). -1 means none.
class Fd {
public:
    Fd() = default;
    explicit Fd(int fd) : fd_(fd) {}
    ~Fd() {
        if (fd_ >= 0) ::close(fd_);
    }
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
    int get() const { return fd_; }
    void reset(int fd) {
        if (fd_ >= 0) ::close(fd_);
        fd_ = fd;
    }

private:
    int fd_ = -1;
};

// With `inherit` the descriptor stays -1, which start() takes as nothing to redirect.
bool open_output(const OutputRedirect& r, Fd& fd, StartResult& result, const char* stream) {
    if (r.mode == OutputMode::inherit) return true;
    int flags = O_WRONLY | O_CREAT | O_CLOEXEC;
    flags |= r.mode == OutputMode::overwrite ? O_TRUNC : O_APPEND;
    const int f = ::open(r.file.c_str(), flags, 0666);
    if (f < 0) {
        result.error_number = errno;
        result.error = std::string("Cannot open ") + r.file.string() + " for " + stream + ": " +
                       std::strerror(errno);
        return false;
    }
    fd.reset(f);
    return true;
}

bool same_file(const OutputRedirect& a, const OutputRedirect& b) {
    if (a.mode == OutputMode::inherit || b.mode == OutputMode::inherit) return false;
    if (a.file == b.file) return true;
    std::error_code ec;
    // Compares the files themselves, so two spellings or a link to one file match. It needs the
    // file to exist, so stdout must be opened before this is asked.
    return fs::equivalent(a.file, b.file, ec);
}

} // namespace

ChildProcess::~ChildProcess() {
    if (pid_ > 0 && !exit_) {
        // poll() collects a program that has already ended; only one still running needs adopting.
        if (!poll()) adopt_orphan(pid_);
    }
}

// The source is left with -1, so its destructor neither waits for nor adopts the program that
// moved away.
ChildProcess::ChildProcess(ChildProcess&& other) noexcept
    : pid_(std::exchange(other.pid_, -1)), group_leader_(other.group_leader_), exit_(std::move(other.exit_)) {}

ChildProcess& ChildProcess::operator=(ChildProcess&& other) noexcept {
    if (this != &other) {
        // The program held so far is given up the same way as in the destructor.
        if (pid_ > 0 && !exit_ && !poll()) adopt_orphan(pid_);
        pid_ = std::exchange(other.pid_, -1);
        group_leader_ = other.group_leader_;
        exit_ = std::move(other.exit_);
    }
    return *this;
}

// Empty means still running. Once a result is in, every later call returns the same one.
std::optional<ProcessExit> ChildProcess::poll() {
    if (exit_) return exit_;
    if (pid_ <= 0) {
        ProcessExit e;
        e.error = "No program was started";
        return e;
    }
    int status = 0;
    pid_t r;
    do {
        r = ::waitpid(pid_, &status, WNOHANG);
    } while (r < 0 && errno == EINTR);
    if (r == 0) return std::nullopt;
    if (r < 0) {
        ProcessExit e;
        e.error = std::string("Cannot wait for the program: ") + std::strerror(errno);
        // A failed wait is kept as the final result too, so callers that loop on poll() come to an
        // end.
        exit_ = e;
        return exit_;
    }
    exit_ = exit_from_status(status);
    return exit_;
}

ProcessExit ChildProcess::wait() {
    if (exit_) return *exit_;
    // With no program started, poll() always returns a value, its error result.
    if (pid_ <= 0) return *poll();
    int status = 0;
    pid_t r;
    do {
        r = ::waitpid(pid_, &status, 0);
    } while (r < 0 && errno == EINTR);
    if (r < 0) {
        ProcessExit e;
        e.error = std::string("Cannot wait for the program: ") + std::strerror(errno);
        exit_ = e;
        return e;
    }
    exit_ = exit_from_status(status);
    return *exit_;
}

// Waits while events keep being served. On a timeout or when the pump is terminating, the program
// is left running and the caller decides whether to kill it. The timeout is checked once per
// round, so it may be noticed about one interval late.
ProcessExit ChildProcess::wait(Clock& clock, EventPump& pump, std::optional<std::chrono::nanoseconds> timeout,
                               std::chrono::nanoseconds interval) {
    const auto start = clock.now();
    for (;;) {
        if (auto e = poll()) return *e;
        pump.process_events();
        // Handling events can take a while; an exit during that time wins over the termination and
        // timeout checks.
        if (auto e = poll()) return *e;
        if (pump.terminating()) {
            ProcessExit e;
            e.kind = ProcessExit::Kind::abandoned;
            return e;
        }
        if (timeout && clock.now() - start >= *timeout) {
            ProcessExit e;
            e.kind = ProcessExit::Kind::timed_out;
            return e;
        }
        clock.sleep_for(interval);
    }
}

bool ChildProcess::kill(bool force) {
    // poll() comes first because an ended program's id may be reused once collected, and the
    // signal must not reach a stranger.
    if (pid_ <= 0 || poll()) return false;
    const int sig = force ? SIGKILL : SIGTERM;
    // A negative id signals the whole group, including programs the child started in it. If that
    // fails, the child alone is tried.
    if (group_leader_ && ::kill(-pid_, sig) == 0) return true;
    return ::kill(pid_, sig) == 0;
}

StartResult ProcessRunner::start(const std::vector<std::string>& argv, const ProcessOptions& options) {
    reap_orphans();
    StartResult result;
    if (argv.empty() || argv.front().empty()) {
        result.error_number = EINVAL;
        result.error = "No program named to start";
        return result;
    }
    std::string program = argv.front();
    // As in a shell, a name without a slash is looked up in PATH.
    const bool search = program.find('/') == std::string::npos;
    if (!search && program.front() != '/') {
        // A working folder must not change which program a relative path names.
        std::error_code ec;
        program = fs::absolute(program, ec).string();
    }
    if (!options.working_dir.empty()) {
        std::error_code ec;
        // Checked up front so that the message can name the folder; a failed spawn gives only an
        // error number.
        if (!fs::is_directory(options.working_dir, ec)) {
            result.error_number = ENOENT;
            result.error = "Cannot start " + argv.front() + ": the working folder " +
                           options.working_dir.string() + " does not exist";
            return result;
        }
    }

    Fd out, err, in;
    if (!open_output(options.stdout_to, out, result, "standard output")) return result;
    const bool shared = same_file(options.stdout_to, options.stderr_to);
    if (!shared && !open_output(options.stderr_to, err, result, "standard error")) return result;
    if (options.stdin_null) {
        // The close-on-exec flag keeps this descriptor out of the child; the copy dup2 makes on
        // the standard number does not carry it.
        in.reset(::open("/dev/null", O_RDONLY | O_CLOEXEC));
        if (in.get() < 0) {
            result.error_number = errno;
            result.error = std::string("Cannot open /dev/null: ") + std::strerror(errno);
            return result;
        }
    }

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    if (in.get() >= 0) posix_spawn_file_actions_adddup2(&actions, in.get(), STDIN_FILENO);
    if (out.get() >= 0) posix_spawn_file_actions_adddup2(&actions, out.get(), STDOUT_FILENO);
    // Both streams use one open file and so one write position. Opened twice, they would overwrite
    // each other's output.
    if (shared && out.get() >= 0) posix_spawn_file_actions_adddup2(&actions, out.get(), STDERR_FILENO);
    else if (err.get() >= 0) posix_spawn_file_actions_adddup2(&actions, err.get(), STDERR_FILENO);
    if (!options.working_dir.empty())
        posix_spawn_file_actions_addchdir_np(&actions, options.working_dir.c_str());

    posix_spawnattr_t attr;
    posix_spawnattr_init(&attr);
    // The child starts with default signal handling and an empty mask whatever the caller set.
    sigset_t all, none;
    sigfillset(&all);
    sigemptyset(&none);
    posix_spawnattr_setsigdefault(&attr, &all);
    posix_spawnattr_setsigmask(&attr, &none);
    short flags = POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK;
    if (options.own_process_group) {
        // Group 0 means a new group with the child's own id, which is what lets kill() address it
        // as -pid.
        posix_spawnattr_setpgroup(&attr, 0);
        flags |= POSIX_SPAWN_SETPGROUP;
    }
    posix_spawnattr_setflags(&attr, flags);

    std::vector<char*> args;
    args.reserve(argv.size() + 1);
    // The child sees the resolved program path as its argument 0, not the relative spelling in
    // argv.
    args.push_back(program.data());
    for (std::size_t i = 1; i < argv.size(); ++i) args.push_back(const_cast<char*>(argv[i].c_str()));
    args.push_back(nullptr);

    std::vector<std::string> env_strings;
    std::vector<char*> env;
    char** envp = environ;
    if (!options.environment.empty()) {
        for (char** e = environ; e && *e; ++e) {
            std::string_view entry(*e);
            const auto eq = entry.find('=');
            // An entry without '=' counts as a name in full, since `eq` is then npos.
            const std::string_view name = entry.substr(0, eq);
            bool replaced = false;
            for (const auto& [k, v] : options.environment)
                if (k == name) replaced = true;
            if (!replaced) env_strings.emplace_back(entry);
        }
        for (const auto& [k, v] : options.environment) env_strings.push_back(k + "=" + v);
        // Taken only once env_strings is complete, as growing the vector could move the strings
        // and leave these pointers dangling.
        for (auto& s : env_strings) env.push_back(s.data());
        env.push_back(nullptr);
        envp = env.data();
    }

    pid_t pid = -1;
    const int rc = search ? ::posix_spawnp(&pid, program.c_str(), &actions, &attr, args.data(), envp)
                          : ::posix_spawn(&pid, program.c_str(), &actions, &attr, args.data(), envp);
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attr);
    // posix_spawn returns the error number itself and does not promise to set errno.
    if (rc != 0) {
        result.error_number = rc;
        result.error = "Cannot start " + argv.front() + ": " + std::strerror(rc);
        return result;
    }
    result.process = ChildProcess(pid, options.own_process_group);
    return result;
}

// Blocks until the program ends. A failed start comes back as Kind::failed, so callers handle a
// single result type.
ProcessExit ProcessRunner::run(const std::vector<std::string>& argv, const ProcessOptions& options) {
    StartResult started = start(argv, options);
    if (!started) {
        ProcessExit e;
        e.kind = ProcessExit::Kind::failed;
        e.error = started.error;
        return e;
    }
    return started.process.wait();
}

} // namespace varnok
