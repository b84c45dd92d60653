#pragma once
// The ColdFire V1 target layer of the debugger, the programmers and the library, written
// once: every background-debug command as one pass-through frame through the cable layer
// (memory, registers, control and debug-module registers, XCSR, CSR2, CSR3), block
// transfers and the byte-stream writer, run control, and the connection: SYNC and the
// shift-clock divider, enabling the debug interface and its clock, halting, reset into
// background, the register tests, secured parts, demonstration boards, power, the stored
// clock trim and the trim search. The builds differ only in their options (Cfv1Options).
//
// A routine known by different names in the three builds keeps the name most of them use,
// and on a three-way split the library's.
#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "base/trace.h"
#include "probe/algorithm/byte_stream_writer.h"
#include "probe/coldfire/cable_layer.h"
#include "probe/coldfire/cfv1_commands.h"
#include "probe/coldfire/cfv1_options.h"
#include "probe/flash/flash_controller.h"
#include "probe/interface/power_prompt.h"
#include "probe/coldfire/cf_model_registers.h"
#include "probe/coldfire/register_display.h"

namespace varnok::coldfire {

// What the layer asks of the program around it. The defaults are the safe answers of a
// program that cannot ask (the library without host routines): No, no key, nothing shown.
class Cfv1Host : public PowerPrompt {
public:
    virtual ~Cfv1Host() = default;
    virtual void status_line(std::string_view text) { (void)text; }
    virtual void status_text(std::string_view text) { (void)text; }
    virtual bool ask_yes_no(std::string_view question) {
        (void)question;
        return false;
    }
    // The power-cycle prompt: the user switches the target's power off and on (nobody here
    // to ask: not cycled).
    bool power_cycle() override { return false; }
    // Process window messages; true when a key waits (it stays waiting).
    virtual bool key_waiting() { return false; }
};

// The CPU window and the register set are the same for every ColdFire family.
using Cfv1RegisterDisplay = CfRegisterDisplay;
using Cfv1AllRegisters = CfAllRegisters;

struct Cfv1Cpu {
    std::uint32_t pc = 0;
    std::uint16_t sr = 0;
    std::uint32_t vbr = 0;
    std::uint32_t last_d = 0;
    std::uint32_t last_a = 0;
};

struct Cfv1Clock {
    static constexpr std::int32_t kSyncTimeout = 12;
    bool sync_enabled = true;    // cleared for refused demonstration boards
    bool sync_ok = false;        // the last measurement gave a usable frequency
    std::int32_t frequency = 0;  // Hz of the last measurement, 0 = none
    std::uint32_t timer_hz = 0;  // the cable's SYNC timer (firmware 3.30 and later)
    std::uint32_t reported = 1;  // for the change message
    std::uint16_t divider = 0;   // sent with escape 7, 0 (divisor - 1)
    bool clock_source_select = true; // XCSR bit 2 wanted: the bus clock
    bool quiet = false;          // no change message (trim search)
};

struct Cfv1Security {
    bool check_pending = true;
    bool secure = false;
    bool erase_allowed = true;   // check_and_fix_if_secure_enable_flag
    bool second_block = false;   // the part has a second flash block to blank-check
};

struct Cfv1Settings {
    std::uint32_t reset_delay_ms = 0;
    bool register_check = true;  // NOSYNC clears it
    bool no_ints_during_step = true;
    double trim_reference_hz = 31250.0;
    bool trim_reference_override = false;
    std::uint32_t trim_multiplier = 128;
};

class Cfv1Target final : private flash::TargetMemory, private algorithm::ByteStreamMemory, private CfModelRegisters {
public:
    // Cable, timer and host must outlive the layer; the trace may be null.
    Cfv1Target(CableLayer& cable, Cfv1Options options, Cfv1Host& host, TraceFile* trace = nullptr);

    const Cfv1Options& options() const { return options_; }
    CableLayer& cable() { return cable_; }
    void set_display(Cfv1RegisterDisplay* display) { display_ = display; }

