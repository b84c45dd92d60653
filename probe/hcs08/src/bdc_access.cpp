// HCS08 background-debug commands: memory, blocks, registers, status, security.
#include "base/probe_host.h"
#include "probe/hcs08/bdc_access.h"

namespace varnok::hcs08::bdm {

namespace {
// Turns memory, register and status operations into background-debug commands for the packet
// codec. Each command is sent as a group inside repeat(), together with its reply where it has
// one, so a repetition starts from the first byte. Words and longs are built from byte accesses,
// while blocks go out in chunks when the cable or a policy allows it and the part is not held to
// be secured. CPU registers pass through one cached set: reads fill it and writes send what it
// holds. Changing the target's clock is followed by setting the cable's rate again.
std::uint8_t hi(std::uint16_t v) { return static_cast<std::uint8_t>(v >> 8); }
std::uint8_t lo(std::uint16_t v) { return static_cast<std::uint8_t>(v); }
} // namespace

std::uint8_t Hcs08BdcAccess::bdm_read_byte(std::uint16_t address) {
    codec_.repeat([&] {
        codec_.bdm_put_byte(BdcCommand::READ_BYTE);
        codec_.bdm_put_byte(hi(address));
        codec_.bdm_send_last_byte(lo(address));
        codec_.bdm_receive_reply();
    });
    // The byte arrives in the upper half of the reply: 0x5A00 means 0x5A. The reply word is then
    // set to the plain value for those who look at it there.
    const auto value = static_cast<std::uint8_t>(codec_.reply_word() >> 8);
    codec_.set_reply_word(value);
    return value;
}

// Two separate byte reads, high byte first, so a counter that runs on may change between them. An
// address of 0xFFFF takes its low byte from 0x0000.
std::uint16_t Hcs08BdcAccess::bdm_read_word(std::uint16_t address) {
    const std::uint8_t high = bdm_read_byte(address);
    const std::uint8_t low = bdm_read_byte(static_cast<std::uint16_t>(address + 1));
    const auto value = static_cast<std::uint16_t>(high << 8 | low);
    codec_.set_reply_word(value);
    return value;
}

std::uint32_t Hcs08BdcAccess::bdm_read_long(std::uint16_t address) {
    const std::uint16_t high = bdm_read_word(address);
    const std::uint16_t low = bdm_read_word(static_cast<std::uint16_t>(address + 2));
    const std::uint32_t value = std::uint32_t{high} << 16 | low;
    // The word reads left their own halves in the reply word; it is set to the whole value.
    codec_.set_reply_word(value);
    return value;
}

void Hcs08BdcAccess::bdm_write_byte(std::uint16_t address, std::uint8_t value) {
    // Word and long writes come through here too, so in a debugger build they get the same clock
    // handling byte by byte.
    if (debugger_build()) {
        bdm_write_byte_resync(address, value);
        return;
    }
    codec_.repeat([&] {
        codec_.bdm_put_byte(BdcCommand::WRITE_BYTE);
        codec_.bdm_put_byte(hi(address));
        codec_.bdm_put_byte(lo(address));
        codec_.bdm_send_last_byte(value);
    });
}

void Hcs08BdcAccess::bdm_write_word(std::uint16_t address, std::uint16_t value) {
    bdm_write_byte(address, hi(value));
    bdm_write_byte(static_cast<std::uint16_t>(address + 1), lo(value));
}

void Hcs08BdcAccess::bdm_write_long(std::uint16_t address, std::uint32_t value) {
    bdm_write_word(address, static_cast<std::uint16_t>(value >> 16));
    bdm_write_word(static_cast<std::uint16_t>(address + 2), static_cast<std::uint16_t>(value));
}

// Writes one chunk; start is the address just below its first byte. The chunk must not be empty,
// as its last byte is the one that sends the command.
void Hcs08BdcAccess::block_write_chunk(std::uint16_t start, std::span<const std::uint8_t> chunk) {
    codec_.repeat([&] {
        // The parallel cable writes from H:X + 1; it is set inside the repeated group so a
        // repeat after reconnection starts the chunk where it belongs.
        if (codec_.on_parallel()) {
            send_write_hx(start);
        }
        codec_.bdm_put_byte(CableCommand::ESCAPE);
        if (codec_.on_parallel()) {
            // The parallel cable takes the data as a command of its own, from H:X + 1.
            codec_.bdm_send_last_byte_long(Escape::BLOCK_WRITE);
        } else {
            // Other links get the start address inside the command, so H:X is not involved. Unlike
            // a read, a write sends no length.
            codec_.bdm_put_byte(Escape::BLOCK_WRITE);
            codec_.bdm_put_byte(hi(start));
            codec_.bdm_put_byte(lo(start));
        }
        for (std::size_t i = 0; i + 1 < chunk.size(); ++i) codec_.bdm_put_byte(chunk[i]);
        // The last byte goes out by the long variant, since the cable has the whole chunk to write
        // before it is done.
        codec_.bdm_send_last_byte_long(chunk.back());
    });
}

// Reads one chunk, start again being the address below the first byte. Replies come as whole
// words, so the length has to be even; bdm_read_block() sees to that. It must also fit the 16-bit
// length field.
void Hcs08BdcAccess::block_read_chunk(std::uint16_t start, std::span<std::uint8_t> out) {
    const auto length = static_cast<std::uint16_t>(out.size());
    codec_.repeat([&] {
        if (codec_.on_parallel()) {
            send_write_hx(start);
        }
        codec_.bdm_put_byte(CableCommand::ESCAPE);
        codec_.bdm_put_byte(Escape::BLOCK_READ);
        if (!codec_.on_parallel()) {
            codec_.bdm_put_byte(hi(start));
            codec_.bdm_put_byte(lo(start));
        }
        codec_.bdm_put_byte(hi(length));
        codec_.bdm_send_last_byte_long(lo(length));
        codec_.bdm_receive_reply_words(out);
    });
}

// Block transfers on the parallel cable load H:X with their start address, so the program's own
// value is fetched beforehand and put back by block_restore_hx().
std::uint16_t Hcs08BdcAccess::block_keep_hx() {
    codec_.repeat([&] {
        codec_.bdm_send_last_byte(BdcCommand::READ_HX);
        codec_.bdm_receive_reply();
    });
    return static_cast<std::uint16_t>(codec_.reply_word());
}

void Hcs08BdcAccess::block_restore_hx(std::uint16_t hx) {
    codec_.repeat([&] { send_write_hx(hx); });
}

// Has no repeat() of its own: callers place it inside theirs so that it is sent again with the
// rest of the group.
void Hcs08BdcAccess::send_write_hx(std::uint16_t hx) {
    codec_.bdm_put_byte(BdcCommand::WRITE_HX);
    codec_.bdm_put_byte(hi(hx));
    codec_.bdm_send_last_byte(lo(hx));
}

void Hcs08BdcAccess::bdm_write_block(std::uint16_t address, std::span<const std::uint8_t> data) {
    if (data.empty()) return;
    bool blocks = false;
    // A block policy, when there is one, decides alone; neither the cable's abilities nor the
    // security test is consulted.
    if (hooks_.block_policy()) {
        blocks = hooks_.block_policy()->use_blocks(address, data.size(), true);
    } else {
        // A programmer with version 6.25 or a later 6.x may use blocks without the security test,
        // which the short circuit below then leaves out.
        const bool programmer_skips_test = codec_.cable_kind().request_blocks &&
                                           cable_.identity().cable_version_major == 6 && cable_.identity().cable_version_minor >= 25;
        blocks = cable_.identity().cable_block_capable && (programmer_skips_test || !target_is_secured());
    }
    if (!blocks) {
        for (std::size_t i = 0; i < data.size(); ++i)
            bdm_write_byte(static_cast<std::uint16_t>(address + i), data[i]);
        return;
    }
    const BlockChunk chunk = codec_.chunk_sizes();
    const bool parallel = codec_.on_parallel();
    const std::uint16_t kept_hx = parallel ? block_keep_hx() : 0;
    std::span<const std::uint8_t> block = data;
    // Cables before version 5 get even lengths: for five bytes at 0x0100 the one at 0x0104 is
    // written singly and four go as a block. A single byte leaves an empty block, and the loop
    // does not run.
    if (cable_.identity().cable_version_major < 5 && (data.size() & 1)) {
        bdm_write_byte(static_cast<std::uint16_t>(address + data.size() - 1), data.back());
        block = data.first(data.size() - 1);
    }
    for (std::size_t offset = 0; offset < block.size(); offset += chunk.write) {
        // The start is one below the data: a block at 0x0100 begins with 0x00FF. Address 0 wraps
        // to 0xFFFF, which the increment brings back to 0.
        const auto start = static_cast<std::uint16_t>(address - 1 + offset);
        block_write_chunk(start, block.subspan(offset, std::min(chunk.write, block.size() - offset)));
    }
    if (parallel) block_restore_hx(kept_hx);
}

void Hcs08BdcAccess::bdm_read_block(std::uint16_t address, std::span<std::uint8_t> buffer) {
    if (buffer.empty()) return;
    // The same choice as for writing, but the programmer versions have no exception from the
    // security test here.
    const bool blocks = hooks_.block_policy() ? hooks_.block_policy()->use_blocks(address, buffer.size(), false)
                                      : cable_.identity().cable_block_capable && !target_is_secured();
    if (!blocks) {
        for (std::size_t i = 0; i < buffer.size(); ++i) buffer[i] = bdm_read_byte(static_cast<std::uint16_t>(address + i));
        return;
    }
    const BlockChunk chunk = codec_.chunk_sizes();
    const bool parallel = codec_.on_parallel();
    const std::uint16_t kept_hx = parallel ? block_keep_hx() : 0;
    std::span<std::uint8_t> block = buffer;
    // Done for every cable version, because the replies are whole words: for five bytes at 0x0100,
    // the one at 0x0104 is read singly.
    if (buffer.size() & 1) {
        buffer.back() = bdm_read_byte(static_cast<std::uint16_t>(address + buffer.size() - 1));
        block = buffer.first(buffer.size() - 1);
    }
    for (std::size_t offset = 0; offset < block.size(); offset += chunk.read) {
        const auto start = static_cast<std::uint16_t>(address - 1 + offset);
        block_read_chunk(start, block.subspan(offset, std::min(chunk.read, block.size() - offset)));
    }
    if (parallel) block_restore_hx(kept_hx);
}

namespace {
// Pairs a read command with the place its reply goes. The lambdas capture nothing, so they become
// plain function pointers and the table can be constexpr.
struct RegisterRead {
    std::uint8_t command;
    void (*store)(BdmRegisters&, std::uint16_t);
};
// Order matters: PC, SP, CCR, A, H:X.
constexpr RegisterRead kRegisterReads[] = {
    {BdcCommand::READ_PC, [](BdmRegisters& r, std::uint16_t w) { r.pc = w; }},
    {BdcCommand::READ_SP, [](BdmRegisters& r, std::uint16_t w) { r.sp = w; }},
    {BdcCommand::READ_CCR, [](BdmRegisters& r, std::uint16_t w) { r.ccr = static_cast<std::uint8_t>(w >> 8); }},
    {BdcCommand::READ_A, [](BdmRegisters& r, std::uint16_t w) { r.a = static_cast<std::uint8_t>(w >> 8); }},
    {BdcCommand::READ_HX,
     [](BdmRegisters& r, std::uint16_t w) {
         // H:X fills the whole reply word, H in the upper half; the 8-bit registers A and CCR also
         // arrive in the upper half.
         r.h = static_cast<std::uint8_t>(w >> 8);
         r.x = static_cast<std::uint8_t>(w);
     }},
};
} // namespace

void Hcs08BdcAccess::bdm_read_registers() {
    for (const RegisterRead& r : kRegisterReads) {
        codec_.repeat([&] {
            codec_.bdm_send_last_byte(r.command);
            codec_.bdm_receive_reply();
        });
        r.store(regs_, static_cast<std::uint16_t>(codec_.reply_word()));
    }
}

void Hcs08BdcAccess::bdm_read_pc_sp() {
    // Takes the first two table entries, so PC and SP must stay at the front.
    for (const RegisterRead& r : std::span(kRegisterReads).first(2)) {
        codec_.repeat([&] {
            codec_.bdm_send_last_byte(r.command);
            codec_.bdm_receive_reply();
        });
        r.store(regs_, static_cast<std::uint16_t>(codec_.reply_word()));
    }
}

// Sends the cached PC. This and the other register writes rely on the cached set having been read
// or set first, or they send stale values.
void Hcs08BdcAccess::bdm_write_pc() {
    codec_.repeat([&] {
        codec_.bdm_put_byte(BdcCommand::WRITE_PC);
        codec_.bdm_put_byte(hi(regs_.pc));
        codec_.bdm_send_last_byte(lo(regs_.pc));
    });
}

void Hcs08BdcAccess::bdm_write_sp() {
    codec_.repeat([&] {
        codec_.bdm_put_byte(BdcCommand::WRITE_SP);
        codec_.bdm_put_byte(hi(regs_.sp));
        codec_.bdm_send_last_byte(lo(regs_.sp));
    });
}

void Hcs08BdcAccess::bdm_write_ccr() {
    codec_.repeat([&] {
        codec_.bdm_put_byte(BdcCommand::WRITE_CCR);
        codec_.bdm_send_last_byte(regs_.ccr);
    });
}

void Hcs08BdcAccess::bdm_write_a() {
    codec_.repeat([&] {
        codec_.bdm_put_byte(BdcCommand::WRITE_A);
        codec_.bdm_send_last_byte(regs_.a);
    });
}

void Hcs08BdcAccess::bdm_write_hx() {
    codec_.repeat([&] {
        codec_.bdm_put_byte(BdcCommand::WRITE_HX);
        codec_.bdm_put_byte(regs_.h);
        codec_.bdm_send_last_byte(regs_.x);
    });
}

void Hcs08BdcAccess::bdm_write_pc_sp() {
    bdm_write_pc();
    bdm_write_sp();
}

void Hcs08BdcAccess::bdm_write_registers() {
    bdm_write_pc_sp();
    bdm_write_ccr();
    bdm_write_a();
    bdm_write_hx();
}

std::uint16_t Hcs08BdcAccess::bdm_read_status_word() {
    codec_.repeat([&] {
        codec_.bdm_send_last_byte(BdcCommand::READ_STATUS);
        codec_.bdm_receive_reply();
    });
    return static_cast<std::uint16_t>(codec_.reply_word());
}

std::uint8_t Hcs08BdcAccess::bdm_read_status() {
    const auto value = static_cast<std::uint8_t>(bdm_read_status_word() >> 8);
    codec_.set_reply_word(value);
    return value;
}

// Bit 0 is set in every control write, whatever the caller passes: 0x80 goes out as 0x81.
void Hcs08BdcAccess::bdm_write_control(std::uint8_t value) {
    codec_.repeat([&] {
        codec_.bdm_put_byte(BdcCommand::WRITE_CONTROL);
        codec_.bdm_send_last_byte(static_cast<std::uint8_t>(value | 0x01));
    });
}

std::uint16_t Hcs08BdcAccess::bdm_read_bkpt() {
    codec_.repeat([&] {
        codec_.bdm_send_last_byte(BdcCommand::READ_BKPT);
        codec_.bdm_receive_reply();
    });
    return static_cast<std::uint16_t>(codec_.reply_word());
}

void Hcs08BdcAccess::bdm_write_bkpt(std::uint16_t value) {
    codec_.repeat([&] {
        codec_.bdm_put_byte(BdcCommand::WRITE_BKPT);
        codec_.bdm_put_byte(hi(value));
        codec_.bdm_send_last_byte(lo(value));
    });
}

bool Hcs08BdcAccess::bdm_status_active() {
    cable_.cable_poll_reset();
    // Cleared first so that a status read without a reply does not take an old reply word for an
    // active target.
    codec_.set_reply_word(0);
    const bool active = (bdm_read_status() & Bdcscr::BDMACT) != 0;
    cable_.cable_poll_reset();
    return active;
}

// The answer is kept: the target is read only while a test is pending, and later calls return the
// stored result. Whoever connects to another part or erases this one must have the test marked
// pending again.
bool Hcs08BdcAccess::target_is_secured() {
    if (security_test_pending_) {
        if (cable_.ncl08_mode())
            target_secured_ = bdm_read_word(TargetAddress::RESET_VECTOR) == 0;
        else
            target_secured_ = (bdm_read_byte(TargetAddress::FOPT) & 0x03) != 0x02;
        security_test_pending_ = false;
    }
    return target_secured_;
}

// Sets the cable's rate, enables background debugging and brings the BDC clock source in line with
// the chosen setting. False means there was no sync, and then no status is read and no control
// written.
bool Hcs08BdcAccess::bdm_enable_bdc() {
    clock_.bdm_set_clock(clock_.sync_ms());
    if (!clock_.sync_ok()) return false;
    std::uint8_t s = bdm_read_status();
    if (!(s & Bdcscr::ENBDM)) {
        bdm_write_control(static_cast<std::uint8_t>(s | Bdcscr::ENBDM));
        // Read again so that the clock-source writes below start from the bits now in force and
        // keep ENBDM.
        s = bdm_read_status();
    }
    if (clock_.use_bus_clock() && !(s & Bdcscr::CLKSW)) {
        bdm_write_control(static_cast<std::uint8_t>(s | Bdcscr::CLKSW));
        // Changing CLKSW changes the clock the commands are timed by, so after 10 ms the rate is
        // set anew; the opposite switch below needs the same.
        codec_.settle_ms(10);
        clock_.bdm_set_clock(clock_.sync_ms());
    } else if (!clock_.use_bus_clock() && (s & Bdcscr::CLKSW)) {
        bdm_write_control(static_cast<std::uint8_t>(s & ~Bdcscr::CLKSW));
        codec_.settle_ms(10);
        clock_.bdm_set_clock(clock_.sync_ms());
    }
    return true;
}

bool Hcs08BdcAccess::clock_register_address(std::uint16_t a) {
    // Addresses whose writes are followed by a new clock sync; both ends of each range count, so
    // 0x004A is included and 0x004B is not.
    return (a >= 0x000C && a <= 0x000F) || (a >= 0x0038 && a <= 0x003B) || (a >= 0x0048 && a <= 0x004A);
}

void Hcs08BdcAccess::bdm_write_byte_resync(std::uint16_t address, std::uint8_t value) {
    codec_.repeat([&] {
        codec_.bdm_put_byte(BdcCommand::WRITE_BYTE);
        codec_.bdm_put_byte(static_cast<std::uint8_t>(address >> 8));
        codec_.bdm_put_byte(static_cast<std::uint8_t>(address));
        codec_.bdm_send_last_byte(value);
    });
    // A long written to 0x0038 arrives here as four bytes and waits and syncs four times, because
    // each following byte may already need the new rate.
    if (clock_register_address(address)) {
        codec_.settle_ms(10);
        clock_.bdm_set_clock(clock_.sync_ms());
    }
}

} // namespace varnok::hcs08::bdm
