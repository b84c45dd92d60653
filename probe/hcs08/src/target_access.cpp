// HCS08 background-debug commands: memory, blocks, registers, status, GO.
#include "base/probe_host.h"
#include "probe/hcs08/bdm.h"

namespace varnok::hcs08::bdm {

namespace {
std::uint8_t hi(std::uint16_t v) { return static_cast<std::uint8_t>(v >> 8); }
std::uint8_t lo(std::uint16_t v) { return static_cast<std::uint8_t>(v); }
} // namespace

// The target's byte comes back in the upper half of the reply word: 0x5A00 yields 0x5A. Command
// and reply share one repeated group, because a repeat has to resend the command from its first
// byte. reply_word is then narrowed to the byte, so later readers see what the caller got.
std::uint8_t Hcs08Bdm::bdm_read_byte(std::uint16_t address) {
    repeat([&] {
        bdm_put_byte(BdcCommand::READ_BYTE);
        bdm_put_byte(hi(address));
        bdm_send_last_byte(lo(address));
        bdm_receive_reply();
    });
    const auto value = static_cast<std::uint8_t>(link_state.reply_word >> 8);
    link_state.reply_word = value;
    return value;
}

// Two separate commands, high byte first, so a running target may change the word between them.
// The second address wraps: a word at 0xFFFF takes its low byte from 0x0000.
std::uint16_t Hcs08Bdm::bdm_read_word(std::uint16_t address) {
    const std::uint8_t high = bdm_read_byte(address);
    const std::uint8_t low = bdm_read_byte(static_cast<std::uint16_t>(address + 1));
    const auto value = static_cast<std::uint16_t>(high << 8 | low);
    link_state.reply_word = value;
    return value;
}

std::uint32_t Hcs08Bdm::bdm_read_long(std::uint16_t address) {
    const std::uint16_t high = bdm_read_word(address);
    const std::uint16_t low = bdm_read_word(static_cast<std::uint16_t>(address + 2));
    // The high word is widened to 32 bits before the shift; left as 16 bits it would be promoted
    // to int, and a set top bit would be shifted into the sign.
    const std::uint32_t value = std::uint32_t{high} << 16 | low;
    link_state.reply_word = value;
    return value;
}

// A debugger build hands the write to bdm_write_byte_resync; otherwise it is a command with no
// reply to collect. Word, long and non-block writes come through here, so they follow the same
// choice.
void Hcs08Bdm::bdm_write_byte(std::uint16_t address, std::uint8_t value) {
    if (debugger_build()) {
        bdm_write_byte_resync(address, value);
        return;
    }
    repeat([&] {
        bdm_put_byte(BdcCommand::WRITE_BYTE);
        bdm_put_byte(hi(address));
        bdm_put_byte(lo(address));
        bdm_send_last_byte(value);
    });
}

void Hcs08Bdm::bdm_write_word(std::uint16_t address, std::uint16_t value) {
    bdm_write_byte(address, hi(value));
    bdm_write_byte(static_cast<std::uint16_t>(address + 1), lo(value));
}

void Hcs08Bdm::bdm_write_long(std::uint16_t address, std::uint32_t value) {
    bdm_write_word(address, static_cast<std::uint16_t>(value >> 16));
    bdm_write_word(static_cast<std::uint16_t>(address + 2), static_cast<std::uint16_t>(value));
}

BlockChunk Hcs08Bdm::chunk_sizes() const { return transport_->chunk_sizes(); }

// start is one below the first address to be written. The chunk must hold at least one byte,
// because chunk.back() closes the transfer.
void Hcs08Bdm::block_write_chunk(std::uint16_t start, std::span<const std::uint8_t> chunk) {
    repeat([&] {
        // The parallel cable writes from H:X + 1; it is set inside the repeated group so a
        // repeat after reconnection starts the chunk where it belongs.
        if (on_parallel()) {
            send_write_hx(start);
        }
        bdm_put_byte(CableCommand::ESCAPE);
        if (on_parallel()) {
            // The parallel cable takes the data as a command of its own, from H:X + 1.
            bdm_send_last_byte_long(Escape::BLOCK_WRITE);
        } else {
            bdm_put_byte(Escape::BLOCK_WRITE);
            bdm_put_byte(hi(start));
            bdm_put_byte(lo(start));
        }
        // Stops one short of the end, as the final byte must go through the call that closes the
        // transfer.
        for (std::size_t i = 0; i + 1 < chunk.size(); ++i) bdm_put_byte(chunk[i]);
        bdm_send_last_byte_long(chunk.back());
    });
}

// out must have an even size, since each reply word fills two entries, high byte first. As in
// block_write_chunk, start is one below the first address.
void Hcs08Bdm::block_read_chunk(std::uint16_t start, std::span<std::uint8_t> out) {
    const auto length = static_cast<std::uint16_t>(out.size());
    repeat([&] {
        if (on_parallel()) {
            send_write_hx(start);
        }
        bdm_put_byte(CableCommand::ESCAPE);
        bdm_put_byte(Escape::BLOCK_READ);
        if (!on_parallel()) {
            bdm_put_byte(hi(start));
            bdm_put_byte(lo(start));
        }
        bdm_put_byte(hi(length));
        bdm_send_last_byte_long(lo(length));
        for (std::size_t i = 0; i < out.size(); i += 2) {
            bdm_receive_reply();
            out[i] = static_cast<std::uint8_t>(link_state.reply_word >> 8);
            out[i + 1] = static_cast<std::uint8_t>(link_state.reply_word);
        }
    });
}

// Fetches the target's H:X before a parallel block transfer uses it as an address pointer. The
// value goes to the caller and not into regs, so the cached registers stay as they were.
std::uint16_t Hcs08Bdm::block_keep_hx() {
    repeat([&] {
        bdm_send_last_byte(BdcCommand::READ_HX);
        bdm_receive_reply();
    });
    return static_cast<std::uint16_t>(link_state.reply_word);
}

void Hcs08Bdm::block_restore_hx(std::uint16_t hx) {
    repeat([&] { send_write_hx(hx); });
}

// Has no repeat of its own, so that callers can make it part of a larger repeated group, as the
// chunk routines do.
void Hcs08Bdm::send_write_hx(std::uint16_t hx) {
    bdm_put_byte(BdcCommand::WRITE_HX);
    bdm_put_byte(hi(hx));
    bdm_send_last_byte(lo(hx));
}

void Hcs08Bdm::bdm_write_block(std::uint16_t address, std::span<const std::uint8_t> data) {
    if (data.empty()) return;
    bool blocks = false;
    // A policy, when set, decides alone; the cable and security checks below are then not made
    // here.
    if (block_policy_) {
        blocks = block_policy_->use_blocks(*this, address, data.size(), true);
    } else {
        const bool programmer_skips_test = cable_kind().request_blocks &&
                                           identity.cable_version_major == 6 && identity.cable_version_minor >= 25;
        // The order of the tests matters: target_is_secured may have to read target memory, and
        // that is avoided when the cable cannot do blocks or the programmer skips the test.
        blocks = identity.cable_block_capable && (programmer_skips_test || !target_is_secured());
    }
    if (!blocks) {
        for (std::size_t i = 0; i < data.size(); ++i)
            bdm_write_byte(static_cast<std::uint16_t>(address + i), data[i]);
        return;
    }
    const BlockChunk chunk = chunk_sizes();
    const bool parallel = on_parallel();
    const std::uint16_t kept_hx = parallel ? block_keep_hx() : 0;
    std::span<const std::uint8_t> block = data;
    // Cables below major version 5 get an even count: of 5 bytes at 0x1000, the fifth goes alone
    // to 0x1004 and a block of 4 remains. A single byte leaves an empty block, and the loop does
    // not run.
    if (identity.cable_version_major < 5 && (data.size() & 1)) {
        bdm_write_byte(static_cast<std::uint16_t>(address + data.size() - 1), data.back());
        block = data.first(data.size() - 1);
    }
    for (std::size_t offset = 0; offset < block.size(); offset += chunk.write) {
        // One below the chunk's first address, because the cable writes from the address after it.
        // Data at 0x1000 with a write chunk of 256 gives 0x0FFF, then 0x10FF.
        const auto start = static_cast<std::uint16_t>(address - 1 + offset);
        block_write_chunk(start, block.subspan(offset, std::min(chunk.write, block.size() - offset)));
    }
    if (parallel) block_restore_hx(kept_hx);
}

void Hcs08Bdm::bdm_read_block(std::uint16_t address, std::span<std::uint8_t> buffer) {
    if (buffer.empty()) return;
    const bool blocks = block_policy_ ? block_policy_->use_blocks(*this, address, buffer.size(), false)
                                      : identity.cable_block_capable && !target_is_secured();
    if (!blocks) {
        for (std::size_t i = 0; i < buffer.size(); ++i) buffer[i] = bdm_read_byte(static_cast<std::uint16_t>(address + i));
        return;
    }
    const BlockChunk chunk = chunk_sizes();
    const bool parallel = on_parallel();
    const std::uint16_t kept_hx = parallel ? block_keep_hx() : 0;
    std::span<std::uint8_t> block = buffer;
    // An odd last byte is read alone whatever the cable version, unlike in bdm_write_block,
    // because block_read_chunk stores bytes in pairs. chunk.read has to be even for the same
    // reason.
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
// Pairs a read command with the way its reply is unpacked: PC, SP and H:X use the full word, CCR
// and A just the upper byte.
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
         r.h = static_cast<std::uint8_t>(w >> 8);
         r.x = static_cast<std::uint8_t>(w);
     }},
};
} // namespace

