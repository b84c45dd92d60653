// Stepping and tracing: one instruction at a time through TRACE1, the registers read after
// each. No breakpoint is inserted; the table is only looked at.
#include "base/kstring.h"
#include "session/hcs08/command_set.h"

namespace varnok::hcs08 {

namespace {
// Cuts typed addresses to the 16 bits of the program counter: 0x1F000 becomes 0xF000. Without it,
// a comparison with pc() could never match such a value.
constexpr std::uint32_t kMask = 0xFFFF;
}  // namespace

// Registers are read straight after the trace because callers test pc() next. The stepping loops
// below ignore a false result and carry on, so a key press is what ends them when the target stops
// answering.
bool Hcs08CommandSet::one_step(bool invalidate) {
    if (invalidate) memory_.invalidate_cache();
    bdm_trace_one();
    if (read_registers()) return true;
    // Shown, and the repeat suppression keeps a failing loop from flooding the list; the
    // user ends such a loop with a key.
    message(DebuggerMessage::no_background);
    return false;
}

// Consumes the key and prints the notice, so one key press stops one loop and does not reach the
// next reader.
bool Hcs08CommandSet::key_abort(std::string_view notice) {
    if (!key_pressed()) return false;
    read_key();
    line(notice);
    return true;
}

// The step has just read the registers: the windows show them without asking the target a
// second time (a long STEP n would pay twice on the wire for every step).
void Hcs08CommandSet::show_traced_step() {
    redraw_register_windows();
    follow_pc = true;
    after_run_code_refresh();
}

// A source-level step shows each instruction in full, or only moves the CPU window's PC.
void Hcs08CommandSet::show_step(bool redraw) {
    if (redraw) show_new_pc();
    else ui_->show_cpu_pc(pc());
}

void Hcs08CommandSet::cmd_step(CommandContext& context) {
    const auto given = parameter(context, 2);
    const std::int32_t n = given ? static_cast<std::int32_t>(*given) : 1;
    // Returns before the button is disabled, so a zero or negative count leaves the screen
    // untouched.
    if (n <= 0) return;
    ui_->set_button_enabled(RunButton::step, false);
    for (std::int32_t i = 0; i < n; ++i) {
        one_step(true);
        // The key is checked before drawing but acted on after it, so the last step executed is
        // still shown.
        const bool stop = key_abort("Step command aborted by user.");
        ui_->set_button_enabled(RunButton::step, true);
        show_traced_step();
        if (stop) break;
    }
}

void Hcs08CommandSet::cmd_source_step(CommandContext& context) {
    if (!require_debug_info()) return;
    const auto given = parameter(context, 2);
    const std::int32_t n = given ? static_cast<std::int32_t>(*given) : 1;
    ui_->set_button_enabled(RunButton::source_step, false);
    // Counts instructions, not source lines. The call after the loop then moves on to a source
    // line, and it also runs after a key abort or when the count is zero.
    for (std::int32_t i = 0; i < n; ++i) {
        one_step(true);
        if (key_abort("Step command aborted by user.")) break;
        show_step(source_step_option);
    }
    step_to_source_line(750, source_step_option);
    ui_->set_button_enabled(RunButton::source_step, true);
    follow_pc = true;
    after_run_refresh();
    memory_.invalidate_cache();
    after_run_code_refresh();
}

void Hcs08CommandSet::cmd_steptil(CommandContext& context) {
    const auto address = parameter(context, 2);
    if (!address) {
        message(DebuggerMessage::improper_parameter);
        return;
    }
    const std::uint32_t a = *address & kMask;
    // Tested before stepping: if the PC is already at the address, nothing is executed. An address
    // the program never reaches leaves the key as the only way out.
    while (pc() != a) {
        one_step(true);
        show_traced_step();
        if (key_abort("Step command aborted by user.")) break;
    }
    follow_pc = true;
    refresh_code();
}

void Hcs08CommandSet::cmd_stepfor(CommandContext&) {
    ui_->set_button_enabled(RunButton::step_forever, false);
    for (;;) {
        one_step(true);
        show_traced_step();
        // Checked after the step, so starting on a breakpoint does not stop the command at once;
        // at least one instruction runs.
        if (tables_.find_breakpoint(pc())) {
            line("Preset breakpoint reached.");
            break;
        }
        if (key_abort(" Stepfor command aborted by user.")) break;
    }
    ui_->set_button_enabled(RunButton::step_forever, true);
}

void Hcs08CommandSet::cmd_source_stepfor(CommandContext&) {
    if (!require_debug_info()) return;
    ui_->set_button_enabled(RunButton::source_step_forever, false);
    for (;;) {
        one_step(true);
        show_step(source_step_option);
        // Breakpoints are tested at every instruction, even between source lines, while the full
        // refresh below happens only where the PC has a source line.
        if (tables_.find_breakpoint(pc())) {
            line("Preset breakpoint reached.");
            break;
        }
        if (source_line_at(pc())) {
            follow_pc = true;
            memory_.invalidate_cache();
            after_run_refresh();
            after_run_code_refresh();
        }
        if (key_abort(" Stepfor command aborted by user.")) break;
    }
    step_to_source_line(750, source_step_option);
    ui_->set_button_enabled(RunButton::source_step_forever, true);
    after_run_refresh();
    after_run_code_refresh();
}

void Hcs08CommandSet::cmd_ss(CommandContext& context) {
    if (!info_->debug_info_loaded()) {
        message(DebuggerMessage::source_not_showing);
        return;
    }
    const auto given = parameter(context, 2);
    std::int32_t n = given ? static_cast<std::int32_t>(*given) : 1;
    while (n > 0) {
        // The memory cache is kept here, unlike in the other stepping commands.
        one_step(false);
        if (source_line_at(pc())) {
            // Only arrivals at an address with a source line count. With n = 2, any number of
            // instructions may run until the second such address is reached.
            --n;
            after_run_refresh();
            follow_pc = true;
            after_run_code_refresh();
        }
        if (key_abort("Source Step command aborted by user.")) break;
    }
    after_run_refresh();
    follow_pc = true;
    after_run_code_refresh();
}

void Hcs08CommandSet::cmd_trace(CommandContext& context) {
    const auto stop_given = parameter(context, 3);
    // Without a third parameter the stop address is 1, so tracing then normally ends at a
    // breakpoint or a key.
    const std::uint32_t stop = stop_given ? (*stop_given & kMask) : 1;
    if (const auto start = parameter(context, 2)) write_pc(*start & kMask);
    set_running(true, true);
    text("Tracing until keystroke or breakpoint ... ");
    // Unlike the one_step loops, a failed register read ends the trace. The line is closed first
    // because the "Tracing" text above left it open.
    auto trace = [&] {
        bdm_trace_one();
        if (read_registers()) return true;
        end_line();
        message(DebuggerMessage::no_background);
        return false;
    };
    bool ok = true;
    // Steps off a stop address or breakpoint the trace starts on; otherwise the loop below would
    // end before executing anything.
    if (pc() == stop || tables_.find_breakpoint(pc())) {
        trace_.add(pc());
        ok = trace();
    }
    while (ok) {
        // Sampled once per round so the stop test and the message agree. If a key and a breakpoint
        // coincide, the key is the one reported.
        const bool key = key_pressed();
        if (pc() == stop || tables_.find_breakpoint(pc()) || key) {
            trace_.add(pc());
            end_line();
            if (key) {
                read_key();
                message(DebuggerMessage::aborted_by_user);
            } else {
                message(DebuggerMessage::preset_breakpoint);
            }
            break;
        }
        // Recorded before the step, so each entry is the address of the instruction about to run.
        // The stopping address is recorded too, though it is not executed.
        trace_.add(pc());
        ok = trace();
    }
    // Reached from every exit of the loop, including a failed read, so the running state set above
    // is always taken back.
    set_running(false, false);
    line("Press F7 to view trace buffer.");
    after_run_refresh();
    follow_pc = true;
    after_run_code_refresh();
}

}  // namespace varnok::hcs08
