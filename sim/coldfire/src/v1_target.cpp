#include "sim/coldfire/v1_target.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>

namespace varnok::sim::coldfire {

namespace {

constexpr std::uint32_t kAddressMask = 0x00FFFFFF; // the V1 core's 24-bit bus
constexpr std::uint32_t kPeripheralAlias = 0xFFFF8000; // short absolute addresses reach them too
constexpr std::uint32_t kStatusAccessError = 0x08;
constexpr std::uint32_t kStatusNoAcknowledge = 0x0C;

// CSR bits.
constexpr std::uint32_t kCsrSsm = 0x10;           // single-step mode
constexpr std::uint32_t kCsrHalt = 1u << 25;      // halted by HALT
constexpr std::uint32_t kCsrBkpt = 1u << 24;      // halted by the debug interface
constexpr std::uint32_t kCsrTrg = 1u << 26;       // halted by a breakpoint trigger
constexpr std::uint32_t kCsrStatusBits = kCsrHalt | kCsrBkpt | kCsrTrg | 0xF0000000u | (0xFu << 20);
constexpr unsigned kCsr = 0x00, kTdr = 0x07, kPbr = 0x08, kPbmr = 0x09, kPbr1 = 0x18, kPbr2 = 0x1A, kPbr3 = 0x1B;
constexpr std::uint8_t kV1Hrl = 1;

constexpr std::array<V1CommandInfo, 24> kCommands = {{
    {0x04, "BACKGROUND", 0, 0, true},
    {0x08, "GO", 0, 0, true},
    {0x0D, "WRITE_XCSR", 1, 0, true},
    {0x2D, "READ_XCSR", 0, 1, true},
    {0x0E, "WRITE_CSR2", 1, 0, true},
    {0x2E, "READ_CSR2", 0, 1, true},
    {0x0F, "WRITE_CSR3", 1, 0, true},
    {0x2F, "READ_CSR3", 0, 1, true},
    {0x11, "WRITE_MEM.B", 4, 1, false},
    {0x15, "WRITE_MEM.W", 5, 1, false},
    {0x19, "WRITE_MEM.L", 7, 1, false},
    {0x12, "FILL_MEM.B", 1, 0, false},
    {0x16, "FILL_MEM.W", 2, 0, false},
    {0x1A, "FILL_MEM.L", 4, 0, false},
    {0x31, "READ_MEM.B", 3, 2, false},
    {0x35, "READ_MEM.W", 3, 3, false},
    {0x39, "READ_MEM.L", 3, 5, false},
    {0x33, "DUMP_MEM.B", 0, 2, false},
    {0x37, "DUMP_MEM.W", 0, 3, false},
    {0x3B, "DUMP_MEM.L", 0, 5, false},
    {0x40, "WRITE_Rn", 4, 0, false},
    {0x60, "READ_Rn", 0, 4, false},
    {0x80, "WRITE_DREG", 4, 0, false},
    {0xA0, "READ_DREG", 0, 4, false},
}};

std::uint32_t be(std::span<const std::uint8_t> b) {
    std::uint32_t v = 0;
    for (std::uint8_t x : b)
        v = v << 8 | x;
    return v;
}

void put_be(std::vector<std::uint8_t>& out, std::uint32_t v, unsigned bytes) {
    for (unsigned i = bytes; i-- > 0;)
        out.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
}

} // namespace

std::optional<V1CommandInfo> v1_command_info(std::uint8_t c) {
    for (const auto& info : kCommands) {
        if (info.code == c)
            return info;
    }
    // Commands that carry a register number in their low bits.
    if (c >= 0x40 && c <= 0x4F)
        return kCommands[20];
    if (c >= 0x60 && c <= 0x6F)
        return kCommands[21];
    if (c >= 0x80 && c <= 0x9F)
        return kCommands[22];
    if (c >= 0xA0 && c <= 0xBF)
        return kCommands[23];
    // The debug module answers its register reads in the short encoding too: 0x50-0x5F
    // read registers 0x00-0x0F and 0x70-0x7F registers 0x10-0x1F, as READ_DREG does.
    if ((c >= 0x50 && c <= 0x5F) || (c >= 0x70 && c <= 0x7F))
        return V1CommandInfo{c, "READ_DREG", 0, 4, false};
    if (c >= 0xC0 && c <= 0xDF)
        return V1CommandInfo{c, "WRITE_CREG", 4, 0, false};
    if (c >= 0xE0)
        return V1CommandInfo{c, "READ_CREG", 0, 4, false};
    return std::nullopt;
}

Cfv1Target::Cfv1Target(PartProfile profile, Clock& clock)
    : profile_(std::move(profile)), clock_(clock), flash_(profile_.flash, [this] { return bus_cycles(); }),
      clocks_(profile_.clocks), core_(profile_.cpu, *this) {
    for (const auto& r : profile_.regions) {
        switch (r.kind) {
        case RegionKind::flash:
            core_.map_array(r.base, std::span(flash_.storage() + r.base, r.size));
            break;
        case RegionKind::ram:
            ram_.assign(r.size, 0);
            core_.map_ram(r.base, ram_);
            break;
        case RegionKind::peripherals:
            core_.map_io(r.base, r.size);
            core_.map_io(kPeripheralAlias, r.size);
            break;
        case RegionKind::nor_flash:
            break;
        }
    }
    // A board fresh from production: unsecured option byte, the factory clock trim in place,
    // flash timing as the controller's divider makes it.
    const std::uint8_t nvopt = 0xFE;
    flash_.load(profile_.flash.nvopt, std::span(&nvopt, 1));
    if (profile_.factory_trim) {
        const std::uint8_t trim[2] = {static_cast<std::uint8_t>(0xFE | (*profile_.factory_trim & 1)),
                                      static_cast<std::uint8_t>(*profile_.factory_trim >> 1)};
        flash_.load(profile_.nvtrim, trim);
    }
    flash_.set_real_timing(true);
    flash_generation_ = flash_.generation();
    last_sync_ = clock_.now();
}

Cfv1Target::~Cfv1Target() = default;

void Cfv1Target::violation(std::string text) { violations_.push_back(std::move(text)); }

std::uint64_t Cfv1Target::bus_cycles() const {
    // Counted at the rate in force since the clock last changed, so a faster or slower bus
    // clock neither advances nor sets back a flash command that is under way.
    const double seconds = std::chrono::duration<double>(part_now() - cycles_since_).count();
    return cycles_before_ + static_cast<std::uint64_t>(std::max(0.0, seconds) * clocks_.bus_hz());
}

void Cfv1Target::clock_changing() {
    cycles_before_ = bus_cycles();
    cycles_since_ = part_now();
}

std::chrono::nanoseconds Cfv1Target::part_now() const {
    if (!advancing_)
        return wall() + fast_ahead_;
    // The core runs a whole window of time in one go: what it sees of the peripherals (a
    // flash command completing while it polls) is timed by how far into the window it got.
    const double seconds = static_cast<double>(core_.instructions_so_far() - advance_instructions_) *
                           profile_.cycles_per_instruction / clocks_.bus_hz();
    const auto ran = std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::duration<double>(seconds)) +
                     free_run_waited_;
    // At the fast pace the part's time is its own: the slice runs ahead of the clock.
    if (fast_slice_)
        return advance_start_ + ran;
    return std::min(wall() + fast_ahead_, advance_start_ + ran);
}

