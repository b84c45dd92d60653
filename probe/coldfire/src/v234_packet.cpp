// The ColdFire V2/V3/V4 packet: port registers, the 17-bit packet on the parallel cable, the
// PCI card and the cable escapes, the checked transfer with its recoveries, DSACK, FREEZE and
// its waits, reset into background, core detection, running and stepping.
#include <algorithm>

#include "platform/text.h"
#include "probe/coldfire/v234_target.h"
#include "probe/interface/connection_settings.h"

namespace varnok::coldfire {

using namespace v234;
using text::hex;

namespace {

// The PCI card's shifter is busy while bit 20 of its status is set; a card that never gets
// done is given up after this many polls (its packet then reads as floating lines).
constexpr int kPciBusyPolls = 100000;
constexpr std::uint32_t kPciBusy = 1u << 20;
constexpr std::uint32_t kPciShift = 0x88000000u;

// What the parallel port's delay loop writes, so that the loop is not optimised away.
volatile unsigned delay_sink = 0;

} // namespace

Cfv234Target::Cfv234Target(CableLayer& cable, V234Options options, Cfv234Host& host, TraceFile* trace)
    : cable_(cable), options_(options), host_(host), trace_(trace) {
    cable_link_reset();
    // This layer's own start values come after the link's.
    bdm.io_delay_count = options_.initial_io_delay;
    cable_.set_identified_hook([this] {
        // An identified interface gets its stored shift speed again.
        set_interface_speed(cable_.kind().link, get_interface_speed(cable_.kind().link));
    });
}

Cfv234Target::~Cfv234Target() { cable_.set_identified_hook({}); }

void Cfv234Target::trace_enter(const std::string& text) {
    if (tracing())
        trace_->enter_routine(text);
}

void Cfv234Target::trace_line(const std::string& text) {
    if (tracing())
        trace_->line(text);
}

void Cfv234Target::trace_leave() {
    if (tracing())
        trace_->leave_routine();
}

// ---- the link --------------------------------------------------------------------------

void Cfv234Target::set_link(const CableLink& link) {
    kind_ = &link.kind();
    cable_.attach(link);
    const bool handshake = kind_->register_handshake();
    port_ = handshake ? link.port : nullptr;
    pci_ = handshake && kind_->card ? link.pci : nullptr;
    pci_data_ = {};
    pci_control_ = {};
    if (!handshake) {
        access_.detach();
        base_ = 256;
        return;
    }
    if (kind_->card) {
        access_.attach_card(link.pci);
        base_ = 256;
        // This build leaves the card's shifter idle after the open.
        if (options_.pci_open_clears_command)
            access_.pci_write_region3(0);
    } else {
        access_.attach_port(link.port);
        base_ = link.port ? link.port->base_address() : 0;
    }
}

bool Cfv234Target::attached() const {
    if (escape_path())
        return true; // the cable layer knows whether its link is good
    return pci_ ? true : port_ != nullptr && base_ > 64;
}

// ---- port registers ----------------------------------------------------------------------

std::uint8_t Cfv234Target::cfz_port_in_byte(std::uint16_t address) {
    if (address <= 64)
        return 0xFF;
    if (escape_path())
        return cable_emulated_port_in(address);
    if (pci_) {
        if (address == data_address())
            return pci_data_.read();
        if (address == control_address())
            return pci_control_.read();
        // The card reads DSO with the opposite sense of a parallel port.
        return static_cast<std::uint8_t>(access_.port_in_byte(address) ^ 0x80);
    }
    return access_.port_in_byte(address);
}

void Cfv234Target::cfz_port_out_byte(std::uint16_t address, std::uint8_t value) {
    if (address <= 64)
        return;
    if (escape_path()) {
        cable_emulated_port_out(address, value);
        return;
    }
    if (pci_) {
        if (address == data_address()) {
            pci_data_.set(value);
            access_.port_out_byte(address, value);
        } else if (address == control_address()) {
            pci_control_.set(value); // the card has no control lines of its own
        }
        return;
    }
    access_.port_out_byte(address, value);
}

void Cfv234Target::port_delay(unsigned rounds) {
    // The parallel cable's clock rate is set by an empty loop between port writes.
    for (unsigned i = 0; i < rounds; ++i)
        delay_sink = i;
}

bool Cfv234Target::dso() { return ((cfz_port_in_byte(status_address()) ^ port::DSO) >> 7) & 1; }

// ---- packets -----------------------------------------------------------------------------

void Cfv234Target::cfz_swap(std::uint16_t word, std::uint8_t first, std::uint8_t shift_template) {
    if (!attached()) {
        // No interface: the lines float, as an unpowered target's do.
        bdm.packet_status = 1;
        bdm.packet_result = 0xFFFF;
    } else if (escape_path()) {
        swap_escape(word, first);
    } else if (pci_) {
        swap_pci(word, first);
    } else {
        swap_parallel(word, first, shift_template);
    }
    if (tracing())
        trace_line("SWAP($" + hex(word, 4) + ") = $" + hex(bdm.packet_result, 4) + "   S=" +
                   std::to_string(bdm.packet_status));
}

void Cfv234Target::swap_parallel(std::uint16_t word, std::uint8_t first, std::uint8_t shift_template) {
    ++stats.packets;
    const unsigned delay = bdm.io_delay_count;
    // BKPT keeps its level through the packet.
    first = static_cast<std::uint8_t>(first | (data_register() & port::BKPT));
    shift_template = static_cast<std::uint8_t>(shift_template | ((first >> 1) & 0x02));
    auto out = [&](std::uint8_t v) {
        set_data_register(v);
        port_delay(delay);
    };
    out(first);
    out(static_cast<std::uint8_t>(first | port::DSCLK));
    out(static_cast<std::uint8_t>(first & ~port::DSCLK));
    bdm.packet_status = dso() ? 1 : 0;
    std::uint32_t shift = word;
    std::uint8_t v = first;
    for (int bit = 0; bit < 16; ++bit) {
        v = static_cast<std::uint8_t>((shift_template << 1) | ((shift >> 15) & 1));
        out(static_cast<std::uint8_t>(v & ~port::DSCLK));
        out(static_cast<std::uint8_t>(v | port::DSCLK));
        shift = ((shift << 1) | (dso() ? 1u : 0u)) & 0xFFFF;
    }
    out(static_cast<std::uint8_t>(v & ~port::DSCLK));
    bdm.packet_result = shift;
    port_delay(delay + 1u);
}

void Cfv234Target::swap_pci(std::uint16_t word, std::uint8_t first) {
    ++stats.packets;
    set_data_register(static_cast<std::uint8_t>(first & ~port::DSCLK));
    access_.pci_write_region3(kPciShift | speeds.pci_field() | (std::uint32_t{word} << 3));
    std::uint32_t status = kPciBusy;
    for (int poll = 0; poll < kPciBusyPolls && (status & kPciBusy); ++poll)
        status = access_.pci_read_region3();
    if (status & kPciBusy) {
        trace_line("PCI card busy.");
        bdm.packet_status = 1;
        bdm.packet_result = 0xFFFF;
        return;
    }
    // The card shifts fifteen data bits; the sixteenth is on the status register.
    bdm.packet_status = (status >> 15) & 1;
    bdm.packet_result = ((status & 0x7FFF) << 1) | (dso() ? 1u : 0u);
}

void Cfv234Target::swap_escape(std::uint16_t word, std::uint8_t first) {
    const std::uint8_t command[] = {7, escape::swap, first, static_cast<std::uint8_t>(word >> 8),
                                    static_cast<std::uint8_t>(word)};
    send_escape(command);
    const std::uint16_t w1 = cable_.cable_receive_word();
    const std::uint16_t w2 = cable_.cable_receive_word();
    bdm.packet_status = static_cast<std::uint8_t>(w1 >> 8);
    bdm.packet_result = static_cast<std::uint32_t>((w1 & 0xFF) << 8 | w2 >> 8);
    if (escape_lost()) {
        // No answer: the lines read as floating.
        bdm.packet_status = 1;
        bdm.packet_result = 0xFFFF;
    }
    // The cable drives its data register with the first value: a GO raises BKPT there.
    if ((first & port::BKPT) && cable_data_.valid)
        cable_data_.value = static_cast<std::uint8_t>(cable_data_.value | port::BKPT);
}

// ---- the checked transfer ----------------------------------------------------------------

bool Cfv234Target::cfz_bdm_transfer(std::uint16_t word, bool wait_for_ready) {
    if (escape_path())
        return transfer_escape(word, wait_for_ready);
    bdm.illegal_command_seen = false;
    if (!attached()) {
        cfz_swap(word);
        return true;
    }
    unsigned tries = 0;
    for (;;) {
        cfz_swap(word);
        if (bdm.packet_status == 0)
            return false;
        ++tries;
        switch (bdm.packet_result) {
        case kNotReady:
            if (!wait_for_ready)
                return false;
            if (not_ready_recovery(word, tries))
                continue;
            return true;
        case kBusError:
            trace_line("Bus Error.");
            cfz_do_dsack();
            return true;
        default:
            trace_line("Illegal Command Error.");
            bdm.illegal_command_seen = true;
            cfz_do_dsack();
            illegal_recovery();
            return true;
        }
    }
}

// A not-ready answer while the caller waits for a result: true to send the word again.
bool Cfv234Target::not_ready_recovery(std::uint16_t word, unsigned& tries) {
    if (options_.not_ready == NotReadyRecovery::four_packets) {
        if (tries == 2) {
            delay_ms(1);
            cfz_do_dsack();
        }
        if (tries < 4)
            return true;
        trace_line("Not Ready Response from chip.");
        cfz_do_dsack();
        return false;
    }
    if (tries < 3)
        return true;
    cfz_do_dsack();
    timer().delay_microseconds(100);
    cfz_swap(word);
    if (bdm.packet_status == 0) {
        // The DSACK cut the bus cycle short: what it answers now is no valid result.
        trace_line("Bus Error.");
    } else {
        trace_line("Not Ready Response from chip.");
        host_.target_error(message::not_ready);
    }
    cfz_do_dsack();
    return false;
}

void Cfv234Target::illegal_recovery() {
    auto still_failing = [this] { return bdm.packet_status == 1 && bdm.packet_result > 1; };
    cfz_swap(NOP);
    if (!still_failing())
        return;
    cfz_do_dsack();
    cfz_swap(NOP);
    if (!still_failing())
        return;
    // Host and target have fallen out of step by some bits: single clocks until a NOP is
    // answered "complete" again, at most one packet's worth.
    if (options_.numbered_messages)
        host_.target_error(message::illegal);
    for (int i = 0; i < 17; ++i) {
        trace_line("BIT SHIFT TO RECOVER");
        extra_clock();
        cfz_swap(NOP);
        if (bdm.packet_status == 0 && bdm.packet_result == kComplete)
            break;
    }
}

void Cfv234Target::extra_clock() {
    ++stats.extra_clocks;
    const std::uint8_t d = data_register();
    set_data_register(static_cast<std::uint8_t>((d & ~port::DSI) | port::DSCLK));
    delay_ms(1);
    set_data_register(static_cast<std::uint8_t>(d & ~(port::DSI | port::DSCLK)));
    delay_ms(1);
}

bool Cfv234Target::transfer_escape(std::uint16_t word, bool wait_for_ready) {
    bdm.illegal_command_seen = false;
    const std::uint8_t command[] = {7, escape::transfer, static_cast<std::uint8_t>(wait_for_ready ? 0xFF : 0x00),
                                    static_cast<std::uint8_t>(word >> 8), static_cast<std::uint8_t>(word)};
    send_escape(command);
    const std::uint16_t w1 = cable_.cable_receive_word();
    const std::uint16_t w2 = cable_.cable_receive_word();
    const auto status = static_cast<std::uint8_t>(w1 >> 8);
    bdm.packet_result = static_cast<std::uint32_t>((w1 & 0xFF) << 8 | w2 >> 8);
    if (status & (cable_status::illegal | cable_status::out_of_step))
        bdm.illegal_command_seen = true;
    show_cable_status(status);
    const bool lost = escape_lost();
    return status != 0 || lost;
}

void Cfv234Target::show_cable_status(std::uint8_t status) {
    if (!options_.numbered_messages)
        return;
    if (status & cable_status::out_of_step)
        host_.target_error(message::illegal);
    if (status & cable_status::not_ready)
        host_.target_error(message::not_ready);
}

void Cfv234Target::cfz_do_dsack() {
    trace_line("DO_DSACK");
    ++stats.dsacks;
    const std::uint8_t d = data_register();
    set_data_register(static_cast<std::uint8_t>(d & ~port::DSACK));
    set_data_register(static_cast<std::uint8_t>(d | port::DSACK));
}

// ---- FREEZE ------------------------------------------------------------------------------

bool Cfv234Target::cfz_freeze_asserted() {
    if (escape_path()) {
        const std::uint8_t command[] = {7, escape::freeze};
        send_escape(command);
        const std::uint16_t w = cable_.cable_receive_word();
        return !escape_lost() && (w >> 8) != 0;
    }
    if (!attached())
        return false;
    // Three readings in a row, 100 microseconds apart: a halted core holds the line.
    for (int i = 0; i < 3; ++i) {
        if (i > 0)
            timer().delay_microseconds(100);
        if (!(cfz_port_in_byte(status_address()) & port::FREEZE))
            return false;
    }
    return true;
}

bool Cfv234Target::cfz_wait_4_freeze(bool reset) {
    trace_enter("WAIT_4_FREEZE");
    // The speeds are set again: raw in the debugger, with floors in the programmer.
    const InterfaceSpeeds s = interface_speeds_for_index(speeds.setting, options_.speed_floors);
    for (const InterfaceKind link : kInterfaceKinds)
        set_interface_speed(link, speed_of(s, link));
    if (reset) {
        // BKPT low, then RESET low too, then RESET released with BKPT still low: the core
        // comes out of reset halted.
        set_data_register(static_cast<std::uint8_t>(data_register() & 0xF8));
        settle_ms(1);
        set_data_register(static_cast<std::uint8_t>(data_register() & 0xF0));
        settle_ms(20);
        set_data_register(static_cast<std::uint8_t>(data_register() | 0xF8));
        settle_ms(5);
    }
    if (bdm.reset_delay_ms != 0)
        delay_ms(bdm.reset_delay_ms);
    cfz_detect_core_type();
    host_.status_line(core_type_message(bdm.core_type));
    const bool frozen = poll_freeze(1000);
    trace_leave();
    return frozen;
}

bool Cfv234Target::poll_freeze(int rounds) {
    // A DSACK after each miss ends a bus cycle that may keep the core from halting.
    for (int round = 0; round < rounds; ++round) {
        if (cfz_freeze_asserted())
            return true;
        cfz_do_dsack();
        delay_ms(1);
    }
    cfz_do_dsack();
    delay_ms(1);
    return false;
}

void Cfv234Target::cfz_detect_core_type() {
    const std::uint32_t hrl = (cfz_read_debug_module(kCsr) >> 20) & 0x0F;
    CfCoreType type = CfCoreType::cf52xx;
    if (hrl == 1) {
        type = CfCoreType::cf53xx;
    } else if (hrl == 2 || hrl == 3) {
        type = CfCoreType::cf54xx;
    } else if (hrl == 0 || hrl == 9) {
        const std::uint32_t mbar = cfz_get_control(kMbar);
        if (!bdm.last_access_failed) {
            // A part with MBAR: peripherals at 0x20000000 for a moment, one bit set there.
            cfz_put_control(kMbar, 0x20000001);
            const std::uint32_t v = cfz_read_data_long(0x200000C8);
            cfz_write_data_long(0x200000C8, v | 0x20);
            cfz_put_control(kMbar, mbar);
        } else {
            // No MBAR: the chip identification words decide; a test counts only when its
            // read succeeded, and each test reads its word again.
            auto id = [this](std::uint32_t address, unsigned shift, std::initializer_list<std::uint32_t> values) {
                const std::uint32_t w = cfz_read_data_word(address);
                if (bdm.last_access_failed)
                    return false;
                return std::find(values.begin(), values.end(), w >> shift) != values.end();
            };
            if (id(0x4011000A, 6, {0x3C, 0x42, 0x43})) {
                const std::uint8_t b = cfz_read_data_byte(0x40100051);
                cfz_write_data_byte(0x40100051, static_cast<std::uint8_t>(b | 0x0F));
                type = CfCoreType::cf5211;
            } else if (id(0x4011000A, 6, {0x2D, 0x2F, 0x30, 0x31})) {
                type = CfCoreType::cf5232;
            } else if (id(0xFC0A000A, 6, {0x44, 0x45})) {
                type = CfCoreType::cf5207;
            } else if (id(0x4011000A, 6, {0x2E, 0x32})) {
                type = CfCoreType::cf5270;
            } else if (id(0x4011000A, 8, {0x20})) {
                type = CfCoreType::cf5280;
            }
        }
    }
    bdm.core_type = type;
    if (options_.breakpoint_slots_from_core) {
        if (hrl == 2 || hrl == 3)
            debug.hardware_breakpoint_slots = 4;
        else if (hrl == 0 || hrl == 1 || hrl == 9)
            debug.hardware_breakpoint_slots = 1;
    }
}

bool Cfv234Target::cfz_wait_for_freeze() {
    trace_enter("WAIT_FOR_FREEZE");
    const bool frozen = poll_freeze(100);
    if (frozen)
        set_data_register(static_cast<std::uint8_t>(data_register() & 0xFB));
    trace_leave();
    return frozen;
}

bool Cfv234Target::cfz_wait_for_freeze_forced() {
    trace_enter("WAIT_FOR_FREEZE_FORCED");
    bool ok = cfz_wait_4_freeze(true);
    if (!ok) {
        if (options_.numbered_messages)
            host_.target_error(message::retrying);
        ok = cfz_wait_4_freeze(false);
    }
    if (!ok) {
        trace_line("Failed.");
        trace_leave();
        return false;
    }
    set_data_register(static_cast<std::uint8_t>(data_register() & 0xFB));
    trace_leave();
    return true;
}

void Cfv234Target::run_poll_pause() {
    // The debugger idles a millisecond between polls; the programmer waits only long enough
    // that a FREEZE poll that reads the line low once does not spin the processor.
    if (options_.idle_between_run_polls)
        delay_ms(1);
    else
        timer().delay_microseconds(100);
}

bool Cfv234Target::run_target_lost(std::uint64_t poll) {
    // A run ends by FREEZE or a key; it also ends when nothing is there to halt any more: a
    // cable that stopped answering, or (looked at now and then) a target without power.
    if (escape_path() && !cable_.link_good())
        return true;
    if (poll % 1024 != 1023)
        return false;
    if (!(cfz_port_in_byte(status_address()) & port::POWER)) {
        trace_line("No power on the target.");
        return true;
    }
    return false;
}

void Cfv234Target::cfz_wait_for_freeze_or_key() {
    trace_enter("WAIT_FOR_FREEZE_OR_KEY");
    // The user ends a run that does not halt by a key (or by closing the program).
    for (std::uint64_t poll = 0; !host_.key_waiting() && !cfz_freeze_asserted(); ++poll) {
        if (run_target_lost(poll))
            break;
        run_poll_pause();
    }
    set_data_register(static_cast<std::uint8_t>(data_register() & 0xFB));
    cfz_after_step();
    trace_leave();
}

void Cfv234Target::cfz_wait_for_freeze_or_key_or_signal() {
    trace_enter("WAIT_FOR_FREEZE_OR_KEY_OR_SIGNAL");
    for (std::uint64_t poll = 0; !host_.key_waiting() && !cfz_freeze_asserted(); ++poll) {
        if (run_target_lost(poll))
            break;
        delay_ms(1);
    }
    debug.hardware_signal = false;
    set_data_register(static_cast<std::uint8_t>(data_register() & 0xFB));
    cfz_after_step();
    trace_leave();
}

void Cfv234Target::cfz_wait_for_freeze_or_key_delay(std::int32_t ms) {
    trace_enter("WAIT_FOR_FREEZE_OR_KEY_DELAY");
    std::int32_t n = ms / 2;
    bool key = false;
    for (std::uint64_t poll = 0;; ++poll) {
        if (host_.key_waiting()) {
            key = true;
            break;
        }
        if (cfz_freeze_asserted() || run_target_lost(poll))
            break;
        run_poll_pause();
    }
    if (key) {
        host_.status_text(" Cancelling ... ");
        trace_line("... Cancelled");
        while (n > 0 && !cfz_freeze_asserted()) {
            delay_ms(1);
            --n;
        }
    }
    set_data_register(static_cast<std::uint8_t>(data_register() & 0xFB));
    cfz_after_step();
    trace_leave();
}

bool Cfv234Target::cfz_force_background_mode() {
    trace_enter("FORCE_BACKGROUND_MODE");
    if (escape_path())
        cfz_detect_interface();
    const bool result = cfz_wait_for_freeze_forced();
    // The reset vectors: PC from address 4, the stack pointer from address 0.
    cpu.pc = cfz_read_data_long(4);
    cfz_put_pc();
    cfz_put_add_reg(7, cfz_read_data_long(0));
    trace_leave();
    return result;
}

bool Cfv234Target::cfz_go_to_background() {
    trace_enter("GO_TO_BACKGROUND");
    // BKPT, DSCLK and DSI low; RESET stays as it is.
    set_data_register(static_cast<std::uint8_t>(data_register() & 0xF8));
    const bool ok = cfz_wait_for_freeze();
    if (ok)
        cfz_detect_core_type();
    trace_leave();
    return ok;
}

// ---- running -----------------------------------------------------------------------------

void Cfv234Target::cfz_force_emu() {
    trace_enter("FORCE_EMU");
    cfz_bdm_transfer(static_cast<std::uint16_t>(RDMREG + kCsr), false);
    cfz_bdm_transfer(NOP, true);
    const std::uint32_t hi = bdm.packet_result & 0xFFFF;
    cfz_bdm_transfer(NOP, false);
    const std::uint32_t lo = bdm.packet_result & 0xFFFF;
    cfz_bdm_transfer(static_cast<std::uint16_t>(WDMREG + kCsr), false);
    cfz_bdm_transfer(static_cast<std::uint16_t>(hi), false);
    cfz_bdm_transfer(static_cast<std::uint16_t>(lo | kCsrEmulation), false);
    trace_leave();
}

void Cfv234Target::cfz_go_from_pc() {
    cfz_get_pc();
    cfz_put_pc();
    // GO raises BKPT; its own answer is not checked (a core that stays halted shows in the
    // FREEZE wait that follows).
    cfz_swap(GO, kGoFirst, kGoTemplate);
}

void Cfv234Target::cfz_resume() {
    trace_enter("RESUME");
    cfz_force_emu();
    cfz_go_from_pc();
    trace_leave();
}

void Cfv234Target::cfz_resume_and_time() {
    trace_enter("RESUME_AND_TIME");
    cfz_go_from_pc();
    debug.run_start_us = timer().read_microseconds_low();
    // Hardly a wait between the polls: the stop stamp is taken as close to the halt as
    // possible (a pause this short is spun, not slept).
    for (std::uint64_t poll = 0; !host_.key_waiting() && !cfz_freeze_asserted(); ++poll) {
        if (run_target_lost(poll))
            break;
        timer().delay_microseconds(10);
    }
    debug.run_stop_us = timer().read_microseconds_low();
    trace_leave();
}

void Cfv234Target::cfz_before_step() {
    trace_enter("BEFORE_STEP");
    if (!debug.step_prepared)
        debug.step_saved_csr = cfz_read_debug_module(kCsr);
    debug.step_prepared = true;
    cfz_write_debug_module(kCsr, debug.step_saved_csr | (debug.no_ints_during_step ? kCsrStepNoInts : kCsrStep));
    trace_leave();
}

void Cfv234Target::cfz_after_step() {
    trace_enter("AFTER_STEP");
    if (options_.after_step == AfterStep::restore_saved_csr) {
        cfz_write_debug_module(kCsr, debug.step_saved_csr & kCsrAfterStepMask);
        debug.step_prepared = false;
    } else {
        cfz_write_debug_module(kCsr, 0);
    }
    trace_leave();
}

void Cfv234Target::cfz_terminal_check_halt(Cfv234TerminalWindow& window) {
    debug.hardware_signal = false;
    if (cfz_freeze_asserted())
        window.set_modal_result(1);
}

// ---- hardware breakpoints ----------------------------------------------------------------

void Cfv234Target::cfz_set_hw_breakpoint(std::uint32_t address, unsigned slot) {
    static constexpr unsigned kSlotRegister[] = {0, kPbr, kPbr1, kPbr2, kPbr3};
    if (slot < 1 || slot > 4)
        return;
    // Slots 2 to 4 exist on the V4 debug module only.
    if (slot > 1 && bdm.core_type != CfCoreType::cf54xx)
        return;
    cfz_write_debug_module(kTdr, 0);
    cfz_write_debug_module(kSlotRegister[slot], slot == 1 ? address : address | 1);
    cfz_write_debug_module(kPbmr, 0);
    cfz_write_debug_module(kTdr, kTdrArmed);
}

void Cfv234Target::cfz_clear_hw_breakpoint(unsigned slot) {
    static constexpr unsigned kSlotRegister[] = {0, kPbr, kPbr1, kPbr2, kPbr3};
    const bool v4 = bdm.core_type == CfCoreType::cf54xx;
    if (slot == 1) {
        cfz_write_debug_module(kTdr, 0);
        if (v4)
            cfz_write_debug_module(kPbr, 0);
    } else if (slot >= 2 && slot <= 4 && v4) {
        cfz_write_debug_module(kTdr, 0);
        cfz_write_debug_module(kSlotRegister[slot], 0);
    }
}

} // namespace varnok::coldfire
