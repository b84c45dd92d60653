#pragma once
// What every target command group shares: its session, and the short ways to the status
// output, keys, parameters and window refreshes that nearly every command uses.
#include <cstdint>
#include <optional>
#include <string_view>

#include "session/command/command_loop.h"
#include "session/command/target_command_table.h"
#include "session/target_commands/target_session.h"

namespace varnok {

class TargetCommandGroup : public CommandGroup {
protected:
    explicit TargetCommandGroup(TargetSession& session) : session_(session) {}

    SessionState& state() const { return session_.loop().state(); }
    StatusOutput& status() const { return session_.loop().status(); }
    RunFlags& flags() const { return session_.flags(); }
    BreakpointTables& tables() const { return session_.breakpoints(); }
    std::uint32_t masked(std::uint32_t address) const { return address & session_.address_mask(); }
    // An address the family's instructions cannot start at (odd on a word-aligned core).
    bool misaligned(std::uint32_t address) const { return address % session_.rules().instruction_alignment != 0; }

    void message(DebuggerMessage m) const { session_.loop().messages().show_debugger_message(m); }
    void line(std::string_view text) const { status().write_status_line(text); }
    // A line that says the command failed (counted in the session's errors).
    void error_line(std::string_view text) const { status().write_error_line(text); }
    void text(std::string_view text) const { status().write_status_text(text); }
    void end_line() const { status().end_status_text(); }
    bool key_pressed() const { return poll_keyboard(state()); }
    // key_pressed() for a loop that goes round far more often than a person presses keys (a
    // download's records): the events are looked at once every few milliseconds, or every
    // so many calls where time does not move (the first call always looks).
    bool key_pressed_now_and_then() const;
    // A key was pressed, or none can come any more (standard input at its end).
    bool key_pressed_or_none_left() const {
        return key_pressed() || (state().keyboard() && state().keyboard()->ended());
    }
    // The key waiting (an extended key arrives as 0 and then its code).
    char read_key() const;
    // Parameter n of the command; nothing when it is missing or bad.
    static std::optional<std::uint32_t> parameter(CommandContext& context, int n);

    void set_running(bool on, bool redraw) const;
    // False (with the status line that says so) when no debug information is loaded.
    bool require_debug_info() const;

    // ---- window refreshes after the target changed ----
    void refresh_all() const { session_.fanout().refresh_all_windows(); }
    void refresh_code() const { session_.fanout().refresh_code_windows(); }
    void redraw_register_windows() const;
    // Registers read again (unless running) and their windows redrawn.
    void after_run_refresh() const;
    // Registers redrawn and the code windows brought to the PC.
    void show_new_pc() const;
    // Code, memory and variables windows, unless quiet.
    void after_run_code_refresh() const;
    // After a run: the code windows follow the PC, registers and memory redrawn.
    void show_stop() const;

    TargetSession& session_;

private:
    mutable std::optional<std::uint64_t> last_key_poll_us_;
    mutable unsigned calls_since_key_poll_ = 0;
};

}  // namespace varnok
