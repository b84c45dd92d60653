/*
 * Models the on-chip debug module: two address comparators, a trigger and an eight-word FIFO of
 * addresses where the program left its straight path. Writing the control register with both DBGEN
 * and ARM set starts a capture. From then on before_instruction() tests each address for the
 * trigger, change_of_flow() records into the FIFO, and register reads take the words out. The FIFO
 * is a ring that starts at head_, and count_ follows how many of its words are valid.
 */
#include "sim/hcs08/debug_module.h"

#include <algorithm>

namespace varnok::sim::hcs08 {

void DebugModule::reset() { *this = DebugModule{}; }

std::uint8_t DebugModule::peek_register(unsigned offset) const {
    const std::uint16_t oldest = read_end().address;
    switch (offset) {
    case dbg_reg::CAH: return static_cast<std::uint8_t>(a_ >> 8);
    case dbg_reg::CAL: return static_cast<std::uint8_t>(a_);
    case dbg_reg::CBH: return static_cast<std::uint8_t>(b_ >> 8);
    case dbg_reg::CBL: return static_cast<std::uint8_t>(b_);
    case dbg_reg::FH: return static_cast<std::uint8_t>(oldest >> 8);
    case dbg_reg::FL: return static_cast<std::uint8_t>(oldest);
    // ARM is reported from armed_, not from the value last written, because a capture can end by
    // itself.
    case dbg_reg::C: return static_cast<std::uint8_t>((c_ & ~dbgc::ARM) | (armed_ ? dbgc::ARM : 0));
    case dbg_reg::T: return t_;
    case dbg_reg::S:
        return static_cast<std::uint8_t>((af_ ? dbgs::AF : 0) | (bf_ ? dbgs::BF : 0) | (armed_ ? dbgs::ARMF : 0) |
                                         (count_ & 0x0F));
    default: return 0;
    }
}

// The rings are compared from each head on, so equal contents at different positions in the array
// still match; probe_idle_loop() relies on this to recognise a repeated state.
bool DebugModule::behaves_as(const DebugModule& o) const {
    if (a_ != o.a_ || b_ != o.b_ || c_ != o.c_ || t_ != o.t_ || armed_ != o.armed_ || triggered_ != o.triggered_ ||
        a_seen_ != o.a_seen_ || af_ != o.af_ || bf_ != o.bf_ || count_ != o.count_ || read_high_ != o.read_high_ ||
        sample_ != o.sample_)
        return false;
    for (std::size_t i = 0; i < fifo_.size(); ++i) {
        const Word& w = fifo_[(head_ + i) % fifo_.size()];
        const Word& v = o.fifo_[(o.head_ + i) % o.fifo_.size()];
        if (w.address != v.address || w.valid != v.valid)
            return false;
    }
    return true;
}

std::uint8_t DebugModule::read_register(unsigned offset) {
    const std::uint8_t v = peek_register(offset);
    // Reading the low byte of the FIFO shifts it on by one word.
    if (offset == dbg_reg::FL) {
        // Shifting out an empty word must not lower the count, or it would go below the number of
        // valid words.
        if (read_end().valid)
            --count_;
        advance(Word{});
    }
    return v;
}

std::uint8_t DebugModule::read_sample(unsigned offset, std::uint16_t pc) {
    // The high byte latches the whole address and the low byte comes from that latch, so FH has to
    // be read first for the two to belong together.
    if (offset == dbg_reg::FH) {
        sample_ = pc;
        return static_cast<std::uint8_t>(pc >> 8);
    }
    return static_cast<std::uint8_t>(sample_);
}

void DebugModule::write_register(unsigned offset, std::uint8_t value) {
    switch (offset) {
    case dbg_reg::CAH: a_ = static_cast<std::uint16_t>((a_ & 0x00FF) | value << 8); break;
    case dbg_reg::CAL: a_ = static_cast<std::uint16_t>((a_ & 0xFF00) | value); break;
    case dbg_reg::CBH: b_ = static_cast<std::uint16_t>((b_ & 0x00FF) | value << 8); break;
    case dbg_reg::CBL: b_ = static_cast<std::uint16_t>((b_ & 0xFF00) | value); break;
    case dbg_reg::C:
        c_ = value;
        if ((value & dbgc::DBGEN) && (value & dbgc::ARM)) {
            // Arming starts a fresh capture.
            armed_ = true;
            triggered_ = a_seen_ = af_ = bf_ = false;
            fifo_.fill(Word{});
            head_ = 0;
            count_ = 0;
        } else {
            // Disarming keeps the FIFO and the flags, so the captured history can still be read.
            armed_ = false;
        }
        break;
    case dbg_reg::T: t_ = value; break;
    default: break;
    }
}

bool DebugModule::matches(std::uint16_t pc) {
    const bool hit_a = pc == a_;
    const bool hit_b = pc == b_;
    // The flags latch comparator hits in whatever trigger mode, until the next arming or reset.
    af_ = af_ || hit_a;
    bf_ = bf_ || hit_b;
    switch (t_ & 0x0F) {
    case 0x0: // A only
    case 0x5: // A and B data
    case 0x6: // A and not B data
        return hit_a;
    case 0x1: return hit_a || hit_b;
    case 0x2: // A then B
    case 0x4: // A then event-only B
        // a_seen_ is set before the test, so one address equal to both A and B triggers at once.
        if (hit_a)
            a_seen_ = true;
        return a_seen_ && hit_b;
    case 0x3: return hit_b; // event-only B
    case 0x7: return pc >= a_ && pc <= b_;
    case 0x8: return pc < a_ || pc > b_;
    default: return false;
    }
}

bool DebugModule::before_instruction(std::uint16_t pc) {
    if (!active() || triggered_)
        return false;
    if (!matches(pc))
        return false;
    triggered_ = true;
    if (!(t_ & dbgt::BEGIN))
        armed_ = false; // trigger at the end: the FIFO holds the history up to here
    return (c_ & dbgc::BRKEN) != 0;
}

void DebugModule::change_of_flow(std::uint16_t from) {
    if (!active())
        return;
    const bool begin = t_ & dbgt::BEGIN;
    if (begin && !triggered_)
        return; // capture starts at the trigger
    record(from);
    if (begin && count_ == fifo_.size())
        armed_ = false; // FIFO full ends a begin-trigger capture
}

void DebugModule::record(std::uint16_t address) {
    // The word at the read end drops out: the newest eight stay.
    if (read_end().valid)
        --count_;
    advance(Word{address, true});
    ++count_;
}

} // namespace varnok::sim::hcs08
