/*
 * Simulates the target in memory, so that the debugger's requests can be answered and counted
 * without hardware. Memory, register and run-control requests go through op(), which counts the
 * transfer and throws once the link is down; memory bytes then pass through read_cell() and
 * write_cell(), which apply the rules of each address range. load(), peek() and poke() go straight
 * to the array and skip both. Nothing runs on its own: resume() only marks the CPU as running, and
 * instructions are executed inside begin_step() and status(), so a resumed program advances only
 * when it is polled.
 */
#pragma once
// A small HCS08 behind the target operation table and the cable's link control: 64 KB with RAM, flash that ignores plain writes,
// registers, unimplemented holes, a write-once option register and the debug module's FIFO;
// a CPU that knows a handful of instructions; the BDC status bits, its breakpoint register
// and the debug module's tag comparators; and faults to inject (a lost link, a reset behind
// the debugger's back). It counts the transfers the debugger asks for.
#include <array>
#include <chrono>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "platform/clock.h"
#include "base/session_state.h"
#include "probe/hcs08/hcs08_register_numbers.h"
#include "probe/interface/debug_target.h"
#include "session/hcs08/link_control.h"
#include "session/hcs08/memory_access.h"

namespace varnok::hcs08::testing {

class FakeHcs08 final : public TargetOperations, public Hcs08LinkControl {
public:
    static constexpr std::uint16_t kRamStart = 0x0080, kRamEnd = 0x107F;
    static constexpr std::uint16_t kFlashStart = 0xC000;
    static constexpr std::uint16_t kSopt = 0x1802;

    // The clock is not owned and must outlive this object. With null, execute() leaves time alone.
    explicit FakeHcs08(VirtualClock* clock = nullptr) : clock_(clock) { mem_.fill(0); }

    // ---- test set-up and inspection ----
    void load(std::uint16_t address, std::vector<std::uint8_t> bytes) {
        // The 16-bit address wraps, so a load of two bytes at $FFFF puts the second at $0000.
        // Flash can be filled this way because write_cell() is not involved.
        for (auto b : bytes) mem_[address++] = b;
    }
    std::uint8_t peek(std::uint16_t address) const { return mem_[address]; }
    void poke(std::uint16_t address, std::uint8_t v) { mem_[address] = v; }
    bool implemented(std::uint16_t a) const {
        return a <= kRamEnd || (a >= 0x1800 && a <= 0x184F) || a >= kFlashStart;
    }
    struct Regs {
        std::uint8_t a = 0, h = 0, x = 0, ccr = 0x68;
        std::uint16_t sp = 0xFF, pc = 0;
    } cpu;
    // The methods here keep running and bdmact opposite: halt_cpu(), resume() and
    // reset_behind_back() set both together. A test that sets one directly must set the other.
    bool enbdm = true, bdmact = true, running = false;
    std::uint8_t control = 0x08;  // BKPTEN, FTS, CLKSW as written
    std::uint16_t bkpt = 0;
    int instructions_per_poll = 50;
    bool secured = false, sync_ok = true, port_opens = true, connect_ok = true;
    std::uint8_t voltage = 166;
    int version_major = 6, version_minor = 3;
    std::uint16_t divider = 9;
    // Set by the first accepted write to kSopt and cleared by a successful connect(), after which
    // one write is taken again.
    bool sopt_written = false;
    // Addresses whose writes are dropped (memory that stops taking writes after a check).
    std::vector<std::uint16_t> write_protected;

    // Raw cable commands (_SEND8, _12R): each byte with the time-out of a last byte (0 for
    // the others), the reply words handed out in turn, whether the transfer goes through.
    std::vector<std::pair<std::uint8_t, std::uint32_t>> cable_bytes;
    std::vector<std::uint16_t> cable_replies;
    bool cable_ok = true;

