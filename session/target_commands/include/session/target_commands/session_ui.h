#pragma once
// What the shared target commands ask of the program's windows and dialogs. A console
// session and the tests implement only what they look at: the notices to the windows have
// quiet defaults, and a command whose whole action is a window this program lacks answers
// "Command not available in this program." (CommandException), never nothing.
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "base/session_state.h"
#include "session/command/command_sets.h"
#include "session/target_commands/session_services.h"

namespace varnok {

// Main-window buttons the run commands disable while they run.
enum class RunButton { go, source_go, step, source_step, step_forever, source_step_forever, reset };

class TargetSessionUi {
public:
    virtual ~TargetSessionUi() = default;

    virtual void set_button_enabled(RunButton, bool) {}
    // MCU status window: target voltage text ("3.25v").
    virtual void show_target_voltage(std::string_view) {}
    // The CPU window shows only a new PC (source stepping without redraw).
    virtual void show_cpu_pc(std::uint32_t) {}
    // ---- commands that are a window's action (STACK, SHOWTRACE, ASCIIF3/ASCIIF6, R) ----
    virtual void show_stack_window_modal() { not_available(); }
    virtual void trace_window_refresh() { not_available(); }
    virtual void memory_window_apply_format(int /*window*/) { not_available(); }
    virtual void register_block_command(const std::string& /*pattern*/) { not_available(); }
    // An error box with an Abort button (start-up errors).
    virtual void error_box(std::string_view /*text*/) {}
    // The terminal window's serial port and the UDP remote control; null when the program
    // has none.
    virtual TerminalPort* terminal_port() { return nullptr; }
    virtual RemoteControl* remote_control() { return nullptr; }
    // Shows the terminal window modally while the target runs. Its timer calls `poll` every
    // 200 ms and closes the window when it answers true (the target stopped); F1 and the
    // Stop button close it with the user break (key_waiting) set. False when no window could
    // be shown: the caller waits as it does without the terminal.
    virtual bool show_terminal_window(const std::function<bool()>& /*poll*/) { return false; }
    // An input box; nothing when cancelled.
    virtual std::optional<std::string> input_query(std::string_view /*caption*/, std::string_view /*prompt*/,
                                                   std::size_t /*max_length*/) {
        return std::nullopt;
    }

protected:
    [[noreturn]] static void not_available() { throw CommandException(std::string(kCommandNotAvailable)); }
};

}  // namespace varnok
