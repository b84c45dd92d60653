#pragma once
// The window actions of a debugger: over its command loop and dialogs.
#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "shell/window_actions.h"

namespace varnok {
class CommandLoop;
}

namespace varnok::ui {

// Over the command loop. The boxes come from the program (nothing without them: a program
// without a display answers every box with Cancel).
class LoopWindowActions final : public WindowActions {
public:
    explicit LoopWindowActions(CommandLoop& loop) : loop_(loop) {}

    std::function<std::optional<std::string>(std::string_view, std::string_view)> ask_text;
    std::function<std::optional<std::size_t>(std::string_view, const std::vector<std::string>&)> ask_pick;

    void execute_command(std::string_view line) override;
    void status_line(std::string_view text) override;
    void report_error(ErrorMessage message) override;
    void focus_command_box(char key) override;
    std::optional<std::string> input_box(std::string_view caption, std::string_view prompt) override;
    std::optional<std::size_t> pick(std::string_view caption, const std::vector<std::string>& rows) override;

private:
    CommandLoop& loop_;
};

} // namespace varnok::ui
