/*
 * Offers one simulated ColdFire target to host software through two kinds of debug cable. The
 * bit-level path turns data register writes into signal changes and clock edges, and hands the
 * target one word after 17 rising edges. The packet-level path decodes escape requests into packet
 * sequences: transfer() judges an answer, and read_access() and write_access() build whole
 * commands from it. Both paths live with the same delay: an answer belongs to what was sent before
 * it, so a result or an error has to be fetched by a later packet, often a NOP.
 */
#include "sim/coldfire/v234_cables.h"

#include <algorithm>

namespace varnok::sim::coldfire {

namespace {

constexpr std::uint16_t kNop = 0x0000, kGo = 0x0C00;
// The low byte picks the element size: 0x00 byte, 0x40 word, 0x80 long. A read carries an address,
// while the dump of the same size continues from the address the target kept after its last
// access.
constexpr std::uint16_t kReadLong = 0x1980, kReadWord = 0x1940, kReadByte = 0x1900;
constexpr std::uint16_t kDumpLong = 0x1D80, kDumpWord = 0x1D40, kDumpByte = 0x1D00;
constexpr std::uint16_t kWriteLong = 0x1880, kFillLong = 0x1C80;
constexpr std::uint16_t kRcreg = 0x2980, kRdmreg = 0x2D80, kWdmreg = 0x2C80;
// Both limits count bytes of target memory, not of the request or reply: 836 bytes read as longs
// give 209 longs, each followed by a status word.
constexpr std::size_t kMaxBlockRead = 836, kMaxBlockWrite = 1264;

// Most significant byte first: 12 34 56 78 gives 0x12345678. The range is not checked here, so the
// request length has to be compared before a field is read.
std::uint32_t be32(std::span<const std::uint8_t> b, std::size_t at) {
    return std::uint32_t{b[at]} << 24 | std::uint32_t{b[at + 1]} << 16 | std::uint32_t{b[at + 2]} << 8 | b[at + 3];
}
std::uint16_t be16(std::span<const std::uint8_t> b, std::size_t at) {
    return static_cast<std::uint16_t>(b[at] << 8 | b[at + 1]);
}

// The signals of the data register (the cable's own or the escape-emulated one): RESET and
// BKPT low are asserted; a rising DSACK edge ends a pending bus cycle.
void apply_signals(Cfv234Target& target, std::uint8_t old, std::uint8_t value) {
    // Only changed lines are passed on, so writing the same value again is no new edge and does
    // not reset the target a second time.
    if ((old ^ value) & port_bits::RESET)
        target.set_reset(!(value & port_bits::RESET));
    if ((old ^ value) & port_bits::BKPT)
        target.set_bkpt(!(value & port_bits::BKPT));
    if (!(old & port_bits::DSACK) && (value & port_bits::DSACK))
        target.dsack();
}

} // namespace

// ---------------------------------------------------------------- parallel port, bit level

BdmParallelCable::BdmParallelCable(Cfv234Target& target, std::uint16_t base_address)
    : target_(target), base_(base_address) {}

bool BdmParallelCable::claim() {
    claimed_ = true;
    error_.clear();
    return true;
}

std::uint8_t BdmParallelCable::read_register(ParallelRegister reg) {
    if (!claimed_)
        return 0xFF;
    switch (reg) {
    case ParallelRegister::data: return data_;
    case ParallelRegister::control: return control_;
    case ParallelRegister::status:
        // Lets the core use up the time since the last sync, so a halt reached in between already
        // shows in FREEZE.
        target_.sync();
        return static_cast<std::uint8_t>((dso_ ? 0 : port_bits::DSO_INVERTED) |
                                         (target_.freeze() ? port_bits::FREEZE : 0) |
                                         (target_.powered() ? port_bits::POWER : 0) | 0x07);
    }
    return 0xFF;
}

void BdmParallelCable::write_register(ParallelRegister reg, std::uint8_t value) {
    if (!claimed_)
        return;
    if (reg == ParallelRegister::control) {
        control_ = value;
        return;
    }
    if (reg != ParallelRegister::data)
        return;
    const std::uint8_t old = data_;
    // rising_edge() samples DSI from data_, so the new value must be stored first. Signals are
    // applied before the clock edge, so a write that changes BKPT and raises DSCLK together acts
    // on BKPT before the packet can complete.
    data_ = value;
    apply_signals(target_, old, value);
    if (!(old & port_bits::DSCLK) && (value & port_bits::DSCLK))
        rising_edge();
}

// Each rising edge samples DSI; DSO shows bit `bit_` of the answer (S first) right after it.
void BdmParallelCable::rising_edge() {
    // The answer is latched at the first edge, before the host's word is known, so it is only
    // peeked at. exchange() consumes it after the last edge, and its return value is not needed
    // here.
    if (bit_ == 0) {
        const PacketResponse r = target_.pending_response();
        out_ = (r.s ? 1u << 16 : 0) | r.data;
        in_ = 0;
    }
    // The masked bit is added unshifted, which relies on DSI being bit 0 of the register.
    in_ = in_ << 1 | (data_ & port_bits::DSI);
    // Edge 0 shows S from position 16, edge 1 shows data bit 15, and edge 16 shows data bit 0.
    if (bit_ <= 16)
        dso_ = (out_ >> (16 - bit_)) & 1;
    if (++bit_ >= 17) {
        bit_ = 0;
        ++packets_;
        // in_ has collected 17 bits by now; the cast drops the first one and leaves the 16-bit
        // word.
        target_.exchange(static_cast<std::uint16_t>(in_));
    }
}

OpenResult<PortIo> BdmParallelPortProvider::open(std::uint16_t base_address) {
    if (base_address != base_)
        return OpenResult<PortIo>::failure("No simulated parallel port at this address.");
    // Each open gives a cable with its own shift state, while the target behind it is shared.
    return OpenResult<PortIo>::success(std::make_unique<BdmParallelCable>(target_, base_));
}

// ---------------------------------------------------------------- USB cable and programmers

Cfv234CableFirmware::Cfv234CableFirmware(CfCablePersonality personality, Cfv234Target& target, Clock& clock)
    : CfCableBase(std::move(personality), clock), target_(target) {}

// The old value must still be in data_ when the signals are compared, so the store comes last.
void Cfv234CableFirmware::set_data(std::uint8_t value) {
    apply_signals(target_, data_, value);
    data_ = value;
}

PacketResponse Cfv234CableFirmware::raw(std::uint16_t word) {
    wait(std::chrono::microseconds(5)); // 17 bits on the wire
    return target_.exchange(word);
}

// Sends one packet and turns its answer into data or into flags added to status; flags already set
// are kept. With wait_for_ready false, a not-ready answer yields 0 and sets no flag, so callers
// ask for waiting only where a result or completion is due.
std::uint16_t Cfv234CableFirmware::transfer(std::uint16_t word, bool wait_for_ready, std::uint8_t& status) {
    PacketResponse r = raw(word);
    // At most four packets go out. On a hung bus the first two answer not ready, then dsack()
    // makes the target queue a bus error, and the third packet fetches that instead of waiting
    // forever. Repeating suits a NOP, which the target does not take as a command or operand while
    // it is not ready.
    for (unsigned tries = 1; r.s && r.data == 0x0000 && wait_for_ready && tries < 4; ++tries) {
        if (tries == 2)
            target_.dsack();
        r = raw(word);
    }
    if (!r.s)
        return r.data;
    if (r.data == 0x0000) {
        if (wait_for_ready) {
            status |= cable_status::not_ready;
            target_.dsack();
        }
        return 0;
    }
    if (r.data == 0x0001) {
        status |= cable_status::bus_error;
        target_.dsack();
        return 0;
    }
    status |= cable_status::illegal;
    target_.dsack();
    // A NOP after an illegal answer shows whether the two sides agree again. Another S answer
    // above 1 means the target still rejects what it gets; not ready (0) and bus error (1) do not
    // count as out of step.
    const PacketResponse n = raw(kNop);
    if (n.s && n.data > 1)
        status |= cable_status::out_of_step;
    return 0;
}

// Sends the command and any operands, then collects the result with NOPs. Byte and word results
// come back in the upper half of the return value, so callers shift right by 16; a long is 0x1234
// then 0x5678, giving 0x12345678.
std::uint32_t Cfv234CableFirmware::read_access(std::uint16_t command, std::uint32_t operand, std::uint8_t& status) {
    const bool two_operands = (command & 0xFF00) == 0x1900 || command == kRcreg;
    transfer(command, false, status);
    if (two_operands) {
        transfer(static_cast<std::uint16_t>(operand >> 16), false, status);
        transfer(static_cast<std::uint16_t>(operand), false, status);
    }
    const bool long_result = command == kReadLong || command == kDumpLong || command == kRcreg ||
                             (command & 0xFFF0) == 0x2180 || (command & 0xFFE0) == kRdmreg;
    // The result's own flags are kept apart from those picked up while sending, because only a
    // failed result packet ends the read early.
    std::uint8_t first = 0;
    const std::uint16_t hi = transfer(kNop, true, first);
    status |= first;
    if (first) {
        // One more NOP goes out after a failure, and its answer is discarded before the next
        // command starts.
        raw(kNop);
        return 0;
    }
    if (!long_result)
        return std::uint32_t{hi} << 16;
    const std::uint16_t lo = transfer(kNop, false, status);
    return std::uint32_t{hi} << 16 | lo;
}

void Cfv234CableFirmware::write_access(std::uint16_t command, std::uint32_t address, std::uint32_t value,
                                       unsigned value_words, std::uint8_t& status) {
    transfer(command, false, status);
    // Only memory writes (0x18xx) and control-register writes take an address. A fill relies on
    // the target's own address counter, and a register write has the number inside the command
    // word.
    const bool has_address = (command & 0xFF00) == 0x1800 || command == 0x2880;
    if (has_address) {
        transfer(static_cast<std::uint16_t>(address >> 16), false, status);
        transfer(static_cast<std::uint16_t>(address), false, status);
    }
    // A long goes out high word first; a byte or word value needs just the low word.
    if (value_words == 2)
        transfer(static_cast<std::uint16_t>(value >> 16), false, status);
    transfer(static_cast<std::uint16_t>(value), false, status);
    // Memory and control-register writes report their completion on the next NOP.
    if (has_address || (command & 0xFF00) == 0x1C00)
        transfer(kNop, true, status);
}

// Decodes one request by its sub-code, c[1], which is read before any length check, so the request
// must have at least two bytes. Each case checks its exact length before touching further fields,
// and multi-byte fields are big-endian.
std::optional<std::vector<std::uint8_t>> Cfv234CableFirmware::escape(std::span<const std::uint8_t> c) {
    const std::size_t n = c.size();
    std::vector<std::uint8_t> out;
    auto status_word = [&](std::uint8_t status) { put_word(out, static_cast<std::uint16_t>(status << 8)); };
    auto long_out = [&](std::uint32_t v) {
        put_word(out, static_cast<std::uint16_t>(v >> 16));
        put_word(out, static_cast<std::uint16_t>(v));
    };
    switch (c[1]) {
    case 0: { // the emulated status register
        if (n != 2)
            return refuse(c, "length");
        target_.sync();
        put_word(out, static_cast<std::uint16_t>((target_.freeze() ? port_bits::FREEZE : 0) |
                                                 (target_.powered() ? port_bits::POWER : 0) | 0x07));
        return out;
    }
    case 1: // the emulated data register
        if (n != 3)
            return refuse(c, "length");
        set_data(c[2]);
        return out;
    case 2: { // one raw packet
        if (n != 5)
            return refuse(c, "length");
        // The packet drives the data register with the first value: GO raises BKPT.
        if (c[2] & port_bits::BKPT)
            set_data(static_cast<std::uint8_t>(data_ | port_bits::BKPT));
        const PacketResponse r = raw(be16(c, 3));
        // S lands in bit 8 and the data is spread over two words: S set with data 0xABCD gives
        // 0x01AB and 0xCD00.
        put_word(out, static_cast<std::uint16_t>((r.s ? 0x0100 : 0) | (r.data >> 8)));
        put_word(out, static_cast<std::uint16_t>((r.data & 0xFF) << 8));
        return out;
    }
    case 10:
        if (n != 3)
            return refuse(c, "length");
        speed_ = c[2];
        return out;
    case 16: { // one checked packet
        if (n != 5 || (c[2] != 0x00 && c[2] != 0xFF))
            return refuse(c, "checked transfer needs 00 or FF and a word");
        std::uint8_t status = 0;
        const std::uint16_t r = transfer(be16(c, 3), c[2] == 0xFF, status);
        // Same layout as the raw packet, but the top byte holds the status flags instead of S.
        put_word(out, static_cast<std::uint16_t>(status << 8 | r >> 8));
        put_word(out, static_cast<std::uint16_t>((r & 0xFF) << 8));
        return out;
    }
    case 17: { // read: command, 32-bit address or register number
        if (n != 8)
            return refuse(c, "length");
        std::uint8_t status = 0;
        long_out(read_access(be16(c, 2), be32(c, 4), status));
        status_word(status);
        return out;
    }
    case 18:
        if (n != 2)
            return refuse(c, "length");
        target_.sync();
        put_word(out, target_.freeze() ? 0xFF00 : 0x0000);
        return out;
    case 19: { // read a register: command
        if (n != 4)
            return refuse(c, "length");
        std::uint8_t status = 0;
        long_out(read_access(be16(c, 2), 0, status));
        // This NOP collects whatever answer is left after the two result words, so an error there
        // still reaches the status.
        transfer(kNop, false, status);
        status_word(status);
        return out;
    }
    case 20:
    case 21:
    case 22: { // writes: long or control register / byte or word / register
        // The length is sub-code header 2, command 2, address 4 if there is one, and the value:
        // 2+2+4+4 = 12, 2+2+4+2 = 10, 2+2+4 = 8.
        const std::size_t expected = c[1] == 20 ? 12 : c[1] == 21 ? 10 : 8;
        if (n != expected)
            return refuse(c, "length");
        std::uint8_t status = 0;
        if (c[1] == 22)
            write_access(be16(c, 2), 0, be32(c, 4), 2, status);
        else if (c[1] == 20)
            write_access(be16(c, 2), be32(c, 4), be32(c, 8), 2, status);
        else
            write_access(be16(c, 2), be32(c, 4), be16(c, 8), 1, status);
        status_word(status);
        return out;
    }
    case 23:
    case 26:
    case 27: { // block reads of longs, words, bytes: address, byte count
        if (n != 8)
            return refuse(c, "length");
        const std::uint32_t address = be32(c, 2);
        const std::uint16_t count = be16(c, 6);
        const unsigned size = c[1] == 23 ? 4 : c[1] == 26 ? 2 : 1;
        if (count == 0 || count % size || address % size || count > kMaxBlockRead)
            return refuse(c, "block read: count or address does not fit the element size or the buffer");
        const std::uint16_t full = size == 4 ? kReadLong : size == 2 ? kReadWord : kReadByte;
        const std::uint16_t next = size == 4 ? kDumpLong : size == 2 ? kDumpWord : kDumpByte;
        bool first = true, failed = false;
        // Counted by offset: a block that runs past the top of the address space wraps to
        // address 0 as the core's own address counter does (an end address computed in 32
        // bits would wrap below the start, and the request would get no reply at all).
        for (std::uint32_t offset = 0; offset < count; offset += size) {
            const std::uint32_t a = address + offset;
            std::uint8_t status = 0;
            // After a failed element the next one sends its full address again. A dump refused as
            // illegal never moved the target's address counter, so continuing from it would return
            // data for the wrong address.
            const std::uint32_t v = (first || failed) ? read_access(full, a, status) : read_access(next, 0, status);
            failed = status != 0;
            if (size == 4) {
                long_out(v);
                status_word(status);
            } else if (size == 2) {
                put_word(out, static_cast<std::uint16_t>(v >> 16));
                if (first)
                    put_word(out, 0); // the first word brings one more word
                status_word(status);
            } else {
                const auto data = static_cast<std::uint8_t>(v >> 16);
                if (first) {
                    // The first byte: its data in the first word, its status in the third.
                    put_word(out, data);
                    put_word(out, 0);
                }
                // Bytes 0x41 and 0x42 read without error give the words 0x0041, 0x0000, 0x0041 and
                // then 0x0042.
                put_word(out, static_cast<std::uint16_t>(status << 8 | data));
            }
            first = false;
        }
        return out;
    }
    case 24: { // all registers: A7..A0, D7..D0, PC, VBR, SR
        if (n != 2)
            return refuse(c, "length");
        // Every register takes three words, two of value and one of status, so the 19 registers
        // give 57 words in a fixed order. The number is sent only with the control-register
        // command.
        auto one = [&](std::uint16_t command, std::uint32_t number) {
            std::uint8_t status = 0;
            long_out(read_access(command, number, status));
            if (command != kRcreg)
                transfer(kNop, false, status);
            status_word(status);
        };
        for (int r = 7; r >= 0; --r)
            one(static_cast<std::uint16_t>(0x2188 + r), 0);
        for (int r = 7; r >= 0; --r)
            one(static_cast<std::uint16_t>(0x2180 + r), 0);
        one(kRcreg, 0x80F);
        one(kRcreg, 0x801);
        one(kRcreg, 0x80E);
        return out;
    }
    case 25: { // long block write: count, address, data
        if (n < 8)
            return refuse(c, "length");
        const std::uint16_t count = be16(c, 2);
        const std::uint32_t address = be32(c, 4);
        if (count == 0 || count % 4 || address % 4 || count > kMaxBlockWrite || n != 8u + count)
            return refuse(c, "block write: count, address or data length");
        std::uint8_t status = 0;
        // Stops at the first error, and the single status word does not tell how far the block
        // got. With count 8, bytes 8 to 11 go out with the address and bytes 12 to 15 as a fill
        // that follows on.
        for (std::uint32_t i = 0; i < count && !status; i += 4) {
            if (i == 0)
                write_access(kWriteLong, address, be32(c, 8), 2, status);
            else
                write_access(kFillLong, 0, be32(c, 8 + i), 2, status);
        }
        status_word(status);
        return out;
    }
    case 29: { // programmers: load A7, D3, A3, A0 and the PC, then start
        if (!personality_.programmer)
            return refuse(c, "programmers only");
        if (n != 23 || c[22] != 0)
            return refuse(c, "length");
        std::uint8_t status = 0;
        const std::uint32_t a7 = be32(c, 2), d3 = be32(c, 6), a3 = be32(c, 10), a0 = be32(c, 14), pc = be32(c, 18);
        // A zero A7 means the stack pointer is left as it is; the other registers are loaded even
        // when zero.
        if (a7)
            write_access(0x208F, 0, a7, 2, status);
        write_access(0x2083, 0, d3, 2, status);
        write_access(0x208B, 0, a3, 2, status);
        write_access(0x2088, 0, a0, 2, status);
        write_access(0x2880, 0x80F, pc, 2, status);
        // CSR is read and written back with one bit added, so its other settings survive. The
        // target masks out its status bits on the write.
        const std::uint32_t csr = read_access(kRdmreg, 0, status);
        write_access(kWdmreg, 0, csr | 0x4000, 2, status);
        // GO must come last, because the target refuses register commands while the core runs. It
        // is sent whatever the status says, and its own answer is not checked.
        raw(kGo);
        status_word(status);
        return out;
    }
    default:
        return refuse(c, "unknown sub-code");
    }
}

} // namespace varnok::sim::coldfire
