/*
 * Models the flash command sequence over a byte image indexed by absolute address. array_write()
 * latches address and data, an FCMD write picks the command, and writing FCBEF to FSTAT launches
 * it; a step out of order raises FACCERR and drops the sequence. launch() checks protection and
 * sets a finish time, and complete() later changes the image. No timer runs, so array writes and
 * register accesses first call update_pending() to apply a command that has come due.
 */
#include "sim/onchip/flash_controller.h"

#include <algorithm>

namespace varnok::sim {

using namespace fstat;

FlashController::FlashController(FlashGeometry geometry, std::function<std::uint64_t()> now)
    : geometry_(std::move(geometry)), now_(std::move(now)) {
    // The image must also hold the nvopt and nvprot bytes, even where they lie beyond the last
    // range, because reset() reads them.
    const std::uint64_t size = std::max<std::uint64_t>(
        flash_end(), std::max<std::uint64_t>(geometry_.nvopt, geometry_.nvprot) + 1);
    image_.assign(size, 0xFF);
    stuck_zero_.assign(size, 0);
    reset();
}

std::uint64_t FlashController::flash_end() const {
    std::uint64_t end = 0;
    for (const auto& r : geometry_.ranges)
        end = std::max<std::uint64_t>(end, std::uint64_t{r.start} + r.size);
    return end;
}

bool FlashController::is_flash(std::uint32_t address) const {
    return std::any_of(geometry_.ranges.begin(), geometry_.ranges.end(),
                       [&](const FlashRange& r) { return r.contains(address); });
}

// Bytes that fall outside the flash ranges are skipped but still use up an address, so the rest
// land where they belong. Protection and the command state play no part here.
void FlashController::load(std::uint32_t address, std::span<const std::uint8_t> bytes) {
    for (std::uint8_t b : bytes) {
        if (is_flash(address))
            image_[address] = static_cast<std::uint8_t>(b & ~stuck_zero_[address]);
        ++address;
    }
    ++generation_;
}

void FlashController::erase_all_directly() {
    for (const auto& r : geometry_.ranges) {
        for (std::uint32_t a = r.start; a < r.end(); ++a)
            image_[a] = static_cast<std::uint8_t>(0xFF & ~stuck_zero_[a]);
    }
    ++generation_;
}

// Goes through peek_register() so that a successful blank check counts, although fopt_ itself
// still holds the value loaded at reset.
bool FlashController::secured() const {
    return (peek_register(flash_reg::FOPT) & 0x03) != geometry_.sec_unsecured;
}

void FlashController::set_stuck_zero(std::uint32_t address, std::uint8_t mask) {
    if (address >= image_.size())
        return;
    // The new mask replaces the earlier one. Bits dropped from it stay 0 in the image until the
    // next erase or load, since programming cannot set them.
    stuck_zero_[address] = mask;
    image_[address] &= static_cast<std::uint8_t>(~mask);
    ++generation_;
}

// The image survives, and a command still in progress is dropped without touching it. New nvopt
// and nvprot bytes in flash reach FOPT and FPROT only through this reload.
void FlashController::reset() {
    fcdiv_ = 0;
    const std::uint8_t nvopt = image_[geometry_.nvopt];
    fopt_ = static_cast<std::uint8_t>(nvopt & 0xC3);
    fprot_ = image_[geometry_.nvprot];
    fcnfg_ = 0;
    fstat_ = FCBEF | FCCF;
    fcmd_ = 0;
    state_ = State::Idle;
    pending_ = Pending::None;
    unsecured_by_blank_check_ = false;
}

// The first protected address: FPDIS set protects nothing; otherwise everything from
// (FPS + 1) protection steps below the top of the address space covered by FPS.
std::uint64_t FlashController::protected_from(std::uint8_t fprot) const {
    if (fprot & 0x01) // FPDIS
        return flash_end();
    // FPS has 7 bits, hence 128 steps. With 512-byte steps and flash ending at 0x10000, bottom is
    // 0 and FPROT 0x80 (FPS 64) gives 64 * 512 + 512 = 0x8200.
    const std::uint64_t top = std::uint64_t{geometry_.protection_step} * 128;
    const std::uint64_t bottom = top > flash_end() ? 0 : flash_end() - top;
    return bottom + static_cast<std::uint64_t>(fprot >> 1) * geometry_.protection_step + geometry_.protection_step;
}

std::uint64_t FlashController::bus_cycles_per_flash_clock(std::uint8_t divider) const {
    // Divider 0x13 gives 19 + 1 = 20 bus cycles; 0x4B has the times-8 bit set and gives (11 + 1) *
    // 8 = 96.
    const std::uint64_t div = (divider & 0x3F) + 1u;
    return (divider & 0x40) ? div * 8 : div;
}

// Going back to Idle throws the latched sequence away, so the program has to start again from the
// array write.
void FlashController::access_error() {
    fstat_ |= FACCERR;
    state_ = State::Idle;
    ++counters_.access_errors;
}

void FlashController::array_write(std::uint32_t address, std::span<const std::uint8_t> bytes) {
    update_pending();
    if (!is_flash(address) || bytes.empty())
        return;
    // While an error flag stands, array writes are ignored without counting a new error; the flag
    // has to be cleared first, through FSTAT or by a reset.
    if (fstat_ & (FACCERR | FPVIOL))
        return;
    // FCBEF is clear while a command runs, so a write during one is an access error, as is a
    // second write before the launch.
    if (!divider_loaded() || state_ != State::Idle || !(fstat_ & FCBEF)) {
        access_error();
        return;
    }
    if (bytes.size() > sizeof latch_data_ || !is_flash(address + static_cast<std::uint32_t>(bytes.size() - 1))) {
        access_error();
        return;
    }
    latch_address_ = address;
    latch_size_ = bytes.size();
    std::copy(bytes.begin(), bytes.end(), latch_data_);
    state_ = State::Latched;
}

// Has no side effects: a command that is due but not yet applied still shows as busy here, whereas
// read_register() applies it first.
std::uint8_t FlashController::peek_register(unsigned offset) const {
    switch (offset) {
    case flash_reg::FCDIV:
        return fcdiv_;
    case flash_reg::FOPT:
        return unsecured_by_blank_check_
                   ? static_cast<std::uint8_t>((fopt_ & ~0x03) | geometry_.sec_unsecured)
                   : fopt_;
    case flash_reg::FCNFG:
        return fcnfg_;
    case flash_reg::FPROT:
        return fprot_;
    case flash_reg::FSTAT:
        return fstat_;
    case flash_reg::FCMD:
        return fcmd_;
    default:
        return 0;
    }
}

std::uint8_t FlashController::read_register(unsigned offset) {
    update_pending();
    return peek_register(offset);
}

void FlashController::write_register(unsigned offset, std::uint8_t value) {
    update_pending();
    switch (offset) {
    case flash_reg::FCDIV:
        if (state_ != State::Idle) {
            access_error();
            return;
        }
        // Bit 7 is set whatever was written, so a loaded divider of 0 still differs from the reset
        // value.
        if (!divider_loaded()) // write-once until the next reset
            fcdiv_ = static_cast<std::uint8_t>(0x80 | (value & 0x7F));
        return;
    case flash_reg::FCNFG:
        fcnfg_ = static_cast<std::uint8_t>(value & 0x20);
        return;
    case flash_reg::FPROT:
        // Protection can only grow until the next reset.
        if (protected_from(value) <= protected_from(fprot_))
            fprot_ = value;
        return;
    case flash_reg::FCMD:
        if (state_ != State::Latched) {
            access_error();
            return;
        }
        if (value != flash_cmd::BlankCheck && value != flash_cmd::ByteProgram && value != flash_cmd::BurstProgram &&
            value != flash_cmd::PageErase && value != flash_cmd::MassErase) {
            access_error();
            return;
        }
        fcmd_ = value;
        state_ = State::CommandWritten;
        return;
    case flash_reg::FSTAT:
        // FACCERR and FPVIOL clear when written with 1; FCBEF written with 1 launches.
        fstat_ &= static_cast<std::uint8_t>(~(value & (FACCERR | FPVIOL)));
        // The error flags were cleared just above. In Idle, FCBEF written together with an error
        // flag therefore counts as a plain clear, while FCBEF alone is an access error.
        if (value & FCBEF) {
            if (state_ == State::CommandWritten && !(fstat_ & (FACCERR | FPVIOL)))
                launch();
            else if (state_ != State::Idle || !(value & (FACCERR | FPVIOL)))
                access_error();
        }
        return;
    default:
        return;
    }
}

void FlashController::launch() {
    // The sequence ends here even if protection refuses the command, so a retry needs a new array
    // write.
    state_ = State::Idle;
    const std::uint64_t limit = protected_from(fprot_);
    const bool needs_unprotected = fcmd_ != flash_cmd::BlankCheck;
    if (needs_unprotected) {
        // A mass erase is refused unless the protected area starts at the very end of flash; the
        // other commands are judged by the latched address.
        const bool hit = fcmd_ == flash_cmd::MassErase ? limit != flash_end() : latch_address_ >= limit;
        if (hit) {
            fstat_ |= FPVIOL;
            ++counters_.protection_errors;
            return;
        }
    }
    fstat_ &= static_cast<std::uint8_t>(~(FCBEF | FCCF | FBLANK));
    std::uint64_t flash_clocks = 1;
    switch (fcmd_) {
    case flash_cmd::ByteProgram: flash_clocks = 9; break;
    // A burst runs at 4 flash clocks a command only while the next command waits in the
    // controller's buffer; this controller takes one command at a time, so each burst
    // command starts a new burst and takes a byte program's time.
    case flash_cmd::BurstProgram: flash_clocks = 9; break;
    case flash_cmd::PageErase: flash_clocks = 4000; break;
    case flash_cmd::MassErase: flash_clocks = 20000; break;
    default: break;
    }
    pending_ = Pending::Command;
    // With divider 0x13 a byte program takes 9 * 20 = 180 bus cycles. Without real timing, the
    // update_pending() call below finishes the command before launch() returns.
    done_at_ = real_timing_ ? now_() + flash_clocks * bus_cycles_per_flash_clock(fcdiv_) : 0;
    update_pending();
}

// Skips the latch and command steps and the protection check, and takes its timing from the
// caller's divider instead of FCDIV.
void FlashController::start_external_mass_erase(std::uint8_t divider) {
    // A command that is already due must be applied before fcmd_ is overwritten, because
    // complete() picks its action from that field.
    update_pending();
    external_erase_ = true;
    fcmd_ = flash_cmd::MassErase;
    state_ = State::Idle;
    fstat_ &= static_cast<std::uint8_t>(~(FCBEF | FCCF | FBLANK));
    pending_ = Pending::Command;
    done_at_ = real_timing_ ? now_() + 20000 * bus_cycles_per_flash_clock(divider) : 0;
    update_pending();
}

void FlashController::update_pending() {
    if (pending_ == Pending::None)
        return;
    if (real_timing_ && now_() < done_at_)
        return;
    complete();
}

void FlashController::complete() {
    pending_ = Pending::None;
    switch (fcmd_) {
    case flash_cmd::ByteProgram:
    case flash_cmd::BurstProgram:
        for (std::size_t i = 0; i < latch_size_; ++i)
            image_[latch_address_ + i] &= latch_data_[i]; // programming only ever clears bits
        ++counters_.programs;
        ++generation_;
        break;
    case flash_cmd::PageErase: {
        // The mask needs a power-of-two page size: with 512, address 0x1234 gives page 0x1200. The
        // 64-bit counter below keeps a page at the top of the 32-bit range from wrapping to 0.
        const std::uint32_t page = latch_address_ & ~(geometry_.page_size - 1);
        for (std::uint64_t a = page; a < std::uint64_t{page} + geometry_.page_size && a < image_.size(); ++a) {
            if (is_flash(static_cast<std::uint32_t>(a)))
                image_[a] = static_cast<std::uint8_t>(0xFF & ~stuck_zero_[a]);
        }
        ++counters_.page_erases;
        ++generation_;
        break;
    }
    case flash_cmd::MassErase:
        erase_all_directly();
        ++counters_.mass_erases;
        // The debug interface's erase leaves a blank part, which it reports unsecured.
        if (external_erase_)
            unsecured_by_blank_check_ = true;
        external_erase_ = false;
        break;
    case flash_cmd::BlankCheck: {
        bool blank = true;
        for (const auto& r : geometry_.ranges) {
            // The first byte that is not 0xFF also stops the loop for each later range, so blank
            // cannot turn true again.
            for (std::uint32_t a = r.start; a < r.end() && blank; ++a)
                blank = image_[a] == 0xFF;
        }
        if (blank) {
            fstat_ |= FBLANK;
            // A verified blank array cannot hold secrets: the part reads as unsecured until reset.
            unsecured_by_blank_check_ = true;
        }
        ++counters_.blank_checks;
        break;
    }
    default:
        break;
    }
    // The flags come back only after the image has changed, so a program that polls for FCCF sees
    // the finished result.
    fstat_ |= FCBEF | FCCF;
}

} // namespace varnok::sim
