#pragma once
// What a window's model does besides drawing: every change of the target goes out as a
// command line through the program's one entry (so it is echoed, logged and recorded like a
// typed command); messages, error numbers, input boxes, pick lists, help and keys for the
// command box. The program implements it; model tests record the calls.
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/error_messages.h"

namespace varnok::ui {

class WindowActions {
public:
    virtual ~WindowActions() = default;
    virtual void execute_command(std::string_view line) = 0;
    virtual void status_line(std::string_view text) = 0;
    virtual void report_error(ErrorMessage message) = 0;
    // A key typed in a window goes to the command box.
    virtual void focus_command_box(char key) = 0;
    // An input box; nothing when cancelled.
    virtual std::optional<std::string> input_box(std::string_view caption, std::string_view prompt) = 0;
    // A pick list; the chosen row, nothing when cancelled.
    virtual std::optional<std::size_t> pick(std::string_view caption, const std::vector<std::string>& rows) = 0;
    // Opens a help topic; false when there is no help to open.
    virtual bool open_help(std::string_view /*topic*/) { return false; }
};

} // namespace varnok::ui
