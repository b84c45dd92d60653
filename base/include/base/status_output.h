#pragma once
// Status output: every message of a program, from a command result to a loader error,
// becomes a status line in one store (the last 2000 lines) shown by a StatusSink and,
// while logging is on, written to the log file. Also the numbered error messages and
// the hex-or-unknown number texts of the windows.
#include <array>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <deque>
#include <functional>
#include <iosfwd>
#include <optional>
#include <string>
#include <string_view>

#include "base/error_messages.h"
#include "base/session_state.h"

namespace varnok {

// Where the lines of the store are shown: the debugger's status list, a programmer's
// status window, stdout of a command-line tool, a library's host callback or nothing.
// Lines arrive with their backspaces applied and bells removed; colour markers (codes
// 1 to 3) are still in them (the status window colours by them, others drop them).
class StatusSink {
public:
    virtual ~StatusSink() = default;
    // A line was appended to the store (the oldest may have been dropped). `open` is
    // true when it is a partial line that later text may extend.
    virtual void line_added(std::string_view text, bool open) = 0;
    // The last line now reads `text` (it grew or was edited by backspaces); `open` is
    // false when this call ended it.
    virtual void last_line_changed(std::string_view text, bool open) = 0;
    // A bell character asked for a beep. Sinks without a speaker ignore it.
    virtual void beep() {}
};

// Shows nothing.
class NullStatusSink final : public StatusSink {
public:
    void line_added(std::string_view, bool) override {}
    void last_line_changed(std::string_view, bool) override {}
};

// Passes every finished line, without colour markers, to a callback (libraries' host
// callbacks, tests). Partial lines are passed once they end.
class CallbackStatusSink final : public StatusSink {
public:
    using Callback = std::function<void(std::string_view line)>;
    explicit CallbackStatusSink(Callback callback) : callback_(std::move(callback)) {}
    void line_added(std::string_view text, bool open) override;
    void last_line_changed(std::string_view text, bool open) override;

private:
    Callback callback_;
};

// Console output for command-line tools and runs without a display: lines without colour
// markers. On a terminal a partial line is shown as it grows and redrawn in place (after a
// carriage return) when backspaces edit it. Anywhere else (a pipe, a file, a build log)
// every line is written once, when it ends, so a progress mark never repeats the line.
class StdoutStatusSink final : public StatusSink {
public:
    static constexpr std::chrono::milliseconds kHoldFor{50};
    static constexpr std::chrono::microseconds kPause{1000};
    // Writes to std::cout, in terminal mode when standard output is a terminal.
    StdoutStatusSink();
    // `terminal`: whether `out` is shown on a terminal; `audible_bell` sends BEL for beeps.
    explicit StdoutStatusSink(std::ostream& out, bool audible_bell = false, bool terminal = false);
    // Ends an open partial line (see flush()); on a terminal the cursor goes to a new line.
    ~StdoutStatusSink() override;
    StdoutStatusSink(const StdoutStatusSink&) = delete;
    StdoutStatusSink& operator=(const StdoutStatusSink&) = delete;

    void line_added(std::string_view text, bool open) override;
    void last_line_changed(std::string_view text, bool open) override;
    void beep() override;
    // Shows what an open partial line holds now: on a terminal it already is on screen; on
    // any other stream it is written out and ended. Text that later extends that line is
    // written when the line ends (only the part not written yet, while the line still
    // begins with it).
    void flush();
    bool terminal() const { return terminal_; }

    // Lines for a pipe or a file (never a terminal) are held and written to `fd` many at a
    // time: each line flushed alone cost more than the command that wrote it. A line that
    // ends `pause` or more after the one before goes out at once (with any held before it);
    // lines that follow each other faster wait until flush_output(), or until a line ends
    // `hold_for` after the last write. `on_held` hears when lines start to wait, so the
    // caller can flush them soon (its event loop going idle, a timer). Held
    // lines also reach `fd` when the program exits and on a fatal or stopping signal. One
    // sink in a program holds at a time; false when another does or this one is on a
    // terminal.
    bool hold_lines(int fd, std::function<void()> on_held = {}, std::chrono::milliseconds hold_for = kHoldFor,
                    std::chrono::microseconds pause = kPause);
    // Writes the held lines (after what `out` itself buffers) and flushes `out`.
    void flush_output();
    // The time the holding goes by (a test gives its own).
    std::function<std::chrono::steady_clock::time_point()> time_source = [] { return std::chrono::steady_clock::now(); };
    // Writes whatever lines a sink holds; async-signal-safe (for a handler that ends the
    // process).
    static void write_held_lines();