    Cfv1Cpu cpu;
    Cfv1Clock clock;
    Cfv1Security security;
    Cfv1Settings settings;
    bool bus_error = false;           // status bit 3 of the last memory access
    std::uint32_t last_value = 0;     // the last value read

    // ---- XCSR, CSR2, CSR3 ----
    std::uint8_t cfv1_read_xcsr();
    void cfv1_write_xcsr(std::uint8_t value);
    std::uint8_t cfv1_read_csr2();
    void cfv1_write_csr2(std::uint8_t value);
    std::uint8_t cfv1_read_csr3();
    void cfv1_write_csr3(std::uint8_t value);
    std::uint8_t cfv1_xcsr_halted() { return cfv1_read_xcsr() & cfv1::kXcsrHalted; }
    bool cfv1_is_halted() { return cfv1_xcsr_halted() != 0; }
    bool cfv1_is_secure();
    void cfv1_background();
    void cfv1_go();

    // ---- memory ----
    std::uint8_t cfv1_read_data_byte(std::uint32_t address) { return static_cast<std::uint8_t>(read("read_data_byte", address, 1)); }
    std::uint16_t cfv1_read_data_word(std::uint32_t address) { return static_cast<std::uint16_t>(read("read_data_word", address, 2)); }
    std::uint32_t cfv1_read_data_long(std::uint32_t address) { return read("read_data_long", address, 4); }
    void cfv1_write_data_byte(std::uint32_t address, std::uint8_t v) { write("write_data_byte", address, 1, v); }
    void cfv1_write_data_word(std::uint32_t address, std::uint16_t v) { write("write_data_word", address, 2, v); }
    void cfv1_write_data_long(std::uint32_t address, std::uint32_t v) { write("write_data_long", address, 4, v); }
    // The same accesses under the trace names the callers use; none increments an address.
    std::uint16_t cfv1_read_prog_word(std::uint32_t a) { return static_cast<std::uint16_t>(read("read_prog_word", a, 2)); }
    std::uint32_t cfv1_read_prog_long(std::uint32_t a) { return read("read_prog_long", a, 4); }
    std::uint32_t cfv1_read_next_long(std::uint32_t a) { return read("read_next_long", a, 4); }
    std::uint16_t cfv1_read_next_word(std::uint32_t a) { return static_cast<std::uint16_t>(read("read_next_word", a, 2)); }
    std::uint16_t cfv1_read_next_prog_word(std::uint32_t a) { return static_cast<std::uint16_t>(read("read_next_prog_word", a, 2)); }
    void cfv1_write_prog_word(std::uint32_t a, std::uint16_t v) { write("write_prog_word", a, 2, v); }
    void cfv1_write_next_word(std::uint32_t a, std::uint16_t v) { write("write_next_word", a, 2, v); }
    void cfv1_write_next_long(std::uint32_t a, std::uint32_t v) { write("write_next_long", a, 4, v); }

    // ---- registers ----
    std::uint32_t cfv1_get_data_reg(unsigned n);
    std::uint32_t cfv1_get_add_reg(unsigned n);
    void cfv1_put_data_reg(unsigned n, std::uint32_t value);
    void cfv1_put_add_reg(unsigned n, std::uint32_t value);
    std::uint32_t cfv1_get_control(unsigned number);
    void cfv1_put_control(unsigned number, std::uint32_t value);
    std::uint32_t cfv1_read_debug_module(unsigned number);
    void cfv1_write_debug_module(unsigned number, std::uint32_t value);
    std::uint32_t cfv1_get_pc();
    void cfv1_put_pc();
    std::uint32_t cfv1_get_vbr();
    void cfv1_put_vbr(std::uint32_t value);
    std::uint16_t cfv1_get_ccr();
    void cfv1_put_ccr(std::uint16_t value);
    // Wire order: SR, A7 .. A0, D7 .. D0, PC, VBR.
    Cfv1AllRegisters cfv1_read_all_registers();
    void cfv1_get_cpu_things();
    // "TTSM-III---XNZVC", upper case for a 1.
    static std::string sr_text(std::uint16_t sr) { return cf_sr_text(sr); }

