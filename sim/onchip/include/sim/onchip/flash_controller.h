#pragma once
// The on-chip flash array and its controller, as the HCS08 parts and the ColdFire V1 parts
// carry it: clock divider written once, command sequence (latch a write to the array, FCMD,
// launch through FSTAT), programming that only clears bits, page and mass erase, blank check,
// access and protection errors, and the security option.
#include <cstdint>
#include <functional>
#include <span>
#include <vector>

namespace varnok::sim {

namespace fstat {
inline constexpr std::uint8_t FCBEF = 0x80;
inline constexpr std::uint8_t FCCF = 0x40;
inline constexpr std::uint8_t FPVIOL = 0x20;
inline constexpr std::uint8_t FACCERR = 0x10;
inline constexpr std::uint8_t FBLANK = 0x04;
} // namespace fstat

namespace flash_cmd {
inline constexpr std::uint8_t BlankCheck = 0x05;
inline constexpr std::uint8_t ByteProgram = 0x20;
inline constexpr std::uint8_t BurstProgram = 0x25;
inline constexpr std::uint8_t PageErase = 0x40;
inline constexpr std::uint8_t MassErase = 0x41;
} // namespace flash_cmd

// Register offsets from the part's flash register base.
namespace flash_reg {
inline constexpr unsigned FCDIV = 0, FOPT = 1, FCNFG = 3, FPROT = 4, FSTAT = 5, FCMD = 6, Count = 7;
}

struct FlashRange {
    std::uint32_t start = 0;
    std::uint32_t size = 0;
    bool contains(std::uint32_t a) const { return a >= start && a - start < size; }
    std::uint32_t end() const { return start + size; } // one past the last address
};

// Where a part keeps its flash and its non-volatile option bytes.
struct FlashGeometry {
    std::vector<FlashRange> ranges;      // one flash block, possibly in several pieces
    std::uint32_t page_size = 512;       // erase granularity
    std::uint32_t nvprot = 0xFFBD;       // copied into FPROT at reset
    std::uint32_t nvopt = 0xFFBF;        // copied into FOPT at reset
    std::uint8_t sec_unsecured = 0x02;   // FOPT SEC bits meaning "unsecured"
    // FPROT: each step of FPS protects this many bytes more, counted down from the top.
    std::uint32_t protection_step = 512;
};

class FlashController {
public:
    // `now` gives the current bus cycle count, used when commands take real time.
    FlashController(FlashGeometry geometry, std::function<std::uint64_t()> now);

    // The array, indexed by CPU address (only the geometry's ranges are flash).
    std::uint8_t* storage() { return image_.data(); }
    std::span<const std::uint8_t> image() const { return image_; }
    const FlashGeometry& geometry() const { return geometry_; }
    bool is_flash(std::uint32_t address) const;
    // Load contents directly (what a production programmer leaves behind), flash semantics off.
    void load(std::uint32_t address, std::span<const std::uint8_t> bytes);
    void erase_all_directly();

    // Array write side: every CPU or debug write to a flash address lands here. It only
    // starts a command; the array itself never changes here. A part with a wider array
    // latches up to four bytes at once (a program command then programs all of them).
    void array_write(std::uint32_t address, std::uint8_t value) { array_write(address, std::span(&value, 1)); }
    void array_write(std::uint32_t address, std::span<const std::uint8_t> bytes);

    std::uint8_t read_register(unsigned offset);
    std::uint8_t peek_register(unsigned offset) const;
    void write_register(unsigned offset, std::uint8_t value);

    // Reset: FCDIV unlocked, FOPT and FPROT loaded from NVOPT and NVPROT.
    void reset();

    // Secured when FOPT's SEC bits (as read now) are not the unsecured pattern.
    bool secured() const;
    bool divider_loaded() const { return fcdiv_ & 0x80; }
    // Commands complete at once unless real timing is on; then they take the published
    // number of flash clock cycles, derived from FCDIV and the bus clock.
    void set_real_timing(bool on) { real_timing_ = on; }
    bool real_timing() const { return real_timing_; }
    bool busy() const { return pending_ != Pending::None; }
    // The bus cycle count at which the running command completes (0: at the next look).
    std::uint64_t busy_until() const { return done_at_; }
    // Let a running command complete when its time has come (reads and writes do this too).
    void poll() { update_pending(); }
    // A mass erase started from outside (the ColdFire V1 debug interface's erase request),
    // with the flash clock divider it gives; the controller's own registers are not involved.
    void start_external_mass_erase(std::uint8_t divider);

    // Fault injection: bits that stay 0 whatever is erased or programmed.
    void set_stuck_zero(std::uint32_t address, std::uint8_t mask);

    struct Counters {
        unsigned programs = 0, page_erases = 0, mass_erases = 0, blank_checks = 0, access_errors = 0,
                 protection_errors = 0;
    };
    const Counters& counters() const { return counters_; }
    // Grows by one whenever the array changes (so an owner can drop code translated from it).
    std::uint32_t generation() const { return generation_; }

private:
    enum class State { Idle, Latched, CommandWritten };
    enum class Pending { None, Command };

    void access_error();
    void launch();
    void complete();
    void update_pending();
    std::uint64_t protected_from(std::uint8_t fprot) const;
    std::uint64_t bus_cycles_per_flash_clock(std::uint8_t divider) const;
    std::uint64_t flash_end() const;

    FlashGeometry geometry_;
    std::function<std::uint64_t()> now_;
    std::vector<std::uint8_t> image_;
    std::vector<std::uint8_t> stuck_zero_;
    std::uint8_t fcdiv_ = 0, fopt_ = 0, fcnfg_ = 0, fprot_ = 0xFF, fstat_ = fstat::FCBEF | fstat::FCCF, fcmd_ = 0;
    State state_ = State::Idle;
    std::uint32_t latch_address_ = 0;
    std::uint8_t latch_data_[4] = {};
    std::size_t latch_size_ = 1;
    bool external_erase_ = false;
    Pending pending_ = Pending::None;
    std::uint64_t done_at_ = 0;
    bool unsecured_by_blank_check_ = false;
    bool real_timing_ = false;
    Counters counters_;
    std::uint32_t generation_ = 0;
};

} // namespace varnok::sim