    std::uint16_t last_block_address = 0;
    std::size_t last_block_size = 0;
    // Counters.
    std::uint64_t transfers = 0, byte_reads = 0, block_reads = 0, writes = 0, fifo_reads = 0;
    std::uint64_t goes = 0, traces = 0, status_reads = 0, clock_syncs = 0;
    void reset_counters() { transfers = byte_reads = block_reads = writes = fifo_reads = goes = traces = status_reads = clock_syncs = 0; }

    // After `n` more operations, every operation throws until restore_link().
    void fail_after(int n) { ops_left_ = n; }
    void restore_link() { ops_left_ = -1; link_down_ = false; }
    bool link_down() const { return link_down_; }
    // The target is reset and runs its program; the debugger does not know.
    void reset_behind_back() {
        // There is no op() here, so the event costs no transfer. With enbdm off, halt() returns
        // false until connect(), enable_bdc() or a BDCSCR write turns it on again.
        enbdm = false;
        bdmact = false;
        running = true;
        cpu.pc = static_cast<std::uint16_t>(mem_[0xFFFE] << 8 | mem_[0xFFFF]);
    }

    // ---- the target operation table ----
    std::string_view core_name() const override { return "HCS08"; }
    bool connect() override {
        op();
        if (!connect_ok) return false;
        enbdm = true;
        halt_cpu();
        // Registers return to their defaults and the PC comes from the reset vector, high byte
        // first: $C0, $00 at $FFFE gives $C000. Memory, bkpt and control keep their contents.
        cpu = Regs{};
        cpu.pc = static_cast<std::uint16_t>(mem_[0xFFFE] << 8 | mem_[0xFFFF]);
        sopt_written = false;
        return true;
    }
    bool reconnect() override { return halt(); }
    bool reset() override { return connect(); }
    bool halt() override {
        op();
        if (!enbdm) return false;
        halt_cpu();
        return true;
    }
    void resume() override {
        op();
        ++goes;
        if (!bdmact) return;
        bdmact = false;
        running = true;
    }
    bool step() override {
        // A step costs two transfers, one in begin_step() and one in status(). begin_step() does
        // not consult stops_here(), so a step can leave an address that holds a breakpoint.
        begin_step();
        return status() == TargetState::halted;
    }
    void begin_step() override {
        op();
        ++traces;
        if (bdmact) execute();
    }
    TargetState status() override {
        op();
        if (running) {
            for (int i = 0; i < instructions_per_poll && running; ++i) {
                // Checked before each instruction, so the CPU halts with the PC on the breakpoint
                // and that instruction not yet executed. A resume() from such an address therefore
                // stops again at the first poll unless a step comes first.
                if (stops_here()) {
                    halt_cpu();
                    break;
                }
                execute();
                if (!running) break;
            }
        }
        return bdmact ? TargetState::halted : TargetState::running;
    }

    // Words and longs are byte accesses, high byte first, as the background commands make them.
    std::optional<std::uint32_t> read_memory(std::uint32_t a, AccessSize size) override {
        const auto n = static_cast<std::uint32_t>(size);
        // The last byte must be at or below $FFFF: a word at $FFFE passes, while at $FFFF it is
        // refused before a transfer is counted.
        if (a + n > 0x10000) return std::nullopt;
        std::uint32_t value = 0;
        bool failed = false;
        // A failed byte does not end the loop, so the transfer count and the FIFO effects are
        // those of the full size.
        for (std::uint32_t i = 0; i < n; ++i) {
            const std::uint16_t b = read_byte(static_cast<std::uint16_t>(a + i));
            failed = failed || b > 0xFF;
            value = value << 8 | (b & 0xFF);
        }
        if (failed) return std::nullopt;
        return value;
    }
    bool write_memory(std::uint32_t a, AccessSize size, std::uint32_t value) override {
        const auto n = static_cast<std::uint32_t>(size);
        if (a + n > 0x10000) return false;
        for (std::uint32_t i = 0; i < n; ++i) {
            op();
            ++writes;
            // The shift picks the high byte first: for the word $1234, i = 0 shifts by 8 and
            // writes $12, i = 1 writes $34. A cell that refuses the write goes unreported, so only
            // reading back reveals it.
            write_cell(static_cast<std::uint16_t>(a + i), static_cast<std::uint8_t>(value >> (8 * (n - 1 - i))));
        }
        return true;
    }
    bool read_block(std::uint32_t a, std::span<std::uint8_t> out) override {
        if (a + out.size() > 0x10000) return false;
        op();
        ++block_reads;
        last_block_address = static_cast<std::uint16_t>(a);
        last_block_size = out.size();
        for (std::size_t i = 0; i < out.size(); ++i) {
            const std::uint16_t v = read_cell(static_cast<std::uint16_t>(a + i));
            if (v > 0xFF) return false;
            out[i] = static_cast<std::uint8_t>(v);
        }
        return true;
    }
    bool write_block(std::uint32_t a, std::span<const std::uint8_t> data) override {
        if (a + data.size() > 0x10000) return false;
        op();
        ++writes;
        for (auto b : data) write_cell(static_cast<std::uint16_t>(a++), b);
        return true;
    }