    // ---- debug module ----
    void cfv1_set_hw_breakpoint(std::uint32_t address, unsigned slot);
    void cfv1_clear_hw_breakpoint(unsigned slot);
    void cfv1_arm_hw_breakpoints() { cfv1_write_debug_module(cfv1::kTdr, cfv1::kTdrArmed); }
    void cfv1_disarm_hw_breakpoints() { cfv1_write_debug_module(cfv1::kTdr, 0); }

    // ---- run control ----
    void cfv1_force_emu();
    void cfv1_go_from_pc();
    void cfv1_resume();
    void cfv1_before_step();
    void cfv1_after_step();
    bool cfv1_single_step();
    bool cfv1_wait_for_halt();
    // Until halted, a key, or a lost link; true when halted.
    bool cfv1_wait_halt_or_key();
    // The same; after a key, at most n / 2 more polls 1 ms apart.
    bool cfv1_wait_halt_or_key_delay(std::int32_t n);

    // ---- blocks ----
    // One frame: address and count multiples of the element size, count above 0.
    void cfv1_read_long_block(std::uint32_t address, std::uint32_t count, std::span<std::uint8_t> data,
                              std::span<std::uint8_t> status = {});
    void cfv1_read_word_block(std::uint32_t address, std::uint32_t count, std::span<std::uint8_t> data,
                              std::span<std::uint8_t> status = {});
    void cfv1_read_byte_block(std::uint32_t address, std::uint32_t count, std::span<std::uint8_t> data,
                              std::span<std::uint8_t> status = {});
    bool cfv1_get_data_block(std::uint32_t address, std::uint32_t count, unsigned size, std::uint8_t* data,
                             std::uint8_t* status = nullptr);
    bool cfv1_get_data_byte_block(std::uint32_t address, std::uint32_t count, std::uint8_t* data) {
        return cfv1_get_data_block(address, count, 4, data);
    }
    bool cfv1_get_data_byte_block_with_errors(std::uint32_t address, std::uint32_t count, std::uint8_t* data,
                                              std::uint8_t* status) {
        return cfv1_get_data_block(address, count, 4, data, status);
    }
    // Chunk limit in bytes of one block-read frame for an element size.
    std::uint32_t block_read_limit(unsigned size) const;
    void cfv1_put_data_byte_block(std::uint32_t address, std::span<const std::uint8_t> bytes);
    void cfv1_put_block_bytes(std::uint32_t address, std::span<const std::uint8_t> bytes);
    void cfv1_put_block_words(std::uint32_t address, std::span<const std::uint8_t> bytes);
    bool cfv1_put_data_block(std::uint32_t address, std::span<const std::uint8_t> bytes, unsigned size);

    // ---- the byte-stream writer: bytes at rising addresses become long and word writes ----
    void write_algorithm_byte(std::uint32_t address, std::uint8_t b) { writer_.put(address, b); }
    void flush_algorithm_bytes() { writer_.flush(); }

    // ---- clock ----
    void cfv1_send_sync(std::int32_t t);
    std::int32_t cfv1_sync_clock(std::int32_t t);
    std::uint16_t cfv1_divider_for_sync(std::int32_t f) const;
    bool cfv1_apply_speed_divider();
    void cfv1_sync_and_set_speed(std::int32_t t);

    // ---- connection ----
    bool cfv1_enable_bdm();
    bool cfv1_enter_background();
    void cfv1_reset_to_halt();
    bool cfv1_test_target();
    // Bit 0: both patterns read back from A3 with the link good; bits 8-15: the link-check
    // switch as it was.
    std::uint16_t cfv1_test_address_register();
    bool cfv1_test_data_register();
    void cfv1_check_secure_and_erase();
    bool cfv1_connect_sequence();
    bool cfv1_check_demo_board();
    bool cfv1_force_background();
    void cfv1_power_off_on_exit();
    // After a port was opened: detect the cable; unless the connection dialog is up, connect
    // and test the registers, and when that fails run the dialog loop.
    void cfv1_open_port_and_connect(ConnectionRecovery& recovery);
    // The connection dialog until a port connects and passes the register test (or the
    // user gives up, which ends the session through the recovery).
    void cfv1_connection_dialog_loop(ConnectionRecovery& recovery);
    // The V2/V3/V4 bus-cycle acknowledge has no V1 counterpart: a trace line, nothing sent.
    void cfv1_do_dsack();

