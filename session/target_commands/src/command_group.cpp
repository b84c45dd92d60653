/*
 * Gives the command groups their shared helpers: key polling, parameter evaluation and the window
 * refreshes after a run. The refreshes build on one another: registers are read first, then the
 * CPU and stack windows are redrawn, then the code windows, which use follow_pc to scroll to the
 * PC.
 */
#include "session/target_commands/command_group.h"

#include "session/target_commands/debug_info.h"

namespace varnok {

char TargetCommandGroup::read_key() const {
    // A zero with a key still waiting is only the first part of the input; the next char is
    // returned in its place.
    char c = read_key_char(state());
    if (c == 0 && state().key_waiting) c = read_key_char(state());
    return c;
}

bool TargetCommandGroup::key_pressed_now_and_then() const {
    // A pass of the event loop costs about as much as writing a record to an in-process
    // cable; a person notices nothing under several milliseconds.
    constexpr std::uint64_t kEveryUs = 4000;
    constexpr unsigned kEveryCalls = 256;
    const std::uint64_t now = state().timer().read_microseconds();
    // Between real polls the last known key_waiting is returned. A poll comes on the first call,
    // after 4000 microseconds, or on the 256th call since the last one, even if the clock has
    // hardly moved.
    if (last_key_poll_us_ && now - *last_key_poll_us_ < kEveryUs && ++calls_since_key_poll_ < kEveryCalls)
        return state().key_waiting;
    last_key_poll_us_ = now;
    calls_since_key_poll_ = 0;
    return key_pressed();
}

std::optional<std::uint32_t> TargetCommandGroup::parameter(CommandContext& context, int n) {
    context.parameters.eval_command_parameter(context.command, n);
    // Nothing is returned for a parameter that did not evaluate. The value is not masked to the
    // target's address space; that is left to the caller.
    if (context.parameters.result.not_evaluated) return std::nullopt;
    return static_cast<std::uint32_t>(context.parameters.result.value);
}

void TargetCommandGroup::set_running(bool on, bool redraw) const {
    state().target_running = on;
    if (on && redraw) refresh_all();
}

bool TargetCommandGroup::require_debug_info() const {
    if (session_.debug_info().debug_info_loaded()) return true;
    error_line("Error: No debug information loaded. Use the HLOAD or LOAD command.");
    return false;
}

void TargetCommandGroup::redraw_register_windows() const {
    session_.windows().redraw_cpu_window();
    session_.windows().redraw_stack_window();
}

void TargetCommandGroup::after_run_refresh() const {
    // A running core is not asked for its registers; the windows are redrawn all the same.
    if (!state().target_running) session_.read_registers();
    redraw_register_windows();
}

void TargetCommandGroup::show_new_pc() const {
    after_run_refresh();
    flags().follow_pc = true;
    refresh_code();
}

void TargetCommandGroup::after_run_code_refresh() const {
    if (state().quiet) return;
    RefreshFanout& fanout = session_.fanout();
    fanout.refresh_code_windows();
    fanout.refresh_memory_windows_cached();
    fanout.refresh_variables();
}

void TargetCommandGroup::show_stop() const {
    // Set before the refresh that uses it. In quiet mode the code refresh is skipped and the flag
    // is left set.
    flags().follow_pc = true;
    after_run_refresh();
    after_run_code_refresh();
}

}  // namespace varnok