    std::span<const TargetRegister> registers() const override { return kRegisters; }
    std::optional<std::uint32_t> read_register(unsigned n) override {
        op();
        if (n >= hcs08_register::kCount) return std::nullopt;
        return register_value(n);
    }
    bool read_all_registers(std::span<std::uint32_t> values) override {
        op();
        if (values.size() < hcs08_register::kCount) return false;
        for (unsigned n = 0; n < hcs08_register::kCount; ++n) values[n] = register_value(n);
        return true;
    }
    bool write_register(unsigned n, std::uint32_t v) override {
        op();
        switch (n) {
        case hcs08_register::kA: cpu.a = static_cast<std::uint8_t>(v); break;
        case hcs08_register::kHx:
            cpu.h = static_cast<std::uint8_t>(v >> 8);
            cpu.x = static_cast<std::uint8_t>(v);
            break;
        case hcs08_register::kSp: cpu.sp = static_cast<std::uint16_t>(v); break;
        case hcs08_register::kPc: cpu.pc = static_cast<std::uint16_t>(v); break;
        case hcs08_register::kCcr: cpu.ccr = static_cast<std::uint8_t>(v); break;
        default: return false;
        }
        return true;
    }
    unsigned pc_register() const override { return hcs08_register::kPc; }

    // The controller's breakpoint, with BKPTEN in its control register.
    unsigned hardware_breakpoint_slots() const override { return 1; }
    bool set_hardware_breakpoint(unsigned slot, std::uint32_t address) override {
        if (slot != 0 || address > 0xFFFF) return false;
        // The address is written before BKPTEN is set. The 0xA0 in the next write also contains
        // the enbdm bit, so setting a breakpoint turns background mode on.
        write_debug_register(hcs08_debug_register::kBkpt, address);
        write_debug_register(hcs08_debug_register::kBdcscr, bdcscr_value() | 0xA0);
        return true;
    }
    bool clear_hardware_breakpoint(unsigned slot) override {
        if (slot != 0) return false;
        write_debug_register(hcs08_debug_register::kBdcscr, bdcscr_value() & ~0x20u);
        return true;
    }
    std::optional<std::uint32_t> read_debug_register(unsigned n) override {
        if (n == hcs08_debug_register::kBdcscr) {
            op();
            ++status_reads;
            return bdcscr_value();
        }
        if (n == hcs08_debug_register::kBkpt) {
            op();
            return bkpt;
        }
        return std::nullopt;
    }
    bool write_debug_register(unsigned n, std::uint32_t v) override {
        if (n == hcs08_debug_register::kBdcscr) {
            op();
            enbdm = (v & 0x80) != 0;
            // Bit 0x40, which reports bdmact, is not taken over, so writing back a value read from
            // this register neither halts nor resumes the CPU.
            control = v & 0x38;
            return true;
        }
        if (n == hcs08_debug_register::kBkpt) {
            op();
            bkpt = static_cast<std::uint16_t>(v);
            return true;
        }
        return false;
    }

