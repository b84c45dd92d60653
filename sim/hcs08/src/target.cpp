/*
 * Joins CPU, bus, flash, clocks, serial port and debug module into one simulated part that follows
 * a host clock. sync() turns elapsed time into bus cycles and run_cycles() spends them: it runs
 * the CPU, hands its events to handle_event() and skips idle loops that probe_idle_loop() finds.
 * Register accesses reach the devices through io_read() and io_write(). The bits of bdcscr_ steer
 * execution: with BDMACT set time passes but nothing executes, and breaks stop the part only with
 * ENBDM set. power_on() and power_off() call sync() first, so that past time is spent in the old
 * state.
 */
#include "sim/hcs08/target.h"

#include <cmath>

namespace varnok::sim::hcs08 {

namespace {
// System reset status bits.
std::uint8_t srs_bits(ResetCause cause) {
    switch (cause) {
    case ResetCause::PowerOn: return 0x82; // POR and LVD
    case ResetCause::Pin: return 0x40;
    case ResetCause::Cop: return 0x20;
    case ResetCause::IllegalOpcode: return 0x10;
    case ResetCause::IllegalAddress: return 0x08;
    case ResetCause::LowVoltage: return 0x02;
    case ResetCause::Bdc: return 0x00;
    }
    return 0;
}

// The sum is wider than 16 bits, so a block that ends at 0xFFFF works: base 0xFFF0 with count 16
// compares against 0x10000.
bool in_range(std::uint16_t address, std::uint16_t base, unsigned count) {
    return address >= base && address < base + count;
}
} // namespace

// The members are built from profile_, because the parameter has been moved from. The flash gets a
// callback that captures this, and the bus gets pointers to members, so the object must stay at
// one address.
Hcs08Target::Hcs08Target(DerivativeProfile profile, Clock& clock)
    : profile_(std::move(profile)), clock_(clock), flash_(flash_geometry(profile_), [this] { return cycle_count_; }),
      clocks_(clock_profile(profile_)) {
    // Erased parts are secured (NVOPT reads 0xFF); give the simulated part an unsecured option
    // byte so it starts the way a freshly programmed board does.
    const std::uint8_t nvopt = 0xFE;
    flash_.load(profile_.nvopt, std::span(&nvopt, 1));
    build_memory_map();
    last_sync_ = clock_.now();
}

Hcs08Target::~Hcs08Target() = default;

std::unique_ptr<Hcs08Target> Hcs08Target::create(std::string_view profile_name, Clock& clock) {
    auto profile = builtin_profile(profile_name);
    if (!profile)
        return nullptr;
    return std::make_unique<Hcs08Target>(std::move(*profile), clock);
}

void Hcs08Target::build_memory_map() {
    for (const auto& r : profile_.flash)
        bus_.map_rom(r.start, r.size, flash_.storage() + r.start, &flash_port_, "flash");
    for (const auto& r : profile_.ram)
        bus_.map_ram(r.start, r.size, ram_.data() + r.start, "RAM");
    for (const auto& r : profile_.registers)
        bus_.map_io(r.start, r.size, this, "registers");
}

// ---- Power and reset ----------------------------------------------------------------------

void Hcs08Target::power_on(bool bkgd_low) {
    sync();
    powered_ = true;
    // BKGD is held low only through the power-on reset; the line then returns to its level.
    const bool line = bkgd_low_;
    bkgd_low_ = bkgd_low || line;
    reset(ResetCause::PowerOn);
    bkgd_low_ = line;
}

void Hcs08Target::power_off() {
    sync();
    powered_ = false;
    wedged_ = false;
    bdcscr_ = 0;
}

void Hcs08Target::reset(ResetCause cause) {
    flash_.reset();
    sci_.reset();
    clocks_.reset();
    dbg_.reset();
    cpu_.reset();
    cpu_.set_power_state(PowerState::Run);
    srs_ = srs_bits(cause);
    last_reset_ = cause;
    ++reset_count_;
    // Every reset disables the BDC unless BKGD is held low, which brings the part up halted.
    bdcscr_ = bkgd_low_ ? static_cast<std::uint8_t>(bdcscr::ENBDM | bdcscr::BDMACT) : 0;
    // Comes last because the hooks depend on bdcscr_ and dbg_, both changed above.
    update_hooks();
}

// ---- Time ---------------------------------------------------------------------------------

void Hcs08Target::sync() {
    const auto now = clock_.now();
    if (pace_ == Pace::fast && powered_ && !(bdcscr_ & bdcscr::BDMACT)) {
        // The clock's time is not the part's while it runs fast: each look gets one slice.
        last_sync_ = now;
        cycle_fraction_ = 0.0;
        run_cycles(kFastSliceCycles);
        return;
    }
    // The clock stood still or was set back: take the new reading as the base and run nothing.
    if (now <= last_sync_) {
        last_sync_ = now;
        return;
    }
    const auto elapsed = now - last_sync_;
    last_sync_ = now;
    pass_time(elapsed);
}

// Brings the time up to date like sync(), but while the part runs fast it only moves the base, so
// calling it gives the program no extra slice.
void Hcs08Target::sync_controller() {
    if (pace_ == Pace::fast && powered_ && !(bdcscr_ & bdcscr::BDMACT)) {
        last_sync_ = clock_.now();
        return;
    }
    sync();
}

void Hcs08Target::pass_time(std::chrono::nanoseconds duration) {
    if (duration.count() <= 0)
        return;
    const double seconds = std::chrono::duration<double>(duration).count();
    // The fraction carries over, so short calls lose no time: at 4 MHz, three calls of 100 ns give
    // 0.4, 0.8 and 1.2, and the third runs one cycle and keeps 0.2.
    const double exact = seconds * bus_hz() + cycle_fraction_;
    const double whole = std::floor(exact);
    cycle_fraction_ = exact - whole;
    run_cycles(static_cast<std::uint64_t>(whole));
}

void Hcs08Target::run_cycles(std::uint64_t cycles) {
    // Cycles until the next look for an idle loop; the gap doubles after each look, so code
    // that never idles pays a handful of probes per run.
    std::uint64_t until_probe = 0;
    std::uint64_t probe_gap = kIdleProbeCycles / 4;
    while (cycles > 0) {
        if (!powered_ || (bdcscr_ & bdcscr::BDMACT)) {
            cycle_count_ += cycles; // halted: time passes, nothing executes
            return;
        }
        // Executed code may have armed or ended a capture in the last slice, so the hooks are set
        // again on each turn.
        update_hooks();
        // Short slices while flash commands are timed, so code that launches one and polls
        // for its end sees it finish on time: the controller counts time in whole slices.
        const bool timed_flash = flash_.busy() || flash_.real_timing();
        std::uint64_t slice = timed_flash ? std::min<std::uint64_t>(cycles, 64) : cycles;
        // Breakpoints and the debug module watch every instruction: nothing is skipped then.
        if (!timed_flash && !cpu_.has_debug_hooks() && cycles >= kIdleProbeCycles) {
            if (until_probe == 0) {
                const IdleProbe probe = probe_idle_loop(cycles);
                cycle_count_ += probe.cycles;
                // An instruction can overrun what is left; the minimum stops the unsigned count
                // from wrapping, while cycle_count_ takes the true number.
                cycles -= std::min(probe.cycles, cycles);
                if (probe.event != CpuEvent::None && probe.event != CpuEvent::Wait && probe.event != CpuEvent::Stop)
                    handle_event(probe.event);
                if (probe.period != 0) {
                    // Only whole turns are skipped, so the CPU state at the loop start still
                    // holds: with 1000 cycles left and a period of 7, 994 are skipped and 6 remain
                    // to be run.
                    const std::uint64_t skipped = cycles / probe.period * probe.period;
                    cpu_.pass_idle_cycles(skipped);
                    cycle_count_ += skipped;
                    idle_skipped_ += skipped;
                    cycles -= skipped;
                }
                until_probe = probe_gap;
                probe_gap *= 2;
                continue;
            }
            slice = std::min(slice, until_probe);
        }
        const RunResult r = cpu_.run(slice);
        cycle_count_ += r.cycles;
        cycles -= std::min(r.cycles, cycles);
        until_probe -= std::min(r.cycles, until_probe);
        // Wait and Stop are states, not faults, so they get no handling. If no cycle passed
        // either, the rest of the budget is given up, or the loop would never end.
        if (r.event != CpuEvent::None && r.event != CpuEvent::Wait && r.event != CpuEvent::Stop)
            handle_event(r.event);
        else if (r.cycles == 0)
            return;
    }
}

// Steps through real instructions in search of a loop that returns to its first address with
// nothing changed. A nonzero period is the length of such a turn; zero means that none was proved.
// The steps count either way, so the caller has to book probe.cycles and handle probe.event.
Hcs08Target::IdleProbe Hcs08Target::probe_idle_loop(std::uint64_t budget) {
    IdleProbe probe;
    const Cpu::CoreState start = cpu_.core_state();
    if (start.power != PowerState::Run)
        return probe;
    copy_plain_memory(idle_before_);
    const DebugModule dbg_before = dbg_;
    const std::uint64_t accesses = device_accesses_;
    for (unsigned i = 0; i < kIdleLoopInstructions && probe.cycles < budget; ++i) {
        const RunResult r = cpu_.step();
        probe.cycles += r.cycles;
        if (r.event != CpuEvent::None) {
            probe.event = r.event;
            return probe;
        }
        // A device answer can differ next time, for example when serial bytes arrive, so such a
        // loop must not be skipped.
        if (device_accesses_ != accesses)
            return probe;
        // Back at the start: a loop that changed nothing runs the same turn again, for ever.
        if (cpu_.regs().pc == start.regs.pc) {
            // The debug module is compared because reads of its registers are not counted in
            // device_accesses_, yet can shift its FIFO. The memory copy costs more and waits until
            // the cheap tests pass.
            if (cpu_.core_state() == start && dbg_.behaves_as(dbg_before)) {
                copy_plain_memory(idle_after_);
                if (idle_after_ == idle_before_)
                    probe.period = probe.cycles;
            }
            return probe;
        }
    }
    return probe;
}

void Hcs08Target::copy_plain_memory(std::vector<std::uint8_t>& out) const {
    out.clear();
    for (const auto& r : profile_.ram)
        out.insert(out.end(), ram_.begin() + r.start, ram_.begin() + r.end());
    for (const auto& r : profile_.registers)
        out.insert(out.end(), regs_.begin() + r.start, regs_.begin() + r.end());
}

void Hcs08Target::handle_event(CpuEvent event) {
    switch (event) {
    case CpuEvent::Background:
        if (bdcscr_ & bdcscr::ENBDM)
            enter_background();
        else
            reset(ResetCause::IllegalOpcode); // BGND without an enabled BDC is an illegal opcode
        break;
    case CpuEvent::Breakpoint:
        // break_before() has already checked ENBDM.
        enter_background();
        break;
    case CpuEvent::IllegalOpcode:
        reset(ResetCause::IllegalOpcode);
        break;
    case CpuEvent::IllegalAddress:
        reset(ResetCause::IllegalAddress);
        break;
    default:
        break;
    }
}

void Hcs08Target::enter_background() {
    bdcscr_ |= bdcscr::BDMACT;
    // Ends a wait or stop, so the CPU executes again once background mode is left.
    cpu_.set_power_state(PowerState::Run);
}

// Hooks are installed only while needed, because their presence turns idle skipping off. The
// breakpoint needs both bits, BKPTEN and ENBDM.
void Hcs08Target::update_hooks() {
    const bool bkpt = (bdcscr_ & (bdcscr::BKPTEN | bdcscr::ENBDM)) == (bdcscr::BKPTEN | bdcscr::ENBDM);
    cpu_.set_debug_hooks(bkpt || dbg_.active() ? static_cast<CpuDebugHooks*>(this) : nullptr);
}

bool Hcs08Target::break_before(std::uint16_t pc) {
    bool stop = false;
    if ((bdcscr_ & bdcscr::BKPTEN) && pc == bdc_bkpt_)
        stop = true;
    // Ask the debug module even if the breakpoint has matched: the call also updates its flags and
    // trigger.
    if (dbg_.before_instruction(pc))
        stop = true;
    // Without an enabled BDC a break request has nowhere to go.
    return stop && (bdcscr_ & bdcscr::ENBDM);
}

void Hcs08Target::change_of_flow(std::uint16_t from, std::uint16_t) { dbg_.change_of_flow(from); }

// ---- Register blocks ----------------------------------------------------------------------

std::uint8_t Hcs08Target::io_peek(std::uint16_t address) {
    if (profile_.sci_regs && in_range(address, *profile_.sci_regs, sci_reg::Count))
        return sci_.peek_register(address - *profile_.sci_regs);
    if (in_range(address, profile_.flash_regs, flash_reg::Count))
        return flash_.peek_register(address - profile_.flash_regs);
    if (in_range(address, profile_.dbg_regs, dbg_reg::Count))
        return dbg_.peek_register(address - profile_.dbg_regs);
    if (profile_.ics_regs && in_range(address, *profile_.ics_regs, 4))
        return clocks_.read_register(address - *profile_.ics_regs);
    if (address == profile_.srs)
        return srs_;
    if (address == profile_.sbdfr)
        return 0;
    if (address == profile_.sdid)
        return static_cast<std::uint8_t>(profile_.part_id >> 8 & 0x0F);
    if (address == profile_.sdid + 1)
        return static_cast<std::uint8_t>(profile_.part_id);
    return regs_[address];
}

bool Hcs08Target::sci_register(std::uint16_t address) const {
    return profile_.sci_regs && in_range(address, *profile_.sci_regs, sci_reg::Count);
}

// Must list the same addresses that io_write() treats specially; a device missing here could be
// written inside a loop that probe_idle_loop() then skips.
bool Hcs08Target::device_register(std::uint16_t address) const {
    return sci_register(address) || in_range(address, profile_.flash_regs, flash_reg::Count) ||
           in_range(address, profile_.dbg_regs, dbg_reg::Count) ||
           (profile_.ics_regs && in_range(address, *profile_.ics_regs, 4)) || address == profile_.srs ||
           address == profile_.sbdfr || address == profile_.sdid || address == profile_.sdid + 1;
}

std::uint8_t Hcs08Target::io_read(std::uint16_t address) {
    if (sci_register(address))
        ++device_accesses_;
    if (profile_.sci_regs && in_range(address, *profile_.sci_regs, sci_reg::Count))
        return sci_.read_register(address - *profile_.sci_regs);
    if (in_range(address, profile_.flash_regs, flash_reg::Count))
        return flash_.read_register(address - profile_.flash_regs);
    if (in_range(address, profile_.dbg_regs, dbg_reg::Count)) {
        const unsigned offset = address - profile_.dbg_regs;
        // While sampling, the FIFO registers give the current program counter instead of captured
        // words, and the FIFO does not shift.
        if (dbg_.sampling() && (offset == dbg_reg::FH || offset == dbg_reg::FL))
            return dbg_.read_sample(offset, cpu_.regs().pc);
        return dbg_.read_register(offset);
    }
    return io_peek(address);
}

void Hcs08Target::io_write(std::uint16_t address, std::uint8_t value) {
    if (device_register(address))
        ++device_accesses_;
    if (profile_.sci_regs && in_range(address, *profile_.sci_regs, sci_reg::Count)) {
        sci_.write_register(address - *profile_.sci_regs, value);
        return;
    }
    if (in_range(address, profile_.flash_regs, flash_reg::Count)) {
        flash_.write_register(address - profile_.flash_regs, value);
        return;
    }
    if (in_range(address, profile_.dbg_regs, dbg_reg::Count)) {
        dbg_.write_register(address - profile_.dbg_regs, value);
        // Set the hooks at once; the next turn of run_cycles() may be a long slice away.
        update_hooks();
        return;
    }
    if (profile_.ics_regs && in_range(address, *profile_.ics_regs, 4)) {
        clocks_.write_register(address - *profile_.ics_regs, value);
        return;
    }
    if (address == profile_.srs || address == profile_.sdid || address == profile_.sdid + 1)
        return; // read-only (a write to SRS feeds the watchdog, which is not modelled)
    if (address == profile_.sbdfr) {
        // Only the BDC can force a reset through this register.
        if (bdc_access_ && (value & 0x01))
            reset(ResetCause::Bdc);
        return;
    }
    regs_[address] = value;
}

// Writes memory directly and returns how many bytes hit neither RAM nor flash. The address wraps
// after 0xFFFF: on flat60k four bytes at 0xFFFE load two and drop two, which fall on registers at
// 0x0000.
std::size_t Hcs08Target::load(std::uint16_t address, std::span<const std::uint8_t> bytes) {
    std::size_t dropped = 0;
    for (std::uint8_t b : bytes) {
        switch (bus_.kind_at(address)) {
        case RegionKind::Ram:
            bus_.poke(address, b);
            break;
        case RegionKind::Rom:
            flash_.load(address, std::span(&b, 1));
            break;
        default:
            ++dropped;
            break;
        }
        ++address;
    }
    return dropped;
}

} // namespace varnok::sim::hcs08
