// The ColdFire V2/V3/V4 accesses: memory by byte, word and long (with the DUMP and FILL forms
// and their fallback), registers, control and debug-module registers and the block
// transfers, each as checked packets on the parallel cable and the PCI card or as one escape
// of the USB cable and the programmers.
#include <algorithm>
#include <cstdint>
#include <vector>

#include "platform/text.h"
#include "probe/coldfire/v234_access.h"

namespace varnok::coldfire {

using namespace v234;
using text::hex;

namespace {

std::uint16_t hi16(std::uint32_t v) { return static_cast<std::uint16_t>(v >> 16); }
std::uint16_t lo16(std::uint32_t v) { return static_cast<std::uint16_t>(v); }

// Stores the low size bytes of v, highest first: 0x12345678 with size 4 gives 12 34 56 78, with
// size 2 gives 56 78. The caller's span must hold at least size bytes.
void put_be(std::span<std::uint8_t> out, std::uint32_t v, unsigned size) {
    for (unsigned i = 0; i < size; ++i)
        out[i] = static_cast<std::uint8_t>(v >> (8 * (size - 1 - i)));
}

// The reverse of put_be: each byte read pushes the earlier ones up by eight bits, so 12 34 56 78
// becomes 0x12345678.
std::uint32_t get_be(std::span<const std::uint8_t> in, unsigned size) {
    std::uint32_t v = 0;
    for (unsigned i = 0; i < size; ++i)
        v = v << 8 | in[i];
    return v;
}

} // namespace

// ---- memory ------------------------------------------------------------------------------

bool Cfv234Access::send(std::uint16_t word, bool wait_for_ready, bool& bad) {
    // A true result means that the packet failed. The error is gathered in bad and never cleared
    // here, so a caller can send a whole sequence and judge it once at the end; the return value
    // is for this packet alone.
    const bool error = p_.cfz_bdm_transfer(word, wait_for_ready);
    bad = bad || error;
    return error;
}

// Reads one element at a named address and leaves the outcome in two places, the failure flag and
// the packet result. The block reads look at the flag after each element, so both must be set on
// every way out.
std::uint32_t Cfv234Access::full_read(std::uint32_t address, unsigned size) {
    std::uint32_t v = 0;
    bool failed = false;
    if (p_.escape_path()) {
        p_.send_escape(EscapeCommand(escape::read).u16(read_command(size)).u32(address).bytes());
        // The reply is the value first and its status word after it. Both are taken even if the
        // status reports a failure, so that no word is left over for the next command.
        const std::uint32_t value = p_.receive_long();
        failed = p_.escape_failed(p_.cable().cable_receive_word());
        // A word is the high half of the value, a byte the low byte of that half.
        v = size == 4 ? value : size == 2 ? hi16(value) : hi16(value) & 0xFF;
    } else {
        bool bad = false;
        send(read_command(size), false, bad);
        send(hi16(address), false, bad);
        send(lo16(address), false, bad);
        // The NOP brings the answer to the command sent before it. Its error is kept apart from
        // bad, because a failure here needs the recovery packets below, while an error in the
        // earlier packets only voids the result.
        failed = p_.cfz_bdm_transfer(NOP, true);
        // Taken before another packet goes out, since the next one replaces the packet result. For
        // a long this is the high half, for a word or byte the whole answer.
        const std::uint32_t hi = p_.packet_result() & 0xFFFF;
        if (failed) {
            p_.cfz_do_dsack();
            p_.cfz_bdm_transfer(NOP, size != 4);
            p_.trace_line("BERR.");
        } else if (size == 4) {
            // A long needs a second NOP for its low half: answers 0x1234 and 0x5678 join to
            // 0x12345678.
            send(NOP, false, bad);
            v = hi << 16 | (p_.packet_result() & 0xFFFF);
        } else {
            v = size == 2 ? hi : hi & 0xFF;
        }
        if (bad && !failed) {
            // A packet of the access was answered with an error: what came back is no result.
            p_.trace_line("BERR.");
            failed = true;
            v = 0;
        }
    }
    p_.set_last_access_failed(failed);
    p_.set_packet_result(v);
    return v;
}

// Writes one element at a named address. There is no value to hand back, so a caller learns of a
// failure only from the last-access flag.
void Cfv234Access::full_write(std::uint32_t address, unsigned size, std::uint32_t value) {
    bool failed = false;
    if (p_.escape_path()) {
        // The long form carries a 32-bit operand; words and bytes share the short form with its
        // 16-bit operand.
        if (size == 4)
            p_.send_escape(EscapeCommand(escape::write_long).u16(WRITE_L).u32(address).u32(value).bytes());
        else
            p_.send_escape(
                EscapeCommand(escape::write_short).u16(write_command(size)).u32(address).u16(lo16(value)).bytes());
        failed = p_.escape_failed(p_.cable().cable_receive_word());
    } else {
        bool bad = false;
        send(write_command(size), false, bad);
        send(hi16(address), false, bad);
        send(lo16(address), false, bad);
        if (size == 4)
            send(hi16(value), false, bad);
        // For a long this is the low half, following the high half sent above. A byte goes out in
        // the low eight bits of the packet with the upper eight cleared: 0x12AB with size 1 is
        // sent as 0x00AB.
        send(static_cast<std::uint16_t>(size == 1 ? value & 0xFF : value & 0xFFFF), false, bad);
        // The write is only known to have gone through once this NOP is answered, so its error
        // counts along with those of the operand packets.
        failed = p_.cfz_bdm_transfer(NOP, true);
        if (failed) {
            p_.cfz_do_dsack();
            p_.cfz_bdm_transfer(NOP, true);
            p_.trace_line("BERR.");
        } else if (bad) {
            p_.trace_line("BERR.");
            failed = true;
        }
    }
    p_.set_last_access_failed(failed);
}

// The name serves the trace only. The access itself, its flag and its packet result all come from
// full_read.
std::uint32_t Cfv234Access::read(const char* name, std::uint32_t address, unsigned size) {
    if (p_.tracing())
        p_.trace_enter(std::string(name) + "(" + hex(address, 8) + (size == 1 ? ")" : ") = "));
    const std::uint32_t v = full_read(address, size);
    if (p_.tracing()) {
        p_.trace_line("Result = $" + hex(v, static_cast<int>(2 * size)));
        p_.trace_leave();
    }
    return v;
}

void Cfv234Access::write(const char* name, std::uint32_t address, unsigned size, std::uint32_t value) {
    if (p_.tracing())
        p_.trace_enter(std::string(name) + "(" + hex(address, 8) + ") = " + hex(value, static_cast<int>(2 * size)) + " ");
    full_write(address, size, value);
    p_.trace_leave();
}

// Reads the element after the previous one. On the packet path DUMP carries no address, so the
// caller must already have read the element just before this one with the same size; address then
// serves the trace and the fallback. The escape path has no such dependence, as it makes a full
// read each time.
std::uint32_t Cfv234Access::read_next(const char* name, std::uint32_t address, unsigned size) {
    if (p_.tracing())
        p_.trace_enter(std::string(name) + "(" + hex(address, 8) + ")");
    std::uint32_t v = 0;
    if (p_.escape_path()) {
        v = full_read(address, size);
    } else {
        bool bad = false;
        send(dump_command(size), false, bad);
        const bool failed = p_.cfz_bdm_transfer(NOP, true);
        const std::uint32_t hi = p_.packet_result() & 0xFFFF;
        // Tested ahead of the ordinary failure, because a refused command is no bus error: the
        // element can still be read by naming its address. full_read then sets the flag and the
        // packet result, so this branch sets neither.
        if (p_.illegal_command_seen()) {
            // No DUMP on this part: the full read at the address.
            p_.cfz_do_dsack();
            v = full_read(address, size);
        } else if (failed) {
            p_.cfz_do_dsack();
            p_.cfz_bdm_transfer(NOP, true);
            p_.trace_line("BERR.");
            // v is still zero here, and the packet result is cleared to match, so the answer to
            // the recovery NOP is not taken for data.
            p_.set_last_access_failed(true);
            p_.set_packet_result(0);
        } else {
            if (size == 4) {
                send(NOP, false, bad);
                v = hi << 16 | (p_.packet_result() & 0xFFFF);
            } else {
                v = size == 2 ? hi : hi & 0xFF;
            }
            // Catches an error in the DUMP command itself or in the NOP for the low half, neither
            // of which shows in failed.
            if (bad) {
                p_.trace_line("BERR.");
                v = 0;
            }
            p_.set_last_access_failed(bad);
            p_.set_packet_result(v);
        }
    }
    if (p_.tracing()) {
        p_.trace_line("Result = $" + hex(v, static_cast<int>(2 * size)));
        p_.trace_leave();
    }
    return v;
}

// Writes the element after the previous one. As with DUMP, the FILL packets hold the operand but
// no address, so on the packet path a write to the element just before must have come first.
void Cfv234Access::write_next(const char* name, std::uint32_t address, unsigned size, std::uint32_t value) {
    if (p_.tracing())
        p_.trace_enter(std::string(name) + "(" + hex(address, 8) + ") = " + hex(value, static_cast<int>(2 * size)) + " ");
    if (p_.escape_path()) {
        full_write(address, size, value);
        p_.trace_leave();
        return;
    }
    bool bad = false;
    send(size == 4 ? FILL_L : FILL_W, false, bad);
    // A long goes high half first; a shorter operand is complete with this one packet.
    send(size == 4 ? hi16(value) : lo16(value), false, bad);
    // Looked at before the low half of a long is sent, so that a refused FILL is given up at once.
    // The full write then starts again with the whole value and sets the flag itself.
    if (p_.illegal_command_seen()) {
        // No FILL on this part: the full write at the address.
        p_.cfz_do_dsack();
        full_write(address, size, value);
        p_.trace_leave();
        return;
    }
    if (size == 4)
        send(lo16(value), false, bad);
    const bool failed = p_.cfz_bdm_transfer(NOP, true);
    if (failed) {
        p_.cfz_do_dsack();
        p_.cfz_bdm_transfer(NOP, true);
        p_.trace_line("BERR.");
    } else if (bad) {
        p_.trace_line("BERR.");
    }
    // Both kinds of error end in the one flag, which cfz_put_data_byte_block checks before it goes
    // on to the next long.
    p_.set_last_access_failed(failed || bad);
    p_.trace_leave();
}

// ---- registers ---------------------------------------------------------------------------

std::uint32_t Cfv234Access::get_register(bool address_register, unsigned n) {
    // Only 0 to 7 exist in each bank, and the number is added to the command below. Without the
    // mask, data register 9 would turn into A1; with it, 9 means D1.
    n &= 7;
    const std::string reg = std::string(1, address_register ? 'A' : 'D') + std::to_string(n);
    p_.trace_enter(std::string(address_register ? "get_add_reg (" : "get_data_reg (") + reg + ")");
    // The address registers follow the eight data registers in the command's low bits: D3 is RDREG
    // + 3, A3 is RDREG + 11.
    const auto command = static_cast<std::uint16_t>(RDREG + (address_register ? 8 : 0) + n);
    std::uint32_t v = 0;
    bool failed = false;
    if (p_.escape_path()) {
        p_.send_escape(EscapeCommand(escape::read_register).u16(command).bytes());
        v = p_.receive_long();
        failed = p_.escape_failed(p_.cable().cable_receive_word());
    } else {
        bool bad = false;
        send(command, false, bad);
        failed = p_.cfz_bdm_transfer(NOP, true);
        if (failed) {
            p_.trace_line("ERROR - Bus Error!");
        } else {
            // Kept before the next NOP replaces it with the low half.
            const std::uint32_t hi = p_.packet_result() & 0xFFFF;
            send(NOP, false, bad);
            v = hi << 16 | (p_.packet_result() & 0xFFFF);
            // The answer to this last NOP is not used as data, but an error in it still voids the
            // value through bad.
            send(NOP, false, bad);
            if (bad) {
                p_.trace_line("ERROR - Bus Error!");
                failed = true;
                v = 0;
            }
        }
    }
    // A read that failed says so (its value is no register's), so that a register test
    // cannot pass on an old value.
    p_.set_last_access_failed(failed);
    p_.set_packet_result(v);
    // The display is optional. It is updated after failed reads too, with the same v that is
    // returned.
    if (display_) {
        if (address_register)
            display_->address_register(n, v);
        else
            display_->data_register(n, v);
    }
    p_.trace_line("Result " + reg + " = $" + hex(v, 8));
    p_.trace_leave();
    return v;
}

void Cfv234Access::put_register(bool address_register, unsigned n, std::uint32_t value) {
    // Wrapped to 0 to 7 as in get_register, so that the bank bit added below stays right.
    n &= 7;
    const std::string reg = std::string(1, address_register ? 'A' : 'D') + std::to_string(n);
    p_.trace_enter(std::string(address_register ? "put_add_reg(" : "put_data_reg(") + reg + ",$" + hex(value, 8) + ")");
    const auto command = static_cast<std::uint16_t>(WDREG + (address_register ? 8 : 0) + n);
    bool failed = false;
    if (p_.escape_path()) {
        p_.send_escape(EscapeCommand(escape::write_register).u16(command).u32(value).bytes());
        failed = p_.escape_failed(p_.cable().cable_receive_word());
    } else {
        bool bad = false;
        send(command, false, bad);
        // Sent directly and not through send, since its own result decides whether the low half
        // follows. After an error here the low half is held back.
        failed = p_.cfz_bdm_transfer(hi16(value), false);
        if (failed)
            p_.trace_line("ERROR - Bus Error!");
        else
            send(lo16(value), false, bad);
        // Adds an error of the command packet or of the low half, which only bad has recorded.
        failed = failed || bad;
    }
    p_.set_last_access_failed(failed);
    p_.trace_leave();
    // The debugger shows what the register holds now; on the parallel cable not after a
    // write that did not get its operand through.
    if (p_.options().read_back_register_writes && (p_.escape_path() || !failed))
        get_register(address_register, n);
}

// Reads a control register. Its number travels as a 32-bit operand in two packets, high half
// first, in the place where a memory read has its address.
std::uint32_t Cfv234Access::cfz_get_control(std::uint32_t number) {
    p_.trace_enter("get_control($" + hex(number, 4) + ")");
    p_.set_last_access_failed(false);
    std::uint32_t v = 0;
    bool failed = false;
    if (p_.escape_path()) {
        p_.send_escape(EscapeCommand(escape::read).u16(RCREG).u32(number).bytes());
        v = p_.receive_long();
        failed = p_.escape_failed(p_.cable().cable_receive_word());
    } else {
        bool bad = false;
        send(RCREG, false, bad);
        send(hi16(number), false, bad);
        send(lo16(number), false, bad);
        failed = p_.cfz_bdm_transfer(NOP, true);
        // Saved whether or not the NOP failed, because the next packet overwrites it. Failure is
        // judged only after the low half has been fetched.
        const std::uint32_t hi = p_.packet_result() & 0xFFFF;
        send(NOP, false, bad);
        failed = failed || bad;
        // An error in one of the five packets gives 0 and not a value put together from doubtful
        // halves.
        v = failed ? 0 : hi << 16 | (p_.packet_result() & 0xFFFF);
    }
    p_.set_last_access_failed(failed);
    p_.set_packet_result(v);
    p_.trace_line("Result = $" + hex(v, 8));
    p_.trace_leave();
    return v;
}

// Mirrors cfz_get_control with the value added after the number. The outcome is left in the
// last-access flag only.
void Cfv234Access::cfz_put_control(std::uint32_t number, std::uint32_t value) {
    p_.trace_enter("put_control($" + hex(number, 4) + ",$" + hex(value, 8) + ")");
    p_.set_last_access_failed(false);
    bool failed = false;
    if (p_.escape_path()) {
        p_.send_escape(EscapeCommand(escape::write_long).u16(WCREG).u32(number).u32(value).bytes());
        failed = p_.escape_failed(p_.cable().cable_receive_word());
    } else {
        bool bad = false;
        // The order is fixed: command, number, then value, each high half first. For number 0x801
        // and value 0x20000000 the operands are 0x0000, 0x0801, 0x2000, 0x0000.
        for (std::uint16_t w : {WCREG, hi16(number), lo16(number), hi16(value), lo16(value)})
            send(w, false, bad);
        failed = p_.cfz_bdm_transfer(NOP, true);
        if (failed) {
            // One more NOP follows a failed write. Its result is left out of failed, which is
            // already set.
            p_.cfz_bdm_transfer(NOP, true);
            p_.trace_line("BERR.");
        }
        failed = failed || bad;
    }
    p_.set_last_access_failed(failed);
    p_.trace_leave();
}

std::uint32_t Cfv234Access::cfz_read_debug_module(unsigned number) {
    // The number is added to the command word, so it is held to five bits to keep it out of the
    // command's other bits: 0x2D becomes 0x0D.
    number &= 0x1F;
    p_.trace_enter("read_debug_module($" + hex(number, 2) + ")");
    p_.set_last_access_failed(false);
    const auto command = static_cast<std::uint16_t>(RDMREG + number);
    std::uint32_t v = 0;
    bool failed = false;
    if (p_.escape_path()) {
        p_.send_escape(EscapeCommand(escape::read_register).u16(command).bytes());
        v = p_.receive_long();
        failed = p_.escape_failed(p_.cable().cable_receive_word());
    } else {
        bool bad = false;
        send(command, false, bad);
        failed = p_.cfz_bdm_transfer(NOP, true);
        const std::uint32_t hi = p_.packet_result() & 0xFFFF;
        // Fetches the low half even after a failure. Unlike cfz_get_control, this read does not
        // zero the value then, so callers must look at the flag before using it.
        send(NOP, false, bad);
        failed = failed || bad;
        v = hi << 16 | (p_.packet_result() & 0xFFFF);
    }
    // What a failed read gave is no register value: the flag says so.
    p_.set_last_access_failed(failed);
    p_.set_packet_result(v);
    p_.trace_line("Result = $" + hex(v, 8));
    p_.trace_leave();
    return v;
}

// Writes a debug-module register, with the number limited to five bits as in the read.
void Cfv234Access::cfz_write_debug_module(unsigned number, std::uint32_t value) {
    number &= 0x1F;
    p_.trace_enter("write_debug_module($" + hex(number, 2) + ",$" + hex(value, 8) + ")");
    p_.set_last_access_failed(false);
    const auto command = static_cast<std::uint16_t>(WDMREG + number);
    if (p_.escape_path()) {
        p_.send_escape(EscapeCommand(escape::write_register).u16(command).u32(value).bytes());
        p_.set_last_access_failed(p_.escape_failed(p_.cable().cable_receive_word()));
    } else {
        bool bad = false;
        send(command, false, bad);
        send(hi16(value), false, bad);
        send(lo16(value), false, bad);
        // No NOP follows the operand here, so the flag covers only the answers to these three
        // packets.
        p_.set_last_access_failed(bad);
    }
    p_.trace_leave();
}

// ---- blocks ------------------------------------------------------------------------------

void Cfv234Access::read_block(std::uint32_t address, std::uint32_t count, unsigned size,
                              std::span<std::uint8_t> data, std::span<std::uint8_t> errors) {
    // The range must be made of whole, aligned elements. A request that breaks this, or a buffer
    // that is too short, returns with data, errors and the flag untouched. An empty errors span is
    // allowed and means that no status is wanted.
    if (count == 0 || address % size != 0 || count % size != 0 || data.size() < count ||
        (!errors.empty() && errors.size() < count))
        return;
    auto set_error = [&](std::size_t i, std::uint8_t e) {
        if (!errors.empty())
            errors[i] = e;
    };
    if (!p_.escape_path()) {
        // The first element names its address and the following ones use DUMP, which continues
        // from there. For longs from 0x1000, the read at 0x1000 is full and those at 0x1004 and
        // 0x1008 are not.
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
            // Stored even if the element failed, so it is the errors entry that tells a real zero
            // from a failed read.
            put_be(data.subspan(off, size), v, size);
            // The status belongs to the element, so each of its bytes gets a copy: a failed long
            // marks four entries.
            for (unsigned i = 0; i < size; ++i)
                set_error(off + i, p_.last_access_failed() ? 1 : 0);
            // After a failed element the next one starts with a full access again.
            full = p_.last_access_failed();
        }
        return;
    }
    const std::uint8_t sub = size == 4 ? escape::read_longs : size == 2 ? escape::read_words : escape::read_bytes;
    // One command asks for the whole block and the replies are then taken element by element. The
    // count field has 16 bits, so a longer range must be split first, as cfz_get_data_block does
    // with its read limit.
    p_.send_escape(EscapeCommand(sub).u32(address).u16(static_cast<std::uint16_t>(count)).bytes(), true);
    for (std::uint32_t off = 0; off < count; off += size) {
        std::uint8_t status = 0;
        // Each long is followed by its own status word, with the status in the high byte. The
        // number of words taken per element must match the reply exactly, or the following
        // elements would be read out of step.
        if (size == 4) {
            put_be(data.subspan(off, 4), p_.receive_long(), 4);
            status = static_cast<std::uint8_t>(p_.cable().cable_receive_word() >> 8);
        } else if (size == 2) {
            put_be(data.subspan(off, 2), p_.cable().cable_receive_word(), 2);
            if (off == 0)
                p_.cable().cable_receive_word(); // the first word brings one more
            status = static_cast<std::uint8_t>(p_.cable().cable_receive_word() >> 8);
        } else {
            // Bytes are packed: one word holds the data in its low byte and the status in its high
            // byte, so 0x005A is the byte 0x5A with status 0.
            const std::uint16_t w = p_.cable().cable_receive_word();
            data[off] = static_cast<std::uint8_t>(w);
            status = static_cast<std::uint8_t>(w >> 8);
            if (off == 0) {
                // The first byte: its data in the first word, its status in the third.
                p_.cable().cable_receive_word();
                status = static_cast<std::uint8_t>(p_.cable().cable_receive_word() >> 8);
            }
        }
        for (unsigned i = 0; i < size; ++i)
            set_error(off + i, status);
    }
    // A reply that did not come leaves no byte known good.
    if (p_.escape_lost()) {
        // Overwrites the statuses gathered above for the whole block, since words taken after the
        // loss cannot be told from real replies.
        for (std::uint32_t i = 0; i < count; ++i)
            set_error(i, 0xFF);
    }
}

