// The ColdFire V2/V3/V4 target session: construction, what it gives the shared groups
// (registers, run control over the debug module, hardware PC breakpoints and HALT words,
// memory blocks) and the build's own register, control-register and debug-module commands.
#include "session/coldfire/v234_command_set.h"

#include <algorithm>

#include "base/kstring.h"

namespace varnok::coldfire {

void Cfv234LoopHost::target_error(int number) {
    loop_.messages().show_debugger_message(static_cast<DebuggerMessage>(number));
}

bool Cfv234LoopHost::key_waiting() {
    loop_.state().process_messages();
    return poll_keyboard(loop_.state());
}

Cfv234CommandSet::Cfv234CommandSet(CommandLoop& loop, Cfv234Target& target, PortOpener& opener, Cfv1SessionUi* ui,
                                   TargetDebugInfo* info, WindowHub* windows, Cfv234SessionOptions options)
    : Cfv234CacheHolder(target),
      ColdFireCommandSet(cfv234_command_table(), loop, target.cable(), opener, ui, info, windows, cache_.cache(),
                         operations_),
      target_(target),
      options_(options) {
    target_.debug.no_ints_during_step = options_.no_ints_during_step;
}

Cfv234CommandSet::~Cfv234CommandSet() = default;

// ---- what the shared groups ask of the target ----

void Cfv234CommandSet::load_all_registers() {
    // cfz_get_cpu_things: the CPU model and the CPU window follow.
    target_.cfz_get_cpu_things();
    regs_ = target_.cfz_read_all_registers();
    regs_.pc = target_.cpu.pc;
    regs_.sr = target_.cpu.sr;
    regs_.vbr = target_.cpu.vbr;
}

bool Cfv234CommandSet::read_registers() {
    if (step_failed_) {
        step_failed_ = false;
        return false;
    }
    if (!halt_seen_ && !halted()) return false;
    load_all_registers();
    return !target_.bdm.last_access_failed && target_.cable().link_good();
}

void Cfv234CommandSet::after_step() { target_.cfz_after_step(); }

void Cfv234CommandSet::step_one() {
    // BEFORE_STEP saves the CSR once; the steps of one command share it until AFTER_STEP.
    if (!step_bracket_open_) {
        target_.cfz_before_step();
        step_bracket_open_ = true;
    }
    // A PC breakpoint at the PC would stop the step before it starts.
    const bool rearm = programmed_slots_ > 0 && hardware_slot_at(target_.cpu.pc);
    if (rearm) target_.cfz_disarm_hw_breakpoints();
    cache_.invalidate();
    target_.cfz_single_step();
    const bool stopped = target_.cfz_wait_for_freeze();
    if (!stopped) message(DebuggerMessage::no_background);
    if (rearm) target_.cfz_arm_hw_breakpoints();
    target_.cfz_get_pc();
    halt_seen_ = stopped;
    step_failed_ = !stopped;
}

bool Cfv234CommandSet::halted() {
    const bool stopped = target_.cfz_target_halted();
    if (stopped && !halt_seen_ && !step_bracket_open_) {
        // A run ended: BKPT released and the CSR as it was before the run.
        target_.set_data_register(static_cast<std::uint8_t>(target_.data_register() & 0xFB));
        target_.cfz_after_step();
    }
    if (stopped) halt_seen_ = true;
    return stopped;
}

bool Cfv234CommandSet::force_background() {
    close_step_bracket();
    const bool stopped = target_.cfz_go_to_background();
    halt_seen_ = stopped;
    if (stopped) target_.cfz_after_step();
    return stopped;
}

void Cfv234CommandSet::begin_timed_run() {
    close_step_bracket();
    halt_seen_ = false;
    cache_.invalidate();
    // A timed run starts by a plain GO (no forced emulation): the core runs as it would.
    target_.cfz_go_from_pc();
}

void Cfv234CommandSet::end_timed_run() { target_.cfz_get_pc(); }

bool Cfv234CommandSet::open_port(int port) {
    CableLink link;
    if (!opener_.open_port_number(port, link)) return false;
    target_.set_link(link);
    return true;
}

// ---- BreakpointMemory ----

std::optional<std::uint32_t> Cfv234CommandSet::read_patch(std::uint32_t address) {
    const std::uint16_t value = target_.cfz_read_prog_word(address);
    if (!access_ok() || !target_.cable().link_good()) return std::nullopt;
    return value;
}

bool Cfv234CommandSet::write_patch(std::uint32_t address, std::uint32_t value) {
    cache_.invalidate();
    target_.cfz_write_prog_word(address, static_cast<std::uint16_t>(value));
    return access_ok() && target_.cable().link_good();
}

void Cfv234CommandSet::force_patch(std::uint32_t address, std::uint32_t value) {
    cache_.invalidate();
    target_.cfz_write_prog_word(address, static_cast<std::uint16_t>(value));
}

bool Cfv234CommandSet::is_ram(std::uint32_t address) {
    const std::uint32_t a = address & ~std::uint32_t{3};
    const std::uint32_t saved = target_.cfz_read_data_long(a);
    if (!access_ok()) return false;
    constexpr std::uint32_t kPattern = 0x11AA55FF;
    target_.cfz_write_data_long(a, kPattern);
    const std::uint32_t back = target_.cfz_read_data_long(a);
    const bool error = !access_ok();
    target_.cfz_write_data_long(a, saved);
    cache_.invalidate();
    return !error && back == kPattern && target_.cable().link_good();
}

// ---- register commands ----

std::uint32_t Cfv234CommandSet::read_control_register(bool debug_module, std::uint32_t number) {
    return debug_module ? target_.cfz_read_debug_module(number) : target_.cfz_get_control(number);
}

void Cfv234CommandSet::write_control_register(bool debug_module, std::uint32_t number, std::uint32_t value) {
    if (debug_module) target_.cfz_write_debug_module(number, value);
    else target_.cfz_put_control(number, value);
}

bool Cfv234CommandSet::show_blocks_at_read_base(const std::string& pattern) {
    const std::uint32_t mbar = target_.cfz_get_control(v234::kMbar);
    if (!access_ok() || mbar == 0x1A1B0C0D || mbar == 0xFFFFFFFF) return false;
    // The module base is valid while the blocks are shown, and as it was afterwards.
    target_.cfz_put_control(v234::kMbar, (mbar & ~std::uint32_t{0x1FE}) | 1);
    if (!(mbar & 1)) line("Warning! MBAR is not currently active (registers are not mapped).");
    ui_->register_block_command(pattern, mbar & 0xFFFFFC00, register_mask_);
    target_.cfz_put_control(v234::kMbar, mbar);
    return true;
}

}  // namespace varnok::coldfire
