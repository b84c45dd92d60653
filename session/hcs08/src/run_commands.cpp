// Go, go-until and timing commands, with the halt waits they share.
#include <vector>

#include "base/kstring.h"
#include "session/hcs08/command_set.h"

namespace varnok::hcs08 {

namespace {

// Keeps address arithmetic within 16 bits: pc - 1 with the pc at 0 gives $FFFF.
constexpr std::uint32_t kMask = 0xFFFF;
constexpr int kMaxBgndSamples = 500;

}  // namespace

// Whatever way a run ends (a stop, a key, an abort of the program, a lost link), the
// target memory gets back every byte the run put into it and the session leaves the
// running state. The normal path does the same steps itself first; then this finds
// nothing left to do.
class RunGuard {
public:
    RunGuard(SessionState& state, CommandLoop& loop, BreakpointTables& tables)
        : state_(state), loop_(loop), tables_(tables) {}
    // A copy would release the timer and restore the memory a second time.
    RunGuard(const RunGuard&) = delete;
    RunGuard& operator=(const RunGuard&) = delete;
    // Runs on every way out, early returns included, so a command may simply return once its guard
    // exists.
    ~RunGuard() {
        release_timer();
        state_.target_running = false;
        tables_.restore_all();
        // Only on the way out of an exception does the temporary entry still exist here.
        if (temporary_) tables_.erase_breakpoint_quietly(*temporary_);
    }
    // The held_ flag pairs each hold with one release, so a command may release early and the
    // destructor then does nothing more.
    void hold_timer() {
        if (held_) return;
        loop_.status_timer_hold();
        held_ = true;
    }
    void release_timer() {
        if (!held_) return;
        held_ = false;
        loop_.status_timer_release();
    }
    // Set when start_breakpoint_run adds a stop address of its own, and emptied by
    // end_breakpoint_run. A command that returns in between, for example when insert_breakpoints
    // refuses, leaves the entry for the destructor to erase.
    std::optional<std::uint32_t> temporary_;

private:
    SessionState& state_;
    CommandLoop& loop_;
    BreakpointTables& tables_;
    bool held_ = false;
};

// ---- run control primitives ----

void Hcs08CommandSet::bdm_go() {
    // Cleared before the target starts, so that a stop noted during the run is not wiped out.
    target_stopped = false;
    port_.go();
    if (resync_after_go) {
        delay_milliseconds(state_, 100);
        resync();
    }
}

void Hcs08CommandSet::bdm_trace_one() {
    port_.trace_one();
    if (resync_after_go) {
        delay_milliseconds(state_, 10);
        resync();
    }
}

// More than a query: when the target is halted, the debug module's capture is read and printed as
// well. The poll is reset on both sides so that this answer and the next each start afresh.
bool Hcs08CommandSet::bdm_target_halted() {
    port_.reset_poll();
    const bool halted = port_.target_halted();
    port_.reset_poll();
    if (halted)
        for (const auto& l : dbg_.dbg_read_capture()) line(l);
    return halted;
}

// Ends on a halt or a key without reading the key, so the caller tells the two apart by
// state_.key_waiting.
void Hcs08CommandSet::wait_for_halt() {
    for (;;) {
        if (bdm_target_halted() || key_pressed()) return;
        loop_.idle_wait(1);
        windows_->refresh_mcu_status();
    }
}

void Hcs08CommandSet::wait_for_halt_or_key() {
    for (;;) {
        if (bdm_target_halted()) return;
        windows_->refresh_mcu_status();
        if (key_pressed()) {
            const char key = state_.last_key;
            if (key != 'W' && key != 'w') return;  // left waiting: the caller reads it
            // The W is taken out of the buffer here; left there, it would end the run at the
            // caller's test.
            read_key_char(state_);
            // W: write one byte while the target runs.
            auto address = ui_->input_query("", "  Address? ", 8);
            // Both entries are read as hex through the added "$", so "1F" means 31. A cancelled or
            // unreadable entry writes nothing and the run goes on.
            std::uint32_t a = 0, v = 0;
            if (address && text_to_long("$" + trim_blanks(*address), a)) {
                auto data = ui_->input_query("", "Data Byte?", 9);
                if (data && text_to_long("$" + trim_blanks(*data), v))
                    memory_.write_memory_byte(a & kMask, static_cast<std::uint8_t>(v));
            }
        }
        loop_.idle_wait(1);
    }
}

// True means a key ended the run, and that key is still unread for user_break. Keys left from
// before are discarded first, or an old one would end the timing at once.
bool Hcs08CommandSet::go_and_time() {
    port_.set_reset_check_enabled(false);
    while (poll_keyboard(state_)) read_key_code(state_);
    target_stopped = false;
    // Goes to the port directly and not through bdm_go, whose 100 ms wait and resync would
    // otherwise fall into the measured time.
    port_.go();
    go_start_us = state_.timer().read_microseconds_low();
    bool key = false;
    for (;;) {
        if (bdm_target_halted()) break;
        if (key_pressed()) {
            key = true;
            break;
        }
        // The halt is noticed by polling, so the measured time includes up to about one sleep and
        // the poll itself.
        state_.clock().sleep_for(std::chrono::milliseconds(1));
    }
    go_stop_us = state_.timer().read_microseconds_low();
    port_.set_reset_check_enabled(true);
    return key;
}

void Hcs08CommandSet::user_break() {
    read_key();
    message(DebuggerMessage::aborted_by_user);
    if (!port_.enter_background()) message(DebuggerMessage::no_background);
}

// A software breakpoint halts with the pc one past its address: a patch at $8000 stops at $8001,
// and the pc is set back to $8000. A hardware breakpoint stops on the address itself and is left
// alone.
void Hcs08CommandSet::after_stop_fixup() {
    read_registers();
    const std::uint32_t p = pc();
    if (!tables_.is_hardware_breakpoint(p) && tables_.is_software_breakpoint((p - 1) & kMask))
        write_pc((p - 1) & kMask);
}

// Runs before the patches are inserted, so the real instruction at the start is executed. Without
// this step the run would stop again where it began. False means the registers could not be read
// and the run is already marked as ended.
bool Hcs08CommandSet::step_over_breakpoint_at_start() {
    if (!tables_.find_breakpoint(pc())) return true;
    bdm_trace_one();
    if (!read_registers()) {
        set_running(false, false);
        message(DebuggerMessage::no_background);
        return false;
    }
    return true;
}

// True ends the run, false lets the caller's loop go on. A halt at an address without a breakpoint
// also ends it, as does a failed register read after the step.
bool Hcs08CommandSet::check_breakpoint_stop() {
    read_registers();
    std::uint32_t p = pc();
    const std::uint32_t stop_address = tables_.is_hardware_breakpoint(p) ? p : ((p - 1) & kMask);
    if (tables_.breakpoint_pass_done(stop_address)) return true;
    if (tables_.is_software_breakpoint((p - 1) & kMask)) {
        p = (p - 1) & kMask;
        write_pc(p);
    }
    if (!tables_.find_breakpoint(p)) return true;
    const bool software = tables_.is_software_breakpoint(p);
    // The original byte must be back while its instruction is traced, and the patch in place again
    // before the next go, or later passes would run through unseen. For a software breakpoint at
    // $9000 with passes left, the pc goes from $9001 to $9000, one instruction is traced and the
    // patch returns.
    if (software) tables_.lift_patch(p);
    bdm_trace_one();
    if (!read_registers()) {
        message(DebuggerMessage::no_background);
        return true;
    }
    if (software) tables_.drop_patch(p);
    return false;
}

// GO, COUNT and TIME: parameter 3 names a stop address (a temporary breakpoint unless one
// is there already; a counter there refuses the run), parameter 2 a start address. A
// breakpoint at the start is stepped over first. False: the run does not go on.
bool Hcs08CommandSet::start_breakpoint_run(CommandContext& context, RunGuard& guard) {
    if (const auto stop = parameter(context, 3)) {
        const std::uint32_t s = *stop & kMask;
        if (!tables_.find_breakpoint(s)) {
            if (tables_.find_counter(s)) {
                message(DebuggerMessage::breakpoint_at_counter);
                return false;
            }
            // Only an entry made here is noted as temporary, so a breakpoint the user already had
            // at that address survives the run.
            if (tables_.set_breakpoint(s, 1)) guard.temporary_ = s;
        }
    }
    if (const auto start = parameter(context, 2)) write_pc(*start & kMask);
    set_running(true, true);
    return step_over_breakpoint_at_start();
}

// The stop of such a run: registers read, the breakpoint reported, the temporary one gone.
void Hcs08CommandSet::end_breakpoint_run(RunGuard& guard) {
    set_running(false, false);
    read_registers();
    // Must come before the removal below, since the temporary breakpoint also counts as reached.
    if (tables_.find_breakpoint(pc())) message(DebuggerMessage::preset_breakpoint);
    if (guard.temporary_) {
        tables_.remove_breakpoint(*guard.temporary_);
        guard.temporary_.reset();
    }
}

// One instruction inside a run that prints on the open line; a failed register read ends
// the run with message 2.
bool Hcs08CommandSet::trace_in_run() {
    bdm_trace_one();
    if (read_registers()) return true;
    set_running(false, false);
    end_line();
    message(DebuggerMessage::no_background);
    return false;
}

void Hcs08CommandSet::show_stop() {
    follow_pc = true;
    after_run_refresh();
    after_run_code_refresh();
}

// ---- GO and its relatives ----

void Hcs08CommandSet::cmd_go(CommandContext& context) {
    RunGuard guard(state_, loop_, tables_);
    if (!start_breakpoint_run(context, guard)) return;
    // The step over the start may already have landed on another breakpoint; then nothing more
    // runs and the stop is reported at once.
    if (!tables_.find_breakpoint(pc())) {
        text(serial_terminal_mode ? "Waiting for F1, breakpoint or hardware signal ... "
                                  : "Waiting for keystroke or breakpoint ...");
        end_line();
        // A run without every breakpoint the user set could run away: it is not started.
        if (!tables_.insert_breakpoints()) return;
        guard.hold_timer();
        for (;;) {
            bdm_go();
            wait_for_halt_or_key();
            if (state_.key_waiting) {
                user_break();
                break;
            }
            // False means a breakpoint with passes left was stepped over, and the target is
            // started again.
            if (check_breakpoint_stop()) break;
        }
        guard.release_timer();
        set_running(false, false);
        tables_.remove_inserted_breakpoints();
        // The patches are out of memory by now, so the pc can be set back onto the original
        // instruction.
        after_stop_fixup();
    }
    end_breakpoint_run(guard);
    show_stop();
}

void Hcs08CommandSet::cmd_source_go(CommandContext& context) {
    if (!require_debug_info()) return;
    ui_->set_button_enabled(RunButton::source_go, false);
    cmd_go(context);
    // A breakpoint may stop in the middle of a source line; up to 750 instructions are traced to
    // reach the start of one. The windows are refreshed again below because these steps moved the
    // pc after cmd_go had shown it.
    step_to_source_line(750, false);
    ui_->set_button_enabled(RunButton::source_go, true);
    follow_pc = true;
    memory_.invalidate_cache();
    after_run_refresh();
    after_run_code_refresh();
}

void Hcs08CommandSet::step_to_source_line(int limit, bool redraw) {
    if (tables_.find_breakpoint(pc()) || source_line_at(pc())) return;
    for (int traced = 0;;) {
        // The traced instruction may write memory, so lines cached before it must not be shown
        // after it.
        memory_.invalidate_cache();
        bdm_trace_one();
        if (!read_registers()) {
            message(DebuggerMessage::no_background);
            return;
        }
        const bool at_breakpoint = tables_.find_breakpoint(pc());
        if (at_breakpoint) message(DebuggerMessage::preset_breakpoint);
        const bool at_line = source_line_at(pc());
        show_step(redraw);
        // The limit is tested after the step, so at least one instruction is traced: a limit of 1
        // gives exactly one.
        if (at_breakpoint || at_line || ++traced >= limit) return;
        if (key_pressed()) {
            read_key();
            return;
        }
    }
}

void Hcs08CommandSet::cmd_gotil(CommandContext& context) { gotil(context, true); }

void Hcs08CommandSet::gotil(CommandContext& context, bool messages) {
    const auto address = parameter(context, 2);
    if (!address) {
        message(DebuggerMessage::improper_parameter);
        return;
    }
    const std::uint32_t a = *address & kMask;
    RunGuard guard(state_, loop_, tables_);
    set_running(true, true);
    // Already standing on the address, one instruction is traced first, so the run goes on until
    // the address is reached again.
    if (pc() == a) {
        bdm_trace_one();
        if (!read_registers()) {
            message(DebuggerMessage::no_background);
            set_running(false, false);
            return;
        }
    }
    // Hardware mode stops through the debug module's trigger, the other way through a patch at the
    // address. The user's own breakpoints are not inserted for this run.
    const bool hardware = tables_.hardware_mode;
    if (hardware) {
        const std::uint16_t one[1] = {static_cast<std::uint16_t>(a)};
        dbg_.dbg_arm_trigger(one, regs_, memory_);
    } else if (!tables_.insert_stop_patch(a)) {
        set_running(false, false);
        return;
    }
    guard.hold_timer();
    bdm_go();
    if (messages) text("Waiting for keystroke or gotil location reached ...");
    wait_for_halt();
    guard.release_timer();
    if (messages) end_line();
    set_running(false, false);
    if (state_.key_waiting) {
        user_break();
    } else {
        read_registers();
        // The patch stops one past its address: for $8120 the pc reads $8121 and is set back. This
        // is done without messages too, so GONEXT ends on the right instruction.
        if (!hardware && ((pc() - 1) & kMask) == a) {
            if (messages) message(DebuggerMessage::preset_breakpoint);
            write_pc(a);
        } else if (hardware && pc() == a && messages) {
            message(DebuggerMessage::preset_breakpoint);
        }
    }
    // Done after a key as well as after a halt, so neither trigger nor patch outlives the command.
    if (hardware) dbg_.dbg_disarm();
    else tables_.remove_stop_patch();
    show_stop();
}

void Hcs08CommandSet::cmd_gonext(CommandContext& context) {
    std::uint32_t next = pc();
    std::string listing;
    // The address comes back moved past the instruction at the pc. For a three-byte JSR at $8000
    // the run stops at $8003, after the subroutine has returned.
    disassembler_.disassemble_at(next, listing);
    // A copy is changed, so the caller's command stays as typed. Token 1 is what gotil reads as
    // parameter 2.
    ParsedCommand command = context.command;
    command.tokens[1] = long_to_hex(next & kMask);
    command.token_count = 2;
    CommandContext inner{command, context.parameters, context.loop};
    gotil(inner, false);
}

void Hcs08CommandSet::cmd_gotilrom(CommandContext& context) {
    std::uint32_t steps = 0;
    if (const auto address = parameter(context, 2)) {
        const std::uint32_t a = *address & kMask;
        RunGuard guard(state_, loop_, tables_);
        set_running(true, true);
        text("Waiting for keystroke or gotilrom value ... ");
        // The address is reached by tracing alone, without patch or trigger, so it also works in
        // memory that cannot be patched. A failed step has already closed the line and reported
        // itself, hence the bare returns.
        auto trace = [&] {
            if (!trace_in_run()) return false;
            ++steps;
            return true;
        };
        if (pc() == a && !trace()) return;
        while (pc() != a && !tables_.find_breakpoint(pc())) {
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

void Hcs08CommandSet::cmd_count(CommandContext& context) {
    if (tables_.counters().empty()) {
        line("No counters exist.");
        return;
    }
    RunGuard guard(state_, loop_, tables_);
    if (!start_breakpoint_run(context, guard)) return;
    // Cleared only once the run is accepted, so a refused start keeps the earlier counts.
    for (auto& c : tables_.counters()) c.passes = 0;
    if (!tables_.find_breakpoint(pc())) {
        // If the counters cannot be inserted, the breakpoints already in memory are taken out by
        // the guard.
        if (!tables_.insert_breakpoints() || !tables_.insert_counters()) return;
        text("Waiting for keystroke or breakpoint ...");
        guard.hold_timer();
        for (;;) {
            bdm_go();
            wait_for_halt();
            if (state_.key_waiting) {
                user_break();
                break;
            }
            read_registers();
            // Counters are patches, so the stop is one past the address: a counter at $8200 halts
            // at $8201. It is stepped over like a breakpoint with passes left and the run goes on.
            const std::uint32_t p = (pc() - 1) & kMask;
            if (tables_.find_counter(p)) {
                // found_counter() gives the position of the last match counted from 1, so it must
                // directly follow the find_counter call.
                ++tables_.counters()[static_cast<std::size_t>(tables_.found_counter() - 1)].passes;
                write_pc(p);
                tables_.lift_patch(p);
                if (!trace_in_run()) return;
                tables_.drop_patch(p);
                continue;
            }
            if (check_breakpoint_stop()) break;
        }
        guard.release_timer();
        set_running(false, false);
        end_line();
        tables_.remove_inserted_breakpoints();
        tables_.restore_counters();
        after_stop_fixup();
    }
    end_breakpoint_run(guard);
    show_stop();
}

void Hcs08CommandSet::cmd_time(CommandContext& context) {
    RunGuard guard(state_, loop_, tables_);
    if (!start_breakpoint_run(context, guard)) return;
    // If the step over the start already lands on a breakpoint, nothing is timed and the report
    // shows the difference of two zeros.
    go_start_us = go_stop_us = 0;
    if (!tables_.find_breakpoint(pc())) {
        if (!tables_.insert_breakpoints()) return;
        text("Waiting for keystroke or breakpoint ...");
        // One go, no loop: the first halt ends the timing, whatever pass count the breakpoint has.
        const bool key = go_and_time();
        set_running(false, false);
        end_line();
        if (key) user_break();
        tables_.remove_inserted_breakpoints();
        after_stop_fixup();
    }
    end_breakpoint_run(guard);
    line("Total time > " + format_elapsed_ms(go_start_us, go_stop_us) + " mSec.");
    show_stop();
}

void Hcs08CommandSet::cmd_bgnd_time(CommandContext& context) {
    struct Sample {
        std::uint32_t start, stop, pc;
    };
    line("Recording time between BGND instructions, Press any key to stop.");
    RunGuard guard(state_, loop_, tables_);
    set_running(true, true);
    int n = kMaxBgndSamples;
    if (const auto given = parameter(context, 2)) {
        const auto v = static_cast<std::int32_t>(*given);
        // The count is clamped to 0 through 500: 900 becomes 500, and a value with the top bit set
        // is negative here and gives no samples.
        n = v < 0 ? 0 : (v > kMaxBgndSamples ? kMaxBgndSamples : v);
    }
    std::vector<Sample> samples;
    bool key = false;
    for (int i = 0; i < n; ++i) {
        // No breakpoints are inserted, so the halts come from BGND instructions in the program. An
        // interval cut short by a key is not recorded.
        if (go_and_time()) {
            key = true;
            break;
        }
        read_registers();
        samples.push_back({go_start_us, go_stop_us, pc()});
    }
    set_running(false, false);
    if (key) user_break();
    line("First and last times may not be accurate!");
    for (const auto& s : samples)
        line("PC=" + word_to_hex(static_cast<std::uint16_t>(s.pc)) + " DELTA_TIME=" +
             format_elapsed_ms(s.start, s.stop) + " mSec.");
    after_run_refresh();
    after_run_code_refresh();
}

// No guard and no running state here: the target is started and left running while the program
// ends.
void Hcs08CommandSet::cmd_goexit(CommandContext& context) {
    if (const auto start = parameter(context, 2)) write_pc(*start & kMask);
    bdm_go();
    abort_application(state_);
}

}  // namespace varnok::hcs08
