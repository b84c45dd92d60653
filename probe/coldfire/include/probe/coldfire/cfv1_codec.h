#pragma once
// The ColdFire V1 packet codec: every background-debug command as one pass-through frame
// through the cable layer (cfv1_commands.h), its reply read back, and the access's bus-error
// status. Memory by byte, word and long; the registers, control registers, debug-module
// registers, XCSR, CSR2 and CSR3; all registers in one frame. A write to the part's clock
// registers measures the debug clock again. The block transfers are Cfv1Blocks
// (cfv1_blocks.h), over the frames this part sends.
#include <cstdint>
#include <span>
#include <string>

#include "base/trace.h"
#include "probe/coldfire/cable_layer.h"
#include "probe/coldfire/cfv1_clock.h"
#include "probe/coldfire/cfv1_commands.h"
#include "probe/coldfire/cfv1_options.h"
#include "probe/coldfire/register_display.h"

namespace varnok::coldfire {

class Cfv1Codec {
public:
    // All must outlive the part; the trace may be null.
    Cfv1Codec(CableLayer& cable, const Cfv1Options& options, Cfv1Clock& clock, TraceFile* trace);
    Cfv1Codec(const Cfv1Codec&) = delete;
    Cfv1Codec& operator=(const Cfv1Codec&) = delete;

    CableLayer& cable() { return cable_; }
    // The CPU window that register reads keep up to date (may be null).
    void set_display(CfRegisterDisplay* display) { display_ = display; }
    CfRegisterDisplay* display() const { return display_; }

    // ---- the access status ----
    // Status bit 3 of the last memory access (also set for a control register the part has not).
    bool bus_error() const { return bus_error_; }
    void set_bus_error(bool on) { bus_error_ = on; }
    // The last value read.
    std::uint32_t last_value() const { return last_value_; }
    void set_last_value(std::uint32_t value) { last_value_ = value; }

    // ---- XCSR, CSR2, CSR3, BACKGROUND and GO ----
    std::uint8_t cfv1_read_xcsr();
    void cfv1_write_xcsr(std::uint8_t value);
    std::uint8_t cfv1_read_csr2();
    void cfv1_write_csr2(std::uint8_t value);
    std::uint8_t cfv1_read_csr3();
    void cfv1_write_csr3(std::uint8_t value);
    void cfv1_background();
    void cfv1_go();

    // ---- memory ----
    std::uint8_t cfv1_read_data_byte(std::uint32_t address) { return static_cast<std::uint8_t>(read("read_data_byte", address, 1)); }
    std::uint16_t cfv1_read_data_word(std::uint32_t address) { return static_cast<std::uint16_t>(read("read_data_word", address, 2)); }
    std::uint32_t cfv1_read_data_long(std::uint32_t address) { return read("read_data_long", address, 4); }
    void cfv1_write_data_byte(std::uint32_t address, std::uint8_t v) { write("write_data_byte", address, 1, v); }
    void cfv1_write_data_word(std::uint32_t address, std::uint16_t v) { write("write_data_word", address, 2, v); }
    void cfv1_write_data_long(std::uint32_t address, std::uint32_t v) { write("write_data_long", address, 4, v); }
    // A word as an instruction fetch reads it (the part has one address space: a data read,
    // traced as the fetch it is); `sequential` continues the fetch before it.
    std::uint16_t read_program_word(std::uint32_t address, bool sequential) {
        return static_cast<std::uint16_t>(read(sequential ? "read_next_prog_word" : "read_prog_word", address, 2));
    }
    void write_program_word(std::uint32_t address, std::uint16_t v) { write("write_prog_word", address, 2, v); }
    // A word or long write that continues the one before it (traced as such; the part's
    // frames carry the address every time).
    void write_next(std::uint32_t address, unsigned size, std::uint32_t v) {
        write(size == 4 ? "write_next_long" : "write_next_word", address, size, v);
    }

    // ---- registers ----
    std::uint32_t cfv1_get_data_reg(unsigned n) { return get_register(false, n); }
    std::uint32_t cfv1_get_add_reg(unsigned n) { return get_register(true, n); }
    void cfv1_put_data_reg(unsigned n, std::uint32_t value) { put_register(false, n, value); }
    void cfv1_put_add_reg(unsigned n, std::uint32_t value) { put_register(true, n, value); }
    std::uint32_t cfv1_get_control(unsigned number);
    void cfv1_put_control(unsigned number, std::uint32_t value);
    std::uint32_t cfv1_read_debug_module(unsigned number);
    void cfv1_write_debug_module(unsigned number, std::uint32_t value);
    // Wire order: SR, A7 .. A0, D7 .. D0, PC, VBR.
    CfAllRegisters cfv1_read_all_registers();
    // The V2/V3/V4 bus-cycle acknowledge has no V1 counterpart: a trace line, nothing sent.
    void cfv1_do_dsack();
    // One command byte as a frame that reads four bytes back; they are the last value.
    std::uint32_t cfv1_raw_command(std::uint8_t command);

    // ---- the trace ----
    void trace_enter(const std::string& text);
    void trace_line(const std::string& text);
    void trace_leave();

    // ---- frames, for the block transfers ----
    // The frame's bytes through the cable, the last one ending the packet.
    void send_frame(const cfv1::Frame& frame);
    // One long of the reply (two words).
    std::uint32_t receive_long();
    // One memory access under the trace name `name`: the element read or written, its
    // bus-error status kept.
    std::uint32_t read(const char* name, std::uint32_t address, unsigned size);
    void write(const char* name, std::uint32_t address, unsigned size, std::uint32_t value);

private:
    std::uint32_t get_register(bool address, unsigned n);
    void put_register(bool address, unsigned n, std::uint32_t value);
    std::uint8_t status_register_read(std::uint8_t command);
    void status_register_write(std::uint8_t command, std::uint8_t value);
    bool clock_register_touched(std::uint32_t address, unsigned size) const;

    CableLayer& cable_;
    const Cfv1Options& options_;
    Cfv1Clock& clock_;
    TraceFile* trace_;
    CfRegisterDisplay* display_ = nullptr;
    bool bus_error_ = false;
    std::uint32_t last_value_ = 0;
};

} // namespace varnok::coldfire