void Hcs08Bdm::bdm_read_registers() {
    for (const RegisterRead& r : kRegisterReads) {
        repeat([&] {
            bdm_send_last_byte(r.command);
            bdm_receive_reply();
        });
        r.store(regs, static_cast<std::uint16_t>(link_state.reply_word));
    }
}

void Hcs08Bdm::bdm_read_pc_sp() {
    // Relies on PC and SP being the first two table rows; moving them would load other registers
    // here.
    for (const RegisterRead& r : std::span(kRegisterReads).first(2)) {
        repeat([&] {
            bdm_send_last_byte(r.command);
            bdm_receive_reply();
        });
        r.store(regs, static_cast<std::uint16_t>(link_state.reply_word));
    }
}

// Sends what regs holds, as the other register writes below do, so the caller sets the field
// first.
void Hcs08Bdm::bdm_write_pc() {
    repeat([&] {
        bdm_put_byte(BdcCommand::WRITE_PC);
        bdm_put_byte(hi(regs.pc));
        bdm_send_last_byte(lo(regs.pc));
    });
}

void Hcs08Bdm::bdm_write_sp() {
    repeat([&] {
        bdm_put_byte(BdcCommand::WRITE_SP);
        bdm_put_byte(hi(regs.sp));
        bdm_send_last_byte(lo(regs.sp));
    });
}