void Cfv234Access::cfz_read_long_block(std::uint32_t address, std::uint32_t count, std::span<std::uint8_t> data,
                                       std::span<std::uint8_t> errors) {
    read_block(address, count, 4, data, errors);
}

void Cfv234Access::cfz_read_word_block(std::uint32_t address, std::uint32_t count, std::span<std::uint8_t> data,
                                       std::span<std::uint8_t> errors) {
    read_block(address, count, 2, data, errors);
}

void Cfv234Access::cfz_read_byte_block(std::uint32_t address, std::uint32_t count, std::span<std::uint8_t> data,
                                       std::span<std::uint8_t> errors) {
    read_block(address, count, 1, data, errors);
}

// Reads a range of any alignment by way of aligned blocks. The result is false only for a bad size
// or a null data pointer; true does not mean that each byte was read, as element failures are
// reported in errors alone. A null errors pointer is accepted, and those reports are then dropped.
bool Cfv234Access::cfz_get_data_block(std::uint32_t address, std::uint32_t count, unsigned size, std::uint8_t* data,
                                      std::uint8_t* errors) {
    p_.trace_enter("PPCIO_P: GET_DATA_BLOCK($" + hex(address, 8) + ",$" + hex(count, 8) + ",$" + hex(size, 2) + ",$" +
                hex(reinterpret_cast<std::uintptr_t>(data), 8) + ")");
    if (size != 1 && size != 2 && size != 4) {
        p_.trace_line("ERROR - Invalid Read Type!");
        p_.trace_leave();
        return false;
    }
    if (!data) {
        p_.trace_line("ERROR - BUFFER_PTR IS NIL!");
        p_.trace_leave();
        return false;
    }
    // Whole elements around the range.
    const std::uint32_t start = address & ~(size - 1);
    // With address 0x1003, count 6 and size 4, start is 0x1000, skip is 3 and length is 12, so
    // three longs are read for six bytes. The sums are 64 bits wide, so a count near the 32-bit
    // limit cannot wrap.
    const std::uint64_t skip = address - start;
    const std::uint64_t length = (skip + count + size - 1) & ~std::uint64_t{size - 1};
    // Rounded down to whole elements, because read_block refuses a count that is no multiple of
    // size. The limit must be at least one element, or the loop below would not advance.
    const std::uint32_t limit = p_.block_limits().read_limit(size) / size * size;
    std::vector<std::uint8_t> stage, stage_errors;
    for (std::uint64_t off = 0; off < length; off += limit) {
        const auto chunk = static_cast<std::uint32_t>(std::min<std::uint64_t>(limit, length - off));
        // The aligned blocks can be longer than the caller's buffer, so they land in a staging
        // buffer first.
        stage.assign(chunk, 0);
        stage_errors.assign(chunk, 0);
        read_block(static_cast<std::uint32_t>(start + off), chunk, size, stage, stage_errors);
        // Only the bytes of the range asked for are handed back.
        for (std::uint32_t j = 0; j < chunk; ++j) {
            // Position within the aligned range. In the example above, positions 3 to 8 go to
            // data[0] to data[5]. The test against skip comes first, because the unsigned
            // difference would wrap for the bytes in front.
            const std::uint64_t at = off + j;
            if (at < skip || at - skip >= count)
                continue;
            data[at - skip] = stage[j];
            if (errors)
                errors[at - skip] = stage_errors[j];
        }
    }
    p_.trace_leave();
    return true;
}

