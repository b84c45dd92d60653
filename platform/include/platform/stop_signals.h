#pragma once
// SIGINT and SIGTERM as a request to stop, for programs that must put things back before
// they end (breakpoint bytes in a target, an open log file). The handler does nothing but
// write the signal's number into a pipe; the program reads it from its event loop and its
// wait loops (take()) and does the work there. A second signal (or the first while the
// program starts) gives the program a second to end by itself, then ends the process with
// 128 + that signal (it takes SIGALRM for this).
// One StopSignals at a time in a process; its destruction puts the earlier signal actions
// back.
#include <optional>
#include <string>

namespace varnok {

class StopSignals {
public:
    StopSignals();
    ~StopSignals();
    StopSignals(const StopSignals&) = delete;
    StopSignals& operator=(const StopSignals&) = delete;

    // False when the pipe or the handlers could not be set up (the signals then keep their
    // default action).
    bool installed() const { return installed_; }
    // Readable while a signal waits to be taken (for the event loop's socket notifier).
    int fd() const;
    // The oldest signal received and not yet taken; never blocks.
    std::optional<int> take();

    // While the program starts, the first signal already sets the deadline.
    static void set_starting(bool starting);
    // Called (from the signal handler: async-signal-safe code only) just before the deadline
    // ends the process, to write out what would be lost; null for nothing.
    static void set_last_words(void (*last_words)());

    // "SIGINT", "SIGTERM", else "signal N".
    static std::string name(int signal);

private:
    bool installed_ = false;
};

}  // namespace varnok
