#include "probe/coldfire/cfv1_target.h"

#include <algorithm>
#include <cstdio>

namespace varnok::coldfire {

using namespace cfv1;

namespace {

std::string hex(std::uint32_t v, int digits) {
    char text[12];
    std::snprintf(text, sizeof text, "%0*X", digits, v);
    return text;
}

constexpr std::uint8_t kReadMem[5] = {0, READ_MEM_B, READ_MEM_W, 0, READ_MEM_L};
constexpr std::uint8_t kWriteMem[5] = {0, WRITE_MEM_B, WRITE_MEM_W, 0, WRITE_MEM_L};
constexpr std::uint8_t kDumpMem[5] = {0, DUMP_MEM_B, DUMP_MEM_W, 0, DUMP_MEM_L};
constexpr std::uint8_t kFillMem[5] = {0, FILL_MEM_B, FILL_MEM_W, 0, FILL_MEM_L};

// The internal clock source's registers: a write there changes the debug clock.
constexpr std::uint32_t kClockRegisters = 0xFF8038, kClockRegistersEnd = 0xFF803B;
// A FILL chain frame is sent once more than this many bytes are queued.
constexpr std::size_t kFillChainLimit = 908;

std::uint32_t be(std::span<const std::uint8_t> b) {
    std::uint32_t v = 0;
    for (std::uint8_t x : b)
        v = v << 8 | x;
    return v;
}

} // namespace

Cfv1Target::Cfv1Target(CableLayer& cable, Cfv1Options options, Cfv1Host& host, TraceFile* trace)
    : cable_(cable), options_(options), host_(host), trace_(trace) {
    clock.divider = options_.initial_divider;
}

void Cfv1Target::trace_enter(const std::string& text) {
    if (trace_ && trace_->is_open())
        trace_->enter_routine(text);
}

void Cfv1Target::trace_line(const std::string& text) {
    if (trace_ && trace_->is_open())
        trace_->line(text);
}

void Cfv1Target::trace_leave() {
    if (trace_ && trace_->is_open())
        trace_->leave_routine();
}

void Cfv1Target::send_frame(const Frame& frame) {
    const auto& b = frame.bytes();
    for (std::size_t i = 0; i + 1 < b.size(); ++i)
        cable_.cable_put_byte(b[i]);
    cable_.cable_send_last_byte_long(b.back());
}

std::uint32_t Cfv1Target::receive_long() {
    const std::uint32_t hi = cable_.cable_receive_word();
    const std::uint32_t lo = cable_.cable_receive_word();
    return hi << 16 | lo;
}

// ---- XCSR, CSR2, CSR3 ---------------------------------------------------------------------

std::uint8_t Cfv1Target::status_register_read(std::uint8_t command) {
    Frame f;
    f.send(command).receive();
    send_frame(f);
    return cable_.cable_receive_byte();
}

void Cfv1Target::status_register_write(std::uint8_t command, std::uint8_t value) {
    Frame f;
    f.send(command).send(value);
    send_frame(f);
}

std::uint8_t Cfv1Target::cfv1_read_xcsr() { return status_register_read(READ_XCSR); }
void Cfv1Target::cfv1_write_xcsr(std::uint8_t value) { status_register_write(WRITE_XCSR, value); }
std::uint8_t Cfv1Target::cfv1_read_csr2() { return status_register_read(READ_CSR2); }
void Cfv1Target::cfv1_write_csr2(std::uint8_t value) { status_register_write(WRITE_CSR2, value); }
std::uint8_t Cfv1Target::cfv1_read_csr3() { return status_register_read(READ_CSR3); }
void Cfv1Target::cfv1_write_csr3(std::uint8_t value) { status_register_write(WRITE_CSR3, value); }

bool Cfv1Target::cfv1_is_secure() {
    if (security.check_pending) {
        security.secure = cfv1_read_xcsr() & kXcsrSecure;
        security.check_pending = false;
    }
    return security.secure;
}

void Cfv1Target::cfv1_background() {
    Frame f;
    f.send(BACKGROUND);
    send_frame(f);
}

void Cfv1Target::cfv1_go() {
    Frame f;
    f.send(GO);
    send_frame(f);
}

// ---- memory -------------------------------------------------------------------------------

bool Cfv1Target::clock_register_touched(std::uint32_t address, unsigned size) const {
    auto in = [](std::uint32_t a) {
        a &= 0xFFFFFF;
        return a >= kClockRegisters && a <= kClockRegistersEnd;
    };
    return in(address) || in(address + size - 1);
}

std::uint32_t Cfv1Target::read(const char* name, std::uint32_t address, unsigned size) {
    trace_enter(std::string(name) + "(" + hex(address, 8) + (size == 1 ? ")" : ") = "));
    Frame f;
    f.send(kReadMem[size]).send_address(address).receive(1 + size).end_mark();
    send_frame(f);
    bus_error = cable_.cable_receive_byte() & kStatusBusError;
    std::uint32_t v = 0;
    if (size == 1)
        v = cable_.cable_receive_byte();
    else if (size == 2)
        v = cable_.cable_receive_word();
    else
        v = receive_long();
    last_value = v;
    trace_line("Result = $" + hex(v, static_cast<int>(2 * size)));
    trace_leave();
    return v;
}

void Cfv1Target::write(const char* name, std::uint32_t address, unsigned size, std::uint32_t value) {
    trace_enter(std::string(name) + "(" + hex(address, 8) + ") = " + hex(value, static_cast<int>(2 * size)) + " ");
    Frame f;
    f.send(kWriteMem[size]).send_address(address).send_value(value, size).receive().end_mark();
    send_frame(f);
    bus_error = cable_.cable_receive_byte() & kStatusBusError;
    trace_leave();
    // The clock source was written: the debug clock may have moved.
    if (clock_register_touched(address, size))
        cfv1_sync_and_set_speed(Cfv1Clock::kSyncTimeout);
}

// ---- registers ----------------------------------------------------------------------------

// Dn (address false) or An: READ_Rn / WRITE_Rn with the register number 0-7 or 8-15.
std::uint32_t Cfv1Target::get_register(bool address, unsigned n) {
    const char letter = address ? 'A' : 'D';
    const std::string reg = std::string(1, letter) + std::to_string(n & 7);
    trace_enter(std::string(address ? "get_add_reg (" : "get_data_reg (") + reg + ")");
    Frame f;
    f.send(static_cast<std::uint8_t>(READ_Rn | (address ? 8 : 0) | (n & 7))).receive(4).end_mark();
    send_frame(f);
    const std::uint32_t v = receive_long();
    bus_error = false;
    last_value = v;
    (address ? cpu.last_a : cpu.last_d) = v;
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

void Cfv1Target::put_register(bool address, unsigned n, std::uint32_t value) {
    const std::string reg = std::string(1, address ? 'A' : 'D') + std::to_string(n & 7);
    trace_enter(std::string(address ? "put_add_reg(" : "put_data_reg(") + reg + ",$" + hex(value, 8) + ")");
    Frame f;
    f.send(static_cast<std::uint8_t>(WRITE_Rn | (address ? 8 : 0) | (n & 7))).send_value(value, 4).end_mark();
    send_frame(f);
    trace_leave();
    if (options_.read_back_register_writes)
        get_register(address, n);
}

std::uint32_t Cfv1Target::cfv1_get_data_reg(unsigned n) { return get_register(false, n); }
std::uint32_t Cfv1Target::cfv1_get_add_reg(unsigned n) { return get_register(true, n); }
void Cfv1Target::cfv1_put_data_reg(unsigned n, std::uint32_t value) { put_register(false, n, value); }
void Cfv1Target::cfv1_put_add_reg(unsigned n, std::uint32_t value) { put_register(true, n, value); }

std::uint32_t Cfv1Target::cfv1_get_control(unsigned number) {
    trace_enter("get_control($" + hex(number, 2) + ")");
    std::uint32_t v = 0;
    if (number >= 32) {
        // No such control register: nothing goes to the target.
        bus_error = true;
    } else {
        Frame f;
        f.send(static_cast<std::uint8_t>(READ_CREG | number)).receive(4).end_mark();
        send_frame(f);
        v = receive_long();
        bus_error = false;
    }
    last_value = v;
    trace_line("Result = $" + hex(v, 8));
    trace_leave();
    return v;
}

void Cfv1Target::cfv1_put_control(unsigned number, std::uint32_t value) {
    trace_enter("put_control($" + hex(number, 2) + ",$" + hex(value, 8) + ")");
    if (number >= 32) {
        bus_error = true;
    } else {
        Frame f;
        f.send(static_cast<std::uint8_t>(WRITE_CREG | number)).send_value(value, 4).end_mark();
        send_frame(f);
        bus_error = false;
    }
    trace_leave();
}

std::uint32_t Cfv1Target::cfv1_read_debug_module(unsigned number) {
    trace_enter("read_debug_module($" + hex(number & 0x1F, 2) + ")");
    // Five bits of the register number, as WRITE_DREG carries them: with four, PBR1 (0x18)
    // would be read as PBR (0x08).
    Frame f;
    f.send(static_cast<std::uint8_t>(READ_DREG | (number & 0x1F))).receive(4).end_mark();
    send_frame(f);
    const std::uint32_t v = receive_long();
    bus_error = false;
    last_value = v;
    trace_line("Result = $" + hex(v, 8));
    trace_leave();
    return v;
}

void Cfv1Target::cfv1_write_debug_module(unsigned number, std::uint32_t value) {
    trace_enter("write_debug_module($" + hex(number & 0x1F, 2) + ",$" + hex(value, 8) + ")");
    Frame f;
    f.send(static_cast<std::uint8_t>(WRITE_DREG | (number & 0x1F))).send_value(value, 4).end_mark();
    send_frame(f);
    bus_error = false;
    trace_leave();
}

std::uint32_t Cfv1Target::cfv1_get_pc() { return model_get(CfModelRegister::pc); }

void Cfv1Target::cfv1_put_pc() { model_put(CfModelRegister::pc, cpu.pc); }

std::uint32_t Cfv1Target::cfv1_get_vbr() { return model_get(CfModelRegister::vbr); }

void Cfv1Target::cfv1_put_vbr(std::uint32_t value) { model_put(CfModelRegister::vbr, value); }

std::uint16_t Cfv1Target::cfv1_get_ccr() { return static_cast<std::uint16_t>(model_get(CfModelRegister::sr)); }

void Cfv1Target::cfv1_put_ccr(std::uint16_t value) { model_put(CfModelRegister::sr, value); }

CfModelView Cfv1Target::model_view() { return {cpu.pc, cpu.sr, cpu.vbr, display_, {kPc, kSr, kVbr}, true}; }

Cfv1AllRegisters Cfv1Target::cfv1_read_all_registers() {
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
    send_frame(f);
    Cfv1AllRegisters r;
    r.sr = static_cast<std::uint16_t>(receive_long());
    for (int n = 7; n >= 0; --n)
        r.a[static_cast<std::size_t>(n)] = receive_long();
    for (int n = 7; n >= 0; --n)
        r.d[static_cast<std::size_t>(n)] = receive_long();
    r.pc = receive_long();
    r.vbr = receive_long();
    bus_error = false;
    return r;
}

void Cfv1Target::cfv1_get_cpu_things() { model_get_all(); }

// ---- debug module -------------------------------------------------------------------------

void Cfv1Target::cfv1_set_hw_breakpoint(std::uint32_t address, unsigned slot) {
    static constexpr unsigned kSlots[5] = {0, kPbr, kPbr1, kPbr2, kPbr3};
    if (slot < 1 || slot > 4)
        return;
    cfv1_write_debug_module(kTdr, 0);
    cfv1_write_debug_module(kSlots[slot], slot == 1 ? address : address | 1); // bit 0: valid
    cfv1_write_debug_module(kPbmr, 0);
    cfv1_write_debug_module(kTdr, kTdrArmed);
}

void Cfv1Target::cfv1_clear_hw_breakpoint(unsigned slot) {
    static constexpr unsigned kSlots[5] = {0, kPbr, kPbr1, kPbr2, kPbr3};
    if (slot < 1 || slot > 4)
        return;
    cfv1_write_debug_module(kTdr, 0);
    cfv1_write_debug_module(kSlots[slot], 0);
}

// ---- run control --------------------------------------------------------------------------

void Cfv1Target::cfv1_force_emu() {
    trace_enter("FORCE_EMU");
    cfv1_write_debug_module(kCsr, cfv1_read_debug_module(kCsr) | 0x4000);
    trace_leave();
}

void Cfv1Target::cfv1_go_from_pc() {
    cfv1_get_pc();
    cfv1_put_pc();
    cfv1_go();
    if (options_.resync_after_go) {
        settle_ms(12);
        cfv1_sync_and_set_speed(Cfv1Clock::kSyncTimeout);
    }
}

void Cfv1Target::cfv1_resume() {
    trace_enter("RESUME");
    cfv1_force_emu();
    cfv1_go_from_pc();
    trace_leave();
}

void Cfv1Target::cfv1_before_step() {
    trace_enter("BEFORE_STEP");
    if (!step_in_progress_) {
        step_saved_csr_ = cfv1_read_debug_module(kCsr);
        step_in_progress_ = true;
    }
    const bool mask = options_.step_always_masks_interrupts || settings.no_ints_during_step;
    cfv1_write_debug_module(kCsr, step_saved_csr_ | (mask ? 0x4030u : 0x4010u));
    trace_leave();
}

void Cfv1Target::cfv1_after_step() {
    trace_enter("AFTER_STEP");
    cfv1_write_debug_module(kCsr, step_saved_csr_ & 0xBFEFu);
    step_in_progress_ = false;
    trace_leave();
}

bool Cfv1Target::cfv1_single_step() {
    trace_enter("SINGLE_STEP");
    cfv1_before_step();
    cfv1_go_from_pc();
    const bool halted = cfv1_wait_for_halt();
    cfv1_after_step();
    trace_leave();
    return halted;
}

bool Cfv1Target::cfv1_wait_for_halt() {
    last_value = 0;
    for (int poll = 0; poll < 200; ++poll) {
        if (cfv1_is_halted())
            return true;
    }
    return false;
}

bool Cfv1Target::cfv1_wait_halt_or_key() {
    last_value = 0;
    for (;;) {
        if (cfv1_is_halted())
            return true;
        if (host_.key_waiting() || !cable_.link_good())
            return false;
        if (options_.idle_between_halt_polls)
            delay_ms(1);
    }
}

bool Cfv1Target::cfv1_wait_halt_or_key_delay(std::int32_t n) {
    if (cfv1_wait_halt_or_key())
        return true;
    if (!cable_.link_good())
        return false;
    host_.status_text(" Canceling ... ");
    for (std::int32_t more = n / 2; more > 0; --more) {
        delay_ms(1);
        if (cfv1_is_halted())
            return true;
    }
    return false;
}

// ---- blocks -------------------------------------------------------------------------------

std::uint32_t Cfv1Target::block_read_limit(unsigned size) const {
    const bool programmer = cable_.kind().request_blocks;
    switch (size) {
    case 1: return programmer ? 78 : 81;
    case 2: return programmer ? 118 : 122;
    default: return programmer ? 157 : 162;
    }
}

void Cfv1Target::block_frame(std::uint32_t address, std::uint32_t count, unsigned size, std::span<std::uint8_t> data,
                             std::span<std::uint8_t> status) {
    if (count == 0 || address % size || count % size || data.size() < count)
        return;
    const std::uint32_t units = count / size;
    Frame f;
    f.send(kReadMem[size]).send_address(address);
    for (std::uint32_t u = 0; u < units; ++u) {
        if (u > 0)
            f.send(kDumpMem[size]);
        f.receive(1 + size);
    }
    f.end_mark();
    send_frame(f);
    for (std::uint32_t u = 0; u < units; ++u) {
        const bool error = cable_.cable_receive_byte() & kStatusBusError;
        bus_error = error;
        std::uint32_t v = 0;
        if (size == 1)
            v = cable_.cable_receive_byte();
        else if (size == 2)
            v = cable_.cable_receive_word();
        else
            v = receive_long();
        for (unsigned i = 0; i < size; ++i) {
            data[u * size + i] = static_cast<std::uint8_t>(v >> (8 * (size - 1 - i)));
            if (status.size() >= count)
                status[u * size + i] = error ? 1 : 0;
        }
    }
}

void Cfv1Target::cfv1_read_long_block(std::uint32_t address, std::uint32_t count, std::span<std::uint8_t> data,
                                      std::span<std::uint8_t> status) {
    block_frame(address, count, 4, data, status);
}

void Cfv1Target::cfv1_read_word_block(std::uint32_t address, std::uint32_t count, std::span<std::uint8_t> data,
                                      std::span<std::uint8_t> status) {
    block_frame(address, count, 2, data, status);
}

void Cfv1Target::cfv1_read_byte_block(std::uint32_t address, std::uint32_t count, std::span<std::uint8_t> data,
                                      std::span<std::uint8_t> status) {
    block_frame(address, count, 1, data, status);
}

bool Cfv1Target::cfv1_get_data_block(std::uint32_t address, std::uint32_t count, unsigned size, std::uint8_t* data,
                                     std::uint8_t* status) {
    trace_enter("PPCIO_P: GET_DATA_BLOCK($" + hex(address, 8) + ",$" + hex(count, 8) + ",$" + hex(size, 8) + ",$" +
                hex(static_cast<std::uint32_t>(reinterpret_cast<std::uintptr_t>(data)), 8) + ")");
    bool ok = true;
    if (size != 1 && size != 2 && size != 4) {
        trace_line("ERROR - Invalid Read Type!");
        ok = false;
    } else if (!data) {
        trace_line("ERROR - BUFFER_PTR IS NIL!");
        ok = false;
    }
    if (!ok || count == 0) {
        trace_leave();
        return ok;
    }
    const std::uint32_t start = address & ~(size - 1);
    const std::uint32_t span = ((address - start) + count + size - 1) / size * size;
    const std::uint32_t limit = block_read_limit(size) / size * size;
    std::vector<std::uint8_t> chunk_data(limit), chunk_status(limit);
    for (std::uint32_t done = 0; done < span;) {
        const std::uint32_t n = std::min(span - done, limit) / size * size;
        const std::uint32_t at = start + done;
        std::fill(chunk_status.begin(), chunk_status.end(), 0);
        block_frame(at, n, size, chunk_data, chunk_status);
        for (std::uint32_t i = 0; i < n; ++i) {
            const std::uint32_t a = at + i;
            if (a - address < count && a >= address) {
                data[a - address] = chunk_data[i];
                if (status)
                    status[a - address] = chunk_status[i];
            }
        }
        done += n;
    }
    trace_leave();
    return true;
}

void Cfv1Target::fill_chain(std::uint32_t address, std::span<const std::uint8_t> bytes, unsigned size) {
    const std::size_t elements = bytes.size() / size;
    if (elements == 0)
        return;
    auto element = [&](std::size_t i) { return be(bytes.subspan(i * size, size)); };
    auto single = [&](std::uint32_t a, std::uint32_t v) {
        write(size == 1 ? "write_data_byte" : size == 2 ? "write_data_word" : "write_data_long", a, size, v);
    };
    const std::uint32_t last = address + static_cast<std::uint32_t>(elements * size) - 1;
    const bool clock_range = ((address & 0xFFFFFF) <= kClockRegistersEnd && (last & 0xFFFFFF) >= kClockRegisters);
    if (clock_range) {
        // Each write to the clock source re-measures the clock, so each goes alone.
        for (std::size_t i = 0; i < elements; ++i)
            single(address + static_cast<std::uint32_t>(i * size), element(i));
        return;
    }
    single(address, element(0));
    std::optional<Frame> frame;
    for (std::size_t i = 1; i < elements; ++i) {
        if (!frame)
            frame.emplace();
        frame->send(kFillMem[size]).send_value(element(i), size);
        if (frame->size() - 2 > kFillChainLimit) {
            frame->end_mark();
            send_frame(*frame);
            frame.reset();
        }
    }
    if (frame) {
        frame->end_mark();
        send_frame(*frame);
    }
}

// Read the element at `base`, put `bytes` in from byte `offset` on, write it back.
void Cfv1Target::merge_write(std::uint32_t base, unsigned offset, std::span<const std::uint8_t> bytes, unsigned size) {
    std::uint32_t v = read(size == 2 ? "read_data_word" : "read_data_long", base, size);
    for (unsigned i = 0; i < bytes.size() && offset + i < size; ++i) {
        const unsigned shift = 8 * (size - 1 - (offset + i));
        v = (v & ~(0xFFu << shift)) | std::uint32_t{bytes[i]} << shift;
    }
    write(size == 2 ? "write_data_word" : "write_data_long", base, size, v);
}

void Cfv1Target::cfv1_put_data_byte_block(std::uint32_t address, std::span<const std::uint8_t> bytes) {
    trace_enter("PUT_DATA_BYTE_BLOCK($" + hex(address, 8) + ",$" + hex(static_cast<std::uint32_t>(bytes.size()), 8) + ")");
    if (bytes.empty()) {
        trace_line("0 bytes passed - exiting.");
        trace_leave();
        return;
    }
    bus_error = false;
    if (const unsigned m = address & 3) {
        // Only the requested bytes change, also when the range ends inside this long.
        const std::size_t k = std::min<std::size_t>(bytes.size(), 4 - m);
        trace_line("Writing extra odd bytes at beginning of range.");
        merge_write(address & ~3u, m, bytes.first(k), 4);
        address += static_cast<std::uint32_t>(k);
        bytes = bytes.subspan(k);
    }
    const std::size_t whole = bytes.size() / 4 * 4;
    fill_chain(address, bytes.first(whole), 4);
    address += static_cast<std::uint32_t>(whole);
    bytes = bytes.subspan(whole);
    if (!bytes.empty()) {
        trace_line("Writing extra odd bytes at end of range.");
        merge_write(address, 0, bytes, 4);
    }
    trace_line("Done.");
    trace_leave();
}

void Cfv1Target::cfv1_put_block_bytes(std::uint32_t address, std::span<const std::uint8_t> bytes) {
    trace_enter("PUT_DATA_BYTE_BLOCK_BYTES($" + hex(address, 8) + ",$" + hex(static_cast<std::uint32_t>(bytes.size()), 8) + ")");
    if (bytes.empty()) {
        trace_line("0 bytes passed - exiting.");
    } else {
        bus_error = false;
        fill_chain(address, bytes, 1);
        trace_line("Done.");
    }
    trace_leave();
}

void Cfv1Target::cfv1_put_block_words(std::uint32_t address, std::span<const std::uint8_t> bytes) {
    trace_enter("PUT_DATA_BYTE_BLOCK_WORDS($" + hex(address, 8) + ",$" + hex(static_cast<std::uint32_t>(bytes.size()), 8) + ")");
    if (bytes.empty()) {
        trace_line("0 bytes passed - exiting.");
        trace_leave();
        return;
    }
    bus_error = false;
    if (address & 1) {
        trace_line("Writing extra odd bytes at beginning of range.");
        merge_write(address - 1, 1, bytes.first(1), 2);
        ++address;
        bytes = bytes.subspan(1);
    }
    const std::size_t whole = bytes.size() / 2 * 2;
    fill_chain(address, bytes.first(whole), 2);
    address += static_cast<std::uint32_t>(whole);
    bytes = bytes.subspan(whole);
    if (!bytes.empty()) {
        trace_line("Writing extra odd bytes at end of range.");
        merge_write(address, 0, bytes, 2);
    }
    trace_line("Done.");
    trace_leave();
}

bool Cfv1Target::cfv1_put_data_block(std::uint32_t address, std::span<const std::uint8_t> bytes, unsigned size) {
    switch (size) {
    case 1: cfv1_put_block_bytes(address, bytes); break;
    case 2: cfv1_put_block_words(address, bytes); break;
    case 4: cfv1_put_data_byte_block(address, bytes); break;
    default: bus_error = true; break;
    }
    return !bus_error;
}

} // namespace varnok::coldfire
