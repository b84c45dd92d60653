#pragma once
// The ColdFire V2/V3/V4 packet codec: the 17-bit packets shifted bit by bit on the parallel
// cable's port registers, by the PCI card's shifter, or carried as escape commands of the USB
// cable and the stand-alone programmers (which also emulate the port registers); the checked
// transfer with the protocol's error responses and their recovery (not ready, bus error,
// illegal command, a framing slipped by some bits) and DSACK; the interface speeds; and the
// escapes with the link check of the build's failure policy.
#include <cstdint>
#include <span>
#include <string>

#include "base/timer.h"
#include "base/trace.h"
#include "probe/coldfire/cable_layer.h"
#include "probe/coldfire/v234_commands.h"
#include "probe/coldfire/v234_host.h"
#include "probe/coldfire/v234_options.h"
#include "probe/interface/cable_link.h"
#include "probe/interface/port_access.h"

namespace varnok::coldfire {

// Shift speeds of the three interface kinds (the value's scale is the interface's own).
struct V234Speeds {
    std::uint16_t pci = 10;
    std::uint16_t usb = 1;
    std::uint16_t programmer = 31;
    // The connection settings' PCI_DELAY, applied at every reset into background mode.
    std::uint16_t setting = 2;
    // The PCI card's speed field: the low five bits at bit 22.
    std::uint32_t pci_field() const { return static_cast<std::uint32_t>(pci & 0x1F) << 22; }
};

// What went over the wire (tests and benchmarks).
struct V234Stats {
    std::uint64_t packets = 0;       // 17-bit packets shifted on the register path
    std::uint64_t escapes = 0;       // cable commands on the escape path
    std::uint64_t dsacks = 0;
    std::uint64_t extra_clocks = 0;  // single clocks of the framing recovery
};

// A shadowed register: the last value written, if any.
struct RegisterShadow {
    std::uint8_t value = 0xFF;
    bool valid = false;
    void set(std::uint8_t v) {
        value = v;
        valid = true;
    }
    std::uint8_t read() const { return valid ? value : 0xFF; }
};

class Cfv234Packets {
public:
    // Cable, options and host must outlive the part; the trace may be null. The cable layer
    // should carry options.cable.
    Cfv234Packets(CableLayer& cable, const V234Options& options, Cfv234Host& host, TraceFile* trace);
    // The cable layer stops calling back into this part.
    ~Cfv234Packets();
    Cfv234Packets(const Cfv234Packets&) = delete;
    Cfv234Packets& operator=(const Cfv234Packets&) = delete;

    CableLayer& cable() { return cable_; }
    const V234Options& options() const { return options_; }
    Cfv234Host& host() { return host_; }
    HiresTimer& timer() { return cable_.timer(); }
    // The open interface is in-process (the simulator): waits for a cable or target to settle
    // can be left out.
    bool answers_at_once() const { return port_ ? port_->answers_at_once() : cable_.answers_at_once(); }
    void delay_ms(std::uint32_t ms) { timer().delay_milliseconds(ms); }
    // Waits `ms` unless the interface answers at once.
    void settle_ms(std::uint32_t ms) {
        if (!answers_at_once()) delay_ms(ms);
    }

    // ---- the link (what the port list opened) ----
    void set_link(const CableLink& link);
    InterfaceKind interface_kind() const { return kind_->link; }
    bool escape_path() const { return !kind_->register_handshake(); }
    // The open interface starts flash routines itself (escape 7, 22).
    bool starts_routines() const { return kind_->starts_routines; }
    // Register addresses: the parallel port's base, else 256 (the PCI card and the cables).
    std::uint16_t data_address() const { return base_; }
    std::uint16_t status_address() const { return static_cast<std::uint16_t>(base_ + 1); }
    std::uint16_t control_address() const { return static_cast<std::uint16_t>(base_ + 2); }
    // The link's start values (program start).
    void cable_link_reset();
    // An interface to talk through is there (the cable layer knows whether its link is good).
    bool attached() const;