// ---- power and reset ----------------------------------------------------------------------

void Cfv1Target::power_on() {
    if (powered_)
        return;
    powered_ = true;
    reset(bkgd_low_);
}

void Cfv1Target::power_off() {
    sync();
    powered_ = false;
}

void Cfv1Target::reset(bool halt_after) {
    ++reset_count_;
    flash_.reset();
    clock_changing();
    clocks_.reset();
    core_.set_breakpoints({});
    note_flash_changes();
    core_.reset();
    enbdm_ = halt_after;
    clksw_ = false;
    csr2_ = 0;
    csr_ = 0;
    std::fill(std::begin(dregs_), std::end(dregs_), 0u);
    halt_ = halt_after ? HaltCause::reset : HaltCause::running;
    last_sync_ = wall();
}

// ---- time ---------------------------------------------------------------------------------

void Cfv1Target::sync() {
    const auto now = wall();
    const auto elapsed = now - last_sync_;
    last_sync_ = now;
    if (powered_ && !halted() && (fast_pace_ || elapsed.count() > 0)) {
        // The core runs the window from its start, so the flash is brought up to date only
        // afterwards: a command the core waits for completes when the core's own progress
        // reaches its end (part_now), not at the start of the window. At the fast pace the
        // core runs a slice of instructions per look instead.
        note_flash_changes();
        HaltCause cause;
        if (fast_pace_) {
            // While a flash command is under way (one the debug interface started, a mass
            // erase) the slice's instructions are counted and take the part's time, so the
            // command completes as it would on the part. Otherwise the core runs free,
            // counting nothing: the part's time then moves on only when the code waits for a
            // flash command it started (register_read).
            advance_start_ = part_now();
            advance_instructions_ = core_.instructions_so_far();
            free_run_waited_ = std::chrono::nanoseconds(0);
            advancing_ = true;
            fast_slice_ = true;
            cause = flash_.busy() ? core_.run_instructions(kFastSliceInstructions)
                                  : core_.run_free(kFreeSliceBlocks);
            fast_ahead_ += part_now() - advance_start_;
            fast_slice_ = false;
            advancing_ = false;
        } else {
            advance_start_ = now + fast_ahead_ - elapsed;
            advance_instructions_ = core_.instructions_so_far();
            advancing_ = true;
            cause = core_.advance(elapsed, clocks_.bus_hz(), profile_.cycles_per_instruction);
            advancing_ = false;
        }
        if (cause != HaltCause::running)
            halt(cause);
    }
    flash_.poll();
}

