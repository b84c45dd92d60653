#pragma once
// The ColdFire V2/V3/V4 background-debug layer of the flash programmer and the debugger,
// written once. It reaches the core through 17-bit packets: shifted bit by bit on the parallel
// cable's port registers, by the PCI card's shifter, or as escape commands of the USB cable
// and the stand-alone programmers (which also emulate the port registers). On top of the
// packet: the checked transfer with the protocol's error responses and their recovery (not
// ready, bus error, illegal command, a framing slipped by some bits), DSACK, FREEZE and the
// waits for it, reset into background mode, core detection, go and step; the register,
// memory, control-register and debug-module accesses with their block forms; the interface
// speeds, identification and the connection. The builds differ only in V234Options.
//
// Names are the operations' own (`cfz_...`); state is grouped in public structs that the
// builds and the tests read and set.
#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <string_view>

#include "base/timer.h"
#include "base/trace.h"
#include "probe/coldfire/cable_layer.h"
#include "probe/coldfire/cf_model_registers.h"
#include "probe/coldfire/register_display.h"
#include "probe/coldfire/v234_commands.h"
#include "probe/coldfire/v234_options.h"
#include "probe/interface/cable_link.h"
#include "probe/interface/connection_dialog_runner.h"
#include "probe/interface/port_access.h"
#include "probe/interface/probe_context.h"

namespace varnok::coldfire {

// What the layer asks of the program around it. The defaults are those of a program that
// cannot show anything and has no keyboard.
class Cfv234Host {
public:
    virtual ~Cfv234Host() = default;
    virtual void status_line(std::string_view text) { (void)text; }
    virtual void status_text(std::string_view text) { (void)text; }
    // One of the debugger's numbered target-error messages (24, 27, 31).
    virtual void target_error(int number) { (void)number; }
    // Let the program process its window messages; true when a key waits (it stays waiting).
    // May end the session (CommandException) when the program is terminating.
    virtual bool key_waiting() { return false; }
};

// The debugger's modal terminal window, which polls for the end of a run while it is open.
class Cfv234TerminalWindow {
public:
    virtual ~Cfv234TerminalWindow() = default;
    // Shown modally; its timer calls cfz_terminal_check_halt until the modal loop ends.
    virtual void show_modal() = 0;
    virtual void set_modal_result(int result) = 0;
};

struct V234PacketState {
    std::uint8_t packet_status = 0;   // S of the last packet
    std::uint32_t packet_result = 0;  // its 16 data bits, or the last access's result
    bool last_access_failed = false;
    bool illegal_command_seen = false;
    std::uint16_t io_delay_count = 0; // delay rounds after each port write inside a packet
    std::uint16_t reset_delay_ms = 0; // extra wait after a reset
    v234::CfCoreType core_type = v234::CfCoreType::cf52xx;
};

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

struct V234Cpu {
    std::uint32_t pc = 0;
    std::uint16_t sr = 0;
    std::uint32_t vbr = 0;
};

// What only the debugger build keeps.
struct V234DebugState {
    std::int32_t hardware_breakpoint_slots = 1;
    bool no_ints_during_step = true;
    bool step_prepared = false;
    std::uint32_t step_saved_csr = 0;
    std::uint16_t access_mode[2] = {5, 5}; // the register-block window's, unused here
    // The run control's: the microsecond stamps around a timed run and the hardware signal.
    std::uint32_t run_start_us = 0;
    std::uint32_t run_stop_us = 0;
    bool hardware_signal = false;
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

class Cfv234Target : private CfModelRegisters {
public:
    // Cable and host must outlive the layer; the trace may be null. The cable layer should
    // carry options.cable.
    Cfv234Target(CableLayer& cable, V234Options options, Cfv234Host& host, TraceFile* trace = nullptr);
    // The cable layer stops calling back into this layer.
    ~Cfv234Target();
    Cfv234Target(const Cfv234Target&) = delete;
    Cfv234Target& operator=(const Cfv234Target&) = delete;

    const V234Options& options() const { return options_; }
    CableLayer& cable() { return cable_; }
    HiresTimer& timer() { return cable_.timer(); }
    // The open interface is in-process (the simulator): waits for a cable or target to settle
    // can be left out.
    bool answers_at_once() const { return port_ ? port_->answers_at_once() : cable_.answers_at_once(); }
    // Waits `ms` unless the interface answers at once.
    void settle_ms(std::uint32_t ms) {
        if (!answers_at_once()) delay_ms(ms);
    }
    void set_display(CfRegisterDisplay* display) { display_ = display; }

