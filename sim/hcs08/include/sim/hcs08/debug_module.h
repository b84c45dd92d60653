#pragma once
// The on-chip debug module's basics: two address comparators, a trigger, an eight-entry
// change-of-flow FIFO and an optional break request.
//
// Comparators match instruction addresses (opcode fetches); the FIFO records the address of
// each instruction that changed the flow of the program (taken branch, jump, call, return,
// interrupt entry). As on the chip, the FIFO is an eight-word shift register: a capture
// enters at the far end and pushes the others toward the read end, and reading the low byte
// shifts it on by one. After n < 8 captures the read end holds 8 - n empty words before the
// n addresses, oldest first; the status count says how many of the words are addresses.
#include <array>
#include <cstddef>
#include <cstdint>

namespace varnok::sim::hcs08 {

namespace dbg_reg {
inline constexpr unsigned CAH = 0, CAL = 1, CBH = 2, CBL = 3, FH = 4, FL = 5, C = 6, T = 7, S = 8, Count = 9;
}
namespace dbgc {
inline constexpr std::uint8_t DBGEN = 0x80, ARM = 0x40, TAG = 0x20, BRKEN = 0x10;
}
namespace dbgt {
inline constexpr std::uint8_t TRGSEL = 0x80, BEGIN = 0x40;
}
namespace dbgs {
inline constexpr std::uint8_t AF = 0x80, BF = 0x40, ARMF = 0x20;
}

class DebugModule {
public:
    std::uint8_t read_register(unsigned offset);
    std::uint8_t peek_register(unsigned offset) const;
    void write_register(unsigned offset, std::uint8_t value);
    void reset();

    // True while the module wants to see instructions (enabled and armed).
    bool active() const { return (c_ & dbgc::DBGEN) && armed_; }
    // Before each instruction; returns true when the trigger asks the CPU to break.
    bool before_instruction(std::uint16_t pc);
    void change_of_flow(std::uint16_t from);

    unsigned fifo_count() const { return count_; }
    // Both modules answer every read and write alike from now on: the same registers and
    // the same FIFO words from the read end (where the ring starts does not matter).
    bool behaves_as(const DebugModule& other) const;

    // Enabled, not armed and with no captured word left to read, the FIFO registers sample
    // the program counter instead (PC profiling, which first reads the FIFO empty): reading
    // the high byte takes the sample, the low byte reads its rest.
    bool sampling() const { return (c_ & dbgc::DBGEN) && !armed_ && count_ == 0; }
    std::uint8_t read_sample(unsigned offset, std::uint16_t pc);

private:
    bool matches(std::uint16_t pc);
    void trigger();
    void record(std::uint16_t address);

    std::uint16_t a_ = 0, b_ = 0;
    std::uint8_t c_ = 0, t_ = 0;
    bool armed_ = false, triggered_ = false, a_seen_ = false, af_ = false, bf_ = false;
    struct Word {
        std::uint16_t address = 0;
        bool valid = false;
    };
    // A ring: fifo_[head_] is the read end, the newest word sits just before it. A change of
    // flow comes every few instructions while the module is armed; it moves no words.
    std::array<Word, 8> fifo_{};
    std::size_t head_ = 0;
    unsigned count_ = 0; // valid words in fifo_
    Word& read_end() { return fifo_[head_]; }
    const Word& read_end() const { return fifo_[head_]; }
    // The read end's word leaves; `next` takes its place at the write end.
    void advance(Word next) {
        fifo_[head_] = next;
        head_ = (head_ + 1) % fifo_.size();
    }
    std::uint8_t read_high_ = 0;
    std::uint16_t sample_ = 0;
};

} // namespace varnok::sim::hcs08