void Cfv1Target::sync_to(std::chrono::nanoseconds until) {
    if (!fast_pace_ && until > ran_to_)
        ran_to_ = until;
    sync();
}

void Cfv1Target::note_flash_changes() {
    if (flash_.generation() == flash_generation_)
        return;
    flash_generation_ = flash_.generation();
    for (const auto& r : profile_.regions) {
        if (r.kind == RegionKind::flash)
            core_.code_changed(r.base, r.size);
    }
}

void Cfv1Target::go() {
    if (!halted()) {
        violation("GO while the CPU runs");
        return;
    }
    note_flash_changes();
    if (csr_ & kCsrSsm) {
        halt(core_.step_cause());
        return;
    }
    halt_ = HaltCause::running;
    last_sync_ = wall();
    ++host_runs_;
}

bool Cfv1Target::halt_allowed() { return enbdm_ && !faults_.never_halts; }

void Cfv1Target::update_breakpoints() {
    std::vector<PcBreakpoint> list;
    const std::uint32_t tdr = dregs_[kTdr];
    const bool armed = (tdr & 0x2000) && (tdr & 0x0002);
    if (armed && !faults_.never_halts) {
        list.push_back({dregs_[kPbr], dregs_[kPbmr]});
        for (unsigned n : {kPbr1, kPbr2, kPbr3}) {
            if (dregs_[n] & 1)
                list.push_back({dregs_[n] & ~1u, 0});
        }
    }
    core_.set_breakpoints(std::move(list));
}

std::uint32_t Cfv1Target::debug_register(unsigned n) const {
    if ((n & 0x1F) == kCsr) {
        std::uint32_t v = (csr_ & ~kCsrStatusBits) | std::uint32_t{kV1Hrl} << 20;
        switch (halt_) {
        case HaltCause::halt_instruction: v |= kCsrHalt; break;
        case HaltCause::debug_request: v |= kCsrBkpt; break;
        case HaltCause::breakpoint: v |= kCsrTrg; break;
        default: break;
        }
        return v;
    }
    return dregs_[n & 0x1F];
}

double Cfv1Target::bdc_clock_hz() const {
    if (!powered_)
        return 0.0;
    return clksw_ ? clocks_.bus_hz() : clocks_.alternate_bdc_hz();
}

std::uint8_t Cfv1Target::xcsr() const {
    return static_cast<std::uint8_t>((halted() ? xcsr::HALTED : 0) | (clksw_ ? xcsr::CLKSW : 0) |
                                     (secured() ? xcsr::SEC : 0) | (enbdm_ ? xcsr::ENBDM : 0));
}

// ---- memory -------------------------------------------------------------------------------

bool Cfv1Target::bus_error_at(std::uint32_t address, unsigned size) const {
    const std::uint32_t last = address + size - 1;
    return std::any_of(faults_.bus_errors.begin(), faults_.bus_errors.end(),
                       [&](const auto& r) { return address <= r.second && last >= r.first; });
}