    V234PacketState bdm;
    V234Speeds speeds;
    V234Cpu cpu;
    V234DebugState debug;
    V234Stats stats;
    // The connection's register test (NOSYNC clears it).
    bool register_test_enabled = true;

    // ---- the link (what the port list opened) ----
    void set_link(const CableLink& link);
    InterfaceKind interface_kind() const { return kind_->link; }
    bool escape_path() const { return !kind_->register_handshake(); }
    bool pci_card() const { return pci_ != nullptr; }
    // Register addresses: the parallel port's base, else 256 (the PCI card and the cables).
    std::uint16_t data_address() const { return base_; }
    std::uint16_t status_address() const { return static_cast<std::uint16_t>(base_ + 1); }
    std::uint16_t control_address() const { return static_cast<std::uint16_t>(base_ + 2); }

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

    // ---- FREEZE and background mode ----
    bool cfz_freeze_asserted();
    bool cfz_target_halted() { return cfz_freeze_asserted(); }
    bool cfz_wait_4_freeze(bool reset);
    void cfz_detect_core_type();
    bool cfz_wait_for_freeze();
    bool cfz_wait_for_freeze_forced();
    void cfz_wait_for_freeze_or_key();
    void cfz_wait_for_freeze_or_key_delay(std::int32_t ms);
    void cfz_wait_for_freeze_or_key_or_signal();
    bool cfz_force_background_mode();
    bool cfz_go_to_background();

    // ---- running ----
    void cfz_force_emu();
    void cfz_go_from_pc();
    void cfz_resume();
    void cfz_resume_and_time();
    void cfz_before_step();
    void cfz_single_step() { cfz_go_from_pc(); }
    void cfz_after_step();
    void cfz_terminal_check_halt(Cfv234TerminalWindow& window);
    void cfz_show_terminal_window(Cfv234TerminalWindow& window) { window.show_modal(); }
    // Called by the register-block window after it changed the access-mode words; these
    // targets have one access mode, so nothing changes.
    void cfz_access_mode_hook() {}

    // ---- hardware breakpoints ----
    void cfz_set_hw_breakpoint(std::uint32_t address, unsigned slot);
    void cfz_clear_hw_breakpoint(unsigned slot);
    void cfz_arm_hw_breakpoints() { cfz_write_debug_module(v234::kTdr, v234::kTdrArmed); }
    void cfz_disarm_hw_breakpoints() { cfz_write_debug_module(v234::kTdr, 0); }

    // ---- memory ----
    std::uint32_t cfz_read_data_long(std::uint32_t address) { return read("read_data_long", address, 4); }
    std::uint16_t cfz_read_data_word(std::uint32_t address) { return static_cast<std::uint16_t>(read("read_data_word", address, 2)); }
    std::uint8_t cfz_read_data_byte(std::uint32_t address) { return static_cast<std::uint8_t>(read("read_data_byte", address, 1)); }
    void cfz_write_data_long(std::uint32_t a, std::uint32_t v) { write("write_data_long", a, 4, v); }
    void cfz_write_data_word(std::uint32_t a, std::uint16_t v) { write("write_data_word", a, 2, v); }
    void cfz_write_data_byte(std::uint32_t a, std::uint8_t v) { write("write_data_byte", a, 1, v); }
    std::uint16_t cfz_read_prog_word(std::uint32_t a) { return static_cast<std::uint16_t>(read("read_prog_word", a, 2)); }
    std::uint32_t cfz_read_prog_long(std::uint32_t a) { return read("read_prog_long", a, 4); }
    void cfz_write_prog_word(std::uint32_t a, std::uint16_t v) { write("write_prog_word", a, 2, v); }
    // The element after the previous access (DUMP); the address serves the fallback and the
    // escape path.
    std::uint32_t cfz_read_next_long(std::uint32_t a) { return read_next("read_next_long", a, 4); }
    std::uint16_t cfz_read_next_word(std::uint32_t a) { return static_cast<std::uint16_t>(read_next("read_next_word", a, 2)); }
    std::uint8_t cfz_read_next_byte(std::uint32_t a) { return static_cast<std::uint8_t>(read_next("read_next_byte", a, 1)); }
    std::uint16_t cfz_read_next_prog_word(std::uint32_t a) {
        return static_cast<std::uint16_t>(read_next("read_next_prog_word", a, 2));
    }
    // The element after the previous access (FILL).
    void cfz_write_next_word(std::uint32_t a, std::uint16_t v) { write_next("write_next_word", a, 2, v); }
    void cfz_write_next_long(std::uint32_t a, std::uint32_t v) { write_next("write_next_long", a, 4, v); }