void Hcs08Bdm::bdm_write_ccr() {
    repeat([&] {
        bdm_put_byte(BdcCommand::WRITE_CCR);
        bdm_send_last_byte(regs.ccr);
    });
}

void Hcs08Bdm::bdm_write_a() {
    repeat([&] {
        bdm_put_byte(BdcCommand::WRITE_A);
        bdm_send_last_byte(regs.a);
    });
}

void Hcs08Bdm::bdm_write_hx() {
    repeat([&] {
        bdm_put_byte(BdcCommand::WRITE_HX);
        bdm_put_byte(regs.h);
        bdm_send_last_byte(regs.x);
    });
}

void Hcs08Bdm::bdm_write_pc_sp() {
    bdm_write_pc();
    bdm_write_sp();
}

void Hcs08Bdm::bdm_write_registers() {
    bdm_write_pc_sp();
    bdm_write_ccr();
    bdm_write_a();
    bdm_write_hx();
}

std::uint16_t Hcs08Bdm::bdm_read_status_word() {
    repeat([&] {
        bdm_send_last_byte(BdcCommand::READ_STATUS);
        bdm_receive_reply();
    });
    return static_cast<std::uint16_t>(link_state.reply_word);
}

std::uint8_t Hcs08Bdm::bdm_read_status() {
    const auto value = static_cast<std::uint8_t>(bdm_read_status_word() >> 8);
    link_state.reply_word = value;
    return value;
}

