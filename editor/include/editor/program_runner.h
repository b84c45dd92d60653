#pragma once
// Starts the editor's outside programs (assemblers, compilers, build scripts, the four user
// programs) with an optional confirmation of their parameters, and waits for them with the
// user interface kept alive and a bound on the wait.
//
// The parameters are a command line as the user types it; it is split into words (quotes
// group) and the program gets them as its argument vector. No shell sees them.
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/process_runner.h"

namespace varnok {
class Clock;
class EventPump;
}  // namespace varnok

namespace varnok::editor {

// Outcomes of a run besides 0 (started, and ended when waited for) and system error codes.
inline constexpr std::uint32_t kRunConfirmed = 0x9999;
inline constexpr std::uint32_t kRunCancelled = 0x9990;

// The confirm dialog ("Confirming Command Line Parameters..."): shows the program and lets the
// user edit its parameters. The editor's window implements it; tests script it.
class ConfirmParameters {
public:
    virtual ~ConfirmParameters() = default;
    // The parameters to run with, or nothing for Cancel.
    virtual std::optional<std::string> confirm(std::string_view program, std::string_view parameters) = 0;
};

inline constexpr std::string_view kConfirmCaption = "Confirming Command Line Parameters...";

// The argument vector for a program and its parameter text; empty with `error` set when the
// text cannot be split (an unbalanced quote).
std::optional<std::vector<std::string>> program_arguments(std::string_view program, std::string_view parameters,
                                                          std::string* error);

class ProgramRunner {
public:
    ProgramRunner(Clock& clock, EventPump& pump, ConfirmParameters* confirm = nullptr);

    // Longest wait for a program that is waited for; after it the program and everything it
    // started are ended. Nothing: wait as long as it runs.
    void set_wait_limit(std::optional<std::chrono::milliseconds> limit) { wait_limit_ = limit; }
    std::optional<std::chrono::milliseconds> wait_limit() const { return wait_limit_; }
    // Folder the programs start in (empty: the editor's current folder).
    void set_working_dir(std::filesystem::path dir) { working_dir_ = std::move(dir); }

    // Start `program` with `parameters` (edited in place by the confirm dialog). With `wait`,
    // return when it has ended. The outcome is also kept in last_run_result().
    std::uint32_t run_program(std::string_view program, std::string& parameters, bool confirm, bool wait);

    // 0, kRunCancelled, or a system error code (ENOENT 2 for a program that does not exist,
    // ETIMEDOUT when a waited-for program had to be ended).
    std::uint32_t last_run_result() const { return last_run_result_; }
    // The reason for a non-zero result, for the user.
    const std::string& last_error() const { return last_error_; }
    // How the last waited-for program ended (exit code or signal), when it did.
    const std::optional<ProcessExit>& last_exit() const { return last_exit_; }

    // Time a program gets to end after it was asked to, before it is killed.
    static constexpr std::chrono::milliseconds kEndGrace{2000};

    // How many programs it has started.
    std::size_t programs_started() const { return programs_started_; }

    // Collects the exits of programs started without waiting that have ended since, so none
    // is left behind as a zombie process; the editor calls it every so often. The ones still
    // running are counted.
    std::size_t reap_ended();

private:
    std::uint32_t finish(std::uint32_t code, std::string error);

    Clock& clock_;
    EventPump& pump_;
    ConfirmParameters* confirm_;
    std::optional<std::chrono::milliseconds> wait_limit_;
    std::filesystem::path working_dir_;
    std::uint32_t last_run_result_ = 0;
    std::string last_error_;
    std::optional<ProcessExit> last_exit_;
    std::vector<ChildProcess> unwaited_;  // started without waiting, not yet seen to end
    std::size_t programs_started_ = 0;
};

// Remembers, per project or settings file, which command lines the user allowed to run. A
// project or settings file received from elsewhere names programs and their options that the
// build and run keys start; each exact command line is asked about once before it first runs,
// unless the user wrote it in the editor's own dialogs. A program of the install is no
// exception once the file gives it options of its own: one of them runs whatever command its
// parameter file names, and the debuggers and programmers run the macro and command files
// they are given.
class RunQuestion {
public:
    virtual ~RunQuestion() = default;
    // Ask whether `programs` (full paths, each with its options) named by `project` may run;
    // true: yes. The question's default answer is No.
    virtual bool allow_programs(std::string_view project, const std::vector<std::string>& programs) = 0;
};

// A program and the options it is started with, as a file names them.
struct ToolCommandLine {
    std::string program;
    std::string options;
    // The options are those the editor writes itself (its switches, the placeholders for the
    // file being edited): a program of the install runs with them without asking.
    bool own_options = false;
};

class ProgramTrust {
public:
    // `store` is the file that keeps the answers; `trusted_dirs` are the folders whose
    // programs never need asking (the install's program folder).
    ProgramTrust(std::filesystem::path store, std::vector<std::filesystem::path> trusted_dirs);

    // The full path a program name means: a name with a folder part as found on disk (any
    // letter case, "\" or "/"), else the program found through PATH. Empty when none exists.
    static std::optional<std::filesystem::path> locate_program(std::string_view program);

    // Of `programs` (run without options), those that lie outside the trusted folders and
    // were not allowed for `project` before. The user's PATH is no trusted folder: a file can
    // name any program there.
    std::vector<std::string> unapproved(std::string_view project, const std::vector<std::string>& programs) const;
    // Of `commands`, those whose exact command line was not allowed for `project` before, each
    // as the question shows it (the full path, then the options). A program inside the trusted
    // folders needs no asking without options or with its own (ToolCommandLine::own_options).
    std::vector<std::string> unapproved_commands(std::string_view project,
                                                 const std::vector<ToolCommandLine>& commands) const;

    // True when every program may run: nothing to ask, or the user said yes (remembered).
    bool check(std::string_view project, const std::vector<std::string>& programs, RunQuestion& question);
    bool check_commands(std::string_view project, const std::vector<ToolCommandLine>& commands,
                        RunQuestion& question);
    // Command lines the user wrote in the editor's own dialogs: allowed for `project` from now on.
    void approve_commands(std::string_view project, const std::vector<ToolCommandLine>& commands);

private:
    struct Pending {
        std::string shown;   // for the question
        std::string stored;  // the line that remembers the answer
        bool storable = true;
    };
    std::vector<Pending> pending(std::string_view project, const std::vector<ToolCommandLine>& commands) const;
    bool approved(std::string_view line) const;
    void remember(const std::vector<std::string>& lines);

    std::filesystem::path store_;
    std::vector<std::filesystem::path> trusted_dirs_;
};

}  // namespace varnok::editor
