// Go, go-until and timing commands, with the halt waits they share; stepping and tracing.
#include "session/target_commands/run_control.h"

#include <algorithm>
#include <chrono>
#include <vector>

#include "base/kstring.h"
#include "session/target_commands/breakpoint_tables.h"
#include "session/target_commands/debug_info.h"
#include "session/target_commands/session_ui.h"

namespace varnok {


namespace {

// Both the upper limit for a requested sample count and the count used when none is given.
constexpr int kMaxBgndSamples = 500;

}  // namespace

// Whatever way a run ends (a stop, a key, an abort of the program, a lost link), the
// target memory gets back every value the run put into it and the session leaves the
// running state. The normal path does the same steps itself first; then this finds
// nothing left to do.
class RunGuard {
public:
    RunGuard(SessionState& state, CommandLoop& loop, BreakpointTables& tables)
        : state_(state), loop_(loop), tables_(tables) {}
    // A copy would run the cleanup a second time, while the first run could still be going on.
    RunGuard(const RunGuard&) = delete;
    RunGuard& operator=(const RunGuard&) = delete;
    ~RunGuard() {
        release_timer();
        state_.target_running = false;
        tables_.restore_all();
        // Only on the way out of an exception does the temporary entry still exist here.
        if (temporary_) tables_.erase_breakpoint_quietly(*temporary_);
    }
    // May be called repeatedly: held_ pairs one hold with one release, whichever of the command or
    // the destructor releases first.
    void hold_timer() {
        if (held_) return;
        loop_.status_timer_hold();
        held_ = true;
    }
    void release_timer() {
        if (!held_) return;
        // Cleared before the call, so that if the release throws, the destructor does not release
        // again.
        held_ = false;
        loop_.status_timer_release();
    }
    // The stop address this run added to the breakpoint table itself. It stays empty when a
    // breakpoint was already there, so the user's own entry is not removed with it.
    std::optional<std::uint32_t> temporary_;

private:
    SessionState& state_;
    CommandLoop& loop_;
    BreakpointTables& tables_;
    bool held_ = false;
};

// ---- run control primitives ----

void RunControlCommands::resume() {
    flags().target_stopped = false;
    session_.resume();
}

// After a software stop the PC is just behind the stop opcode, so its size is taken off: with a
// two-byte opcode, a PC of 0x1002 means a stop at 0x1000. The mask covers a result below zero.
std::uint32_t RunControlCommands::software_stop(std::uint32_t p) const {
    return masked(p - tables().stop_opcode_size());
}

// Both waits look at the keyboard (and so at the Stop button) before the target: a run that
// stops again at once, pass after pass (a pass count, a counter), still hears the key.
void RunControlCommands::wait_for_halt() {
    // The key is left unread and the reason for returning is not reported; callers look at
    // key_waiting to tell a key from a halt.
    for (;;) {
        if (key_pressed() || session_.halted()) return;
        if (!session_.answers_at_once()) session_.loop().idle_wait(1);
        session_.windows().refresh_mcu_status();
    }
}

// Like wait_for_halt, except that W is served here and the wait goes on. Any other key ends the
// wait and is left for the caller.
void RunControlCommands::wait_for_halt_or_key() {
    for (;;) {
        // The keyboard is asked once per pass, so that the halt test and the key handling below
        // work on the same answer.
        const bool pressed = key_pressed();
        if (!pressed && session_.halted()) return;
        session_.windows().refresh_mcu_status();
        if (pressed) {
            const char key = state().last_key;
            if (key != 'W' && key != 'w') return;  // left waiting: the caller reads it
            read_key_char(state());
            // W: write one byte while the target runs.
            auto address = session_.ui().input_query("", "  Address? ", 8);
            std::uint32_t a = 0, v = 0;
            // The dollar sign has the text read as hex. A cancelled or unreadable answer writes
            // nothing, and a data value wider than a byte keeps only its low byte.
            if (address && text_to_long("$" + trim_blanks(*address), a)) {
                auto data = session_.ui().input_query("", "Data Byte?", 9);
                if (data && text_to_long("$" + trim_blanks(*data), v))
                    session_.memory().write_memory_byte(masked(a), static_cast<std::uint8_t>(v));
            }
        }
        if (!session_.answers_at_once()) session_.loop().idle_wait(1);
    }
}

// The callback returns true to end the window's wait when the target has halted. A false result
// from the window makes cmd_go fall back to its ordinary wait.
bool RunControlCommands::wait_in_terminal_window() {
    // The terminal window's own timer asks for the stop; F1 there is the user break.
    return session_.ui().show_terminal_window([this] {
        if (session_.halted()) return true;
        session_.windows().refresh_mcu_status();
        return false;
    });
}

// Starts the target, waits and records both times in the flags; the result is true when a key
// ended the wait. That key stays unread for user_break. Keys typed earlier are drained first,
// since one of them would end the measurement at once.
bool RunControlCommands::go_and_time() {
    while (poll_keyboard(state())) read_key_code(state());
    flags().target_stopped = false;
    session_.begin_timed_run();
    flags().go_start_us = state().timer().read_microseconds_low();
    bool key = false;
    for (;;) {
        // Here the halt is tested before the key, so a stop that has already happened counts as a
        // stop even if a key is waiting too.
        if (session_.halted()) break;
        if (key_pressed()) {
            key = true;
            break;
        }
        if (!session_.answers_at_once()) state().clock().sleep_for(std::chrono::milliseconds(1));
    }
    // Read before end_timed_run, so that the work of ending the run is not part of the measured
    // time.
    flags().go_stop_us = state().timer().read_microseconds_low();
    session_.end_timed_run();
    return key;
}

// Expects a key to be waiting: it consumes that key, then forces the running target to stop.
void RunControlCommands::user_break() {
    read_key();
    message(DebuggerMessage::aborted_by_user);
    if (!session_.force_background()) message(DebuggerMessage::no_background);
}

// Puts the PC back on the instruction whose place the stop opcode had taken. A hardware breakpoint
// stops with the PC already on its address, so that case is left out. Later lookups with pc()
// depend on this correction.
void RunControlCommands::after_stop_fixup() {
    session_.read_registers();
    const std::uint32_t p = pc();
    if (!tables().is_hardware_breakpoint(p) && tables().is_software_breakpoint(software_stop(p)))
        session_.write_pc(software_stop(p));
}

// A breakpoint under the PC would stop the run before its first instruction, so that instruction
// is stepped while no patches are in. On false the message is out and the running state already
// cleared.
bool RunControlCommands::step_over_breakpoint_at_start() {
    if (!tables().find_breakpoint(pc())) return true;
    session_.step_one();
    if (!session_.read_registers()) {
        set_running(false, false);
        message(DebuggerMessage::no_background);
        return false;
    }
    return true;
}

// Decides after a halt whether the run is over. False means that a breakpoint still has passes to
// go: its instruction has been executed, its patch is back, and the caller may resume.
bool RunControlCommands::check_breakpoint_stop() {
    session_.read_registers();
    std::uint32_t p = pc();
    const std::uint32_t stop_address = tables().is_hardware_breakpoint(p) ? p : software_stop(p);
    if (tables().breakpoint_pass_done(stop_address)) return true;
    // The PC must be back on the instruction before the step below, or execution would continue
    // behind the stop opcode, possibly in the middle of an instruction.
    if (tables().is_software_breakpoint(software_stop(p))) {
        p = software_stop(p);
        session_.write_pc(p);
    }
    // A halt with no breakpoint at the PC has nothing to step over and ends the run.
    if (!tables().find_breakpoint(p)) return true;
    const bool software = tables().is_software_breakpoint(p);
    // The original instruction has to be in memory for the step. The patch goes back only
    // afterwards, so that the next pass stops here again.
    if (software) tables().lift_patch(p);
    session_.step_one();
    if (!session_.read_registers()) {
        message(DebuggerMessage::no_background);
        return true;
    }
    if (software) tables().drop_patch(p);
    tables().rearm_hardware();
    return false;
}

// GO, COUNT and TIME: parameter 3 names a stop address (a temporary breakpoint unless one
// is there already; a counter there refuses the run), parameter 2 a start address. A
// breakpoint at the start is stepped over first. False: the run does not go on.
bool RunControlCommands::start_breakpoint_run(CommandContext& context, RunGuard& guard) {
    if (const auto stop = parameter(context, 3)) {
        const std::uint32_t s = masked(*stop);
        if (misaligned(s)) {
            message(DebuggerMessage::odd_breakpoint);
            return false;
        }
        if (!tables().find_breakpoint(s)) {
            if (tables().find_counter(s)) {
                message(DebuggerMessage::breakpoint_at_counter);
                return false;
            }
            // Noted in the guard only when the entry was really added, so the cleanup removes just
            // what this run put in.
            if (tables().set_breakpoint(s, 1)) guard.temporary_ = s;
        }
    }
    if (const auto start = parameter(context, 2)) {
        // A refusal here can come after the temporary breakpoint was set; the guard's destructor
        // then takes the entry out when the command returns.
        if (misaligned(masked(*start))) {
            message(DebuggerMessage::odd_breakpoint);
            return false;
        }
        // Written before the step-over check, so that the check looks at the new start address and
        // not at the old PC.
        session_.write_pc(masked(*start));
    }
    set_running(true, true);
    return step_over_breakpoint_at_start();
}

// The stop of such a run: registers read, the breakpoint reported, the temporary one gone.
void RunControlCommands::end_breakpoint_run(RunGuard& guard) {
    set_running(false, false);
    session_.read_registers();
    // Looked up before the temporary breakpoint is removed; in the other order a stop at that
    // address would go unreported.
    if (tables().find_breakpoint(pc())) message(DebuggerMessage::preset_breakpoint);
    if (guard.temporary_) {
        tables().remove_breakpoint(*guard.temporary_);
        guard.temporary_.reset();
    }
}

// One instruction inside a run that prints on the open line; a failed register read ends
// the run with message 2.
bool RunControlCommands::trace_in_run() {
    session_.step_one();
    if (session_.read_registers()) return true;
    set_running(false, false);
    end_line();
    message(DebuggerMessage::no_background);
    return false;
}


// ---- GO and its relatives ----

void RunControlCommands::cmd_go(CommandContext& context) {
    RunGuard guard(state(), session_.loop(), tables());
    if (!start_breakpoint_run(context, guard)) return;
    // The step off the starting breakpoint can land on another one. The run is then not started at
    // all, and end_breakpoint_run reports the breakpoint reached.
    if (!tables().find_breakpoint(pc())) {
        text(flags().serial_terminal_mode ? "Waiting for F1, breakpoint or hardware signal ... "
                                  : "Waiting for keystroke or breakpoint ...");
        end_line();
        // A run without every breakpoint the user set could run away: it is not started.
        if (!tables().insert_breakpoints()) return;
        guard.hold_timer();
        // One turn per stop: a breakpoint with passes left returns false from
        // check_breakpoint_stop, and the target is resumed.
        for (;;) {
            resume();
            if (!flags().serial_terminal_mode || !wait_in_terminal_window()) wait_for_halt_or_key();
            // The key is tested before the stop is examined, so a key ends the run even while
            // breakpoints keep being passed.
            if (state().key_waiting) {
                user_break();
                break;
            }
            if (check_breakpoint_stop()) break;
        }
        guard.release_timer();
        set_running(false, false);
        tables().remove_inserted_breakpoints();
        after_stop_fixup();
    }
    end_breakpoint_run(guard);
    show_stop();
}

// Runs like GO, then steps on for up to 750 instructions until the PC is at a source line, because
// a stop can fall between two lines.
void RunControlCommands::cmd_source_go(CommandContext& context) {
    if (!require_debug_info()) return;
    session_.ui().set_button_enabled(RunButton::source_go, false);
    cmd_go(context);
    step_to_source_line(750, false);
    session_.ui().set_button_enabled(RunButton::source_go, true);
    flags().follow_pc = true;
    // The program may have changed memory, so cached contents are dropped before the windows are
    // redrawn.
    session_.memory().invalidate_cache();
    after_run_refresh();
    after_run_code_refresh();
}

// True when the debug information has a line for the address, even if the text of that line cannot
// be shown. The notice about a missing source file appears once per file name, remembered in
// unshown_files_.
bool RunControlCommands::source_line_at(std::uint32_t address) {
    TargetDebugInfo& info = session_.debug_info();
    const auto at = info.line_at(address);
    if (!at) return false;
    if (!info.source_line(address)) {
        const std::string name = info.source_file_name(at->file);
        if (std::find(unshown_files_.begin(), unshown_files_.end(), name) == unshown_files_.end()) {
            unshown_files_.push_back(name);
            line("Source file " + (name.empty() ? std::string("(unnamed)") : name) +
                           " cannot be shown (not found in the source path); steps stop at its lines.");
        }
    }
    return true;
}

// Does nothing when the PC is already at a breakpoint or a source line. Otherwise it steps until
// it reaches one of them, a key comes, a register read fails or the limit is used up.
void RunControlCommands::step_to_source_line(int limit, bool redraw) {
    if (tables().find_breakpoint(pc()) || source_line_at(pc())) return;
    for (int traced = 0;;) {
        session_.memory().invalidate_cache();
        session_.step_one();
        if (!session_.read_registers()) {
            message(DebuggerMessage::no_background);
            return;
        }
        const bool at_breakpoint = tables().find_breakpoint(pc());
        if (at_breakpoint) message(DebuggerMessage::preset_breakpoint);
        const bool at_line = source_line_at(pc());
        show_step(redraw);
        // The step is shown before this test, so the last one is visible as well. With a limit of
        // 750, the 750th step is the last.
        if (at_breakpoint || at_line || ++traced >= limit) return;
        if (key_pressed()) {
            read_key();
            return;
        }
    }
}

// Runs to one address without inserting the user's breakpoints. With messages false, as cmd_gonext
// calls it, the waiting and arrival texts are left out, while errors are still reported.
void RunControlCommands::gotil(CommandContext& context, bool messages) {
    const auto address = parameter(context, 2);
    if (!address) {
        message(DebuggerMessage::improper_parameter);
        return;
    }
    const std::uint32_t a = masked(*address);
    if (misaligned(a)) {
        message(DebuggerMessage::odd_breakpoint);
        return;
    }
    RunGuard guard(state(), session_.loop(), tables());
    set_running(true, true);
    // When the PC is already at the address, one instruction is executed first, so that the run
    // waits for the next arrival instead of stopping where it began.
    if (pc() == a) {
        session_.step_one();
        if (!session_.read_registers()) {
            message(DebuggerMessage::no_background);
            set_running(false, false);
            return;
        }
    }
    // Read once, so that the stop is taken away by the same method that set it.
    const bool hardware = tables().hardware_mode;
    if (hardware) {
        session_.arm_stop(a);
    } else if (!tables().insert_stop_patch(a)) {
        set_running(false, false);
        return;
    }
    guard.hold_timer();
    resume();
    if (messages) text("Waiting for keystroke or gotil location reached ...");
    wait_for_halt();
    guard.release_timer();
    if (messages) end_line();
    set_running(false, false);
    if (state().key_waiting) {
        user_break();
    } else {
        session_.read_registers();
        // The PC is moved back only when the halt came from this patch. A halt elsewhere keeps its
        // PC and brings no arrival message.
        if (!hardware && software_stop(pc()) == a) {
            if (messages) message(DebuggerMessage::preset_breakpoint);
            session_.write_pc(a);
        } else if (hardware && pc() == a && messages) {
            message(DebuggerMessage::preset_breakpoint);
        }
    }
    // Reached after a key as well as after a halt, so the stop at the address is gone in both
    // cases.
    if (hardware) session_.disarm_stop();
    else tables().remove_stop_patch();
    show_stop();
}

void RunControlCommands::cmd_gonext(CommandContext& context) {
    const std::uint32_t next = session_.next_instruction(pc());
    ParsedCommand command = context.command;
    // The tokens array counts from zero, so entry 1 is the word that token(2) returns: the address
    // that gotil takes. The change is made in a copy, and the caller's command line stays as it
    // was.
    command.tokens[1] = long_to_hex(masked(next));
    command.token_count = 2;
    CommandContext inner{command, context.parameters, context.loop};
    gotil(inner, false);
}

// Reaches the address by single steps and writes no patch for it, so the location need not be
// writable. Breakpoints in the table also end the run, by comparison with the PC. Without an
// address it reports 0 steps.
void RunControlCommands::cmd_gotilrom(CommandContext& context) {
    std::uint32_t steps = 0;
    if (const auto address = parameter(context, 2)) {
        const std::uint32_t a = masked(*address);
        RunGuard guard(state(), session_.loop(), tables());
        set_running(true, true);
        text("Waiting for keystroke or gotilrom value ... ");
        auto trace = [&] {
            if (!trace_in_run()) return false;
            ++steps;
            return true;
        };
        // A start on the target address takes one step before the loop; otherwise the loop would
        // end at once with a count of 0.
        if (pc() == a && !trace()) return;
        while (pc() != a && !tables().find_breakpoint(pc())) {
            if (key_pressed()) {
                read_key();
                end_line();
                line("GOTILROM command aborted by user.");
                break;
            }
            if (!trace()) return;
        }
        end_line();
        set_running(false, false);
    }
    line(std::to_string(steps) + " steps were executed.");
    show_stop();
}

void RunControlCommands::cmd_count(CommandContext& context) {
    if (tables().counters().empty()) {
        line("No counters exist.");
        return;
    }
    RunGuard guard(state(), session_.loop(), tables());
    if (!start_breakpoint_run(context, guard)) return;
    // Cleared only after the start was accepted, so a refused command leaves the earlier counts
    // readable.
    for (auto& c : tables().counters()) c.passes = 0;
    if (!tables().find_breakpoint(pc())) {
        // If the second insertion fails, the guard puts back what the first one has already
        // written.
        if (!tables().insert_breakpoints() || !tables().insert_counters()) return;
        text("Waiting for keystroke or breakpoint ...");
        guard.hold_timer();
        for (;;) {
            resume();
            wait_for_halt();
            if (state().key_waiting) {
                user_break();
                break;
            }
            session_.read_registers();
            const std::uint32_t p = software_stop(pc());
            if (tables().find_counter(p)) {
                // found_counter() gives the position, counted from 1, that the lookup just above
                // has found, so no other lookup may come between the two.
                ++tables().counters()[static_cast<std::size_t>(tables().found_counter() - 1)].passes;
                session_.write_pc(p);
                // As for a breakpoint with passes left, the original instruction is put back,
                // executed and patched again, so the next arrival is counted too.
                tables().lift_patch(p);
                if (!trace_in_run()) return;
                tables().drop_patch(p);
                tables().rearm_hardware();
                // A counter stop does not end the run, so the breakpoint check below is skipped.
                continue;
            }
            if (check_breakpoint_stop()) break;
        }
        guard.release_timer();
        set_running(false, false);
        end_line();
        tables().remove_inserted_breakpoints();
        tables().restore_counters();
        after_stop_fixup();
    }
    // Emptying the guard's entry makes both end_breakpoint_run and the destructor leave the stop
    // breakpoint in the table.
    if (session_.rules().count_keeps_stop_breakpoint) guard.temporary_.reset();
    end_breakpoint_run(guard);
    show_stop();
}

void RunControlCommands::cmd_time(CommandContext& context) {
    RunGuard guard(state(), session_.loop(), tables());
    if (!start_breakpoint_run(context, guard)) return;
    // If the step off the start already lands on a breakpoint, nothing is timed, and the equal
    // values print as no elapsed time.
    flags().go_start_us = flags().go_stop_us = 0;
    if (!tables().find_breakpoint(pc())) {
        if (!tables().insert_breakpoints()) return;
        text("Waiting for keystroke or breakpoint ...");
        // Timed in one piece up to the first halt; a breakpoint with passes left is not stepped
        // over and resumed as in GO.
        const bool key = go_and_time();
        set_running(false, false);
        end_line();
        if (key) user_break();
        tables().remove_inserted_breakpoints();
        after_stop_fixup();
    }
    end_breakpoint_run(guard);
    line("Total time > " + format_elapsed_ms(flags().go_start_us, flags().go_stop_us) + " mSec.");
    show_stop();
}

// Runs the target from one halt to the next and keeps a time and PC for each. No breakpoints are
// inserted, so the halts have to come from the program itself.
void RunControlCommands::cmd_bgnd_time(CommandContext& context) {
    struct Sample {
        std::uint32_t start, stop, pc;
    };
    line("Recording time between BGND instructions, Press any key to stop.");
    RunGuard guard(state(), session_.loop(), tables());
    set_running(true, true);
    int n = kMaxBgndSamples;
    if (const auto given = parameter(context, 2)) {
        const auto v = static_cast<std::int32_t>(*given);
        // Limits the request to 0 through 500: -5 becomes 0 and takes no sample, and 900 becomes
        // 500.
        n = v < 0 ? 0 : (v > kMaxBgndSamples ? kMaxBgndSamples : v);
    }
    std::vector<Sample> samples;
    bool key = false;
    for (int i = 0; i < n; ++i) {
        // A run ended by a key is not recorded, since its time does not lead up to a halt.
        if (go_and_time()) {
            key = true;
            break;
        }
        session_.read_registers();
        // The two times are copied at once because the next run overwrites them in the flags.
        // Printing waits until the target is done.
        samples.push_back({flags().go_start_us, flags().go_stop_us, pc()});
    }
    set_running(false, false);
    if (key) user_break();
    line("First and last times may not be accurate!");
    for (const auto& s : samples)
        line("PC=" + long_to_hex(s.pc).substr(8 - static_cast<std::size_t>(state().address_digits())) + " DELTA_TIME=" +
             format_elapsed_ms(s.start, s.stop) + " mSec.");
    after_run_refresh();
    after_run_code_refresh();
}

void RunControlCommands::cmd_goexit(CommandContext& context) {
    // No RunGuard is used: nothing is patched into memory that would need restoring, and the
    // target is to go on running after the command.
    if (const auto start = parameter(context, 2)) {
        if (misaligned(masked(*start))) {
            message(DebuggerMessage::odd_breakpoint);
            return;
        }
        session_.write_pc(masked(*start));
    }
    resume();
    // The program ends as asked, the target left running: not a failure.
    end_application(state());
}


// ---- stepping and tracing: one instruction at a time, the registers read after each ----



bool RunControlCommands::one_step(bool invalidate) {
    if (invalidate) session_.memory().invalidate_cache();
    session_.step_one();
    if (session_.read_registers()) return true;
    // Shown, and the repeat suppression keeps a failing loop from flooding the list; the
    // user ends such a loop with a key.
    message(DebuggerMessage::no_background);
    return false;
}

// Consumes the key as well as testing for it, so one key press ends one command.
bool RunControlCommands::key_abort(std::string_view notice) {
    if (!key_pressed()) return false;
    read_key();
    line(notice);
    return true;
}

// The step has just read the registers: the windows show them without asking the target a
// second time (a long STEP n would pay twice on the wire for every step).
void RunControlCommands::show_traced_step() {
    redraw_register_windows();
    flags().follow_pc = true;
    after_run_code_refresh();
}

// A source-level step shows each instruction in full, or only moves the CPU window's PC.
void RunControlCommands::show_step(bool redraw) {
    if (redraw) show_new_pc();
    else session_.ui().show_cpu_pc(pc());
}

void RunControlCommands::cmd_step(CommandContext& context) {
    const auto given = parameter(context, 2);
    const std::int32_t n = given ? static_cast<std::int32_t>(*given) : 1;
    // A missing count means one step; zero or a negative count does nothing, and the button is
    // left alone.
    if (n <= 0) return;
    session_.ui().set_button_enabled(RunButton::step, false);
    for (std::int32_t i = 0; i < n; ++i) {
        one_step(true);
        // The key is read before the redraw but acted on after it, so the last executed step is
        // still shown.
        const bool stop = key_abort("Step command aborted by user.");
        session_.ui().set_button_enabled(RunButton::step, true);
        show_traced_step();
        if (stop) break;
    }
}

// Executes the given number of instructions, then steps on to a source line. The count is
// therefore in instructions, not in lines, and a count of zero goes straight to the second part.
void RunControlCommands::cmd_source_step(CommandContext& context) {
    if (!require_debug_info()) return;
    const auto given = parameter(context, 2);
    const std::int32_t n = given ? static_cast<std::int32_t>(*given) : 1;
    session_.ui().set_button_enabled(RunButton::source_step, false);
    for (std::int32_t i = 0; i < n; ++i) {
        one_step(true);
        // Ends only the counted part; the move to a source line below still follows.
        if (key_abort("Step command aborted by user.")) break;
        show_step(flags().source_step_option);
    }
    step_to_source_line(750, flags().source_step_option);
    session_.ui().set_button_enabled(RunButton::source_step, true);
    flags().follow_pc = true;
    after_run_refresh();
    session_.memory().invalidate_cache();
    after_run_code_refresh();
}

// Steps until the PC equals the address, and takes no step when it is there already. Breakpoints
// are not looked at, so only the address or a key ends the loop.
void RunControlCommands::cmd_steptil(CommandContext& context) {
    const auto address = parameter(context, 2);
    if (!address) {
        message(DebuggerMessage::improper_parameter);
        return;
    }
    const std::uint32_t a = masked(*address);
    while (pc() != a) {
        one_step(true);
        show_traced_step();
        if (key_abort("Step command aborted by user.")) break;
    }
    flags().follow_pc = true;
    refresh_code();
}

void RunControlCommands::cmd_stepfor(CommandContext&) {
    session_.ui().set_button_enabled(RunButton::step_forever, false);
    for (;;) {
        // The step comes before the breakpoint test, so a start on a breakpoint moves off it
        // instead of ending at once.
        one_step(true);
        show_traced_step();
        if (tables().find_breakpoint(pc())) {
            line("Preset breakpoint reached.");
            break;
        }
        if (key_abort(" Stepfor command aborted by user.")) break;
    }
    session_.ui().set_button_enabled(RunButton::step_forever, true);
}

void RunControlCommands::cmd_source_stepfor(CommandContext&) {
    if (!require_debug_info()) return;
    session_.ui().set_button_enabled(RunButton::source_step_forever, false);
    for (;;) {
        one_step(true);
        show_step(flags().source_step_option);
        if (tables().find_breakpoint(pc())) {
            line("Preset breakpoint reached.");
            break;
        }
        // The full refresh is made only at instructions that have a source line; between them
        // show_step alone updates the display.
        if (source_line_at(pc())) {
            flags().follow_pc = true;
            session_.memory().invalidate_cache();
            after_run_refresh();
            after_run_code_refresh();
        }
        if (key_abort(" Stepfor command aborted by user.")) break;
    }
    step_to_source_line(750, flags().source_step_option);
    session_.ui().set_button_enabled(RunButton::source_step_forever, true);
    after_run_refresh();
    after_run_code_refresh();
}

// Counts source lines, not instructions: if three lines are reached after 4, 2 and 5 instructions,
// a count of 3 executes 11 steps.
void RunControlCommands::cmd_ss(CommandContext& context) {
    if (!session_.debug_info().debug_info_loaded()) {
        message(DebuggerMessage::source_not_showing);
        return;
    }
    const auto given = parameter(context, 2);
    std::int32_t n = given ? static_cast<std::int32_t>(*given) : 1;
    while (n > 0) {
        one_step(false);
        if (source_line_at(pc())) {
            --n;
            after_run_refresh();
            flags().follow_pc = true;
            after_run_code_refresh();
        }
        if (key_abort("Source Step command aborted by user.")) break;
    }
    after_run_refresh();
    flags().follow_pc = true;
    after_run_code_refresh();
}

void RunControlCommands::cmd_trace(CommandContext& context) {
    const auto stop_given = parameter(context, 3);
    // The default of 1 stands for no stop address. It would not pass as a given address where odd
    // ones are refused, which is why the check below asks for stop_given first.
    const std::uint32_t stop = stop_given ? (masked(*stop_given)) : 1;
    const auto start = parameter(context, 2);
    // Both addresses are checked before the PC is written, so a refused command changes nothing on
    // the target.
    if ((stop_given && misaligned(stop)) || (start && misaligned(masked(*start)))) {
        message(DebuggerMessage::odd_breakpoint);
        return;
    }
    if (start) session_.write_pc(masked(*start));
    set_running(true, true);
    text("Tracing until keystroke or breakpoint ... ");
    // Unlike trace_in_run, this leaves the running state alone, because a failed step also ends at
    // the common set_running call below.
    auto trace = [&] {
        session_.step_one();
        if (session_.read_registers()) return true;
        end_line();
        message(DebuggerMessage::no_background);
        return false;
    };
    bool ok = true;
    // A start on the stop address or on a breakpoint is recorded and stepped first; otherwise the
    // loop would end before executing anything.
    if (pc() == stop || tables().find_breakpoint(pc())) {
        session_.record_trace(pc());
        ok = trace();
    }
    while (ok) {
        const bool key = key_pressed();
        if (pc() == stop || tables().find_breakpoint(pc()) || key) {
            // Each PC is recorded before its instruction is executed, so this last entry is the
            // instruction where tracing stopped, not yet executed.
            session_.record_trace(pc());
            end_line();
            // When a key and a stop come together, the key decides the message and is consumed.
            if (key) {
                read_key();
                message(DebuggerMessage::aborted_by_user);
            } else {
                message(DebuggerMessage::preset_breakpoint);
            }
            break;
        }
        session_.record_trace(pc());
        ok = trace();
    }
    set_running(false, false);
    line("Press F7 to view trace buffer.");
    after_run_refresh();
    flags().follow_pc = true;
    after_run_code_refresh();
}

}  // namespace varnok