std::uint8_t Cfv1Target::register_read(std::uint32_t a) {
    if (a >= profile_.ics_registers && a < profile_.ics_registers + 4)
        return clocks_.read_register(a - profile_.ics_registers);
    if (a >= profile_.flash_registers && a < profile_.flash_registers + flash_reg::Count) {
        // A free run keeps no instruction count, so its part's time stands still: code that
        // looks at a flash command under way waits for it, as a poll loop would, and the
        // part's time moves on to the command's end.
        if (flash_.busy() && core_.running_free() && clocks_.bus_hz() > 0) {
            const std::uint64_t done = flash_.busy_until();
            if (done > cycles_before_) {
                const auto until = cycles_since_ + std::chrono::nanoseconds(static_cast<std::int64_t>(std::ceil(
                                                       static_cast<double>(done - cycles_before_) * 1e9 / clocks_.bus_hz()))) +
                                   std::chrono::nanoseconds(1);
                free_run_waited_ += std::max(std::chrono::nanoseconds(0), until - part_now());
            }
        }
        return flash_.read_register(a - profile_.flash_registers);
    }
    return registers_[a & 0x7FFF];
}

void Cfv1Target::register_write(std::uint32_t a, std::uint8_t value) {
    if (a >= profile_.ics_registers && a < profile_.ics_registers + 4) {
        clock_changing();
        clocks_.write_register(a - profile_.ics_registers, value);
        return;
    }
    if (a >= profile_.flash_registers && a < profile_.flash_registers + flash_reg::Count) {
        flash_.write_register(a - profile_.flash_registers, value);
        return;
    }
    registers_[a & 0x7FFF] = value;
}

Cfv1Target::Access Cfv1Target::memory_read(std::uint32_t address, unsigned size, std::uint32_t& value) {
    value = 0;
    const std::uint32_t a = address & kAddressMask;
    if (bus_error_at(a, size))
        return Access::bus_error;
    const Region* r = profile_.region_at(a);
    if (!r || !r->contains(a + size - 1))
        return Access::bus_error;
    switch (r->kind) {
    case RegionKind::flash:
        for (unsigned i = 0; i < size; ++i)
            value = value << 8 | flash_.image()[a + i];
        return Access::ok;
    case RegionKind::ram:
        for (unsigned i = 0; i < size; ++i)
            value = value << 8 | ram_[a - r->base + i];
        return Access::ok;
    case RegionKind::peripherals:
        if (size > 1 && a >= profile_.byte_only_base && a - profile_.byte_only_base < profile_.byte_only_size)
            return Access::bus_error;
        for (unsigned i = 0; i < size; ++i)
            value = value << 8 | register_read(a + i);
        return Access::ok;
    case RegionKind::nor_flash:
        break;
    }
    return Access::bus_error;
}

Cfv1Target::Access Cfv1Target::memory_write(std::uint32_t address, unsigned size, std::uint32_t value) {
    const std::uint32_t a = address & kAddressMask;
    if (bus_error_at(a, size))
        return Access::bus_error;
    const Region* r = profile_.region_at(a);
    if (!r || !r->contains(a + size - 1))
        return Access::bus_error;
    std::uint8_t bytes[4];
    for (unsigned i = 0; i < size; ++i)
        bytes[i] = static_cast<std::uint8_t>(value >> (8 * (size - 1 - i)));
    switch (r->kind) {
    case RegionKind::flash:
        // A write to the array only latches a flash command.
        flash_.array_write(a, std::span<const std::uint8_t>(bytes, size));
        return Access::ok;
    case RegionKind::ram: {
        // Bytes written as they were leave the core's translations of them standing.
        const auto at = ram_.begin() + (a - r->base);
        if (!std::equal(bytes, bytes + size, at)) {
            std::copy_n(bytes, size, at);
            core_.code_changed(a, size);
        }
        return Access::ok;
    }
    case RegionKind::peripherals:
        if (size > 1 && a >= profile_.byte_only_base && a - profile_.byte_only_base < profile_.byte_only_size)
            return Access::bus_error;
        for (unsigned i = 0; i < size; ++i)
            register_write(a + i, bytes[i]);
        return Access::ok;
    case RegionKind::nor_flash:
        break;
    }
    return Access::bus_error;
}

