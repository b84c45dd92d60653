#pragma once
// The debugger's 72 numbered messages, with repeat suppression: a message repeated in a
// tight loop shows twice, then stays silent until a pause of at least 500 ms (unless a
// log file is being written, which gets every repeat).
#include <chrono>
#include <cstdint>
#include <string_view>

#include "platform/clock.h"
#include "base/status_output.h"

namespace varnok {

inline constexpr int kDebuggerMessageCount = 72;

// Message n (1 to 72); empty outside.
std::string_view debugger_message(int n);

class DebuggerMessages {
public:
    DebuggerMessages(StatusOutput& status, Clock& clock) : status_(status), clock_(clock) {}

    // Off at start; the program turns it on once it begins reading its command line.
    bool output_enabled = false;

    // Writes message n as partial text; a message that ends in "." also ends the line
    // (message 22 "Invalid map file : " is left open for the caller's file name).
    void show_debugger_message(int n);

private:
    StatusOutput& status_;
    Clock& clock_;
    int last_number_ = 255;
    std::uint16_t repeat_count_ = 0;
    std::chrono::milliseconds last_tick_{0};
};

} // namespace varnok