    // ---- port registers ----
    std::uint8_t cfz_port_in_byte(std::uint16_t address);
    void cfz_port_out_byte(std::uint16_t address, std::uint8_t value);
    std::uint8_t data_register() { return cfz_port_in_byte(data_address()); }
    void set_data_register(std::uint8_t value) { cfz_port_out_byte(data_address(), value); }

    // ---- packets ----
    void cfz_swap(std::uint16_t word, std::uint8_t first = v234::kFirst, std::uint8_t shift_template = v234::kTemplate);
    // True when the transfer reported an error.
    bool cfz_bdm_transfer(std::uint16_t word, bool wait_for_ready);
    void cfz_do_dsack();
    std::uint8_t packet_status() const { return packet_status_; }
    // The last packet's 16 data bits, or the last access's result.
    std::uint32_t packet_result() const { return packet_result_; }
    void set_packet_result(std::uint32_t value) { packet_result_ = value; }
    bool illegal_command_seen() const { return illegal_command_seen_; }
    bool last_access_failed() const { return last_access_failed_; }
    void set_last_access_failed(bool on) { last_access_failed_ = on; }
    // The parallel cable's delay rounds after each port write inside a packet.
    std::uint16_t io_delay_count() const { return io_delay_count_; }
    void set_io_delay_count(std::uint16_t count) { io_delay_count_ = count; }
    const V234Stats& stats() const { return stats_; }

    // ---- the escape path ----
    // One cable command (7, the sub-code, the operands; its last byte sends it), a block
    // escape with the long time-out.
    void send_escape(std::span<const std::uint8_t> bytes, bool block = false);
    // The escape sent last lost its link (no acknowledgement, no reply, a recovery ran); the
    // first time it is asked, the cable's link check runs the build's failure policy.
    bool escape_lost();
    std::uint32_t receive_long();
    // The status word of an access; true (and a trace) when it failed or its reply was lost.
    bool escape_failed(std::uint16_t status);
    // Bytes of one block escape of this build on the open interface.
    const BlockLimits& block_limits() const;

    // ---- interface speeds ----
    void set_interface_speed(InterfaceKind kind, std::uint16_t value);
    std::uint16_t get_interface_speed(InterfaceKind kind) const;
    const V234Speeds& speeds() const { return speeds_; }
    // The connection settings' PCI_DELAY.
    void set_speed_setting(std::uint16_t value) { speeds_.setting = value; }
    void cable_set_shift_speed(std::uint8_t value);

    // ---- the trace ----
    bool tracing() const { return trace_ && trace_->is_open(); }
    void trace_enter(const std::string& text);
    void trace_line(const std::string& text);
    void trace_leave();

private:
    void swap_parallel(std::uint16_t word, std::uint8_t first, std::uint8_t shift_template);
    void swap_pci(std::uint16_t word, std::uint8_t first);
    void swap_escape(std::uint16_t word, std::uint8_t first);
    bool transfer_escape(std::uint16_t word, bool wait_for_ready);
    bool not_ready_recovery(std::uint16_t word, unsigned& tries);
    void illegal_recovery();
    void extra_clock();
    bool dso();
    void port_delay(unsigned rounds);
    void show_cable_status(std::uint8_t status);
    std::uint8_t cable_emulated_port_in(std::uint16_t address);
    void cable_emulated_port_out(std::uint16_t address, std::uint8_t value);

    CableLayer& cable_;
    const V234Options& options_;
    Cfv234Host& host_;
    TraceFile* trace_;

    const CableKind* kind_ = &cable_kind(TransportKind::parallel);
    PortIo* port_ = nullptr;
    PciRegionIo* pci_ = nullptr;
    std::uint16_t base_ = 0;
    CablePortAccess access_;
    RegisterShadow pci_data_, pci_control_;
    RegisterShadow cable_data_, cable_control_;
    std::uint32_t escape_failures_ = 0; // the cable's failure count when an escape began
    bool escape_checked_ = false;

    std::uint8_t packet_status_ = 0;   // S of the last packet
    std::uint32_t packet_result_ = 0;
    bool last_access_failed_ = false;
    bool illegal_command_seen_ = false;
    std::uint16_t io_delay_count_ = 0;
    V234Speeds speeds_;
    V234Stats stats_;
};

} // namespace varnok::coldfire
