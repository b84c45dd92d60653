#pragma once
// Developer trace text files. A trace collects its entries in memory while its file is
// open and writes them out when it is closed; nothing is collected while it is closed.
//
// Entry format: "[" + 8 hex digits + "]    " + 5 blanks per routine level + text. The
// digits are 00000000, or with time stamps the microseconds since the previous entry.
// One TraceFile class serves every build; the options give each its depth-error prefix
// ("DEBUGTEXT", "DEBUGBREVIK", "DEBUGICD"), its stamps and its stored form.
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "base/timer.h"

namespace varnok {

struct TraceOptions {
    // Written as "<prefix> : error in keeping routine depth" when a routine is left at
    // depth 0.
    std::string depth_error_prefix = "DEBUGTEXT";
    // Entries stamped with the microseconds since the previous entry (needs a timer).
    bool time_stamps = false;
    // Every entry is one line: each gets its own prefix and CR LF is added when written.
    bool entry_per_line = false;
    // The stored form is scrambled (scramble_trace_bytes); a private format, not security.
    bool scrambled = false;
};

class TraceFile {
public:
    // `timer` is read only with time_stamps; it must outlive the trace.
    explicit TraceFile(TraceOptions options = {}, HiresTimer* timer = nullptr);
    TraceFile(const TraceFile&) = delete;
    TraceFile& operator=(const TraceFile&) = delete;
    // Writes out what was collected, as close() does.
    ~TraceFile();

    // Close an open trace first, then create the file anew (an empty file at once, so a
    // bad path shows now); false when it cannot be created (the trace stays closed).
    bool open(const std::filesystem::path& path);
    bool is_open() const { return open_; }
    // Add text to the current output line (the first text of a line gets the prefix).
    void text(std::string_view text);
    // text(text + CR LF); the next text starts a new line.
    void line(std::string_view text);
    // End a started line, write the name as a line, one level deeper.
    void enter_routine(std::string_view name);
    // End a started line, one level up; at depth 0 the depth-error line instead.
    void leave_routine();
    // Write every entry to the file and close it; false on a write error (the entries
    // are dropped and the trace is closed all the same).
    bool close();
    // At program exit: line("Done.") and close().
    void finish();

    const std::vector<std::string>& entries() const { return entries_; }
    unsigned depth() const { return depth_; }
    const std::filesystem::path& path() const { return path_; }

private:
    std::string prefix();
    TraceOptions options_;
    HiresTimer* timer_;
    bool open_ = false;
    bool line_started_ = false;
    unsigned depth_ = 0;
    std::uint32_t last_stamp_ = 0;
    bool have_stamp_ = false;
    std::vector<std::string> entries_;
    std::filesystem::path path_;
};

// The debugger's three trace units with their own names: `textout` (the trace text file,
// opened by DEBUGINT), `debugout` (routine nesting, used by the debug-information readers)
// and the time-stamp logger (elapsed-time stamps, scrambled output).
class TraceFiles {
public:
    explicit TraceFiles(HiresTimer* timer = nullptr);

    // textout
    bool trace_open(const std::filesystem::path& path) { return textout.open(path); }
    void trace_text(std::string_view text) { textout.text(text); }
    void trace_line(std::string_view text) { textout.line(text); }
    bool trace_close() { return textout.close(); }

    // debugout
    bool debug_open_file(const std::filesystem::path& path) { return debugout.open(path); }
    void debug_text(std::string_view text) { debugout.text(text); }
    void debug_text_line(std::string_view text) { debugout.line(text); }
    void debug_enter_routine(std::string_view name) { debugout.enter_routine(name); }
    void debug_leave_routine() { debugout.leave_routine(); }
    bool debug_close() { return debugout.close(); }

    // time-stamp logger
    bool stamp_open(const std::filesystem::path& path) { return stamp.open(path); }
    void stamp_text(std::string_view text) { stamp.text(text); }
    bool stamp_close() { return stamp.close(); }

    // At program exit every open unit writes "Done." and closes.
    void program_exit();

    TraceFile textout;
    TraceFile debugout;
    TraceFile stamp;
};

// The scrambled form: each byte is XORed with the previous plain byte, then increased by
// a running offset that starts at a fixed value and grows by a fixed step per byte.
std::string scramble_trace_bytes(std::string_view plain);
std::string unscramble_trace_bytes(std::string_view scrambled);

} // namespace varnok