void Hcs08Bdm::bdm_write_control(std::uint8_t value) {
    repeat([&] {
        bdm_put_byte(BdcCommand::WRITE_CONTROL);
        // Bit 0 is forced on whatever the caller passes: 0xC8 goes out as 0xC9.
        bdm_send_last_byte(static_cast<std::uint8_t>(value | 0x01));
    });
}

std::uint16_t Hcs08Bdm::bdm_read_bkpt() {
    repeat([&] {
        bdm_send_last_byte(BdcCommand::READ_BKPT);
        bdm_receive_reply();
    });
    return static_cast<std::uint16_t>(link_state.reply_word);
}

void Hcs08Bdm::bdm_write_bkpt(std::uint16_t value) {
    repeat([&] {
        bdm_put_byte(BdcCommand::WRITE_BKPT);
        bdm_put_byte(hi(value));
        bdm_send_last_byte(lo(value));
    });
}

bool Hcs08Bdm::bdm_status_active() {
    cable_poll_reset();
    // Cleared first, so that a read that brings no reply counts as not active instead of reusing
    // the bits of an earlier reply.
    link_state.reply_word = 0;
    const bool active = (bdm_read_status() & Bdcscr::BDMACT) != 0;
    cable_poll_reset();
    return active;
}

bool Hcs08Bdm::bdm_wait_active() {
    for (int i = 0; i < 200; ++i) {
        if (debugger_build() ? bdm_target_halted() : bdm_status_active()) return true;
    }
    return false;
}

// Returns false for a key press as well as for the time limit, so the caller cannot tell the two
// apart. The status is polled before either test, so even a limit of 0 gets one poll.
bool Hcs08Bdm::bdm_wait_active_or_key(std::uint32_t limit_ms) {
    link_state.reply_word = 0;
    PollWait wait(state_.clock(), limit_ms);
    for (;;) {
        if (bdm_status_active()) {
            last_routine_wait_ = wait.waited();
            return true;
        }
        if (poll_keyboard(state_)) return false;
        if (wait.over()) return false;
        // Between polls the program's events run and time passes (a real cable), so the wait
        // never spins on the link.
        poll_pause(wait.waited(), last_routine_wait_);
    }
}

// When the first wait fails, polling goes on for ms / 2 rounds with 1 ms between them: 500 gives
// up to 250 polls. Nothing is returned, so a caller has to ask for the state itself.
void Hcs08Bdm::bdm_wait_active_ms(std::uint32_t ms, std::uint32_t limit_ms) {
    if (bdm_wait_active_or_key(limit_ms)) return;
    state_.write_status_line(" Canceling ... ");
    for (std::uint32_t i = 0; i < ms / 2; ++i) {
        if (bdm_status_active()) return;
        delay_ms(1);
    }
}

void Hcs08Bdm::bdm_go() {
    if (debugger_build()) run.target_stopped = false;
    // Once the target runs, the cached security answer may be out of date, so the next
    // target_is_secured call must read the target again.
    security.security_test_pending = true;
    repeat([&] {
        cable_poll_reset();
        bdm_send_last_byte(BdcCommand::GO);
    });
    // With batching on, GO is flushed at once so that it does not wait for later commands.
    if (batching()) bdm_flush_packets();
    if (debugger_build() && run.resync_after_go) {
        cable_poll_reset();
        settle_ms(100);
        bdm_set_clock(clock.sync_ms);
        cable_poll_reset();
    }
}

bool Hcs08Bdm::target_is_secured() {
    if (security.security_test_pending) {
        // In ncl08_mode a reset vector that reads 0 counts as secured. Otherwise the low two bits
        // of FOPT decide, and binary 10 alone means unsecured: 0xFE is unsecured, 0xFF is secured.
        // The answer is kept until bdm_go marks the test as pending again.
        if (security.ncl08_mode)
            security.target_secured = bdm_read_word(TargetAddress::RESET_VECTOR) == 0;
        else
            security.target_secured = (bdm_read_byte(TargetAddress::FOPT) & 0x03) != 0x02;
        security.security_test_pending = false;
    }
    return security.target_secured;
}

} // namespace varnok::hcs08::bdm
