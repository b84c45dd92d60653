// Module addresses, the blocking rule, bracketed reads and the programming buffer.
#include "programmer/common/module_access.h"

#include <algorithm>

#include "base/session_state.h"

namespace varnok::programmer {

// ModuleEngine passes itself as the target, so the reads and routine runs made here go back
// through the engine.
ModuleAccess::ModuleAccess(ModuleTarget& target, ModuleDescription& module, const algorithm::AlgorithmSettings& settings,
                           SessionState& state, ModuleAccessOptions options)
    : target_(target), module_(module), settings_(settings), state_(state), options_(options) {}

// ---- addresses ------------------------------------------------------------------------------

bool ModuleAccess::address_in_module(std::uint32_t a) {
    const std::uint64_t base = module_.base;
    matched_range_ = 0;
    const auto& ranges = settings_.address_ranges;
    // Without ranges the whole module counts and matched_range_ stays 0. The size test comes
    // first: with base 0 and size 0 the end would wrap to the largest 64-bit value and admit any
    // address.
    if (ranges.empty()) return module_.size() != 0 && a >= base && a <= base + module_.size() - 1;
    bool found = false;
    for (std::size_t i = 0; i < ranges.size(); ++i) {
        if (a >= base + ranges[i].low && a <= base + ranges[i].high) {
            // Counted from 1, since 0 means no range matched. The loop runs on, so of overlapping
            // ranges the last one is kept.
            matched_range_ = static_cast<int>(i) + 1;
            found = true;
        }
    }
    return found;
}

bool ModuleAccess::address_in_preserve_range(std::uint32_t a) const {
    const std::uint64_t base = module_.base;
    return std::any_of(settings_.preserve_ranges.begin(), settings_.preserve_ranges.end(),
                       [&](const auto& r) { return a >= base + r.low && a <= base + r.high; });
}

// With base 0 and start $8000, object address $10 is chip address $8010. Unsigned wrap keeps the
// pair exact inverses even when start is below base.
std::uint32_t ModuleAccess::chip_address(std::uint32_t a) const { return a - module_.base + module_.start(); }
std::uint32_t ModuleAccess::object_address(std::uint32_t chip) const { return chip - module_.start() + module_.base; }

// The mask covers the address bits inside a block: 7 stands for blocks of 8 bytes. Outside the
// blocking range 0 means no alignment.
std::uint32_t ModuleAccess::blocking_mask_at(std::uint32_t chip) const {
    return chip >= blocking_low_ && chip <= blocking_high_ ? blocking_mask_ : 0;
}

void ModuleAccess::set_blocking_mask(std::uint32_t mask, std::uint32_t low, std::uint32_t high) {
    blocking_mask_ = mask;
    blocking_low_ = low;
    blocking_high_ = high;
    blocking_on_ = true;
}

std::uint8_t ModuleAccess::read_chip_byte(std::uint32_t chip) {
    target_.prepare_target_access(chip);
    const std::uint8_t value = target_.target_read_byte(target_.read_address(chip));
    target_.finish_target_access();
    return value;
}

// ---- programming buffer ----------------------------------------------------------------------

void ModuleAccess::reset_buffer() {
    // Drops bytes not yet programmed, so a caller that wants them flushes first. The -1 matches no
    // address and makes the next byte start a block.
    error = false;
    host_buffer_.clear();
    expected_next_ = -1;
    staged_ = 0;
}

void ModuleAccess::gap_fill_to(std::uint32_t address) {
    const std::uint32_t target = address;
    // The caller ensures that expected_next_ is below the address; the loop stops only on equality
    // or an error.
    for (auto a = static_cast<std::uint32_t>(expected_next_); a != target && !error; ++a) {
        current_address = a;
        buffer_program_byte(read_chip_byte(chip_address(a)));
    }
    current_address = target;
}

void ModuleAccess::program_byte(std::uint8_t value) {
    const std::uint32_t a = current_address;
    if (a < range_low || a > range_high || !address_in_module(a) ||
        (!skip_preserve && address_in_preserve_range(a))) {
        // A skipped byte ends the block, so what was staged before it is programmed now.
        flush_program_buffer();
        current_address = a + 1;
        return;
    }
    if (options_.gap_fill && !host_buffer_.empty() && expected_next_ >= 0 &&
        static_cast<std::int64_t>(a) != expected_next_ && blocking_on_) {
        const std::uint32_t mask = blocking_mask_at(chip_address(a));
        const auto expected = static_cast<std::uint32_t>(expected_next_);
        // With mask 7 and equal base and start, byte $1006 after $1002 is in the same block, so
        // $1003 to $1005 are read from the chip and staged. $1009 would not be, and starts a new
        // block.
        if (expected < a && (chip_address(expected) & ~mask) == (chip_address(a) & ~mask)) gap_fill_to(a);
        if (error) return;
    }
    buffer_program_byte(value);
}

void ModuleAccess::buffer_program_byte(std::uint8_t value) {
    const std::size_t limit = std::min<std::size_t>(module_.buffer_size(), options_.host_buffer_bytes);
    if (limit == 0) {
        error = true;  // no RAM buffer to program from
        return;
    }
    // The first byte after a reset also comes here: nothing is staged, so no routine runs, but the
    // flush sets block_start_.
    if (host_buffer_.size() >= limit || static_cast<std::int64_t>(current_address) != expected_next_) {
        flush_program_buffer();
        if (error) return;
    }
    // With a mask of $FFFFFF80, a block begun at $1070 ends after $107F.
    if (settings_.boundary_given && !host_buffer_.empty() &&
        (current_address & settings_.boundary_mask) != (block_start_ & settings_.boundary_mask)) {
        flush_program_buffer();
        if (error) return;
    }
    if (host_buffer_.empty() && (blocking_on_ || module_.entry(table::word_program))) {
        const std::uint32_t chip = chip_address(current_address);
        // Mask 7 and chip address $8003 give 3: the bytes at $8000 to $8002 go in first and the
        // block starts 3 lower.
        const std::uint32_t unaligned = blocking_mask_at(chip) & chip;
        if (unaligned != 0) {
            // The block starts at the aligned address with the chip's present bytes.
            const std::uint32_t aligned = current_address - unaligned;
            for (std::uint32_t a = aligned; a != current_address; ++a)
                host_buffer_.push_back(read_chip_byte(chip_address(a)));
            block_start_ = aligned;
        }
    }
    host_buffer_.push_back(value);
    ++current_address;
    expected_next_ = current_address;
}

void ModuleAccess::flush_program_buffer() {
    if (!host_buffer_.empty()) {
        target_.target_write_block(module_.ram_buffer(), host_buffer_);
        staged_ = static_cast<std::uint32_t>(host_buffer_.size());
    }
    if (blocking_on_ && staged_ != 0) {
        // The block ends on an aligned address: the chip's present bytes complete it.
        for (;;) {
            const std::uint32_t chip = chip_address(block_start_ + staged_);
            // Five bytes from $8000 with mask 7 are completed by the three at $8005 to $8007. The
            // RAM buffer's size also ends the loop.
            if ((blocking_mask_at(chip) & chip) == 0 || staged_ >= module_.buffer_size()) break;
            target_.target_write_byte(module_.ram_buffer() + staged_, read_chip_byte(chip));
            ++staged_;
        }
    }
    run_program_routine();
    host_buffer_.clear();
    expected_next_ = -1;
    block_start_ = current_address;
}

void ModuleAccess::run_program_routine() {
    if (staged_ == 0) return;
    if (show_block_address) {
        const std::string where = target_.progress_text(block_start_);
        // There are as many backspaces as the text is long, so that one block's address overwrites
        // the last.
        state_.write_status_text(std::string(where.size(), '\b') + where);
    }
    const std::uint32_t pc = target_.load_routine(module_.program_routine(), true);
    // A key press fails the block even when the routine reported success.
    if (!target_.run_program_routine(pc, chip_address(block_start_), staged_) || poll_keyboard(state_)) {
        error = true;  // the block is not confirmed: the staged count stays
        return;
    }
    staged_ = 0;
    ++blocks_programmed;
}

} // namespace varnok::programmer