    // ---- registers ----
    std::uint32_t cfz_get_data_reg(unsigned n) { return get_register(false, n); }
    std::uint32_t cfz_get_add_reg(unsigned n) { return get_register(true, n); }
    void cfz_put_data_reg(unsigned n, std::uint32_t value) { put_register(false, n, value); }
    void cfz_put_add_reg(unsigned n, std::uint32_t value) { put_register(true, n, value); }
    std::uint32_t cfz_get_control(std::uint32_t number);
    void cfz_put_control(std::uint32_t number, std::uint32_t value);
    std::uint32_t cfz_read_debug_module(unsigned number);
    void cfz_write_debug_module(unsigned number, std::uint32_t value);
    std::uint16_t cfz_get_ccr();
    void cfz_put_ccr();
    std::uint32_t cfz_get_vbr();
    void cfz_put_vbr();
    std::uint32_t cfz_get_pc();
    void cfz_put_pc();
    CfAllRegisters cfz_read_all_registers();
    void cfz_get_cpu_things();
    // Load the registers an algorithm routine expects and start it at the PC image.
    void cfz_put_prog_write_sequence_registers_and_resume(std::uint32_t a7, std::uint32_t d3, std::uint32_t a3,
                                                          std::uint32_t a0);

    // ---- blocks ----
    // One block of elements of one size: address and count multiples of it, count above 0
    // (otherwise nothing is read). The error bytes, when given, say which bytes failed.
    void cfz_read_long_block(std::uint32_t address, std::uint32_t count, std::span<std::uint8_t> data,
                             std::span<std::uint8_t> errors = {});
    void cfz_read_word_block(std::uint32_t address, std::uint32_t count, std::span<std::uint8_t> data,
                             std::span<std::uint8_t> errors = {});
    void cfz_read_byte_block(std::uint32_t address, std::uint32_t count, std::span<std::uint8_t> data,
                             std::span<std::uint8_t> errors = {});
    // count bytes from address, read by elements of `size`; false for a bad size or no buffer.
    bool cfz_get_data_block(std::uint32_t address, std::uint32_t count, unsigned size, std::uint8_t* data,
                            std::uint8_t* errors = nullptr);
    bool cfz_get_data_byte_block(std::uint32_t address, std::uint32_t count, std::uint8_t* data) {
        return cfz_get_data_block(address, count, 4, data);
    }
    bool cfz_get_data_byte_block_with_errors(std::uint32_t address, std::uint32_t count, std::uint8_t* data,
                                             std::uint8_t* errors) {
        return cfz_get_data_block(address, count, 4, data, errors);
    }
    void cfz_put_data_byte_block(std::uint32_t address, std::span<const std::uint8_t> data);
    // Bytes of one block escape of this build on the open interface.
    const BlockLimits& block_limits() const;

    // ---- interfaces: speeds, emulated registers, identification ----
    void set_interface_speed(InterfaceKind kind, std::uint16_t value);
    std::uint16_t get_interface_speed(InterfaceKind kind) const;
    void cable_set_shift_speed(std::uint8_t value);
    std::uint8_t cable_emulated_port_in(std::uint16_t address);
    void cable_emulated_port_out(std::uint16_t address, std::uint8_t value);
    void cfz_detect_interface();
    // The link's start values (program start).
    void cable_link_reset();

    // ---- connection ----
    bool cfz_check_registers_access();
    // After a port was opened: identify the interface, idle the cable, enter background mode
    // and test the registers; true when the target answers.
    bool cfz_connect_port();
    // The connection dialog until a port connects (or the user gives up, which ends the
    // session through the context).
    void cfz_connect_loop(ProbeContext& context, ConnectionDialogRunner& dialog, PortOpener& opener);
    // cfz_connect_port, and the dialog loop when that fails.
    void cfz_connect(ProbeContext& context, ConnectionDialogRunner& dialog, PortOpener& opener);
    bool connect_loop_running() const { return connect_loop_running_; }

private:
    // Packets of the three paths.
    void swap_parallel(std::uint16_t word, std::uint8_t first, std::uint8_t shift_template);
    void swap_pci(std::uint16_t word, std::uint8_t first);
    void swap_escape(std::uint16_t word, std::uint8_t first);
    bool transfer_escape(std::uint16_t word, bool wait_for_ready);
    bool not_ready_recovery(std::uint16_t word, unsigned& tries);
    void illegal_recovery();
    void extra_clock();
    bool dso();
    void run_poll_pause();
    // Up to `rounds` FREEZE tests, each miss followed by a DSACK and 1 ms; true on FREEZE.
    bool poll_freeze(int rounds);
    bool run_target_lost(std::uint64_t poll);
    void port_delay(unsigned rounds);
    bool attached() const;

