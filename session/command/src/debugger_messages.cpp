/*
 * Turns numbered debugger messages into text on the status display and marks the command as failed
 * when the message is an error. A message passes through three steps: it is classed as error or
 * notice, checked against the previous message so that a quick stream of repeats does not flood
 * the display, and then written. The repeat check relies on the last number, a repeat count and a
 * time kept between calls.
 */
#include "session/command/debugger_messages.h"

#include <array>
#include <string>

namespace varnok {

namespace {

// The position in this list is the message number minus one, so a text inserted in the middle
// shifts the ones after it away from their DebuggerMessage values. Too many texts fail to compile,
// but too few leave empty entries at the end, which are then not shown.
constexpr std::array<std::string_view, kDebuggerMessageCount> messages = {
    "Unrecognizable or improper parameter value.",
    "Unable to go into background mode.",
    "Attempt to set breakpoint on odd address.",
    "Preset breakpoint encountered.",
    "WARNING - Device is secure. Flash is not accessible.",
    "You must have an installed port - specify LPT1, LPT2, or LPT3.",
    "CPU reset by debugger.",
    "Error in address value.",
    "Too many breakpoints set.",
    "Macro already in progress.",
    "Could not write breakpoint to hardware.",
    "Aborted by user.",
    "Hardware breakpoint signal received from Brevik cable.",
    "Too many counters set.",
    "Could not write counter to hardware.",
    "No executable code generated for this line.",
    "Attempt to set counter on odd address.",
    "Attempt to set counter at previously defined breakpoint.",
    "Not enough memory for trace buffer.",
    "Insufficient PC memory available for this command.",
    "Error in symbol.",
    "Invalid map file : ",
    "Debugger supplied DSACK - probable memory implementation error.",
    "Not ready response from chip - try a RESET.",
    "BERR Terminated bus cycle - Debugger Supplied DSACK.",
    "Word and longword access must be on an even address.",
    "Illegal command error from CPU - try a RESET.",
    "Source not available for this module.",
    "File I/O error on module file.",
    "File read error on module file.",
    "Debugger retrying force to background mode.",
    "File close error on module file.",
    "No files with extension .BREVIK found.",
    "No more room for variables, hit F6 to edit window.",
    "Attempt to set a breakpoint where a counter exists.",
    "Too many source files listed in map files.",
    "WARNING - stack pointer not on a word boundary.",
    "First address must be less than second address.",
    "ERROR - data does not fit in a word.",
    "ERROR - relative address does not fit in a word.",
    "ERROR - displacement does not fit in a word.",
    "An illegal or unidentified operand was encountered.",
    "ERROR - data does not fit in a byte.",
    "ERROR - data must be in the range 1 to 8.",
    "Instructions allowed only on even byte boundaries.",
    "Directory error during MACS command.",
    "ERROR - data must be in the range 0 to 7.",
    "ERROR - opcode size not allowed.",
    "Macro recording already in progress.",
    "Specified file not found.",
    "Command not available for 360 or 340 chips.",
    "Error reading hex from file.",
    "Error - starting address not on an even boundary.",
    "Error in starting address.",
    "Error in ending address.",
    "Command terminated by operator.",
    "Correct usage - CAPTURE filename  -or- CAPTUREOFF.",
    "Capture file closed.",
    "DOS error after shell = ",
    "Can not enter background mode\a\a.",
    "Source not showing for SS command.",
    "There are no symbols.",
    "Error in baud rate.",
    "Error in opening COM port from command line.",
    "Error in frequency on command line.",
    "Error in SIM type on command line.",
    "Error - invalid command line parameter.",
    "Error - displacement does not fit in a byte.",
    "Specified drive is Invalid or Not Ready.",
    "Specified path is invalid.",
    "Error - io_delay_cnt must be set for running.",
    "WARNING - Device RESET detected.",
};

// How a run stopped, what the user chose, and the warnings: the command itself did what it
// was asked.
bool is_error(DebuggerMessage message) {
    // The default makes a newly added message count as an error. A notice or warning has to be
    // listed here by name to keep the command from being marked as failed.
    switch (message) {
    case DebuggerMessage::preset_breakpoint:
    case DebuggerMessage::device_secure:
    case DebuggerMessage::cpu_reset:
    case DebuggerMessage::aborted_by_user:
    case DebuggerMessage::hardware_breakpoint_signal:
    case DebuggerMessage::no_source:
    case DebuggerMessage::retrying_background:
    case DebuggerMessage::odd_stack_pointer:
    case DebuggerMessage::terminated_by_operator:
    case DebuggerMessage::capture_closed:
    case DebuggerMessage::device_reset:
        return false;
    default:
        return true;
    }
}

} // namespace

std::string_view debugger_message(int n) {
    // Numbers start at 1: number 4 reads messages[3], "Preset breakpoint encountered." Anything
    // out of range gives an empty text instead of reading outside the array.
    if (n < 1 || n > kDebuggerMessageCount) return {};
    return messages[static_cast<std::size_t>(n - 1)];
}

void DebuggerMessages::show_debugger_message(DebuggerMessage message) {
    // With output switched off nothing happens at all: no error is noted and the repeat state
    // stays as it was.
    if (!output_enabled) return;
    // A repeat that is not shown is still an error of the command.
    if (is_error(message)) status_.note_error();
    const int n = static_cast<int>(message);
    const auto now = std::chrono::duration_cast<std::chrono::milliseconds>(clock_.now());
    if (n == last_number_) {
        ++repeat_count_;
        // The first two showings pass, since the first clears last_tick_ and the second makes the
        // count 1. The third, with count 2, is hidden if it comes within 500 ms of the one before.
        // Hidden repeats also renew the time, so a steady stream every 100 ms stays hidden until
        // there is a pause of 500 ms. While logging is on, no repeat is hidden.
        if (last_tick_ && now - *last_tick_ < std::chrono::milliseconds(500) && repeat_count_ > 1 &&
            !status_.logging()) {
            last_tick_ = now;
            return;
        }
        // After a pause the count starts over, so the next repeat makes it 1 and is shown as well,
        // before hiding can begin again.
        if (repeat_count_ > 1) repeat_count_ = 0;
        last_tick_ = now;
    } else {
        repeat_count_ = 0;
        last_tick_.reset();
        last_number_ = n;
    }
    std::string_view text = debugger_message(n);
    if (text.empty()) return;
    status_.write_status_text(text);
    // Texts such as "Invalid map file : " have no full stop and skip this call, which leaves them
    // without the empty status line that follows the others.
    if (text.back() == '.') status_.write_status_line("");
}

} // namespace varnok
