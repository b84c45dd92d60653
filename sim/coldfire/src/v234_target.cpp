/*
 * Simulates the target side of the debug link: board memory, flash, power and reset lines, and a
 * debug module in front of an emulated core. exchange() collects a command with its operands,
 * execute() carries it out, and results wait in a queue for the packets that follow. The core and
 * the debug commands share read() and write(), so faults and flash command cycles apply to both.
 * Time is lazy: sync() runs the core for the time since the last call, so it must come before
 * signals change or state is examined.
 */
#include "sim/coldfire/v234_target.h"

#include <sys/mman.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <stdexcept>

namespace varnok::sim::coldfire {

namespace {

constexpr std::uint32_t kCsrSsm = 0x10;
constexpr std::uint32_t kCsrHalt = 1u << 25, kCsrBkpt = 1u << 24, kCsrTrg = 1u << 26;
// Bits that csr() works out on each read. They are masked from every stored value, so csr_ itself
// never holds a halt cause or the revision field.
constexpr std::uint32_t kCsrStatusBits = kCsrHalt | kCsrBkpt | kCsrTrg | 0xF0000000u | (0xFu << 20);
constexpr unsigned kTdr = 0x07, kPbr = 0x08, kPbmr = 0x09, kPbr1 = 0x18, kPbr2 = 0x1A, kPbr3 = 0x1B;

// Command words of the 17-bit interface, as the target decodes them (the host keeps its own).
constexpr std::uint16_t kNop = 0x0000, kGo = 0x0C00;
constexpr std::uint16_t kRdreg = 0x2180, kWdreg = 0x2080;
constexpr std::uint16_t kRead = 0x1900, kWrite = 0x1800, kDump = 0x1D00, kFill = 0x1C00;
constexpr std::uint16_t kRcreg = 0x2980, kWcreg = 0x2880, kRdmreg = 0x2D80, kWdmreg = 0x2C80;

// Zero marks the one invalid size code, 0xC0, and operand_words() then rejects the command.
// Example: 0x1940 has 0x40 in the field, so the size is 2.
unsigned size_field(std::uint16_t w) {
    switch (w & 0xC0) {
    case 0x00: return 1;
    case 0x40: return 2;
    case 0x80: return 4;
    default: return 0;
    }
}

// Operand words after the command word; nullopt: not a command of the set.
std::optional<unsigned> operand_words(std::uint16_t w) {
    if (w == kGo)
        return 0;
    if ((w & 0xFFF0) == kRdreg)
        return 0;
    if ((w & 0xFFF0) == kWdreg)
        return 2;
    const unsigned size = size_field(w);
    if ((w & 0xFF3F) == kRead && size)
        return 2;
    if ((w & 0xFF3F) == kWrite && size)
        return 2 + (size == 4 ? 2 : 1);
    if ((w & 0xFF3F) == kDump && size)
        return 0;
    if ((w & 0xFF3F) == kFill && size)
        return size == 4 ? 2 : 1;
    if (w == kRcreg)
        return 2;
    if (w == kWcreg)
        return 4;
    if ((w & 0xFFE0) == kRdmreg)
        return 0;
    if ((w & 0xFFE0) == kWdmreg)
        return 2;
    return std::nullopt;
}

} // namespace

BoardBytes::BoardBytes(std::size_t size, bool erased) : size_(size) {
    // mmap refuses a zero length, so an empty block stays without a mapping.
    if (size == 0)
        return;
    // Erased bytes are written whole at once, in huge pages where the system gives them: one
    // fault for a board's 2 MB of flash instead of 512. Those start on a huge-page boundary.
    constexpr std::size_t kHugePage = std::size_t{2} << 20;
    // The extra 2 MB guarantee that an aligned start exists inside the mapping. Zeroed blocks need
    // neither this nor a fill, because anonymous pages already read as zero.
    const std::size_t slack = erased && size >= kHugePage ? kHugePage : 0;
    void* mapped = ::mmap(nullptr, size + slack, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (mapped == MAP_FAILED)
        throw std::bad_alloc();
    auto* start = static_cast<std::uint8_t*>(mapped);
    if (slack) {
        const auto at = reinterpret_cast<std::uintptr_t>(start);
        // If the mapping starts 4 KB past a boundary, the start moves up by 2 MB less 4 KB, that
        // front part is unmapped, and the remaining 4 KB of slack go at the tail. If it is already
        // aligned, the whole slack is tail. Exactly size bytes remain, which is what Unmap later
        // releases. The tail address must be page-aligned for munmap, so blocks this large need
        // whole pages.
        auto* aligned = start + ((kHugePage - at % kHugePage) % kHugePage);
        if (aligned != start)
            ::munmap(start, static_cast<std::size_t>(aligned - start));
        const std::size_t tail = slack - static_cast<std::size_t>(aligned - start);
        if (tail)
            ::munmap(aligned + size, tail);
        start = aligned;
        ::madvise(start, size, MADV_HUGEPAGE);
    }
    bytes_ = std::unique_ptr<std::uint8_t, Unmap>(start, Unmap{size});
    if (erased)
        std::memset(start, 0xFF, size);
}

void BoardBytes::Unmap::operator()(std::uint8_t* p) const noexcept { ::munmap(p, size); }

// Builds the memories from the profile and maps them into the core. The SRAM and any movable
// peripheral block are only allocated here; they get an address when reset() places them.
Cfv234Target::Cfv234Target(PartProfile profile, Clock& clock)
    : profile_(std::move(profile)), clock_(clock), core_(profile_.cpu, *this) {
    for (const auto& r : profile_.regions) {
        if (r.kind != RegionKind::ram && r.kind != RegionKind::nor_flash)
            continue;
        Memory m;
        m.base = r.base;
        m.kind = r.kind;
        m.bytes = r.kind == RegionKind::nor_flash ? BoardBytes::erased(r.size) : BoardBytes::zeroed(r.size);
        memories_.push_back(std::move(m));
    }
    // A separate loop, so memories_ has stopped growing before the core is given its entries.
    for (auto& m : memories_) {
        if (m.kind == RegionKind::nor_flash)
            core_.map_array(m.base, m.bytes);
        else
            core_.map_ram(m.base, m.bytes);
    }
    for (const auto& r : profile_.regions) {
        if (r.kind == RegionKind::peripherals)
            peripherals_ = BoardBytes::zeroed(r.size);
    }
    sram_.kind = RegionKind::ram;
    sram_.bytes = BoardBytes::zeroed(profile_.sram_size);
    last_sync_ = clock_.now();
}

Cfv234Target::~Cfv234Target() = default;

// ---- memory -------------------------------------------------------------------------------

Cfv234Target::Memory* Cfv234Target::memory_at(std::uint32_t a, unsigned size) {
    // sram_.base keeps its old value after an unmap, so it counts only while mapped_sram_ is set.
    if (mapped_sram_ && sram_.contains(a, size))
        return &sram_;
    for (auto& m : memories_) {
        if (m.contains(a, size))
            return &m;
    }
    return nullptr;
}

const Cfv234Target::Memory* Cfv234Target::memory_at(std::uint32_t a, unsigned size) const {
    // The non-const overload changes no member, so a const target stays as it was.
    return const_cast<Cfv234Target*>(this)->memory_at(a, size);
}

std::optional<std::uint32_t> Cfv234Target::peripheral_base(std::uint32_t a) const {
    if (profile_.has_mbar) {
        // Subtracting before comparing avoids the overflow that base plus size would have near the
        // top of the address space.
        if (mapped_mbar_ && a >= *mapped_mbar_ && a - *mapped_mbar_ < peripherals_.size())
            return *mapped_mbar_;
        return std::nullopt;
    }
    for (const auto& r : profile_.regions) {
        if (r.kind == RegionKind::peripherals && r.contains(a))
            return r.base;
    }
    return std::nullopt;
}

bool Cfv234Target::bus_error_at(std::uint32_t a, unsigned size) const {
    // Fault ranges include both ends, and touching one byte is enough: a 4-byte access at 0x1002
    // ends at 0x1005 and so hits a fault range 0x1004 to 0x1007. A size of 0 would give a wrong
    // end.
    const std::uint32_t last = a + size - 1;
    return std::any_of(faults_.bus_errors.begin(), faults_.bus_errors.end(),
                       [&](const auto& r) { return a <= r.second && last >= r.first; });
}

// Big-endian read, where injected bus errors win over any memory. A false return is a bus error,
// and value is then 0.
bool Cfv234Target::read(std::uint32_t a, unsigned size, std::uint32_t& value) {
    value = 0;
    if (bus_error_at(a, size))
        return false;
    if (const Memory* m = memory_at(a, size)) {
        for (unsigned i = 0; i < size; ++i)
            value = value << 8 | m->bytes[a - m->base + i];
        return true;
    }
    // The first and last byte must fall in the same peripheral block; an access that runs out of
    // it is a bus error.
    if (const auto base_at = peripheral_base(a); base_at && peripheral_base(a + size - 1) == base_at) {
        const std::uint32_t base = *base_at;
        for (unsigned i = 0; i < size; ++i) {
            std::uint8_t b = peripherals_[a - base + i];
            // Identification words are laid over the stored bytes one byte at a time, so reads of
            // any size or offset see them. A word 0x1234 gives 0x12 at its address and 0x34 at the
            // next, whatever was written there before.
            for (const auto& [at, word] : profile_.id_words) {
                if (a + i == at)
                    b = static_cast<std::uint8_t>(word >> 8);
                else if (a + i == at + 1)
                    b = static_cast<std::uint8_t>(word);
            }
            value = value << 8 | b;
        }
        return true;
    }
    return false;
}

bool Cfv234Target::write(std::uint32_t a, unsigned size, std::uint32_t value) {
    if (bus_error_at(a, size))
        return false;
    if (Memory* m = memory_at(a, size)) {
        // A flash write always succeeds on the bus, even when the command logic ignores it.
        if (m->kind == RegionKind::nor_flash) {
            nor_write(*m, a, size, value);
            return true;
        }
        // Bytes written as they were leave the core's translations of them standing.
        bool changed = false;
        std::uint8_t before[4];
        for (unsigned i = 0; i < size; ++i) {
            auto b = static_cast<std::uint8_t>(value >> (8 * (size - 1 - i)));
            const std::uint32_t at = a + i;
            // Faulty RAM stores the inverted byte. The change test below compares with what is
            // really stored, so the core hears about the bytes it would fetch.
            if (std::any_of(faults_.bad_ram.begin(), faults_.bad_ram.end(),
                            [&](const auto& r) { return at >= r.first && at <= r.second; }))
                b = static_cast<std::uint8_t>(~b);
            before[i] = m->bytes[at - m->base];
            changed = changed || before[i] != b;
            m->bytes[at - m->base] = b;
        }
        if (changed)
            core_.code_changed(a, size, std::span<const std::uint8_t>(before, size));
        return true;
    }
    if (const auto base_at = peripheral_base(a); base_at && peripheral_base(a + size - 1) == base_at) {
        const std::uint32_t base = *base_at;
        for (unsigned i = 0; i < size; ++i)
            peripherals_[a - base + i] = static_cast<std::uint8_t>(value >> (8 * (size - 1 - i)));
        return true;
    }
    return false;
}

// A 16-bit NOR flash with the usual command cycles: AA at 0xAAA, 55 at 0x554, then A0
// (program the next write), 80 AA 55 and 30 at a sector (sector erase) or 10 at 0xAAA (chip
// erase); F0 anywhere resets. Programming only clears bits.
void Cfv234Target::nor_write(Memory& nor, std::uint32_t a, unsigned size, std::uint32_t value) {
    const std::uint32_t offset = a - nor.base;
    const auto low = static_cast<std::uint8_t>(value);
    auto restart = [&](bool ignored) {
        nor_cycle_ = 0;
        nor_command_ = 0;
        if (ignored)
            ++nor_counters_.ignored;
    };
    // While a programming data word is due, F0 is data and not a reset.
    if (low == 0xF0 && nor_command_ != 0xA0) {
        restart(false);
        return;
    }
    switch (nor_cycle_) {
    case 0:
    // A full erase passes 0, 1, 2, 3, 4, 5, and cycles 3 and 4 repeat the unlock pair of 0 and 1.
    // Programming goes 0, 1, 2, 6. Any unexpected write drops the whole sequence and counts as
    // ignored.
    case 3:
        if (offset == 0xAAA && low == 0xAA)
            ++nor_cycle_;
        else
            restart(true);
        return;
    case 1:
    case 4:
        if (offset == 0x554 && low == 0x55)
            ++nor_cycle_;
        else
            restart(true);
        return;
    case 2:
        if (offset == 0xAAA && low == 0xA0) {
            nor_command_ = 0xA0;
            nor_cycle_ = 6; // the next write is the data
        } else if (offset == 0xAAA && low == 0x80) {
            nor_command_ = 0x80;
            nor_cycle_ = 3;
        } else {
            restart(true);
        }
        return;
    case 5: {
        const std::uint32_t sector = profile_.nor_sector_size;
        if (low == 0x30) {
            // The mask needs a power-of-two sector size: with 0x10000, offset 0x12345 gives start
            // 0x10000. The fill is clipped so that a short last sector does not run past the
            // array.
            const std::uint32_t start = offset & ~(sector - 1);
            std::fill_n(nor.bytes.begin() + start, std::min<std::size_t>(sector, nor.bytes.size() - start), 0xFF);
            ++nor_counters_.sector_erases;
            core_.code_changed(nor.base + start, sector);
        } else if (low == 0x10 && offset == 0xAAA) {
            std::fill(nor.bytes.begin(), nor.bytes.end(), 0xFF);
            ++nor_counters_.chip_erases;
            core_.code_changed(nor.base, static_cast<std::uint32_t>(nor.bytes.size()));
        } else {
            restart(true);
            return;
        }
        restart(false);
        return;
    }
    case 6:
        for (unsigned i = 0; i < size; ++i)
            nor.bytes[offset + i] &= static_cast<std::uint8_t>(value >> (8 * (size - 1 - i)));
        ++nor_counters_.programs;
        core_.code_changed(a, size);
        restart(false);
        return;
    default:
        restart(true);
        return;
    }
}

bool Cfv234Target::io_read(std::uint32_t address, unsigned size, std::uint32_t& value) {
    return read(address, size, value);
}

bool Cfv234Target::io_write(std::uint32_t address, unsigned size, std::uint32_t value) {
    return write(address, size, value);
}

void Cfv234Target::array_write(std::uint32_t address, unsigned size, std::uint32_t value) {
    // The result is dropped, so a bus error on this path goes unreported.
    write(address, size, value);
}

// Places an image directly, without flash command cycles, injected faults or packets. Bytes that
// hit neither RAM nor flash, peripherals included, are skipped and counted in the return value.
std::size_t Cfv234Target::load(std::uint32_t address, std::span<const std::uint8_t> bytes) {
    std::size_t dropped = 0;
    for (std::uint8_t b : bytes) {
        const std::uint32_t a = address++;
        if (Memory* m = memory_at(a, 1)) {
            const std::uint8_t before = m->bytes[a - m->base];
            if (before == b)
                continue; // as it was: its translations still hold
            m->bytes[a - m->base] = b;
            core_.code_changed(a, 1, std::span(&before, 1));
        } else {
            ++dropped;
        }
    }
    return dropped;
}

// Looks at RAM, flash or placed SRAM without advancing time or applying faults; peripheral
// addresses give nullopt.
std::optional<std::uint8_t> Cfv234Target::peek(std::uint32_t address) const {
    if (const Memory* m = memory_at(address, 1))
        return m->bytes[address - m->base];
    return std::nullopt;
}

void Cfv234Target::place_rambar(std::uint32_t value) {
    // The value is kept even if it places nothing, so a control-register read returns what was
    // written.
    rambar_ = value;
    const auto size = static_cast<std::uint32_t>(sram_.bytes.size());
    // Needs a power-of-two SRAM size: with 64 KB, 0x20001001 gives base 0x20000000, and bit 0 is
    // the enable.
    const std::uint32_t base = value & ~(size - 1);
    // The old window goes first, so a new one may overlap it. The contents live in sram_.bytes and
    // survive the move.
    if (mapped_sram_) {
        core_.unmap(*mapped_sram_, size);
        mapped_sram_.reset();
    }
    if (!(value & 1) || size == 0)
        return;
    try {
        // The base and the mapped mark are set only after the core accepts the range; if it
        // throws, the SRAM stays unmapped.
        core_.map_ram(base, sram_.bytes);
        sram_.base = base;
        mapped_sram_ = base;
    } catch (const std::runtime_error&) {
        violation("RAMBAR places the SRAM over other memory");
    }
}

void Cfv234Target::place_mbar(std::uint32_t value) {
    mbar_ = value;
    // Peripheral windows start on 4 KB boundaries, and the low bits are ignored except for the
    // enable in bit 0.
    const std::uint32_t base = value & 0xFFFFF000u;
    if (mapped_mbar_) {
        core_.unmap(*mapped_mbar_, static_cast<std::uint32_t>(peripherals_.size()));
        mapped_mbar_.reset();
    }
    if (!(value & 1))
        return;
    try {
        core_.map_io(base, static_cast<std::uint32_t>(peripherals_.size()));
        mapped_mbar_ = base;
    } catch (const std::runtime_error&) {
        violation("MBAR places the peripherals over other memory");
    }
}

// ---- power, reset, signals ---------------------------------------------------------------

void Cfv234Target::power_on() {
    if (powered_)
        return;
    powered_ = true;
    if (!profile_.has_mbar) {
        for (const auto& r : profile_.regions) {
            // mapped_mbar_ survives power_off(), so a fixed block is mapped at the first power-on
            // only.
            if (r.kind == RegionKind::peripherals && !mapped_mbar_) {
                core_.map_io(r.base, r.size);
                mapped_mbar_ = r.base; // fixed place: never moved
            }
        }
    }
    reset();
}

void Cfv234Target::power_off() {
    // Must run before the flag is cleared, because sync() does nothing without power.
    sync();
    powered_ = false;
}

// Brings the registers, debug module and address windows to their start state; RAM and flash
// contents are not cleared here. Clearing the core's breakpoints matches the debug registers,
// which are zeroed as well.
void Cfv234Target::reset() {
    ++reset_count_;
    if (profile_.has_mbar)
        place_mbar(profile_.mbar_reset);
    place_rambar(profile_.rambar_reset);
    core_.set_breakpoints({});
    core_.reset();
    csr_ = 0;
    std::fill(std::begin(dregs_), std::end(dregs_), 0u);
    words_.clear();
    clear_results();
    hung_ = false;
    nor_cycle_ = 0;
    // BKPT held low at this moment stops the core before its first instruction. csr() shows no
    // halt bit for this cause.
    halt_ = bkpt_low_ ? HaltCause::reset : HaltCause::running;
    last_sync_ = clock_.now();
}

void Cfv234Target::set_reset(bool asserted) {
    if (!powered_) {
        reset_low_ = asserted;
        return;
    }
    // The time up to the edge is run under the old level; afterwards sync() stops short while
    // reset is held.
    sync();
    const bool released = reset_low_ && !asserted;
    reset_low_ = asserted;
    if (asserted)
        halt_ = HaltCause::reset; // held in reset: nothing runs
    if (released)
        reset();
}

void Cfv234Target::set_bkpt(bool asserted) {
    sync();
    // The level is stored even without power, because reset() looks at it. Releasing BKPT does not
    // resume the core; that takes GO or a reset.
    bkpt_low_ = asserted;
    if (asserted && powered_ && !halted() && !reset_low_ && !faults_.never_halts)
        halt(HaltCause::debug_request);
}

void Cfv234Target::dsack() {
    // Turns an access that never ended into a bus error for the next packet to fetch. With no hung
    // access it does nothing.
    if (hung_) {
        hung_ = false;
        clear_results();
        queue(bdm_response::bus_error);
    }
}

// ---- time ---------------------------------------------------------------------------------

std::chrono::nanoseconds Cfv234Target::PartClock::now() const {
    const PartProfile& p = target_.profile();
    const std::uint64_t instructions =
        target_.core_.instructions() + target_.core_.free_blocks() * kFreeBlockInstructions;
    const double seconds = static_cast<double>(instructions) * p.cycles_per_instruction / p.fixed_bus_hz;
    return std::chrono::nanoseconds(std::llround(seconds * 1e9)) + waited_;
}

void Cfv234Target::sync() {
    const auto now = clock_.now();
    const auto elapsed = now - last_sync_;
    // Updated before the early return, so time spent halted, in reset or without power is not made
    // up later.
    last_sync_ = now;
    if (!powered_ || halted() || reset_low_ || (!fast_pace_ && elapsed.count() <= 0))
        return;
    // In fast pace each call runs one slice, however little time has passed; otherwise the core
    // gets just the elapsed time.
    const HaltCause cause = fast_pace_ ? core_.run_free(kFreeSliceBlocks)
                                       : core_.advance(elapsed, profile_.fixed_bus_hz, profile_.cycles_per_instruction);
    if (cause != HaltCause::running)
        halt(cause);
}

void Cfv234Target::go() {
    if (!halted()) {
        violation("GO while the core runs");
        return;
    }
    // With single-step set, the core halts again at once with the cause from step_cause(), and the
    // run is not counted in host_runs_.
    if (csr_ & kCsrSsm) {
        halt(core_.step_cause());
        return;
    }
    halt_ = HaltCause::running;
    last_sync_ = clock_.now();
    ++host_runs_;
}

void Cfv234Target::update_breakpoints() {
    std::vector<PcBreakpoint> list;
    const std::uint32_t tdr = dregs_[kTdr];
    // Both trigger bits are needed, and they gate the extra slots as well. The list is rebuilt
    // from scratch on each call, so clearing either bit removes all breakpoints.
    if ((tdr & 0x2000) && (tdr & 0x0002) && !faults_.never_halts) {
        list.push_back({dregs_[kPbr], dregs_[kPbmr]});
        // Only the revision-2 and -3 debug modules (V4 cores) have the three extra slots.
        if (profile_.hrl == 2 || profile_.hrl == 3) {
            for (unsigned n : {kPbr1, kPbr2, kPbr3}) {
                // Bit 0 enables a slot and is not part of the address: 0x1001 breaks at 0x1000,
                // and 0x1000 sets nothing.
                if (dregs_[n] & 1)
                    list.push_back({dregs_[n] & ~1u, 0});
            }
        }
    }
    core_.set_breakpoints(std::move(list));
}

std::uint32_t Cfv234Target::csr() const {
    std::uint32_t v = (csr_ & ~kCsrStatusBits) | std::uint32_t{profile_.hrl & 0x0Fu} << 20;
    switch (halt_) {
    case HaltCause::halt_instruction: v |= kCsrHalt; break;
    case HaltCause::debug_request: v |= kCsrBkpt; break;
    case HaltCause::breakpoint: v |= kCsrTrg; break;
    default: break;
    }
    return v;
}

// ---- packets ------------------------------------------------------------------------------

PacketResponse Cfv234Target::pending_response() const {
    // Shows the answer the next packet would get, without using up a result or a not-ready count.
    // The choices must match those in exchange(), or a bit-level cable would show the host
    // something else than the target consumes.
    if (!powered_)
        return {true, 0xFFFF};
    if (hung_ || (results_waiting() && faults_.not_ready))
        return bdm_response::not_ready;
    return results_waiting() ? results_[results_taken_] : bdm_response::complete;
}

PacketResponse Cfv234Target::exchange(std::uint16_t word) {
    ++packets_;
    if (!powered_)
        return {true, 0xFFFF}; // the data line floats high
    sync();
    // The answer is settled before the new word is looked at, so it reports on earlier work.
    // Reading A0 takes three packets: 0x2188 executes and queues a long, and two NOPs fetch its
    // halves.
    PacketResponse response = bdm_response::complete;
    if (hung_) {
        response = bdm_response::not_ready;
    } else if (results_waiting()) {
        if (faults_.not_ready) {
            --faults_.not_ready;
            response = bdm_response::not_ready;
        } else {
            response = results_[results_taken_++];
            if (!results_waiting())
                clear_results();
        }
    }
    if (response == bdm_response::not_ready && word == kNop)
        return response; // the host asks again for the same result
    // Must come before the NOP test, because an operand may well be 0x0000. A 4-operand command
    // executes when words_ holds 5 entries.
    if (!words_.empty()) {
        words_.push_back(word);
        if (words_.size() == 1u + operands_needed_)
            execute();
        return response;
    }
    if (word == kNop)
        return response;
    // A new command discards results the host did not fetch, so it cannot receive them as its own.
    clear_results();
    const auto operands = operand_words(word);
    if (!operands || faults_.illegal) {
        if (faults_.illegal)
            --faults_.illegal;
        queue(bdm_response::illegal);
        return response;
    }
    words_ = {word};
    operands_needed_ = *operands;
    if (operands_needed_ == 0)
        execute();
    return response;
}

bool Cfv234Target::control_read(std::uint32_t number, std::uint32_t& value) {
    // Returning false makes the caller queue a bus error, as for a register the part does not
    // have.
    switch (number) {
    case 0x801: value = core_.vbr(); return true;
    case 0x80E: value = core_.sr(); return true;
    case 0x80F: value = core_.pc(); return true;
    case 0xC04:
    case 0xC05:
        if (profile_.sram_size == 0)
            return false;
        value = rambar_;
        return true;
    case 0xC0F:
        if (!profile_.has_mbar)
            return false;
        value = mbar_;
        return true;
    default: return false;
    }
}

bool Cfv234Target::control_write(std::uint32_t number, std::uint32_t value) {
    switch (number) {
    // Only the top 12 bits count, so the vector table sits on a 1 MB boundary: 0x20012345 becomes
    // 0x20000000.
    case 0x801: core_.set_vbr(value & 0xFFF00000u); return true;
    case 0x80E: core_.set_sr(static_cast<std::uint16_t>(value)); return true;
    case 0x80F: core_.set_pc(value); return true;
    case 0xC04:
    case 0xC05:
        if (profile_.sram_size == 0)
            return false;
        place_rambar(value);
        return true;
    case 0xC0F:
        if (!profile_.has_mbar)
            return false;
        place_mbar(value);
        return true;
    default: return false;
    }
}

void Cfv234Target::execute() {
    // The words are taken out first, so the next packet starts a new command; a moved-from vector
    // has no guaranteed content, hence the clear().
    const std::vector<std::uint16_t> w = std::move(words_);
    words_.clear();
    const std::uint16_t c = w[0];
    auto long_at = [&](std::size_t i) { return std::uint32_t{w[i]} << 16 | w[i + 1]; };
    // Only CPU and control-register access need a halted core; memory and debug-register commands
    // also work while it runs.
    auto needs_halt = [&]() {
        if (halted())
            return true;
        char text[64];
        std::snprintf(text, sizeof text, "command 0x%04X while the core runs", c);
        violation(text);
        queue(bdm_response::illegal);
        return false;
    };
    auto memory_read = [&](std::uint32_t a, unsigned size) {
        // Advanced before the outcome is known, so dumps and fills carry on behind a failed
        // element. A long read at 0x1000 leaves 0x1004, and a word dump then leaves 0x1006.
        next_address_ = a + size;
        if (faults_.hung_bus) {
            // Nothing is queued, so packets answer not ready until dsack() or a reset ends the
            // access.
            hung_ = true;
            return;
        }
        std::uint32_t v = 0;
        if (!read(a, size, v)) {
            queue(bdm_response::bus_error);
            return;
        }
        if (size == 4)
            queue_long(v);
        else
            queue({false, static_cast<std::uint16_t>(v)});
    };
    auto memory_write = [&](std::uint32_t a, unsigned size, std::uint32_t v) {
        next_address_ = a + size;
        if (faults_.hung_bus) {
            hung_ = true;
            return;
        }
        // Success queues nothing, and the host then sees the plain completion answer.
        if (!write(a, size, v))
            queue(bdm_response::bus_error);
    };
    const unsigned size = size_field(c);
    if (c == kGo) {
        go();
    } else if ((c & 0xFFF0) == kRdreg) {
        if (needs_halt())
            queue_long((c & 8) ? core_.a(c & 7) : core_.d(c & 7));
    } else if ((c & 0xFFF0) == kWdreg) {
        if (needs_halt()) {
            if (c & 8)
                core_.set_a(c & 7, long_at(1));
            else
                core_.set_d(c & 7, long_at(1));
        }
    } else if ((c & 0xFF3F) == kRead) {
        memory_read(long_at(1), size);
    } else if ((c & 0xFF3F) == kWrite) {
        // Words 1 and 2 are the address, so the data starts at 3; a byte uses just the low half of
        // its word.
        memory_write(long_at(1), size, size == 4 ? long_at(3) : w[3] & (size == 1 ? 0xFFu : 0xFFFFu));
    } else if ((c & 0xFF3F) == kDump) {
        memory_read(next_address_, size);
    } else if ((c & 0xFF3F) == kFill) {
        memory_write(next_address_, size, size == 4 ? long_at(1) : w[1] & (size == 1 ? 0xFFu : 0xFFFFu));
    } else if (c == kRcreg) {
        if (needs_halt()) {
            std::uint32_t v = 0;
            if (control_read(long_at(1), v))
                queue_long(v);
            else
                queue(bdm_response::bus_error);
        }
    } else if (c == kWcreg) {
        if (needs_halt() && !control_write(long_at(1), long_at(3)))
            queue(bdm_response::bus_error);
    } else if ((c & 0xFFE0) == kRdmreg) {
        queue_long(debug_register(c & 0x1F));
    } else if ((c & 0xFFE0) == kWdmreg) {
        const unsigned r = c & 0x1F;
        // A host may write back what it read, so the status bits are stripped here and an old halt
        // cause is not stored.
        if (r == 0)
            csr_ = long_at(1) & ~kCsrStatusBits;
        else
            dregs_[r] = long_at(1);
        // The core holds its own copy of the breakpoints, so a change to one of these registers
        // has to be passed on at once.
        if (r == kTdr || r == kPbr || r == kPbmr || r == kPbr1 || r == kPbr2 || r == kPbr3)
            update_breakpoints();
    }
}

} // namespace varnok::sim::coldfire