    // The escape path: one cable command (7, the sub-code, the operands; its last byte sends
    // it), a block escape with the long time-out.
    void send_escape(std::span<const std::uint8_t> bytes, bool block = false);
    // The escape sent last lost its link (no acknowledgement, no reply, a recovery ran); the
    // first time it is asked, the cable's link check runs the build's failure policy.
    bool escape_lost();
    std::uint32_t receive_long();
    // The status word of an access; true (and a trace) when it failed or its reply was lost.
    bool escape_failed(std::uint16_t status);
    void show_cable_status(std::uint8_t status);

    // A checked transfer inside an access: an error marks the whole access failed, since the
    // packets after it no longer carry what the access meant.
    bool send(std::uint16_t word, bool wait_for_ready, bool& bad);
    std::uint32_t read(const char* name, std::uint32_t address, unsigned size);
    void write(const char* name, std::uint32_t address, unsigned size, std::uint32_t value);
    std::uint32_t read_next(const char* name, std::uint32_t address, unsigned size);
    void write_next(const char* name, std::uint32_t address, unsigned size, std::uint32_t value);
    std::uint32_t full_read(std::uint32_t address, unsigned size);
    void full_write(std::uint32_t address, unsigned size, std::uint32_t value);
    std::uint32_t get_register(bool address_register, unsigned n);
    void put_register(bool address_register, unsigned n, std::uint32_t value);
    void read_block(std::uint32_t address, std::uint32_t count, unsigned size, std::span<std::uint8_t> data,
                    std::span<std::uint8_t> errors);
    void show_sr();

    void delay_ms(std::uint32_t ms) { timer().delay_milliseconds(ms); }
    void trace_enter(const std::string& text) override;
    void trace_line(const std::string& text) override;
    void trace_leave() override;
    // CfModelRegisters: PC, SR (CCR) and VBR by their control-register numbers.
    CfModelView model_view() override;
    std::uint32_t control_get(std::uint32_t number) override { return cfz_get_control(number); }
    void control_put(std::uint32_t number, std::uint32_t value) override { cfz_put_control(number, value); }
    CfAllRegisters control_get_all() override { return cfz_read_all_registers(); }
    bool tracing() const { return trace_ && trace_->is_open(); }

    CableLayer& cable_;
    V234Options options_;
    Cfv234Host& host_;
    TraceFile* trace_;
    CfRegisterDisplay* display_ = nullptr;

    const CableKind* kind_ = &cable_kind(TransportKind::parallel);
    PortIo* port_ = nullptr;
    PciRegionIo* pci_ = nullptr;
    std::uint16_t base_ = 0;
    CablePortAccess access_;
    RegisterShadow pci_data_, pci_control_;
    RegisterShadow cable_data_, cable_control_;
    std::uint32_t escape_failures_ = 0; // the cable's failure count when an escape began
    bool escape_checked_ = false;
    bool connect_loop_running_ = false;
};

// The cable stopped answering: the connection dialog until the user picks a port whose target
// comes back into background mode (the interrupted command then fails and can be repeated),
// or ends the session. A link lost again while reconnecting brings the dialog back.
class Cfv234ReconnectOnLinkDown final : public LinkFailurePolicy {
public:
    Cfv234ReconnectOnLinkDown(ProbeContext& context, ConnectionDialogRunner& dialog, PortOpener& opener)
        : context_(context), dialog_(dialog), opener_(opener) {}
    // The layer must exist before a link can fail.
    void set_target(Cfv234Target& target) { target_ = &target; }
    void link_down(CableLayer& cable) override;

private:
    ProbeContext& context_;
    ConnectionDialogRunner& dialog_;
    PortOpener& opener_;
    Cfv234Target* target_ = nullptr;
    bool recovering_ = false;
};

} // namespace varnok::coldfire