    // Whether the process's standard output is a terminal.
    static bool stdout_is_terminal();

private:
    void show(std::string_view text, bool open);
    void keep(std::string_view text, bool open);
    void put(std::string_view text);
    void line_done();
    std::ostream* out_;
    bool audible_bell_;
    bool terminal_;
    std::string shown_;     // terminal: what the open line shows so far
    std::string pending_;   // plain stream: the open line, not yet ended
    std::string flushed_;   // plain stream: what flush() already wrote of the open line
    bool line_open_ = false;
    bool holding_ = false;
    std::function<void()> on_held_;
    std::chrono::milliseconds hold_for_ = kHoldFor;
    std::chrono::microseconds pause_ = kPause;
    // Empty until the first write or line: "long ago" is "nothing yet", never the clock's zero
    // (the steady clock starts at boot, so a fresh machine would look "within the pause").
    std::optional<std::chrono::steady_clock::time_point> last_write_;
    std::optional<std::chrono::steady_clock::time_point> last_line_;
};

// The 66 numbered error messages; empty outside 1 to 66.
std::string_view error_message(int n);
inline std::string_view error_message(ErrorMessage m) { return error_message(static_cast<int>(m)); }

// 2 hex digits for 0 to 255; "UU" for 257 (unimplemented memory); "XX" for 256 and every
// value above 257.
std::string byte_hex_or_unknown(std::uint16_t value);
// 4 hex digits below 65536; "XXXX" from 65536 on.
std::string word_hex_or_unknown(std::uint32_t value);
// "XXXX" when masked is set, else 4 hex digits.
std::string word_hex_or_mask(std::uint16_t value, bool masked);

// Removes the colour-marker characters 1, 2 and 3.
std::string strip_color_markers(std::string_view text);
// Applies backspaces: each deletes itself and the character before it (a leading one
// deletes only itself).
std::string apply_backspaces(std::string_view text);

struct StatusOptions {
    std::size_t max_lines = 2000;
    // The programmers' status window beeps for a bell in a whole line too; the debugger
    // deletes it silently there and beeps only in write_status_text.
    bool bell_beeps_in_lines = false;
};

// The file chooser and question the LOGFILE command needs (the settings and dialog layer
// implements them; command-line tools use PlainLogfileDialogs).
class LogfileDialogs {
public:
    virtual ~LogfileDialogs() = default;
    // Completes the typed name into the file to write: an empty name or one with wildcards
    // opens a file dialog with this title and filter in `directory`. Empty when none
    // results (cancelled).
    virtual std::optional<std::string> complete_output_file(std::string_view name,
                                                            std::string_view title,
                                                            std::string_view filter,
                                                            const std::string& directory) = 0;
    // Modal question with up to three buttons; the number of the button pressed from 1,
    // or -1 when the dialog was closed.
    virtual int ask_three_buttons(std::string_view caption, std::string_view message,
                                  std::string_view button1, std::string_view button2,
                                  std::string_view button3) = 0;
};

// No dialogs: a given name is taken (relative to the directory); an empty or wildcard
// name and every question are answered with Cancel.
class PlainLogfileDialogs final : public LogfileDialogs {
public:
    std::optional<std::string> complete_output_file(std::string_view name, std::string_view title,
                                                    std::string_view filter,
                                                    const std::string& directory) override;
    int ask_three_buttons(std::string_view, std::string_view, std::string_view,
                          std::string_view, std::string_view) override { return -1; }
};

// The LOGFILE ("LF", "LOGFILE") and "_LFR" command as the command language passes it.
struct LogfileCommand {
    bool always_overwrite = false;  // "_LFR"
    std::string file_name;          // second token, empty when absent
    std::string mode;               // third token, empty when absent ("A" append, "R" overwrite)
};

class StatusOutput {
public:
    // Attaches itself to `state` (state.status()); `sink` may be null: the writers then
    // do nothing, as before the status window exists.
    explicit StatusOutput(SessionState& state, StatusSink* sink = nullptr, StatusOptions options = {});
    StatusOutput(const StatusOutput&) = delete;
    StatusOutput& operator=(const StatusOutput&) = delete;
    // Closes an open log without a message and detaches from the session.
    ~StatusOutput();

    void set_sink(StatusSink* sink) { sink_ = sink; }
    StatusSink* sink() const { return sink_; }
    SessionState& state() const { return state_; }

    // ---- writers ----
    // Append one finished line (or finish the open partial line with this text).
    void write_status_line(std::string_view text);
    void write_status_message(std::string_view text) { write_status_line(text); }
    // Add text without ending the line: the first call opens a new last line, further
    // calls extend it. A bell beeps once per bell character.
    void write_status_text(std::string_view text);
    void write_status_text_message(std::string_view text) { write_status_text(text); }
    // End an open partial line (nothing when none is open).
    void end_status_text();
    // While logging: "*" + text padded or cut to 78 + "*" to the log file only.
    void write_log_banner(std::string_view text);
    // The message as a line; at_location and at_location_too open the line "At location "
    // + the last address_digits() hex digits of the error address + " - " for the caller's
    // text; a number without a message writes invalid_error_call. Every message but the
    // warnings and the notes of a stop or an abort counts as an error.
    void report_error(ErrorMessage message);
    // The default beep (through the sink).
    void beep();
    // A line that says a command failed: written as write_status_line, and counted in the
    // session's errors_reported.
    void write_error_line(std::string_view text);
    // Counts an error that a line already written reported.
    void note_error() { ++state_.errors_reported; }

    // ---- the store ----
    const std::deque<std::string>& lines() const { return lines_; }
    bool partial_line_open() const { return partial_line_open_; }
    bool log_write_busy() const { return log_write_busy_; }
    void clear_lines();

    // ---- the log file ----
    bool logging() const { return state_.gui_status.logging(); }
    const std::string& log_file_name() const { return log_name_; }
    // Create (or, with append, extend) the log file and switch logging on, writing
    // "Opening log file " / "Appending to log file " + name. The name is looked up
    // case-insensitively relative to the working directory. On failure writes
    // "File Error : " + the system's message and returns false.
    bool open_log_file(const std::string& name, bool append);
    // Switch logging off and close the file, writing "Log file closed." (or "Error while
    // closing file - " + the system's message); quiet closes without any message.
    bool close_log_file(bool quiet = false);
    // The whole LOGFILE / _LFR command.
    void cmd_logfile(const LogfileCommand& command, LogfileDialogs& dialogs);

private:
    bool silenced() const;
    void log_line(std::string_view text);
    void log_text(std::string_view text);
    void log_failed(bool from_text);
    void append_line(std::string text, bool open);

    SessionState& state_;
    StatusSink* sink_;
    StatusOptions options_;
    std::deque<std::string> lines_;
    bool partial_line_open_ = false;
    bool log_write_busy_ = false;
    std::FILE* log_ = nullptr;
    std::string log_name_;
};

} // namespace varnok