    // ---- cable operations ----
    void cf_cable_line_low();
    void cf_cable_line_release();
    void cf_cable_clear_reset_flag();
    std::uint8_t cf_cable_read_target_voltage();
    int cf_cable_check_reset();

    // ---- clock trim ----
    double cfv1_trim_reference_frequency() const;
    bool cfv1_trim_internal_clock(std::uint32_t trim_address, std::uint32_t control_address, std::uint8_t fine_mask,
                                  std::uint16_t& result, double target);

    // ---- flash, for the secure erase ----
    void flash_blank_check();

private:
    // flash::TargetMemory
    std::uint8_t read_byte(std::uint32_t address) override { return cfv1_read_data_byte(address); }
    void write_byte(std::uint32_t address, std::uint8_t value) override { cfv1_write_data_byte(address, value); }
    void flash_command_started() override { security.check_pending = true; }
    // ByteStreamMemory: the writer's long and word writes (those that continue the last one
    // under their own trace names).
    std::uint16_t read_word(std::uint32_t address) override { return cfv1_read_data_word(address); }
    void write_word(std::uint32_t address, std::uint16_t v, bool next) override {
        if (next) cfv1_write_next_word(address, v);
        else cfv1_write_data_word(address, v);
    }
    void write_long(std::uint32_t address, std::uint32_t v, bool next) override {
        if (next) cfv1_write_next_long(address, v);
        else cfv1_write_data_long(address, v);
    }

    void send_frame(const cfv1::Frame& frame);
    std::uint32_t receive_long();
    std::uint32_t get_register(bool address, unsigned n);
    void put_register(bool address, unsigned n, std::uint32_t value);
    std::uint32_t read(const char* name, std::uint32_t address, unsigned size);
    void write(const char* name, std::uint32_t address, unsigned size, std::uint32_t value);
    std::uint8_t status_register_read(std::uint8_t command);
    void status_register_write(std::uint8_t command, std::uint8_t value);
    void block_frame(std::uint32_t address, std::uint32_t count, unsigned size, std::span<std::uint8_t> data,
                     std::span<std::uint8_t> status);
    void fill_chain(std::uint32_t address, std::span<const std::uint8_t> bytes, unsigned size);
    void merge_write(std::uint32_t base, unsigned offset, std::span<const std::uint8_t> bytes, unsigned size);
    std::int32_t sync_reply(bool allow_message);
    void delay_ms(std::uint32_t ms) { cable_.timer().delay_milliseconds(ms); }
    // A wait for the part or the cable to settle (a clock switch, a reset): none when the cable
    // answers at once.
    void settle_ms(std::uint32_t ms) { cable_.settle_milliseconds(ms); }
    void trace_enter(const std::string& text) override;
    void trace_line(const std::string& text) override;
    void trace_leave() override;
    // CfModelRegisters: PC, SR (CCR) and VBR by their control-register numbers.
    CfModelView model_view() override;
    std::uint32_t control_get(std::uint32_t number) override { return cfv1_get_control(number); }
    void control_put(std::uint32_t number, std::uint32_t value) override { cfv1_put_control(number, value); }
    CfAllRegisters control_get_all() override { return cfv1_read_all_registers(); }
    bool clock_register_touched(std::uint32_t address, unsigned size) const;
    void cable_escape(std::uint8_t sub, bool long_timeout = false);
    void demo_refuse();

    CableLayer& cable_;
    Cfv1Options options_;
    Cfv1Host& host_;
    TraceFile* trace_;
    Cfv1RegisterDisplay* display_ = nullptr;
    bool step_in_progress_ = false;
    std::uint32_t step_saved_csr_ = 0;

    algorithm::ByteStreamWriter writer_{*this};
    bool dialog_active_ = false;
};

} // namespace varnok::coldfire
