// Module addresses, the access brackets, routine runs and the programming buffer.
#include "programmer/hcs08/module_access.h"

#include "base/session_state.h"
#include "probe/hcs08/algorithm_file.h"
#include "probe/hcs08/bdm.h"

namespace varnok::programmer::hcs08 {

namespace {
std::uint16_t low16(std::uint32_t v) { return static_cast<std::uint16_t>(v); }
} // namespace

ModuleAccess::ModuleAccess(bdm::Hcs08Bdm& bdm, bdm::AlgorithmLoader& loader, ModuleDescription& module,
                           SessionState& state)
    : bdm_(bdm), loader_(loader), module_(module), state_(state) {}

const bdm::AlgorithmInfo& ModuleAccess::info() const { return loader_.info; }

// ---- addresses ------------------------------------------------------------------------------

bool ModuleAccess::address_in_module(std::uint32_t a) {
    // The base is widened to 64 bits so that base plus a range offset cannot wrap past the 32-bit
    // limit and accept a low address by mistake.
    const std::uint64_t base = module_.base;
    matched_range_ = 0;
    const auto& ranges = info().address_ranges;
    // Without declared ranges the whole module counts, and matched_range_ stays 0 even for a hit,
    // so 0 alone is no sign of a miss. The size test matters at base 0: there 0 + 0 - 1 would wrap
    // to the largest 64-bit value and an empty module would accept any address.
    if (ranges.empty()) return module_.size() != 0 && a >= base && a <= base + module_.size() - 1;
    bool found = false;
    for (std::size_t i = 0; i < ranges.size(); ++i) {
        // Range limits are offsets from the module base, both ends included. The loop goes on
        // after a hit, so where ranges overlap the last match leaves its number, counted from 1.
        if (a >= base + ranges[i].low && a <= base + ranges[i].high) {
            matched_range_ = static_cast<int>(i) + 1;
            found = true;
        }
    }
    return found;
}

bool ModuleAccess::address_in_preserve_range(std::uint32_t a) const {
    const std::uint64_t base = module_.base;
    for (const auto& r : info().preserve_ranges)
        if (a >= base + r.low && a <= base + r.high) return true;
    return false;
}

// Object addresses count from module_.base, chip addresses from module_.start(). With base 0x1000
// and start 0xC000, object address 0x1010 is chip address 0xC010. Unsigned wrap-around keeps the
// result right when start lies below base, and object_address is the exact inverse.
std::uint32_t ModuleAccess::chip_address(std::uint32_t a) const { return a - module_.base + module_.start(); }
std::uint32_t ModuleAccess::object_address(std::uint32_t chip) const { return chip - module_.start() + module_.base; }

// Reads through paging keep the masked bits and add a fixed value: with mask 0x3FFF and value
// 0x8000, chip address 0x14123 is read at 0x8123. The programming routine is not given this
// address but the plain chip address.
std::uint32_t ModuleAccess::read_address(std::uint32_t chip) const {
    return info().paging_given ? (chip & info().paging_mask) + info().paging_value : chip;
}

// The mask holds the low address bits that must be 0 at the start of a block, so mask 7 means
// blocks of 8 bytes. Outside the limits it is 0, which makes any address count as aligned.
std::uint32_t ModuleAccess::blocking_mask_at(std::uint32_t chip) const {
    return chip >= blocking_low_ && chip <= blocking_high_ ? blocking_mask_ : 0;
}

void ModuleAccess::set_blocking_mask(std::uint32_t mask, std::uint32_t low, std::uint32_t high) {
    blocking_mask_ = mask;
    blocking_low_ = low;
    blocking_high_ = high;
    blocking_on_ = true;
}

// ---- access brackets ------------------------------------------------------------------------

void ModuleAccess::apply_pages(std::uint32_t chip) {
    const auto& e = info().eeprom_paging;
    // The applied flag keeps a second call from saving the register again: it would then save the
    // changed value and restore_pages would put that back for good.
    if (e.given && chip >= 0x10000 && !eeprom_page_applied_) {
        const auto reg = low16(e.page_register);
        eeprom_page_saved_ = bdm_.bdm_read_byte(reg);
        bdm_.bdm_write_byte(reg, static_cast<std::uint8_t>(eeprom_page_saved_ | e.bit_mask));
        eeprom_page_applied_ = true;
    }
    const auto& f = info().flash_paging;
    const std::uint16_t low = low16(chip);
    // The window is compared with the low 16 bits, while bits 16 to 23 select the page: chip
    // address 0x029000 in a window of 0x8000 to 0xBFFF writes page 2. A page already applied is
    // not changed, so restore_pages must run before an address in another page is used.
    if (f.given && !flash_page_applied_ && low >= f.window_low && low <= f.window_high) {
        flash_page_saved_ = bdm_.bdm_read_byte(f.page_register);
        bdm_.bdm_write_byte(f.page_register, static_cast<std::uint8_t>(chip >> 16));
        flash_page_applied_ = true;
    }
}

void ModuleAccess::restore_pages() {
    if (eeprom_page_applied_) {
        bdm_.bdm_write_byte(low16(info().eeprom_paging.page_register), eeprom_page_saved_);
        eeprom_page_applied_ = false;
    }
    if (flash_page_applied_) {
        bdm_.bdm_write_byte(info().flash_paging.page_register, flash_page_saved_);
        flash_page_applied_ = false;
    }
}

void ModuleAccess::prepare_target_access(std::uint32_t chip) {
    // The hook finds the low half of the chip address in the second parameter word, and it runs
    // before the pages are switched.
    if (const std::uint32_t routine = module_.entry(table::pre_access)) {
        bdm_.bdm_write_word(low16(module_.parameter_area() + 2), low16(chip));
        run_routine(loader_.load_algorithm_routine(routine, true), true, RoutineWait::access_hook);
    }
    apply_pages(chip);
}

void ModuleAccess::finish_target_access() {
    // The mirror of prepare_target_access: the hook runs first, while the pages are still
    // switched, and the old page values come back afterwards.
    if (const std::uint32_t routine = module_.entry(table::post_access))
        run_routine(loader_.load_algorithm_routine(routine, true), false, RoutineWait::access_hook);
    restore_pages();
}

// One byte costs a full bracket, hooks included. A hook run overwrites bdm_.regs, so registers
// meant for another routine must be set after the last call of this method.
std::uint8_t ModuleAccess::read_chip_byte(std::uint32_t chip) {
    prepare_target_access(chip);
    const std::uint8_t value = bdm_.bdm_read_byte(low16(read_address(chip)));
    finish_target_access();
    return value;
}

// ---- routines ---------------------------------------------------------------------------------

bool ModuleAccess::run_routine(std::uint32_t pc, bool all_registers, RoutineWait wait) {
    // A reconnection while the routine runs resets the target: whatever the routine did
    // then is unknown, so the run counts as failed.
    const std::uint64_t recoveries = bdm_.stats.recoveries;
    bdm_.regs.pc = low16(pc);
    // Callers that pass input in registers, such as H:X in run_program_routine, need the full
    // write; without it their values would stay on the host.
    if (all_registers) bdm_.bdm_write_registers();
    else bdm_.bdm_write_pc_sp();
    bdm_.bdm_go();
    bool back = false;
    switch (wait) {
    case RoutineWait::until_key: back = bdm_.bdm_wait_active_or_key(kRoutineLimitMs); break;
    case RoutineWait::long_run:
        bdm_.bdm_wait_active_ms(2000, kRoutineLimitMs);
        back = bdm_.bdm_status_active();
        break;
    // The second wait, which a key can end, starts if the first did not see the routine stop.
    case RoutineWait::access_hook: back = bdm_.bdm_wait_active() || bdm_.bdm_wait_active_or_key(kRoutineLimitMs); break;
    }
    bdm_.bdm_poll_hook();
    // A routine still running when the wait gave up is stopped, so the registers and memory
    // can be read again.
    if (!back) bdm_.bdm_enter_background();
    // Callers take the routine's results from this read: run_program_routine looks at H:X,
    // device_block_crc at A.
    bdm_.bdm_read_registers();
    return back && bdm_.stats.recoveries == recoveries;
}

// ---- programming buffer ----------------------------------------------------------------------

void ModuleAccess::reset_buffer() {
    error = false;
    host_buffer_.clear();
    // No 32-bit address equals -1, so the next byte goes through flush_program_buffer, which with
    // nothing staged just sets block_start_ to the current address. Range limits, skip_preserve
    // and current_address are left alone and are the caller's to set.
    expected_next_ = -1;
    staged_ = 0;
}

void ModuleAccess::gap_fill_to(std::uint32_t address) {
    const std::uint32_t target = address;
    // Rewrites the chip's present bytes between the expected address and the target, so the block
    // has no hole. buffer_program_byte moves current_address, hence the assignment in each round
    // and the final one. The bytes bypass the range and preserve checks of program_byte.
    for (auto a = static_cast<std::uint32_t>(expected_next_); a != target && !error; ++a) {
        current_address = a;
        buffer_program_byte(read_chip_byte(chip_address(a)));
    }
    current_address = target;
}

void ModuleAccess::program_byte(std::uint8_t value) {
    const std::uint32_t a = current_address;
    // A byte that may not be programmed is dropped, but the address still advances, so a caller
    // can feed consecutive bytes without checking. What was collected before it is programmed
    // first, because the run of addresses ends here.
    if (a < range_low || a > range_high || !address_in_module(a) ||
        (!skip_preserve && address_in_preserve_range(a))) {
        flush_program_buffer();
        current_address = a + 1;
        return;
    }
    if (!host_buffer_.empty() && expected_next_ >= 0 && static_cast<std::int64_t>(a) != expected_next_ &&
        blocking_on_) {
        const std::uint32_t mask = blocking_mask_at(chip_address(a));
        const auto expected = static_cast<std::uint32_t>(expected_next_);
        // With mask 7, expected chip address 0x1003 and new address 0x1006, the bytes at 0x1003 to
        // 0x1005 are filled in and the block is programmed once. A jump backwards or into another
        // block is left to buffer_program_byte, which flushes.
        if (expected < a && (chip_address(expected) & ~mask) == (chip_address(a) & ~mask)) gap_fill_to(a);
        if (error) return;
    }
    buffer_program_byte(value);
}

void ModuleAccess::buffer_program_byte(std::uint8_t value) {
    const std::size_t limit = std::min<std::size_t>(module_.buffer_size(), kHostBufferBytes);
    if (limit == 0) {
        error = true;  // no RAM buffer to program from
        return;
    }
    // A block must be contiguous, since the routine gets just a start address and a count. A full
    // buffer or a jump in the address therefore programs what is there.
    if (host_buffer_.size() >= limit || static_cast<std::int64_t>(current_address) != expected_next_) {
        flush_program_buffer();
        if (error) return;
    }
    const auto& inf = info();
    // Start and current address must agree in the masked bits. With mask 0xFF80, a block begun at
    // 0x1070 is flushed when the address reaches 0x1080, so it does not cross that boundary.
    if (inf.boundary_given && !host_buffer_.empty() &&
        (current_address & inf.boundary_mask) != (block_start_ & inf.boundary_mask)) {
        flush_program_buffer();
        if (error) return;
    }
    // Applies to the first byte of a block. With mask 7 and chip address 0x1003, three present
    // bytes are read from 0x1000 on, block_start_ moves back by 3 and the new value becomes the
    // fourth byte.
    if (host_buffer_.empty() && (blocking_on_ || module_.entry(table::word_program))) {
        const std::uint32_t chip = chip_address(current_address);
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
        bdm_.bdm_write_block(low16(module_.ram_buffer()), host_buffer_);
        staged_ = static_cast<std::uint32_t>(host_buffer_.size());
    }
    if (blocking_on_ && staged_ != 0) {
        // The block ends on an aligned address: the chip's present bytes complete it.
        for (;;) {
            // The filling bytes go straight into target RAM behind the staged ones. With mask 7
            // and 5 bytes from 0x1000, the chip's bytes at 0x1005 to 0x1007 raise the count to 8.
            // A full RAM buffer ends the filling early.
            const std::uint32_t chip = chip_address(block_start_ + staged_);
            if ((blocking_mask_at(chip) & chip) == 0 || staged_ >= module_.buffer_size()) break;
            bdm_.bdm_write_byte(low16(module_.ram_buffer() + staged_), read_chip_byte(chip));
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
    state_.write_status_text("\b\b\b\b\b" + bdm::AlgorithmLoader::paged_address_text(block_start_));
    const std::uint32_t pc = loader_.load_algorithm_routine(module_.program_routine(), true);
    const std::uint32_t chip = chip_address(block_start_);
    const std::uint32_t params = module_.parameter_area();
    // The routine takes the RAM buffer address, the low half of the chip address and the byte
    // count as words, and the upper half of the address in H:X. Chip address 0x00021200 gives word
    // 0x1200, H = 0 and X = 2.
    bdm_.bdm_write_word(low16(params), low16(module_.ram_buffer()));
    bdm_.bdm_write_word(low16(params + 2), low16(chip));
    bdm_.bdm_write_word(low16(params + 4), low16(staged_));
    bdm_.regs.h = static_cast<std::uint8_t>(chip >> 24);
    bdm_.regs.x = static_cast<std::uint8_t>(chip >> 16);
    const bool back = run_routine(pc, true, RoutineWait::long_run);
    // The routine reports success by returning 0 in H:X. A key press raises the same error flag,
    // which also stops gap_fill_to and buffer_program_byte.
    if (!back || bdm_.target_hx_value() != 0 || poll_keyboard(state_)) {
        error = true;  // the block is not confirmed: the staged count stays
        return;
    }
    staged_ = 0;
    ++blocks_programmed;
}

} // namespace varnok::programmer::hcs08