bool Cfv1Target::io_read(std::uint32_t address, unsigned size, std::uint32_t& value) {
    return memory_read(address, size, value) == Access::ok;
}

bool Cfv1Target::io_write(std::uint32_t address, unsigned size, std::uint32_t value) {
    return memory_write(address, size, value) == Access::ok;
}

void Cfv1Target::array_write(std::uint32_t address, unsigned size, std::uint32_t value) {
    memory_write(address, size, value);
}

std::size_t Cfv1Target::load(std::uint32_t address, std::span<const std::uint8_t> bytes) {
    std::size_t dropped = 0;
    for (std::uint8_t b : bytes) {
        const std::uint32_t a = address++ & kAddressMask;
        const Region* r = profile_.region_at(a);
        if (r && r->kind == RegionKind::flash) {
            flash_.load(a, std::span(&b, 1));
        } else if (r && r->kind == RegionKind::ram) {
            if (ram_[a - r->base] != b) { // a byte loaded as it was keeps its translations
                ram_[a - r->base] = b;
                core_.code_changed(a, 1);
            }
        } else {
            ++dropped;
        }
    }
    note_flash_changes();
    return dropped;
}

std::optional<std::uint8_t> Cfv1Target::peek(std::uint32_t address) const {
    const std::uint32_t a = address & kAddressMask;
    const Region* r = profile_.region_at(a);
    if (!r)
        return std::nullopt;
    switch (r->kind) {
    case RegionKind::flash: return flash_.image()[a];
    case RegionKind::ram: return ram_[a - r->base];
    case RegionKind::peripherals: return registers_[a & 0x7FFF];
    case RegionKind::nor_flash: break;
    }
    return std::nullopt;
}

// ---- the debug interface ------------------------------------------------------------------

