// The ColdFire V2/V3/V4 accesses: memory by byte, word and long (with the DUMP and FILL forms
// and their fallback), registers, control and debug-module registers, all registers at once,
// the routine start and the block transfers, each as checked packets on the parallel cable
// and the PCI card or as one escape of the USB cable and the programmers.
#include <algorithm>
#include <cstdint>
#include <vector>

#include "platform/text.h"
#include "probe/coldfire/v234_target.h"

namespace varnok::coldfire {

using namespace v234;
using text::hex;

namespace {

// One escape command: 7, the sub-code, the operands (high bytes first).
class Escape {
public:
    explicit Escape(std::uint8_t sub) : bytes_{7, sub} {}
    Escape& u8(std::uint8_t v) {
        bytes_.push_back(v);
        return *this;
    }
    Escape& u16(std::uint16_t v) { return u8(static_cast<std::uint8_t>(v >> 8)).u8(static_cast<std::uint8_t>(v)); }
    Escape& u32(std::uint32_t v) { return u16(static_cast<std::uint16_t>(v >> 16)).u16(static_cast<std::uint16_t>(v)); }
    Escape& data(std::span<const std::uint8_t> d) {
        bytes_.insert(bytes_.end(), d.begin(), d.end());
        return *this;
    }
    std::span<const std::uint8_t> bytes() const { return bytes_; }

private:
    std::vector<std::uint8_t> bytes_;
};

std::uint16_t hi16(std::uint32_t v) { return static_cast<std::uint16_t>(v >> 16); }
std::uint16_t lo16(std::uint32_t v) { return static_cast<std::uint16_t>(v); }

void put_be(std::span<std::uint8_t> out, std::uint32_t v, unsigned size) {
    for (unsigned i = 0; i < size; ++i)
        out[i] = static_cast<std::uint8_t>(v >> (8 * (size - 1 - i)));
}

std::uint32_t get_be(std::span<const std::uint8_t> in, unsigned size) {
    std::uint32_t v = 0;
    for (unsigned i = 0; i < size; ++i)
        v = v << 8 | in[i];
    return v;
}

} // namespace

// ---- the escape path ---------------------------------------------------------------------

void Cfv234Target::send_escape(std::span<const std::uint8_t> bytes, bool block) {
    escape_failures_ = cable_.failures();
    escape_checked_ = false;
    ++stats.escapes;
    for (std::size_t i = 0; i + 1 < bytes.size(); ++i)
        cable_.cable_put_byte(bytes[i]);
    cable_.cable_put_last_byte(bytes.back(), block ? options_.block_timeout_ms : options_.cable.short_timeout_ms);
}

bool Cfv234Target::escape_lost() {
    const bool lost = cable_.failures() != escape_failures_ || !cable_.link_good();
    if (lost && !escape_checked_) {
        // A cable that stopped answering goes to the build's failure policy once: the
        // connection dialog, the script's exit code, or the failed export.
        escape_checked_ = true;
        cable_.cable_check_link();
    }
    return lost;
}

std::uint32_t Cfv234Target::receive_long() {
    const std::uint32_t hi = cable_.cable_receive_word();
    return hi << 16 | cable_.cable_receive_word();
}

bool Cfv234Target::escape_failed(std::uint16_t status) {
    show_cable_status(static_cast<std::uint8_t>(status >> 8));
    // A reply that never came reads as zeros: that is a failure too, not a good status.
    const bool lost = escape_lost();
    const bool failed = status != 0 || lost;
    if (failed)
        trace_line("BERR.");
    return failed;
}

const BlockLimits& Cfv234Target::block_limits() const {
    return kind_->request_blocks ? options_.programmer_limits : options_.usb_limits;
}

// ---- memory ------------------------------------------------------------------------------

bool Cfv234Target::send(std::uint16_t word, bool wait_for_ready, bool& bad) {
    const bool error = cfz_bdm_transfer(word, wait_for_ready);
    bad = bad || error;
    return error;
}

std::uint32_t Cfv234Target::full_read(std::uint32_t address, unsigned size) {
    std::uint32_t v = 0;
    bool failed = false;
    if (escape_path()) {
        send_escape(Escape(escape::read).u16(read_command(size)).u32(address).bytes());
        const std::uint32_t value = receive_long();
        failed = escape_failed(cable_.cable_receive_word());
        // A word is the high half of the value, a byte the low byte of that half.
        v = size == 4 ? value : size == 2 ? hi16(value) : hi16(value) & 0xFF;
    } else {
        bool bad = false;
        send(read_command(size), false, bad);
        send(hi16(address), false, bad);
        send(lo16(address), false, bad);
        failed = cfz_bdm_transfer(NOP, true);
        const std::uint32_t hi = bdm.packet_result & 0xFFFF;
        if (failed) {
            cfz_do_dsack();
            cfz_bdm_transfer(NOP, size != 4);
            trace_line("BERR.");
        } else if (size == 4) {
            send(NOP, false, bad);
            v = hi << 16 | (bdm.packet_result & 0xFFFF);
        } else {
            v = size == 2 ? hi : hi & 0xFF;
        }
        if (bad && !failed) {
            // A packet of the access was answered with an error: what came back is no result.
            trace_line("BERR.");
            failed = true;
            v = 0;
        }
    }
    bdm.last_access_failed = failed;
    bdm.packet_result = v;
    return v;
}

void Cfv234Target::full_write(std::uint32_t address, unsigned size, std::uint32_t value) {
    bool failed = false;
    if (escape_path()) {
        if (size == 4)
            send_escape(Escape(escape::write_long).u16(WRITE_L).u32(address).u32(value).bytes());
        else
            send_escape(
                Escape(escape::write_short).u16(write_command(size)).u32(address).u16(lo16(value)).bytes());
        failed = escape_failed(cable_.cable_receive_word());
    } else {
        bool bad = false;
        send(write_command(size), false, bad);
        send(hi16(address), false, bad);
        send(lo16(address), false, bad);
        if (size == 4)
            send(hi16(value), false, bad);
        send(static_cast<std::uint16_t>(size == 1 ? value & 0xFF : value & 0xFFFF), false, bad);
        failed = cfz_bdm_transfer(NOP, true);
        if (failed) {
            cfz_do_dsack();
            cfz_bdm_transfer(NOP, true);
            trace_line("BERR.");
        } else if (bad) {
            trace_line("BERR.");
            failed = true;
        }
    }
    bdm.last_access_failed = failed;
}

std::uint32_t Cfv234Target::read(const char* name, std::uint32_t address, unsigned size) {
    if (tracing())
        trace_enter(std::string(name) + "(" + hex(address, 8) + (size == 1 ? ")" : ") = "));
    const std::uint32_t v = full_read(address, size);
    if (tracing()) {
        trace_line("Result = $" + hex(v, static_cast<int>(2 * size)));
        trace_leave();
    }
    return v;
}

void Cfv234Target::write(const char* name, std::uint32_t address, unsigned size, std::uint32_t value) {
    if (tracing())
        trace_enter(std::string(name) + "(" + hex(address, 8) + ") = " + hex(value, static_cast<int>(2 * size)) + " ");
    full_write(address, size, value);
    trace_leave();
}

std::uint32_t Cfv234Target::read_next(const char* name, std::uint32_t address, unsigned size) {
    if (tracing())
        trace_enter(std::string(name) + "(" + hex(address, 8) + ")");
    std::uint32_t v = 0;
    if (escape_path()) {
        v = full_read(address, size);
    } else {
        bool bad = false;
        send(dump_command(size), false, bad);
        const bool failed = cfz_bdm_transfer(NOP, true);
        const std::uint32_t hi = bdm.packet_result & 0xFFFF;
        if (bdm.illegal_command_seen) {
            // No DUMP on this part: the full read at the address.
            cfz_do_dsack();
            v = full_read(address, size);
        } else if (failed) {
            cfz_do_dsack();
            cfz_bdm_transfer(NOP, true);
            trace_line("BERR.");
            bdm.last_access_failed = true;
            bdm.packet_result = 0;
        } else {
            if (size == 4) {
                send(NOP, false, bad);
                v = hi << 16 | (bdm.packet_result & 0xFFFF);
            } else {
                v = size == 2 ? hi : hi & 0xFF;
            }
            if (bad) {
                trace_line("BERR.");
                v = 0;
            }
            bdm.last_access_failed = bad;
            bdm.packet_result = v;
        }
    }
    if (tracing()) {
        trace_line("Result = $" + hex(v, static_cast<int>(2 * size)));
        trace_leave();
    }
    return v;
}

void Cfv234Target::write_next(const char* name, std::uint32_t address, unsigned size, std::uint32_t value) {
    if (tracing())
        trace_enter(std::string(name) + "(" + hex(address, 8) + ") = " + hex(value, static_cast<int>(2 * size)) + " ");
    if (escape_path()) {
        full_write(address, size, value);
        trace_leave();
        return;
    }
    bool bad = false;
    send(size == 4 ? FILL_L : FILL_W, false, bad);
    send(size == 4 ? hi16(value) : lo16(value), false, bad);
    if (bdm.illegal_command_seen) {
        // No FILL on this part: the full write at the address.
        cfz_do_dsack();
        full_write(address, size, value);
        trace_leave();
        return;
    }
    if (size == 4)
        send(lo16(value), false, bad);
    const bool failed = cfz_bdm_transfer(NOP, true);
    if (failed) {
        cfz_do_dsack();
        cfz_bdm_transfer(NOP, true);
        trace_line("BERR.");
    } else if (bad) {
        trace_line("BERR.");
    }
    bdm.last_access_failed = failed || bad;
    trace_leave();
}

// ---- registers ---------------------------------------------------------------------------

std::uint32_t Cfv234Target::get_register(bool address_register, unsigned n) {
    n &= 7;
    const std::string reg = std::string(1, address_register ? 'A' : 'D') + std::to_string(n);
    trace_enter(std::string(address_register ? "get_add_reg (" : "get_data_reg (") + reg + ")");
    const auto command = static_cast<std::uint16_t>(RDREG + (address_register ? 8 : 0) + n);
    std::uint32_t v = 0;
    bool failed = false;
    if (escape_path()) {
        send_escape(Escape(escape::read_register).u16(command).bytes());
        v = receive_long();
        failed = escape_failed(cable_.cable_receive_word());
    } else {
        bool bad = false;
        send(command, false, bad);
        failed = cfz_bdm_transfer(NOP, true);
        if (failed) {
            trace_line("ERROR - Bus Error!");
        } else {
            const std::uint32_t hi = bdm.packet_result & 0xFFFF;
            send(NOP, false, bad);
            v = hi << 16 | (bdm.packet_result & 0xFFFF);
            send(NOP, false, bad);
            if (bad) {
                trace_line("ERROR - Bus Error!");
                failed = true;
                v = 0;
            }
        }
    }
    // A read that failed says so (its value is no register's), so that a register test
    // cannot pass on an old value.
    bdm.last_access_failed = failed;
    bdm.packet_result = v;
    if (display_) {
        if (address_register)
            display_->address_register(n, v);
        else
            display_->data_register(n, v);
    }
    trace_line("Result " + reg + " = $" + hex(v, 8));
    trace_leave();
    return v;
}

void Cfv234Target::put_register(bool address_register, unsigned n, std::uint32_t value) {
    n &= 7;
    const std::string reg = std::string(1, address_register ? 'A' : 'D') + std::to_string(n);
    trace_enter(std::string(address_register ? "put_add_reg(" : "put_data_reg(") + reg + ",$" + hex(value, 8) + ")");
    const auto command = static_cast<std::uint16_t>(WDREG + (address_register ? 8 : 0) + n);
    bool failed = false;
    if (escape_path()) {
        send_escape(Escape(escape::write_register).u16(command).u32(value).bytes());
        failed = escape_failed(cable_.cable_receive_word());
    } else {
        bool bad = false;
        send(command, false, bad);
        failed = cfz_bdm_transfer(hi16(value), false);
        if (failed)
            trace_line("ERROR - Bus Error!");
        else
            send(lo16(value), false, bad);
        failed = failed || bad;
    }
    bdm.last_access_failed = failed;
    trace_leave();
    // The debugger shows what the register holds now; on the parallel cable not after a
    // write that did not get its operand through.
    if (options_.read_back_register_writes && (escape_path() || !failed))
        get_register(address_register, n);
}

std::uint32_t Cfv234Target::cfz_get_control(std::uint32_t number) {
    trace_enter("get_control($" + hex(number, 4) + ")");
    bdm.last_access_failed = false;
    std::uint32_t v = 0;
    bool failed = false;
    if (escape_path()) {
        send_escape(Escape(escape::read).u16(RCREG).u32(number).bytes());
        v = receive_long();
        failed = escape_failed(cable_.cable_receive_word());
    } else {
        bool bad = false;
        send(RCREG, false, bad);
        send(hi16(number), false, bad);
        send(lo16(number), false, bad);
        failed = cfz_bdm_transfer(NOP, true);
        const std::uint32_t hi = bdm.packet_result & 0xFFFF;
        send(NOP, false, bad);
        failed = failed || bad;
        v = failed ? 0 : hi << 16 | (bdm.packet_result & 0xFFFF);
    }
    bdm.last_access_failed = failed;
    bdm.packet_result = v;
    trace_line("Result = $" + hex(v, 8));
    trace_leave();
    return v;
}

void Cfv234Target::cfz_put_control(std::uint32_t number, std::uint32_t value) {
    trace_enter("put_control($" + hex(number, 4) + ",$" + hex(value, 8) + ")");
    bdm.last_access_failed = false;
    bool failed = false;
    if (escape_path()) {
        send_escape(Escape(escape::write_long).u16(WCREG).u32(number).u32(value).bytes());
        failed = escape_failed(cable_.cable_receive_word());
    } else {
        bool bad = false;
        for (std::uint16_t w : {WCREG, hi16(number), lo16(number), hi16(value), lo16(value)})
            send(w, false, bad);
        failed = cfz_bdm_transfer(NOP, true);
        if (failed) {
            cfz_bdm_transfer(NOP, true);
            trace_line("BERR.");
        }
        failed = failed || bad;
    }
    bdm.last_access_failed = failed;
    trace_leave();
}

std::uint32_t Cfv234Target::cfz_read_debug_module(unsigned number) {
    number &= 0x1F;
    trace_enter("read_debug_module($" + hex(number, 2) + ")");
    bdm.last_access_failed = false;
    const auto command = static_cast<std::uint16_t>(RDMREG + number);
    std::uint32_t v = 0;
    bool failed = false;
    if (escape_path()) {
        send_escape(Escape(escape::read_register).u16(command).bytes());
        v = receive_long();
        failed = escape_failed(cable_.cable_receive_word());
    } else {
        bool bad = false;
        send(command, false, bad);
        failed = cfz_bdm_transfer(NOP, true);
        const std::uint32_t hi = bdm.packet_result & 0xFFFF;
        send(NOP, false, bad);
        failed = failed || bad;
        v = hi << 16 | (bdm.packet_result & 0xFFFF);
    }
    // What a failed read gave is no register value: the flag says so.
    bdm.last_access_failed = failed;
    bdm.packet_result = v;
    trace_line("Result = $" + hex(v, 8));
    trace_leave();
    return v;
}

void Cfv234Target::cfz_write_debug_module(unsigned number, std::uint32_t value) {
    number &= 0x1F;
    trace_enter("write_debug_module($" + hex(number, 2) + ",$" + hex(value, 8) + ")");
    bdm.last_access_failed = false;
    const auto command = static_cast<std::uint16_t>(WDMREG + number);
    if (escape_path()) {
        send_escape(Escape(escape::write_register).u16(command).u32(value).bytes());
        bdm.last_access_failed = escape_failed(cable_.cable_receive_word());
    } else {
        bool bad = false;
        send(command, false, bad);
        send(hi16(value), false, bad);
        send(lo16(value), false, bad);
        bdm.last_access_failed = bad;
    }
    trace_leave();
}

void Cfv234Target::show_sr() {
    if (display_)
        display_->sr_text(cf_sr_text(cpu.sr));
}

std::uint16_t Cfv234Target::cfz_get_ccr() { return static_cast<std::uint16_t>(model_get(CfModelRegister::sr)); }

void Cfv234Target::cfz_put_ccr() { model_put(CfModelRegister::sr, cpu.sr); }

std::uint32_t Cfv234Target::cfz_get_vbr() { return model_get(CfModelRegister::vbr); }

void Cfv234Target::cfz_put_vbr() { model_put(CfModelRegister::vbr, cpu.vbr); }

std::uint32_t Cfv234Target::cfz_get_pc() { return model_get(CfModelRegister::pc); }

void Cfv234Target::cfz_put_pc() { model_put(CfModelRegister::pc, cpu.pc); }

// The register display takes the PC with the other registers (cfz_get_cpu_things).
CfModelView Cfv234Target::model_view() { return {cpu.pc, cpu.sr, cpu.vbr, display_, {kPc, kSr, kVbr}, false}; }

CfAllRegisters Cfv234Target::cfz_read_all_registers() {
    CfAllRegisters r;
    if (escape_path()) {
        send_escape(Escape(escape::read_all).bytes(), true);
        auto one = [&] {
            const std::uint32_t v = receive_long();
            cable_.cable_receive_word(); // each value's status is dropped
            return v;
        };
        for (int n = 7; n >= 0; --n)
            r.a[static_cast<std::size_t>(n)] = one();
        for (int n = 7; n >= 0; --n)
            r.d[static_cast<std::size_t>(n)] = one();
        r.pc = one();
        r.vbr = one();
        r.sr = static_cast<std::uint16_t>(one());
        bdm.last_access_failed = escape_lost();
        return r;
    }
    r.sr = cfz_get_ccr();
    bool failed = bdm.last_access_failed;
    for (int n = 7; n >= 0; --n) {
        r.a[static_cast<std::size_t>(n)] = cfz_get_add_reg(static_cast<unsigned>(n));
        failed = failed || bdm.last_access_failed;
    }
    for (int n = 7; n >= 0; --n) {
        r.d[static_cast<std::size_t>(n)] = cfz_get_data_reg(static_cast<unsigned>(n));
        failed = failed || bdm.last_access_failed;
    }
    r.pc = cfz_get_pc();
    failed = failed || bdm.last_access_failed;
    r.vbr = cfz_get_vbr();
    bdm.last_access_failed = failed || bdm.last_access_failed;
    return r;
}

void Cfv234Target::cfz_get_cpu_things() { model_get_all(); }

void Cfv234Target::cfz_put_prog_write_sequence_registers_and_resume(std::uint32_t a7, std::uint32_t d3,
                                                                      std::uint32_t a3, std::uint32_t a0) {
    trace_enter("put_prog_write_sequence_registers_and_resume($" + hex(a7, 8) + "," + hex(d3, 8) + "," +
                hex(a3, 8) + "," + hex(a0, 8) + "," + hex(cpu.pc, 8) + ")");
    if (kind_->starts_routines) {
        send_escape(Escape(escape::start_routine).u32(a7).u32(d3).u32(a3).u32(a0).u32(cpu.pc).u8(0).bytes());
        bdm.last_access_failed = escape_failed(cable_.cable_receive_word());
    } else {
        if (a7 != 0)
            cfz_put_add_reg(7, a7);
        cfz_put_data_reg(3, d3);
        cfz_put_add_reg(3, a3);
        cfz_put_add_reg(0, a0);
        cfz_put_pc();
        cfz_resume();
    }
    trace_leave();
}

// ---- blocks ------------------------------------------------------------------------------

void Cfv234Target::read_block(std::uint32_t address, std::uint32_t count, unsigned size,
                              std::span<std::uint8_t> data, std::span<std::uint8_t> errors) {
    if (count == 0 || address % size != 0 || count % size != 0 || data.size() < count ||
        (!errors.empty() && errors.size() < count))
        return;
    auto set_error = [&](std::size_t i, std::uint8_t e) {
        if (!errors.empty())
            errors[i] = e;
    };
    if (!escape_path()) {
        bool full = true;
        for (std::uint32_t off = 0; off < count; off += size) {
            const std::uint32_t a = address + off;
            std::uint32_t v = 0;
            if (size == 4)
                v = full ? cfz_read_data_long(a) : cfz_read_next_long(a);
            else if (size == 2)
                v = full ? cfz_read_data_word(a) : cfz_read_next_word(a);
            else
                v = full ? cfz_read_data_byte(a) : cfz_read_next_byte(a);
            put_be(data.subspan(off, size), v, size);
            for (unsigned i = 0; i < size; ++i)
                set_error(off + i, bdm.last_access_failed ? 1 : 0);
            // After a failed element the next one starts with a full access again.
            full = bdm.last_access_failed;
        }
        return;
    }
    const std::uint8_t sub = size == 4 ? escape::read_longs : size == 2 ? escape::read_words : escape::read_bytes;
    send_escape(Escape(sub).u32(address).u16(static_cast<std::uint16_t>(count)).bytes(), true);
    for (std::uint32_t off = 0; off < count; off += size) {
        std::uint8_t status = 0;
        if (size == 4) {
            put_be(data.subspan(off, 4), receive_long(), 4);
            status = static_cast<std::uint8_t>(cable_.cable_receive_word() >> 8);
        } else if (size == 2) {
            put_be(data.subspan(off, 2), cable_.cable_receive_word(), 2);
            if (off == 0)
                cable_.cable_receive_word(); // the first word brings one more
            status = static_cast<std::uint8_t>(cable_.cable_receive_word() >> 8);
        } else {
            const std::uint16_t w = cable_.cable_receive_word();
            data[off] = static_cast<std::uint8_t>(w);
            status = static_cast<std::uint8_t>(w >> 8);
            if (off == 0) {
                // The first byte: its data in the first word, its status in the third.
                cable_.cable_receive_word();
                status = static_cast<std::uint8_t>(cable_.cable_receive_word() >> 8);
            }
        }
        for (unsigned i = 0; i < size; ++i)
            set_error(off + i, status);
    }
    // A reply that did not come leaves no byte known good.
    if (escape_lost()) {
        for (std::uint32_t i = 0; i < count; ++i)
            set_error(i, 0xFF);
    }
}

void Cfv234Target::cfz_read_long_block(std::uint32_t address, std::uint32_t count, std::span<std::uint8_t> data,
                                       std::span<std::uint8_t> errors) {
    read_block(address, count, 4, data, errors);
}

void Cfv234Target::cfz_read_word_block(std::uint32_t address, std::uint32_t count, std::span<std::uint8_t> data,
                                       std::span<std::uint8_t> errors) {
    read_block(address, count, 2, data, errors);
}

void Cfv234Target::cfz_read_byte_block(std::uint32_t address, std::uint32_t count, std::span<std::uint8_t> data,
                                       std::span<std::uint8_t> errors) {
    read_block(address, count, 1, data, errors);
}

bool Cfv234Target::cfz_get_data_block(std::uint32_t address, std::uint32_t count, unsigned size, std::uint8_t* data,
                                      std::uint8_t* errors) {
    trace_enter("PPCIO_P: GET_DATA_BLOCK($" + hex(address, 8) + ",$" + hex(count, 8) + ",$" + hex(size, 2) + ",$" +
                hex(reinterpret_cast<std::uintptr_t>(data), 8) + ")");
    if (size != 1 && size != 2 && size != 4) {
        trace_line("ERROR - Invalid Read Type!");
        trace_leave();
        return false;
    }
    if (!data) {
        trace_line("ERROR - BUFFER_PTR IS NIL!");
        trace_leave();
        return false;
    }
    // Whole elements around the range.
    const std::uint32_t start = address & ~(size - 1);
    const std::uint64_t skip = address - start;
    const std::uint64_t length = (skip + count + size - 1) & ~std::uint64_t{size - 1};
    const std::uint32_t limit = block_limits().read_limit(size) / size * size;
    std::vector<std::uint8_t> stage, stage_errors;
    for (std::uint64_t off = 0; off < length; off += limit) {
        const auto chunk = static_cast<std::uint32_t>(std::min<std::uint64_t>(limit, length - off));
        stage.assign(chunk, 0);
        stage_errors.assign(chunk, 0);
        read_block(static_cast<std::uint32_t>(start + off), chunk, size, stage, stage_errors);
        // Only the bytes of the range asked for are handed back.
        for (std::uint32_t j = 0; j < chunk; ++j) {
            const std::uint64_t at = off + j;
            if (at < skip || at - skip >= count)
                continue;
            data[at - skip] = stage[j];
            if (errors)
                errors[at - skip] = stage_errors[j];
        }
    }
    trace_leave();
    return true;
}

void Cfv234Target::cfz_put_data_byte_block(std::uint32_t address, std::span<const std::uint8_t> data) {
    trace_enter("PUT_DATA_BYTE_BLOCK($" + hex(address, 8) + ",$" + hex(data.size(), 8) + ")");
    if (data.empty()) {
        trace_line("0 bytes passed - exiting.");
        trace_leave();
        return;
    }
    bdm.last_access_failed = false;
    std::size_t i = 0;
    std::uint32_t a = address;
    auto left = [&] { return data.size() - i; };
    auto ok = [&] { return !bdm.last_access_failed; };
    // Leading bytes up to a long-word boundary, never past the end of a short block.
    if (a % 4 != 0) {
        trace_line("Writing extra odd bytes at beginning of range.");
        if (a % 4 == 1 && left() >= 1) {
            cfz_write_data_byte(a, data[i]);
            ++a, ++i;
        }
        if (a % 4 == 2 && left() >= 1 && ok()) {
            if (left() >= 2) {
                cfz_write_data_word(a, static_cast<std::uint16_t>(data[i] << 8 | data[i + 1]));
                a += 2, i += 2;
            } else {
                cfz_write_data_byte(a, data[i]);
                ++a, ++i;
            }
        }
        if (a % 4 == 3 && left() >= 1 && ok()) {
            cfz_write_data_byte(a, data[i]);
            ++a, ++i;
        }
    }
    // Long words.
    const std::size_t long_bytes = left() / 4 * 4;
    const std::size_t end = i + long_bytes;
    if (escape_path()) {
        const std::size_t sub_limit = block_limits().write / 4 * 4;
        while (i < end && ok()) {
            const std::size_t n = std::min(sub_limit, end - i);
            trace_line("SUB_BLOCK($" + hex(a, 8) + ",$" + hex(n, 8) + ")");
            send_escape(Escape(escape::write_longs)
                            .u16(static_cast<std::uint16_t>(n))
                            .u32(a)
                            .data(data.subspan(i, n))
                            .bytes(),
                        true);
            bdm.last_access_failed = escape_failed(cable_.cable_receive_word());
            a += static_cast<std::uint32_t>(n);
            i += n;
        }
    } else {
        bool first = true;
        while (i < end && ok()) {
            const std::uint32_t v = get_be(data.subspan(i, 4), 4);
            if (first)
                cfz_write_data_long(a, v);
            else
                cfz_write_next_long(a, v);
            first = false;
            a += 4;
            i += 4;
        }
    }
    // Trailing bytes, only after everything before went through.
    if (ok() && i == end) {
        if (left() >= 2) {
            cfz_write_data_word(a, static_cast<std::uint16_t>(data[i] << 8 | data[i + 1]));
            a += 2, i += 2;
        }
        if (left() == 1 && ok())
            cfz_write_data_byte(a, data[i]);
    }
    trace_leave();
}

} // namespace varnok::coldfire
