// The ColdFire V2/V3/V4 packet codec: port registers, the 17-bit packet on the parallel cable,
// the PCI card and the cable escapes, the checked transfer with its recoveries, DSACK, the
// escape path with its link check, and the interface speeds_.
#include <algorithm>

#include "platform/text.h"
#include "probe/coldfire/v234_packets.h"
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

Cfv234Packets::Cfv234Packets(CableLayer& cable, const V234Options& options, Cfv234Host& host, TraceFile* trace)
    : cable_(cable), options_(options), host_(host), trace_(trace) {
    cable_link_reset();
    // This layer's own start values come after the link's.
    io_delay_count_ = options_.initial_io_delay;
    cable_.set_identified_hook([this] {
        // An identified interface gets its stored shift speed again.
        set_interface_speed(cable_.kind().link, get_interface_speed(cable_.kind().link));
    });
}

Cfv234Packets::~Cfv234Packets() { cable_.set_identified_hook({}); }

void Cfv234Packets::trace_enter(const std::string& text) {
    if (tracing())
        trace_->enter_routine(text);
}

void Cfv234Packets::trace_line(const std::string& text) {
    if (tracing())
        trace_->line(text);
}

void Cfv234Packets::trace_leave() {
    if (tracing())
        trace_->leave_routine();
}

// ---- the link --------------------------------------------------------------------------