bool Cfv1Target::bdc_command(std::span<const std::uint8_t> command, std::vector<std::uint8_t>& reply) {
    if (!powered_ || command.empty())
        return false;
    const auto info = v1_command_info(command[0]);
    if (!info || command.size() != 1u + info->operands)
        return false;
    sync();
    const std::uint8_t c = command[0];
    const auto operands = command.subspan(1);
    // A secured part keeps its CPU and debug module to itself; only XCSR, CSR2, CSR3 and the
    // peripheral registers stay reachable (enough to erase it).
    auto needs_halt = [&]() {
        if (secured())
            return false;
        if (halted())
            return true;
        char text[64];
        std::snprintf(text, sizeof text, "%s (0x%02X) while the CPU runs", info->name, c);
        violation(text);
        return false;
    };
    // Memory access with status: the status byte first for reads, last for writes.
    auto memory = [&](bool write, unsigned size, std::uint32_t address, bool with_status = true) {
        // Secured: flash and RAM cannot be read and RAM cannot be written; writes to the flash
        // array still latch flash commands (that is how a secured part is blank-checked).
        const bool secured_block = secured() && [&] {
            const Region* r = profile_.region_at(address & kAddressMask);
            return r && (r->kind == RegionKind::ram || (r->kind == RegionKind::flash && !write));
        }();
        std::uint32_t value = 0;
        std::uint32_t status = 0;
        if (faults_.unacknowledged) {
            --faults_.unacknowledged;
            status = kStatusNoAcknowledge;
        } else if (secured_block) {
            status = kStatusAccessError;
        } else if (write) {
            status = memory_write(address, size, be(operands.last(size))) == Access::ok ? 0 : kStatusAccessError;
        } else {
            status = memory_read(address, size, value) == Access::ok ? 0 : kStatusAccessError;
        }
        if (with_status)
            reply.push_back(static_cast<std::uint8_t>(status));
        if (!write)
            put_be(reply, status ? 0 : value, size);
        next_address_ = (address + size) & kAddressMask;
    };
    switch (c) {
    case 0x04: // BACKGROUND
        if (!enbdm_)
            violation("BACKGROUND with ENBDM clear");
        else if (!halted() && !faults_.never_halts)
            halt(HaltCause::debug_request);
        return true;
    case 0x08:
        go();
        return true;
    case 0x0D: { // WRITE_XCSR
        const std::uint8_t v = operands[0];
        enbdm_ = v & xcsr::ENBDM;
        clksw_ = v & xcsr::CLKSW;
        if ((v & (xcsr::HALTED | xcsr::SEC | xcsr::ENBDM)) == (xcsr::HALTED | xcsr::SEC | xcsr::ENBDM)) {
            // The mass erase of a secured part; it runs on the flash clock CSR3 gives.
            if (!faults_.erase_never_finishes)
                flash_.start_external_mass_erase(csr3_);
        } else if ((v & xcsr::HALTED) && enbdm_ && !halted() && !faults_.never_halts) {
            halt(HaltCause::debug_request);
        }
        return true;
    }
    case 0x2D:
        reply.push_back(xcsr());
        return true;
    case 0x0E: // WRITE_CSR2: bit 1 halts after a debug reset, bit 0 forces the reset
        csr2_ = static_cast<std::uint8_t>(operands[0] & 0xFE);
        if (operands[0] & 0x01)
            reset((operands[0] & 0x02) != 0);
        return true;
    case 0x2E:
        reply.push_back(csr2_);
        return true;
    case 0x0F:
        csr3_ = operands[0];
        return true;
    case 0x2F:
        reply.push_back(csr3_);
        return true;
    case 0x11: case 0x15: case 0x19:   // WRITE_MEM.sz: address, data; status
    case 0x12: case 0x16: case 0x1A:   // FILL_MEM.sz: data at the next address; no status
    case 0x31: case 0x35: case 0x39:   // READ_MEM.sz: address; status, data
    case 0x33: case 0x37: case 0x3B: { // DUMP_MEM.sz: status, data of the next address
        const unsigned size = 1u << ((c >> 2) & 3); // .B .W .L in bits 3-2
        const bool write = (c & 0x20) == 0;
        const bool addressed = (c & 0x03) == 0x01;
        memory(write, size, addressed ? be(operands.first(3)) : next_address_, (c & 0x23) != 0x02);
        return true;
    }
    default:
        break;
    }
    const unsigned n = c & 0x0F;
    if (c >= 0x40 && c <= 0x4F) { // WRITE_Rn
        if (needs_halt()) {
            if (n < 8)
                core_.set_d(n, be(operands));
            else
                core_.set_a(n - 8, be(operands));
        }
        return true;
    }
    if (c >= 0x60 && c <= 0x6F) { // READ_Rn
        std::uint32_t v = 0xFFFFFFFF;
        if (needs_halt())
            v = n < 8 ? core_.d(n) : core_.a(n - 8);
        put_be(reply, v, 4);
        return true;
    }
    const unsigned r = c & 0x1F;
    if (c >= 0x80 && c <= 0x9F) { // WRITE_DREG
        if (secured())
            return true;
        const std::uint32_t v = be(operands);
        if (r == kCsr)
            csr_ = v & ~kCsrStatusBits;
        else
            dregs_[r] = v;
        if (r == kTdr || r == kPbr || r == kPbmr || r == kPbr1 || r == kPbr2 || r == kPbr3)
            update_breakpoints();
        return true;
    }
    if (c >= 0xA0 && c <= 0xBF) { // READ_DREG
        put_be(reply, secured() ? 0xFFFFFFFFu : debug_register(r), 4);
        return true;
    }
    if ((c >= 0x50 && c <= 0x5F) || (c >= 0x70 && c <= 0x7F)) { // READ_DREG, short encoding
        const unsigned dreg = n | ((c & 0x20) ? 0x10u : 0u);
        put_be(reply, secured() ? 0xFFFFFFFFu : debug_register(dreg), 4);
        return true;
    }
    if (c >= 0xC0 && c <= 0xDF) { // WRITE_CREG
        if (needs_halt()) {
            const std::uint32_t v = be(operands);
            switch (r) {
            case 0x01: core_.set_vbr(v & 0xFFF00000u); break;
            case 0x0E: core_.set_sr(static_cast<std::uint16_t>(v)); break;
            case 0x0F: core_.set_pc(v); break;
            default: break;
            }
        }
        return true;
    }
    // READ_CREG
    std::uint32_t v = 0xFFFFFFFF;
    if (needs_halt()) {
        switch (r) {
        case 0x01: v = core_.vbr(); break;
        case 0x0E: v = core_.sr(); break;
        case 0x0F: v = core_.pc(); break;
        default: v = 0; break;
        }
    }
    put_be(reply, v, 4);
    return true;
}

} // namespace varnok::sim::coldfire
