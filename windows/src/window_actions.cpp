/*
 * Connects the windows to the command loop by forwarding commands, messages and focus changes,
 * while questions to the user go through callbacks that can be set from outside.
 */
#include "windows/window_actions.h"

#include "session/command/command_loop.h"

namespace varnok::ui {

void LoopWindowActions::execute_command(std::string_view line) { loop_.execute_command(line); }

void LoopWindowActions::status_line(std::string_view text) { loop_.status().write_status_line(text); }

void LoopWindowActions::report_error(ErrorMessage message) { loop_.status().report_error(message); }

void LoopWindowActions::focus_command_box(char key) { loop_.focus_command_box(key); }

std::optional<std::string> LoopWindowActions::input_box(std::string_view caption, std::string_view prompt) {
    // With no callback set the result is std::nullopt, so callers must be ready for no answer.
    return ask_text ? ask_text(caption, prompt) : std::nullopt;
}

std::optional<std::size_t> LoopWindowActions::pick(std::string_view caption, const std::vector<std::string>& rows) {
    return ask_pick ? ask_pick(caption, rows) : std::nullopt;
}

} // namespace varnok::ui