void Cfv234Packets::set_link(const CableLink& link) {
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

bool Cfv234Packets::attached() const {
    if (escape_path())
        return true; // the cable layer knows whether its link is good
    return pci_ ? true : port_ != nullptr && base_ > 64;
}

// ---- port registers ----------------------------------------------------------------------

std::uint8_t Cfv234Packets::cfz_port_in_byte(std::uint16_t address) {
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

void Cfv234Packets::cfz_port_out_byte(std::uint16_t address, std::uint8_t value) {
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

void Cfv234Packets::port_delay(unsigned rounds) {
    // The parallel cable's clock rate is set by an empty loop between port writes.
    for (unsigned i = 0; i < rounds; ++i)
        delay_sink = i;
}

bool Cfv234Packets::dso() { return ((cfz_port_in_byte(status_address()) ^ port::DSO) >> 7) & 1; }

// ---- packets -----------------------------------------------------------------------------

void Cfv234Packets::cfz_swap(std::uint16_t word, std::uint8_t first, std::uint8_t shift_template) {
    if (!attached()) {
        // No interface: the lines float, as an unpowered target's do.
        packet_status_ = 1;
        packet_result_ = 0xFFFF;
    } else if (escape_path()) {
        swap_escape(word, first);
    } else if (pci_) {
        swap_pci(word, first);
    } else {
        swap_parallel(word, first, shift_template);
    }
    if (tracing())
        trace_line("SWAP($" + hex(word, 4) + ") = $" + hex(packet_result_, 4) + "   S=" +
                   std::to_string(packet_status_));
}

void Cfv234Packets::swap_parallel(std::uint16_t word, std::uint8_t first, std::uint8_t shift_template) {
    ++stats_.packets;
    const unsigned delay = io_delay_count_;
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
    packet_status_ = dso() ? 1 : 0;
    std::uint32_t shift = word;
    std::uint8_t v = first;
    for (int bit = 0; bit < 16; ++bit) {
        v = static_cast<std::uint8_t>((shift_template << 1) | ((shift >> 15) & 1));
        out(static_cast<std::uint8_t>(v & ~port::DSCLK));
        out(static_cast<std::uint8_t>(v | port::DSCLK));
        shift = ((shift << 1) | (dso() ? 1u : 0u)) & 0xFFFF;
    }
    out(static_cast<std::uint8_t>(v & ~port::DSCLK));
    packet_result_ = shift;
    port_delay(delay + 1u);
}

void Cfv234Packets::swap_pci(std::uint16_t word, std::uint8_t first) {
    ++stats_.packets;
    set_data_register(static_cast<std::uint8_t>(first & ~port::DSCLK));
    access_.pci_write_region3(kPciShift | speeds_.pci_field() | (std::uint32_t{word} << 3));
    std::uint32_t status = kPciBusy;
    for (int poll = 0; poll < kPciBusyPolls && (status & kPciBusy); ++poll)
        status = access_.pci_read_region3();
    if (status & kPciBusy) {
        trace_line("PCI card busy.");
        packet_status_ = 1;
        packet_result_ = 0xFFFF;
        return;
    }
    // The card shifts fifteen data bits; the sixteenth is on the status register.
    packet_status_ = (status >> 15) & 1;
    packet_result_ = ((status & 0x7FFF) << 1) | (dso() ? 1u : 0u);
}

void Cfv234Packets::swap_escape(std::uint16_t word, std::uint8_t first) {
    const std::uint8_t command[] = {7, escape::swap, first, static_cast<std::uint8_t>(word >> 8),
                                    static_cast<std::uint8_t>(word)};
    send_escape(command);
    const std::uint16_t w1 = cable_.cable_receive_word();
    const std::uint16_t w2 = cable_.cable_receive_word();
    packet_status_ = static_cast<std::uint8_t>(w1 >> 8);
    packet_result_ = static_cast<std::uint32_t>((w1 & 0xFF) << 8 | w2 >> 8);
    if (escape_lost()) {
        // No answer: the lines read as floating.
        packet_status_ = 1;
        packet_result_ = 0xFFFF;
    }
    // The cable drives its data register with the first value: a GO raises BKPT there.
    if ((first & port::BKPT) && cable_data_.valid)
        cable_data_.value = static_cast<std::uint8_t>(cable_data_.value | port::BKPT);
}

// ---- the checked transfer ----------------------------------------------------------------

bool Cfv234Packets::cfz_bdm_transfer(std::uint16_t word, bool wait_for_ready) {
    if (escape_path())
        return transfer_escape(word, wait_for_ready);
    illegal_command_seen_ = false;
    if (!attached()) {
        cfz_swap(word);
        return true;
    }
    unsigned tries = 0;
    for (;;) {
        cfz_swap(word);
        if (packet_status_ == 0)
            return false;
        ++tries;
        switch (packet_result_) {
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
            illegal_command_seen_ = true;
            cfz_do_dsack();
            illegal_recovery();
            return true;
        }
    }
}

// A not-ready answer while the caller waits for a result: true to send the word again.
bool Cfv234Packets::not_ready_recovery(std::uint16_t word, unsigned& tries) {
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
    if (packet_status_ == 0) {
        // The DSACK cut the bus cycle short: what it answers now is no valid result.
        trace_line("Bus Error.");
    } else {
        trace_line("Not Ready Response from chip.");
        host_.target_error(message::not_ready);
    }
    cfz_do_dsack();
    return false;
}

void Cfv234Packets::illegal_recovery() {
    auto still_failing = [this] { return packet_status_ == 1 && packet_result_ > 1; };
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
        if (packet_status_ == 0 && packet_result_ == kComplete)
            break;
    }
}

void Cfv234Packets::extra_clock() {
    ++stats_.extra_clocks;
    const std::uint8_t d = data_register();
    set_data_register(static_cast<std::uint8_t>((d & ~port::DSI) | port::DSCLK));
    delay_ms(1);
    set_data_register(static_cast<std::uint8_t>(d & ~(port::DSI | port::DSCLK)));
    delay_ms(1);
}

bool Cfv234Packets::transfer_escape(std::uint16_t word, bool wait_for_ready) {
    illegal_command_seen_ = false;
    const std::uint8_t command[] = {7, escape::transfer, static_cast<std::uint8_t>(wait_for_ready ? 0xFF : 0x00),
                                    static_cast<std::uint8_t>(word >> 8), static_cast<std::uint8_t>(word)};
    send_escape(command);
    const std::uint16_t w1 = cable_.cable_receive_word();
    const std::uint16_t w2 = cable_.cable_receive_word();
    const auto status = static_cast<std::uint8_t>(w1 >> 8);
    packet_result_ = static_cast<std::uint32_t>((w1 & 0xFF) << 8 | w2 >> 8);
    if (status & (cable_status::illegal | cable_status::out_of_step))
        illegal_command_seen_ = true;
    show_cable_status(status);
    const bool lost = escape_lost();
    return status != 0 || lost;
}

void Cfv234Packets::show_cable_status(std::uint8_t status) {
    if (!options_.numbered_messages)
        return;
    if (status & cable_status::out_of_step)
        host_.target_error(message::illegal);
    if (status & cable_status::not_ready)
        host_.target_error(message::not_ready);
}

void Cfv234Packets::cfz_do_dsack() {
    trace_line("DO_DSACK");
    ++stats_.dsacks;
    const std::uint8_t d = data_register();
    set_data_register(static_cast<std::uint8_t>(d & ~port::DSACK));
    set_data_register(static_cast<std::uint8_t>(d | port::DSACK));
}

// ---- the escape path ---------------------------------------------------------------------

void Cfv234Packets::send_escape(std::span<const std::uint8_t> bytes, bool block) {
    escape_failures_ = cable_.failures();
    escape_checked_ = false;
    ++stats_.escapes;
    for (std::size_t i = 0; i + 1 < bytes.size(); ++i)
        cable_.cable_put_byte(bytes[i]);
    cable_.cable_put_last_byte(bytes.back(), block ? options_.block_timeout_ms : options_.cable.short_timeout_ms);
}

bool Cfv234Packets::escape_lost() {
    const bool lost = cable_.failures() != escape_failures_ || !cable_.link_good();
    if (lost && !escape_checked_) {
        // A cable that stopped answering goes to the build's failure policy once: the
        // connection dialog, the script's exit code, or the failed export.
        escape_checked_ = true;
        cable_.cable_check_link();
    }
    return lost;
}

std::uint32_t Cfv234Packets::receive_long() {
    const std::uint32_t hi = cable_.cable_receive_word();
    return hi << 16 | cable_.cable_receive_word();
}

bool Cfv234Packets::escape_failed(std::uint16_t status) {
    show_cable_status(static_cast<std::uint8_t>(status >> 8));
    // A reply that never came reads as zeros: that is a failure too, not a good status.
    const bool lost = escape_lost();
    const bool failed = status != 0 || lost;
    if (failed)
        trace_line("BERR.");
    return failed;
}

const BlockLimits& Cfv234Packets::block_limits() const {
    return kind_->request_blocks ? options_.programmer_limits : options_.usb_limits;
}

// ---- speeds ------------------------------------------------------------------------------

void Cfv234Packets::set_interface_speed(InterfaceKind kind, std::uint16_t value) {
    speed_of(speeds_, kind) = value;
    // Only the interface that is open hears of it (the parallel cables' speed stays here).
    if (kind == kind_->link && cable_.kind().link == kind)
        cable_set_shift_speed(static_cast<std::uint8_t>(value & 0xFF));
}

std::uint16_t Cfv234Packets::get_interface_speed(InterfaceKind kind) const { return speed_of(speeds_, kind); }

void Cfv234Packets::cable_set_shift_speed(std::uint8_t value) {
    // The USB cable takes escape 7, 10; a programmer takes its setting the same way, as the
    // escape its command 8 carries.
    if (!cable_.attached())
        return;
    const std::uint8_t command[] = {7, escape::speed, value};
    send_escape(command);
    escape_lost();
}

// ---- the emulated port registers ---------------------------------------------------------

std::uint8_t Cfv234Packets::cable_emulated_port_in(std::uint16_t address) {
    if (address <= 64)
        return 0xFF;
    if (address == data_address())
        return cable_data_.read();
    if (address == control_address())
        return cable_control_.read();
    if (address != status_address())
        return 0xFF;
    const std::uint8_t command[] = {7, escape::status_register};
    send_escape(command);
    const auto status = static_cast<std::uint8_t>(cable_.cable_receive_word());
    return escape_lost() ? 0 : status;
}

void Cfv234Packets::cable_emulated_port_out(std::uint16_t address, std::uint8_t value) {
    if (address <= 64)
        return;
    if (address == control_address()) {
        cable_control_.set(value); // the cable has no control lines: kept, not sent
    } else if (address == data_address()) {
        cable_data_.set(value);
        const std::uint8_t command[] = {7, escape::data_register, value};
        send_escape(command);
        escape_lost();
    }
}

void Cfv234Packets::cable_link_reset() {
    cable_.cable_reset_link_state();
    io_delay_count_ = 0;
    cable_data_ = {};
    cable_control_ = {};
}

} // namespace varnok::coldfire