    // ---- the link control ----
    bool open_port(int) override {
        op();
        return port_opens;
    }
    void init_transport() override { op(); }
    bool set_clock(std::uint32_t) override {
        op();
        ++clock_syncs;
        return sync_ok;
    }
    void enable_bdc() override {
        op();
        enbdm = true;
    }
    // Answers without op(), so it can be asked after the link is lost and does not throw.
    bool link_good() override { return !link_down_; }
    bool target_is_secured() override {
        op();
        return secured;
    }
    void close_link() override { op(); }
    std::uint8_t target_voltage_reading() override { return voltage; }
    int cable_version_major() const override { return version_major; }
    int cable_version_minor() const override { return version_minor; }
    void send_cable_byte(std::uint8_t b) override {
        op();
        cable_bytes.emplace_back(b, 0);
    }
    void send_cable_last_byte(std::uint8_t b, std::uint32_t timeout_ms) override {
        op();
        cable_bytes.emplace_back(b, timeout_ms);
    }
    std::uint16_t receive_cable_word() override {
        if (cable_replies.empty()) return 0xFFFF;
        const std::uint16_t w = cable_replies.front();
        cable_replies.erase(cable_replies.begin());
        return w;
    }
    bool cable_transfer_ok() override { return cable_ok; }
    std::uint16_t clock_divider() const override { return divider; }
    void set_clock_divider(std::uint16_t d) override { divider = d; }

private:
    static constexpr TargetRegister kRegisters[hcs08_register::kCount] = {
        {"A", 8}, {"HX", 16}, {"SP", 16}, {"PC", 16}, {"CCR", 8}};
    std::uint32_t register_value(unsigned n) const {
        switch (n) {
        case hcs08_register::kA: return cpu.a;
        case hcs08_register::kHx: return static_cast<std::uint32_t>(cpu.h << 8 | cpu.x);
        case hcs08_register::kSp: return cpu.sp;
        case hcs08_register::kPc: return cpu.pc;
        default: return cpu.ccr;
        }
    }
    // The initial state reads as 0x80 | 0x40 | 0x08 = 0xC8.
    std::uint32_t bdcscr_value() const { return (enbdm ? 0x80u : 0u) | (bdmact ? 0x40u : 0u) | (control & 0x38u); }
    // One byte access: 0..255, or kReadFailed.
    std::uint16_t read_byte(std::uint16_t a) {
        op();
        ++byte_reads;
        return read_cell(a);
    }
    void op() {
        ++transfers;
        // The operation that brings the count to 0 already throws: after fail_after(3) two go
        // through and the third fails. In a multi-byte write_memory() the bytes written before
        // that stay written.
        if (ops_left_ > 0 && --ops_left_ == 0) link_down_ = true;
        if (link_down_) throw CommandException("Target link lost.");
    }
    std::uint16_t read_cell(std::uint16_t a) {
        // The result is 16 bits wide so that a failure differs from the byte $FF; callers test for
        // values above $FF.
        if (!implemented(a)) return kReadFailed;
        if (a == 0x1814 || a == 0x1815) {
            ++fifo_reads;
            // Enabled and not armed, the FIFO samples the PC (the profiler's reads).
            if ((mem_[0x1816] & 0xC0) != 0x80) return 0;
            // Reading the high byte latches the PC and the low byte comes from the same latch, so
            // $1814 must be read before $1815. With the PC at $C123 they give $C1 and $23.
            if (a == 0x1814) sample_ = cpu.pc;
            return a == 0x1814 ? sample_ >> 8 : sample_ & 0xFF;
        }
        return mem_[a];
    }
    void write_cell(std::uint16_t a, std::uint8_t v) {
        if (!implemented(a) || a >= kFlashStart) return;  // flash needs its command sequence
        // This check comes before the option register's, so a dropped write does not use up its
        // single one.
        for (auto p : write_protected)
            if (p == a) return;
        if (a == kSopt) {
            if (sopt_written) return;
            sopt_written = true;
        }
        mem_[a] = v;
    }
    void halt_cpu() {
        running = false;
        bdmact = true;
    }
    bool stops_here() const {
        if ((control & 0x20) && cpu.pc == bkpt) return true;
        const std::uint8_t dbgc = mem_[0x1816];
        if ((dbgc & 0xF0) == 0xF0) {  // DBGEN, ARM, TAG, BRKEN
            const std::uint16_t a = static_cast<std::uint16_t>(mem_[0x1810] << 8 | mem_[0x1811]);
            const std::uint16_t b = static_cast<std::uint16_t>(mem_[0x1812] << 8 | mem_[0x1813]);
            if (cpu.pc == a || cpu.pc == b) return true;
        }
        return false;
    }
    std::uint8_t fetch() { return mem_[cpu.pc++]; }
    void set_nz(std::uint8_t v) {
        cpu.ccr = static_cast<std::uint8_t>((cpu.ccr & ~0x06) | (v & 0x80 ? 0x04 : 0) | (v == 0 ? 0x02 : 0));
    }
    void execute() {
        if (clock_) clock_->advance(std::chrono::microseconds(1));
        const std::uint16_t at = cpu.pc;
        // This local hides the member op(): running the program costs the debugger no transfers.
        const std::uint8_t op = fetch();
        switch (op) {
        case 0x9D: break;  // NOP
        case 0x20: {       // BRA
            const auto r = static_cast<std::int8_t>(fetch());
            // The offset counts from the byte after the operand: 20 FE at $0100 gives $0102 - 2 =
            // $0100, a loop onto itself.
            cpu.pc = static_cast<std::uint16_t>(cpu.pc + r);
            break;
        }
        case 0x26: {  // BNE
            // Fetched even when the branch is not taken, so that the PC moves past the operand.
            const auto r = static_cast<std::int8_t>(fetch());
            if (!(cpu.ccr & 0x02)) cpu.pc = static_cast<std::uint16_t>(cpu.pc + r);
            break;
        }
        case 0xCC: {  // JMP ext
            // Fetched in its own statement because the operands of | may be evaluated in either
            // order, and the high byte has to come first.
            const std::uint16_t hi = fetch();
            cpu.pc = static_cast<std::uint16_t>(hi << 8 | fetch());
            break;
        }
        case 0xCD: {  // JSR ext
            const std::uint16_t hi = fetch();
            const auto target = static_cast<std::uint16_t>(hi << 8 | fetch());
            // Low byte first, then high, with SP left at the next free byte. A return address of
            // $0103 with SP = $FF stores $03 at $FF and $01 at $FE and leaves SP at $FD. The push
            // goes straight to mem_, so write_cell()'s rules do not apply.
            mem_[cpu.sp--] = static_cast<std::uint8_t>(cpu.pc);
            mem_[cpu.sp--] = static_cast<std::uint8_t>(cpu.pc >> 8);
            cpu.pc = target;
            break;
        }
        case 0x81: {  // RTS
            const std::uint16_t hi = mem_[++cpu.sp];
            cpu.pc = static_cast<std::uint16_t>(hi << 8 | mem_[++cpu.sp]);
            break;
        }
        case 0xA6: cpu.a = fetch(); set_nz(cpu.a); break;  // LDA #
        case 0xC7: {                                         // STA ext
            const std::uint16_t hi = fetch();
            // A program's store obeys the same rules as the debugger's writes, so it cannot change
            // flash and can use up the option register's write.
            write_cell(static_cast<std::uint16_t>(hi << 8 | fetch()), cpu.a);
            set_nz(cpu.a);
            break;
        }
        case 0x4C: set_nz(++cpu.a); break;  // INCA
        case 0x4A: set_nz(--cpu.a); break;  // DECA
        case 0x82: halt_cpu(); break;       // BGND: PC is past it
        default:
            cpu.pc = at;  // unknown: stop at it
            halt_cpu();
            break;
        }
    }

    VirtualClock* clock_;
    std::array<std::uint8_t, 0x10000> mem_{};
    std::uint16_t sample_ = 0;
    int ops_left_ = -1;
    bool link_down_ = false;
};

}  // namespace varnok::hcs08::testing
