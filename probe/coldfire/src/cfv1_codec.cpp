/*
 * Turns ColdFire V1 debug commands into byte frames for the cable and decodes the replies. A
 * method builds a Frame from an opcode, its operands and the reply length it expects, passes it to
 * send_frame, then takes the reply off the cable in the order the target sends it. Memory and
 * register accesses leave their outcome in bus_error_, and reads leave their result in
 * last_value_, so a caller has to look at these before the next access replaces them. A memory
 * write that reaches the clock registers also makes the clock object measure the debug speed
 * again.
 */
#include "probe/coldfire/cfv1_codec.h"

#include <algorithm>
#include <cstdio>

namespace varnok::coldfire {

using namespace cfv1;

namespace {

// The width is a minimum, not a limit: hex(0x5, 2) gives "05", while hex(0x1234, 2) still gives
// "1234". A 32-bit value needs at most eight digits, so the buffer has room as long as digits
// stays below 12.
std::string hex(std::uint32_t v, int digits) {
    char text[12];
    std::snprintf(text, sizeof text, "%0*X", digits, v);
    return text;
}

// Both tables are indexed by the access size in bytes. Sizes 0 and 3 have no command and hold 0 as
// filler, so read and write must be called with 1, 2 or 4.
constexpr std::uint8_t kReadMem[5] = {0, READ_MEM_B, READ_MEM_W, 0, READ_MEM_L};
constexpr std::uint8_t kWriteMem[5] = {0, WRITE_MEM_B, WRITE_MEM_W, 0, WRITE_MEM_L};

} // namespace

Cfv1Codec::Cfv1Codec(CableLayer& cable, const Cfv1Options& options, Cfv1Clock& clock, TraceFile* trace)
    : cable_(cable), options_(options), clock_(clock), trace_(trace) {}

// The reply is taken as four bytes whatever the command, and bus_error_ keeps the value of the
// access before.
std::uint32_t Cfv1Codec::cfv1_raw_command(std::uint8_t command) {
    Frame f;
    f.send(command).receive(4).end_mark();
    send_frame(f);
    last_value_ = receive_long();
    return last_value_;
}

void Cfv1Codec::cfv1_do_dsack() { trace_line("DO_DSACK : ERROR : UNIMPLEMENTED!!!!!!!!!!!!!!!!!!!"); }

void Cfv1Codec::trace_enter(const std::string& text) {
    if (trace_ && trace_->is_open())
        trace_->enter_routine(text);
}

void Cfv1Codec::trace_line(const std::string& text) {
    if (trace_ && trace_->is_open())
        trace_->line(text);
}

void Cfv1Codec::trace_leave() {
    if (trace_ && trace_->is_open())
        trace_->leave_routine();
}

// The final byte goes out through a call of its own, so the frame must hold at least one byte.
// Writing the loop test as i + 1 < size avoids the unsigned wrap that size - 1 would have at zero.
void Cfv1Codec::send_frame(const Frame& frame) {
    const auto& b = frame.bytes();
    for (std::size_t i = 0; i + 1 < b.size(); ++i)
        cable_.cable_put_byte(b[i]);
    cable_.cable_send_last_byte_long(b.back());
}

// The high word arrives first. Two separate statements fix the order of the reads, which a single
// expression would leave to the compiler: 0x1234 then 0x5678 gives 0x12345678.
std::uint32_t Cfv1Codec::receive_long() {
    const std::uint32_t hi = cable_.cable_receive_word();
    const std::uint32_t lo = cable_.cable_receive_word();
    return hi << 16 | lo;
}

// ---- XCSR, CSR2, CSR3 ---------------------------------------------------------------------

std::uint8_t Cfv1Codec::status_register_read(std::uint8_t command) {
    // Unlike the memory and register frames, these status frames carry no end mark, and they leave
    // bus_error_ and last_value_ alone. Polling XCSR therefore doesn't disturb the result of an
    // earlier access.
    Frame f;
    f.send(command).receive();
    send_frame(f);
    return cable_.cable_receive_byte();
}

void Cfv1Codec::status_register_write(std::uint8_t command, std::uint8_t value) {
    Frame f;
    f.send(command).send(value);
    send_frame(f);
}

std::uint8_t Cfv1Codec::cfv1_read_xcsr() { return status_register_read(READ_XCSR); }
void Cfv1Codec::cfv1_write_xcsr(std::uint8_t value) { status_register_write(WRITE_XCSR, value); }
std::uint8_t Cfv1Codec::cfv1_read_csr2() { return status_register_read(READ_CSR2); }
void Cfv1Codec::cfv1_write_csr2(std::uint8_t value) { status_register_write(WRITE_CSR2, value); }
std::uint8_t Cfv1Codec::cfv1_read_csr3() { return status_register_read(READ_CSR3); }
void Cfv1Codec::cfv1_write_csr3(std::uint8_t value) { status_register_write(WRITE_CSR3, value); }

void Cfv1Codec::cfv1_background() {
    Frame f;
    f.send(BACKGROUND);
    send_frame(f);
}

void Cfv1Codec::cfv1_go() {
    Frame f;
    f.send(GO);
    send_frame(f);
}

// ---- memory -------------------------------------------------------------------------------

bool Cfv1Codec::clock_register_touched(std::uint32_t address, unsigned size) const {
    // Only the low 24 bits are compared, so 0xFFFF8000 and 0x00FF8000 count as the same register.
    // Both ends of the range are included.
    auto in = [](std::uint32_t a) {
        a &= 0xFFFFFF;
        return a >= kClockRegisters && a <= kClockRegistersEnd;
    };
    // Testing the last byte as well catches a write that starts below the range: a long at
    // kClockRegisters - 3 ends exactly on the first clock register.
    return in(address) || in(address + size - 1);
}

std::uint32_t Cfv1Codec::read(const char* name, std::uint32_t address, unsigned size) {
    trace_enter(std::string(name) + "(" + hex(address, 8) + (size == 1 ? ")" : ") = "));
    Frame f;
    // The reply is one status byte followed by the data, so a long read expects 1 + 4 = 5 bytes.
    f.send(kReadMem[size]).send_address(address).receive(1 + size).end_mark();
    send_frame(f);
    // The status byte comes before the data and has to be taken first. The data is read even when
    // the status reports an error, so that none of this reply is left for the next command to pick
    // up.
    bus_error_ = cable_.cable_receive_byte() & kStatusBusError;
    std::uint32_t v = 0;
    if (size == 1)
        v = cable_.cable_receive_byte();
    else if (size == 2)
        v = cable_.cable_receive_word();
    else
        v = receive_long();
    // The value is stored after a failed access too; bus_error_ tells whether it means anything.
    last_value_ = v;
    trace_line("Result = $" + hex(v, static_cast<int>(2 * size)));
    trace_leave();
    return v;
}

void Cfv1Codec::write(const char* name, std::uint32_t address, unsigned size, std::uint32_t value) {
    trace_enter(std::string(name) + "(" + hex(address, 8) + ") = " + hex(value, static_cast<int>(2 * size)) + " ");
    Frame f;
    // A write is answered by the status byte alone, which has to be read before another command is
    // sent.
    f.send(kWriteMem[size]).send_address(address).send_value(value, size).receive().end_mark();
    send_frame(f);
    bus_error_ = cable_.cable_receive_byte() & kStatusBusError;
    trace_leave();
    // The clock source was written: the debug clock may have moved.
    if (clock_register_touched(address, size))
        clock_.cfv1_sync_and_set_speed(kSyncTimeout);
}

// ---- registers ----------------------------------------------------------------------------

// Dn (address false) or An: READ_Rn / WRITE_Rn with the register number 0-7 or 8-15.
std::uint32_t Cfv1Codec::get_register(bool address, unsigned n) {
    const char letter = address ? 'A' : 'D';
    const std::string reg = std::string(1, letter) + std::to_string(n & 7);
    trace_enter(std::string(address ? "get_add_reg (" : "get_data_reg (") + reg + ")");
    Frame f;
    f.send(static_cast<std::uint8_t>(READ_Rn | (address ? 8 : 0) | (n & 7))).receive(4).end_mark();
    send_frame(f);
    const std::uint32_t v = receive_long();
    // A register reply has no status byte, so nothing here can report a bus error. Clearing the
    // flag keeps a failed memory access from being blamed on this read.
    bus_error_ = false;
    last_value_ = v;
    if (display_) {
        if (address)
            display_->address_register(n & 7, v);
        else
            display_->data_register(n & 7, v);
    }
    trace_line("Result " + reg + " = $" + hex(v, 8));
    trace_leave();
    return v;
}

void Cfv1Codec::put_register(bool address, unsigned n, std::uint32_t value) {
    const std::string reg = std::string(1, address ? 'A' : 'D') + std::to_string(n & 7);
    trace_enter(std::string(address ? "put_add_reg(" : "put_data_reg(") + reg + ",$" + hex(value, 8) + ")");
    Frame f;
    f.send(static_cast<std::uint8_t>(WRITE_Rn | (address ? 8 : 0) | (n & 7))).send_value(value, 4).end_mark();
    send_frame(f);
    trace_leave();
    // The read-back sends a second frame and so refreshes last_value_, the display and bus_error_.
    // Without the option, a register write changes none of the three.
    if (options_.read_back_register_writes)
        get_register(address, n);
}


std::uint32_t Cfv1Codec::cfv1_get_control(unsigned number) {
    trace_enter("get_control($" + hex(number, 2) + ")");
    std::uint32_t v = 0;
    // The number is ORed into the low five bits of the opcode, so 32 or more would alter the
    // command itself. Such a request returns 0 and sets bus_error_.
    if (number >= 32) {
        // No such control register: nothing goes to the target.
        bus_error_ = true;
    } else {
        Frame f;
        f.send(static_cast<std::uint8_t>(READ_CREG | number)).receive(4).end_mark();
        send_frame(f);
        v = receive_long();
        bus_error_ = false;
    }
    last_value_ = v;
    trace_line("Result = $" + hex(v, 8));
    trace_leave();
    return v;
}

void Cfv1Codec::cfv1_put_control(unsigned number, std::uint32_t value) {
    trace_enter("put_control($" + hex(number, 2) + ",$" + hex(value, 8) + ")");
    if (number >= 32) {
        bus_error_ = true;
    } else {
        Frame f;
        f.send(static_cast<std::uint8_t>(WRITE_CREG | number)).send_value(value, 4).end_mark();
        send_frame(f);
        bus_error_ = false;
    }
    trace_leave();
}

std::uint32_t Cfv1Codec::cfv1_read_debug_module(unsigned number) {
    trace_enter("read_debug_module($" + hex(number & 0x1F, 2) + ")");
    // Five bits of the register number, as WRITE_DREG carries them: with four, PBR1 (0x18)
    // would be read as PBR (0x08).
    Frame f;
    f.send(static_cast<std::uint8_t>(READ_DREG | (number & 0x1F))).receive(4).end_mark();
    send_frame(f);
    const std::uint32_t v = receive_long();
    bus_error_ = false;
    last_value_ = v;
    trace_line("Result = $" + hex(v, 8));
    trace_leave();
    return v;
}

void Cfv1Codec::cfv1_write_debug_module(unsigned number, std::uint32_t value) {
    trace_enter("write_debug_module($" + hex(number & 0x1F, 2) + ",$" + hex(value, 8) + ")");
    Frame f;
    // The number is masked here, not refused as for control registers: 0x20 addresses register 0.
    f.send(static_cast<std::uint8_t>(WRITE_DREG | (number & 0x1F))).send_value(value, 4).end_mark();
    send_frame(f);
    bus_error_ = false;
    trace_leave();
}

CfAllRegisters Cfv1Codec::cfv1_read_all_registers() {
    // One frame for all nineteen, in the wire order SR, A7 .. A0, D7 .. D0, PC, VBR.
    Frame f;
    f.send(static_cast<std::uint8_t>(READ_CREG | kSr)).receive(4);
    for (int n = 7; n >= 0; --n)
        f.send(static_cast<std::uint8_t>(READ_Rn | 8 | n)).receive(4);
    for (int n = 7; n >= 0; --n)
        f.send(static_cast<std::uint8_t>(READ_Rn | n)).receive(4);
    f.send(static_cast<std::uint8_t>(READ_CREG | kPc)).receive(4);
    f.send(static_cast<std::uint8_t>(READ_CREG | kVbr)).receive(4);
    f.end_mark();
    // The frame asks for 19 replies of 4 bytes, 76 in all. They are read back below with the same
    // descending loops that built the frame; changing the order on one side only would put values
    // into the wrong registers.
    send_frame(f);
    CfAllRegisters r;
    // SR also travels as a long, of which the low 16 bits are kept.
    r.sr = static_cast<std::uint16_t>(receive_long());
    for (int n = 7; n >= 0; --n)
        r.a[static_cast<std::size_t>(n)] = receive_long();
    for (int n = 7; n >= 0; --n)
        r.d[static_cast<std::size_t>(n)] = receive_long();
    r.pc = receive_long();
    r.vbr = receive_long();
    bus_error_ = false;
    return r;
}

} // namespace varnok::coldfire