// Writes a range of any alignment as leading bytes, aligned longs and a tail, and stops at the
// first failure, which stays in the last-access flag. Nine bytes at 0x1001 become a byte at
// 0x1001, a word at 0x1002, a long at 0x1004 and a word at 0x1008. Bytes written before a failure
// stay written.
void Cfv234Access::cfz_put_data_byte_block(std::uint32_t address, std::span<const std::uint8_t> data) {
    p_.trace_enter("PUT_DATA_BYTE_BLOCK($" + hex(address, 8) + ",$" + hex(data.size(), 8) + ")");
    if (data.empty()) {
        p_.trace_line("0 bytes passed - exiting.");
        p_.trace_leave();
        return;
    }
    // ok() reads this flag before each step, so a failure left from an earlier access would
    // otherwise stop the block before its first long.
    p_.set_last_access_failed(false);
    std::size_t i = 0;
    std::uint32_t a = address;
    auto left = [&] { return data.size() - i; };
    auto ok = [&] { return !p_.last_access_failed(); };
    // Leading bytes up to a long-word boundary, never past the end of a short block.
    if (a % 4 != 0) {
        p_.trace_line("Writing extra odd bytes at beginning of range.");
        // These tests run one after another on purpose: the byte written at offset 1 moves a to
        // offset 2, and the next test then picks up the word there.
        if (a % 4 == 1 && left() >= 1) {
            cfz_write_data_byte(a, data[i]);
            ++a, ++i;
        }
        if (a % 4 == 2 && left() >= 1 && ok()) {
            if (left() >= 2) {
                cfz_write_data_word(a, static_cast<std::uint16_t>(data[i] << 8 | data[i + 1]));
                a += 2, i += 2;
            } else {
                // A single byte is left, so a word would read past the end of data. Afterwards
                // left() is 0 and the test for offset 3 does nothing.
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
    if (p_.escape_path()) {
        // Whole longs only, so that each sub-block starts on a long-word boundary like the first.
        const std::size_t sub_limit = p_.block_limits().write / 4 * 4;
        while (i < end && ok()) {
            const std::size_t n = std::min(sub_limit, end - i);
            p_.trace_line("SUB_BLOCK($" + hex(a, 8) + ",$" + hex(n, 8) + ")");
            // This command takes the count before the address, the other way round from the block
            // read. Its one status word is collected before the next sub-block goes out.
            p_.send_escape(EscapeCommand(escape::write_longs)
                            .u16(static_cast<std::uint16_t>(n))
                            .u32(a)
                            .data(data.subspan(i, n))
                            .bytes(),
                        true);
            p_.set_last_access_failed(p_.escape_failed(p_.cable().cable_receive_word()));
            a += static_cast<std::uint32_t>(n);
            i += n;
        }
    } else {
        // FILL names no address, so the first long goes as a full write that sets the starting
        // point for the rest.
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
        // At most three bytes are left and a is on a long-word boundary, so the word is aligned.
        // Three bytes go as a word and then a byte, the byte only if the word went through.
        if (left() >= 2) {
            cfz_write_data_word(a, static_cast<std::uint16_t>(data[i] << 8 | data[i + 1]));
            a += 2, i += 2;
        }
        if (left() == 1 && ok())
            cfz_write_data_byte(a, data[i]);
    }
    p_.trace_leave();
}

} // namespace varnok::coldfire
