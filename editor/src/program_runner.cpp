/*
 * Starts external programs for the editor and keeps a store of the commands allowed per project.
 * ProgramRunner splits the parameters into an argument vector, starts the process and, if told to
 * wait, stays with it until it ends or its time limit passes; finish records the result and error
 * text on each way out. ProgramTrust locates the programs of a command list, drops those that need
 * no question, asks about the rest and stores what was allowed. The runner does not consult
 * ProgramTrust itself, so check_commands has to come before run_program.
 */
#include "editor/program_runner.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <system_error>
#include <unistd.h>

#include "base/kstring.h"
#include "editor/files.h"
#include "platform/clock.h"
#include "platform/command_line.h"
#include "platform/event_pump.h"
#include "platform/ini_file.h"
#include "platform/paths.h"

namespace varnok::editor {
namespace fs = std::filesystem;

// An empty result means that the parameters could not be split. A program that is not found still
// yields a vector, so that failure shows up at the start instead.
std::optional<std::vector<std::string>> program_arguments(std::string_view program, std::string_view parameters,
                                                          std::string* error) {
    std::string split_error;
    auto words = split_command_line(parameters, &split_error);
    if (!words) {
        if (error) *error = "The parameters cannot be read: " + split_error + ": " + std::string(parameters);
        return std::nullopt;
    }
    std::vector<std::string> argv;
    argv.reserve(words->size() + 1);
    const std::string name = trim_blanks(program);
    // A program named with a folder is found like any file the user names ("\" or "/", any
    // letter case); a bare name is looked up in PATH when it starts.
    if (has_directory_part(name)) {
        if (auto found = resolve_path(name)) argv.push_back(found->string());
        else argv.push_back(normalize_separators(name));
    } else {
        argv.push_back(name);
    }
    argv.insert(argv.end(), words->begin(), words->end());
    return argv;
}

ProgramRunner::ProgramRunner(Clock& clock, EventPump& pump, ConfirmParameters* confirm)
    : clock_(clock), pump_(pump), confirm_(confirm) {}

// Results are cut to 16 bits, so 65536 would read as 0, the value for success. A nonzero result
// also lets waiting events run before it is returned.
std::uint32_t ProgramRunner::finish(std::uint32_t code, std::string error) {
    last_run_result_ = code & 0xFFFF;
    last_error_ = std::move(error);
    if (last_run_result_ != 0) pump_.process_events();
    return last_run_result_;
}

// With confirm set, the edited text replaces the caller's parameters. The return value covers
// starting and waiting only: a program that ends with a nonzero exit status still gives 0 here,
// and its status is found in last_exit_.
std::uint32_t ProgramRunner::run_program(std::string_view program, std::string& parameters, bool confirm, bool wait) {
    // Cleared first so that a cancelled or failed start does not show the exit of an earlier
    // program.
    last_exit_.reset();
    if (confirm) {
        last_run_result_ = kRunConfirmed;
        std::optional<std::string> edited;
        // With no confirm_ object, edited stays empty and the run counts as cancelled.
        if (confirm_) edited = confirm_->confirm(trim_blanks(program), parameters);
        if (!edited) return finish(kRunCancelled, "Cancelled");
        parameters = *edited;
    }
    std::string error;
    const auto argv = program_arguments(program, parameters, &error);
    if (!argv) return finish(EINVAL, error);

    ProcessOptions options;
    options.working_dir = working_dir_;
    // The separate group lets the kill after a timeout reach the children of the tool as well.
    options.own_process_group = true;
    StartResult started = ProcessRunner::start(*argv, options);
    if (started) ++programs_started_;
    if (!started) return finish(static_cast<std::uint32_t>(started.error_number ? started.error_number : EINVAL),
                                started.error);
    if (!wait) {
        // Ended processes are dropped here, so unwaited_ does not keep growing with each start; it
        // goes on owning the running ones.
        reap_ended();
        unwaited_.push_back(std::move(started.process));
        return finish(0, {});
    }

    ProcessExit exit = started.process.wait(clock_, pump_, wait_limit_);
    if (exit.kind == ProcessExit::Kind::timed_out) {
        // A tool that hangs is ended with everything it started; give it a moment to end
        // cleanly before it is killed.
        started.process.kill(false);
        // Polling every 10 ms for up to kEndGrace gives the tool time to react to the first kill,
        // and ends early once it has.
        const auto asked = clock_.now();
        while (!started.process.poll() && clock_.now() - asked < kEndGrace) clock_.sleep_for(std::chrono::milliseconds(10));
        if (!started.process.poll()) started.process.kill(true);
        started.process.wait();
        const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(*wait_limit_).count();
        return finish(ETIMEDOUT, trim_blanks(program) + " did not end within " + std::to_string(seconds) +
                                     " seconds and was stopped");
    }
    if (exit.kind == ProcessExit::Kind::abandoned) return finish(0, {});  // the editor is ending
    if (exit.kind == ProcessExit::Kind::failed) return finish(ECHILD, exit.error);
    last_exit_ = exit;
    return finish(0, {});
}

std::size_t ProgramRunner::reap_ended() {
    std::erase_if(unwaited_, [](ChildProcess& p) { return p.poll().has_value(); });
    return unwaited_.size();
}

ProgramTrust::ProgramTrust(fs::path store, std::vector<fs::path> trusted_dirs)
    : store_(std::move(store)), trusted_dirs_(std::move(trusted_dirs)) {}

namespace {

// The folders of the user's own PATH (relative entries such as "." are no fixed place).
std::vector<fs::path> user_path_dirs() {
    std::vector<fs::path> dirs;
    const char* path = std::getenv("PATH");
    std::string_view rest = path ? path : "";
    // "/usr/bin::.:/bin" gives /usr/bin and /bin, in PATH order; the empty item and "." are
    // dropped.
    while (!rest.empty()) {
        const auto colon = rest.find(':');
        const std::string_view item = rest.substr(0, colon);
        if (!item.empty() && item.front() == '/') dirs.emplace_back(item);
        if (colon == std::string_view::npos) break;
        rest.remove_prefix(colon + 1);
    }
    return dirs;
}

// Compares whole path elements, not characters: /opt/tools2 does not lie in /opt/tools, though the
// text begins alike. An empty folder contains nothing, so an unset one matches no program.
bool starts_with_dir(const fs::path& a, const fs::path& b) {
    if (b.empty()) return false;
    auto fi = a.begin();
    for (auto di = b.begin(); di != b.end(); ++di, ++fi) {
        if (di->empty() && std::next(di) == b.end()) break;  // a trailing separator
        if (fi == a.end() || *fi != *di) return false;
    }
    return true;
}

// A program is inside a trusted folder when it lies there once both are resolved, or when
// the folder holds it as a link (the build folder's bin/ links to the programs it built).
bool inside(const fs::path& file, const fs::path& dir) {
    std::error_code ec;
    const fs::path b = fs::weakly_canonical(dir, ec);
    if (starts_with_dir(fs::weakly_canonical(file, ec), b)) return true;
    const fs::path parent = fs::absolute(file, ec).lexically_normal().parent_path();
    // Only the folder directly holding the link counts here. With /b/bin as dir, /b/bin/as linking
    // to /b/out/as passes, although its resolved path lies outside.
    return fs::is_symlink(file, ec) && fs::weakly_canonical(parent, ec) == b;
}

constexpr char kFieldSeparator = '\t';

}  // namespace

// A name with a folder part must lead to a regular file and is made absolute; a bare name takes
// the first executable file in PATH. Approvals are stored under the path returned here, so a
// program of the same name elsewhere is asked about anew.
std::optional<fs::path> ProgramTrust::locate_program(std::string_view program) {
    const std::string name = trim_blanks(program);
    if (name.empty()) return std::nullopt;
    std::error_code ec;
    if (has_directory_part(name)) {
        auto found = resolve_path(name);
        if (found && fs::is_regular_file(*found, ec)) return fs::absolute(*found, ec);
        return std::nullopt;
    }
    for (const auto& dir : user_path_dirs()) {
        const fs::path candidate = dir / name;
        if (fs::is_regular_file(candidate, ec) && ::access(candidate.c_str(), X_OK) == 0) return candidate;
    }
    return std::nullopt;
}

// Lines match whole or not at all. A store that is missing, unreadable or over 4 MiB approves
// nothing, so the question is asked again.
bool ProgramTrust::approved(std::string_view wanted) const {
    const TextFile file = read_text_file(store_, 4u * 1024 * 1024);
    if (file.status != TextFile::Status::ok) return false;
    for (const auto& line : split_text_lines(file.text))
        if (line == wanted) return true;
    return false;
}

namespace {

// A name holding a line end or the separator cannot be stored; it is asked about every time.
bool storable(std::string_view s) { return s.find_first_of("\r\n\t") == std::string_view::npos; }

// The stored line: project, program and (when there are any) options, one field each, so that
// a line without options reads as the program alone.
std::string trust_line(std::string_view project, const std::string& program, const std::string& options) {
    std::string line = std::string(project) + kFieldSeparator + program;
    // An approval given with one set of options does not cover another, since approved compares
    // the complete line.
    if (!options.empty()) line += kFieldSeparator + options;
    return line;
}

}  // namespace

std::vector<ProgramTrust::Pending> ProgramTrust::pending(std::string_view project,
                                                         const std::vector<ToolCommandLine>& commands) const {
    std::vector<Pending> out;
    for (const auto& c : commands) {
        const auto found = locate_program(c.program);
        if (!found) continue;  // it cannot start anyway; the start reports that
        const std::string options = trim_blanks(c.options);
        bool ours = false;
        for (const auto& dir : trusted_dirs_) ours = ours || inside(*found, dir);
        // Lying in a trusted folder is enough only for a command with no options or with
        // own_options set; others go on to the store check.
        if (ours && (options.empty() || c.own_options)) continue;
        Pending p{found->string() + (options.empty() ? "" : " " + options), trust_line(project, found->string(), options),
                  storable(project) && storable(found->string()) && storable(options)};
        if (approved(p.stored)) continue;
        bool listed = false;
        // The same command listed twice is asked about once.
        for (const auto& o : out) listed = listed || o.stored == p.stored;
        if (!listed) out.push_back(std::move(p));
    }
    return out;
}

std::vector<std::string> ProgramTrust::unapproved_commands(std::string_view project,
                                                           const std::vector<ToolCommandLine>& commands) const {
    std::vector<std::string> out;
    for (auto& p : pending(project, commands)) out.push_back(std::move(p.shown));
    return out;
}

std::vector<std::string> ProgramTrust::unapproved(std::string_view project, const std::vector<std::string>& programs) const {
    std::vector<ToolCommandLine> commands;
    for (const auto& p : programs) commands.push_back({p, {}});
    return unapproved_commands(project, commands);
}

void ProgramTrust::remember(const std::vector<std::string>& lines) {
    const TextFile old = read_text_file(store_, 4u * 1024 * 1024);
    std::string text = old.status == TextFile::Status::ok ? old.text : std::string();
    // Without this line end, the first new approval would join the last old line and neither would
    // match again.
    if (!text.empty() && text.back() != '\n') text.push_back('\n');
    for (const auto& line : lines) text += line + "\n";
    std::error_code ec;
    fs::create_directories(store_.parent_path(), ec);
    write_file_atomically(store_, text);
}

// Returns true at once when nothing is pending. The answer covers the whole list: a refusal stores
// nothing, while consent remembers the storable lines and leaves the others to be asked about next
// time.
bool ProgramTrust::check_commands(std::string_view project, const std::vector<ToolCommandLine>& commands,
                                  RunQuestion& question) {
    const auto ask = pending(project, commands);
    if (ask.empty()) return true;
    std::vector<std::string> shown;
    for (const auto& p : ask) shown.push_back(p.shown);
    if (!question.allow_programs(project, shown)) return false;
    std::vector<std::string> lines;
    for (const auto& p : ask)
        if (p.storable) lines.push_back(p.stored);
    if (!lines.empty()) remember(lines);
    return true;
}

bool ProgramTrust::check(std::string_view project, const std::vector<std::string>& programs, RunQuestion& question) {
    std::vector<ToolCommandLine> commands;
    for (const auto& p : programs) commands.push_back({p, {}});
    return check_commands(project, commands, question);
}

// Records the commands as allowed without a question; pending leaves out those already approved,
// not found or in need of no approval.
void ProgramTrust::approve_commands(std::string_view project, const std::vector<ToolCommandLine>& commands) {
    std::vector<std::string> lines;
    for (const auto& p : pending(project, commands))
        if (p.storable) lines.push_back(p.stored);
    if (!lines.empty()) remember(lines);
}

}  // namespace varnok::editor
