/*
 * Carries out the debug commands a host sends to the simulated target. bdc_command looks the
 * opcode up in kCommands, checks the length, brings the target up to date and then acts on the CPU
 * registers, the bus or bdcscr_. The single-command helpers build the same byte strings and send
 * them through it, while the block helpers sync once and go straight to bdc_memory_read and
 * bdc_memory_write. Mistakes by the host are collected as violation texts and reported as an
 * outcome, not thrown.
 */
#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>

#include "sim/hcs08/bdc.h"
#include "sim/hcs08/target.h"

namespace varnok::sim::hcs08 {

namespace {
using namespace bdc_cmd;

// The numbers are argument bytes after the opcode, then reply bytes; the flag demands active
// background. WRITE_BYTE takes 3: two address bytes and the value. A _WS form replies with one
// status byte more than its plain form. bdc_command indexes its input by these counts, so they
// must match its cases.
constexpr std::array<BdcCommandInfo, 29> kCommands{{
    {ACK_ENABLE, "ACK_ENABLE", 0, 0, false},
    {ACK_DISABLE, "ACK_DISABLE", 0, 0, false},
    {BACKGROUND, "BACKGROUND", 0, 0, false},
    {READ_STATUS, "READ_STATUS", 0, 1, false},
    {WRITE_CONTROL, "WRITE_CONTROL", 1, 0, false},
    {READ_BYTE, "READ_BYTE", 2, 1, false},
    {READ_BYTE_WS, "READ_BYTE_WS", 2, 2, false},
    {READ_LAST, "READ_LAST", 0, 2, false},
    {WRITE_BYTE, "WRITE_BYTE", 3, 0, false},
    {WRITE_BYTE_WS, "WRITE_BYTE_WS", 3, 1, false},
    {READ_BKPT, "READ_BKPT", 0, 2, false},
    {WRITE_BKPT, "WRITE_BKPT", 2, 0, false},
    {GO, "GO", 0, 0, true},
    {TRACE1, "TRACE1", 0, 0, true},
    {TAGGO, "TAGGO", 0, 0, true},
    {READ_A, "READ_A", 0, 1, true},
    {READ_CCR, "READ_CCR", 0, 1, true},
    {READ_PC, "READ_PC", 0, 2, true},
    {READ_HX, "READ_HX", 0, 2, true},
    {READ_SP, "READ_SP", 0, 2, true},
    {READ_NEXT, "READ_NEXT", 0, 1, true},
    {READ_NEXT_WS, "READ_NEXT_WS", 0, 2, true},
    {WRITE_A, "WRITE_A", 1, 0, true},
    {WRITE_CCR, "WRITE_CCR", 1, 0, true},
    {WRITE_PC, "WRITE_PC", 2, 0, true},
    {WRITE_HX, "WRITE_HX", 2, 0, true},
    {WRITE_SP, "WRITE_SP", 2, 0, true},
    {WRITE_NEXT, "WRITE_NEXT", 1, 0, true},
    {WRITE_NEXT_WS, "WRITE_NEXT_WS", 1, 1, true},
}};

// High byte first: 0x12, 0x34 gives 0x1234. The caller must have checked that at + 1 lies inside
// the span.
std::uint16_t word(std::span<const std::uint8_t> b, std::size_t at) {
    return static_cast<std::uint16_t>(b[at] << 8 | b[at + 1]);
}
} // namespace

std::optional<BdcCommandInfo> bdc_command_info(std::uint8_t code) {
    for (const auto& c : kCommands) {
        if (c.code == code)
            return c;
    }
    return std::nullopt;
}

// WS is worked out at the time of the call from the CPU's power state, so it needs no update when
// the CPU falls asleep or wakes.
std::uint8_t Hcs08Target::bdcscr() const {
    std::uint8_t v = bdcscr_;
    if (powered_ && !(bdcscr_ & bdcscr::BDMACT) && cpu_.power_state() != PowerState::Run)
        v |= bdcscr::WS;
    return v;
}

double Hcs08Target::bdc_clock_hz() const {
    return (bdcscr_ & bdcscr::CLKSW) ? clocks_.bus_hz() : clocks_.alternate_bdc_hz();
}

// Converts kSyncPulseCycles at the present BDC clock to whole nanoseconds; at 4 MHz one cycle adds
// 250 ns. A part that is off or wedged gives no pulse.
std::optional<std::chrono::nanoseconds> Hcs08Target::bdc_sync_pulse() const {
    if (!powered_ || wedged_)
        return std::nullopt;
    const double ns = kSyncPulseCycles * 1e9 / bdc_clock_hz();
    return std::chrono::nanoseconds(static_cast<std::int64_t>(std::llround(ns)));
}

void Hcs08Target::violation(std::string text) { violations_.push_back(std::move(text)); }

// Memory as the BDC sees it: a secured part hides RAM and flash (reads give 0, RAM writes are
// dropped) but keeps its registers and the flash command path open, so it can be mass erased.
std::uint8_t Hcs08Target::bdc_memory_read(std::uint16_t address) {
    // Stored before the security check, so READ_LAST repeats this address even if the read was
    // hidden.
    last_read_address_ = address;
    // The region matters only on a secured part: an unsecured one is not asked for it.
    if (flash_.secured()) {
        const RegionKind kind = bus_.kind_at(address);
        if (kind == RegionKind::Ram || kind == RegionKind::Rom)
            return 0;
    }
    // The flag is up just for this bus access, so an I/O handler called from it runs with
    // bdc_access_ set.
    bdc_access_ = true;
    const std::uint8_t v = bus_.read(address);
    bdc_access_ = false;
    return v;
}

void Hcs08Target::bdc_memory_write(std::uint16_t address, std::uint8_t value) {
    // Only RAM is blocked here. A write to flash still reaches the bus, which passes it to the
    // region's handler and leaves the data alone.
    if (flash_.secured() && bus_.kind_at(address) == RegionKind::Ram)
        return;
    bdc_access_ = true;
    bus_.write(address, value);
    bdc_access_ = false;
}

// The reply is cleared first and stays empty on an early return, except for NotActive, which fills
// it.
BdcOutcome Hcs08Target::bdc_command(std::span<const std::uint8_t> bytes, std::vector<std::uint8_t>& reply) {
    reply.clear();
    if (!powered_ || wedged_)
        return BdcOutcome::NoResponse;
    if (bytes.empty())
        return BdcOutcome::BadLength;
    const auto info = bdc_command_info(bytes[0]);
    if (!info) {
        char text[64];
        std::snprintf(text, sizeof text, "unknown BDC command 0x%02X", bytes[0]);
        violation(text);
        return BdcOutcome::Unknown;
    }
    // One opcode byte plus the arguments, so WRITE_BYTE needs 4. Past this check the cases below
    // can index bytes without testing the size again.
    if (bytes.size() != 1u + info->argument_bytes) {
        violation(std::string(info->name) + ": wrong number of argument bytes");
        return BdcOutcome::BadLength;
    }
    // The target has been running until now. Commands that only set the controller (its
    // control register, a stop, the acknowledge) are no look at what the code did: at the
    // fast pace they give a running CPU no slice.
    const std::uint8_t code = bytes[0];
    if (code == WRITE_CONTROL || code == BACKGROUND || code == ACK_ENABLE || code == ACK_DISABLE)
        sync_controller();
    else
        sync();
    // Tested after the sync, so that it judges the state the sync leaves behind.
    if (info->needs_active_background && !(bdcscr_ & bdcscr::BDMACT)) {
        violation(std::string(info->name) + " while not in active background");
        // The host still gets the length it expects: READ_PC yields 0xFF, 0xFF.
        reply.assign(info->reply_bytes, 0xFF);
        return BdcOutcome::NotActive;
    }
    Registers& r = cpu_.regs();
    const auto status = [&] { return bdcscr(); };
    switch (bytes[0]) {
    case ACK_ENABLE:
    case ACK_DISABLE:
        break; // the acknowledge pulse is a matter of line timing, which the cable models
    case BACKGROUND:
        // Without ENBDM the request has no effect, and it is not recorded as a violation.
        if (!(bdcscr_ & bdcscr::ENBDM))
            return BdcOutcome::Ignored;
        enter_background();
        break;
    case READ_STATUS:
        reply = {status()};
        break;
    case WRITE_CONTROL:
        // Bits outside kWritable keep their old value, so the host cannot set or clear them this
        // way.
        bdcscr_ = static_cast<std::uint8_t>((bdcscr_ & ~bdcscr::kWritable) | (bytes[1] & bdcscr::kWritable));
        update_hooks();
        break;
    case READ_BYTE:
        reply = {bdc_memory_read(word(bytes, 1))};
        break;
    case READ_BYTE_WS: {
        // The access comes before status(), so the status byte tells the state after it, though it
        // goes first in the reply.
        const std::uint8_t v = bdc_memory_read(word(bytes, 1));
        reply = {status(), v};
        break;
    }
    case READ_LAST:
        // A braced list is evaluated left to right, so here the status is taken before the read.
        // The address is read anew; no earlier value is kept.
        reply = {status(), bdc_memory_read(last_read_address_)};
        break;
    case WRITE_BYTE:
        bdc_memory_write(word(bytes, 1), bytes[3]);
        break;
    case WRITE_BYTE_WS:
        bdc_memory_write(word(bytes, 1), bytes[3]);
        reply = {status()};
        break;
    case READ_BKPT:
        reply = {static_cast<std::uint8_t>(bdc_bkpt_ >> 8), static_cast<std::uint8_t>(bdc_bkpt_)};
        break;
    case WRITE_BKPT:
        bdc_bkpt_ = word(bytes, 1);
        break;
    case GO:
    case TAGGO:
        bdcscr_ &= static_cast<std::uint8_t>(~bdcscr::BDMACT);
        ++host_runs_;
        cpu_.skip_break_once(); // a breakpoint at PC must not stop the resumed program at once
        update_hooks();
        break;
    case TRACE1: {
        // BDMACT stays set throughout. The CPU runs for one step, which may be an interrupt entry
        // instead of an instruction, and its cycles are added to the target's count.
        update_hooks();
        cpu_.skip_break_once();
        const RunResult res = cpu_.step();
        cycle_count_ += res.cycles;
        if (res.event == CpuEvent::IllegalOpcode || res.event == CpuEvent::IllegalAddress)
            handle_event(res.event);
        // BGND, WAIT and STOP under TRACE1 leave the part in active background.
        cpu_.set_power_state(PowerState::Run);
        break;
    }
    case READ_A: reply = {r.a}; break;
    case READ_CCR: reply = {static_cast<std::uint8_t>(r.ccr | ccr::kOnes)}; break;
    case READ_PC: reply = {static_cast<std::uint8_t>(r.pc >> 8), static_cast<std::uint8_t>(r.pc)}; break;
    case READ_HX: reply = {r.h, r.x}; break;
    case READ_SP: reply = {static_cast<std::uint8_t>(r.sp >> 8), static_cast<std::uint8_t>(r.sp)}; break;
    case READ_NEXT:
    case READ_NEXT_WS: {
        // H:X moves before the access and wraps at 0xFFFF. To start at 0x0100 the host loads H:X
        // with 0x00FF.
        r.set_hx(static_cast<std::uint16_t>(r.hx() + 1));
        const std::uint8_t v = bdc_memory_read(r.hx());
        reply = bytes[0] == READ_NEXT ? std::vector<std::uint8_t>{v} : std::vector<std::uint8_t>{status(), v};
        break;
    }
    case WRITE_A: r.a = bytes[1]; break;
    case WRITE_CCR: r.ccr = static_cast<std::uint8_t>(bytes[1] | ccr::kOnes); break;
    case WRITE_PC: r.pc = word(bytes, 1); break;
    case WRITE_HX: r.set_hx(word(bytes, 1)); break;
    case WRITE_SP: r.sp = word(bytes, 1); break;
    case WRITE_NEXT:
    case WRITE_NEXT_WS:
        r.set_hx(static_cast<std::uint16_t>(r.hx() + 1));
        bdc_memory_write(r.hx(), bytes[1]);
        if (bytes[0] == WRITE_NEXT_WS)
            reply = {status()};
        break;
    default:
        break;
    }
    return BdcOutcome::Done;
}

std::uint8_t Hcs08Target::bdc_read_byte(std::uint16_t address) {
    const std::array<std::uint8_t, 3> cmd{READ_BYTE, static_cast<std::uint8_t>(address >> 8),
                                          static_cast<std::uint8_t>(address)};
    std::vector<std::uint8_t> reply;
    bdc_command(cmd, reply);
    // An empty reply means the command was not answered, as with power off.
    return reply.empty() ? 0xFF : reply[0];
}

void Hcs08Target::bdc_write_byte(std::uint16_t address, std::uint8_t value) {
    const std::array<std::uint8_t, 4> cmd{WRITE_BYTE, static_cast<std::uint8_t>(address >> 8),
                                          static_cast<std::uint8_t>(address), value};
    std::vector<std::uint8_t> reply;
    bdc_command(cmd, reply);
}

void Hcs08Target::bdc_read_block(std::uint16_t first, std::span<std::uint8_t> out) {
    if (!powered_) {
        std::fill(out.begin(), out.end(), std::uint8_t{0xFF});
        return;
    }
    // One sync serves the whole block, where a READ_BYTE per address would sync each time. The
    // address wraps from 0xFFFF to 0x0000.
    sync();
    for (auto& b : out)
        b = bdc_memory_read(first++);
}

void Hcs08Target::bdc_write_block(std::uint16_t first, std::span<const std::uint8_t> bytes) {
    if (!powered_)
        return;
    sync();
    for (std::uint8_t b : bytes)
        bdc_memory_write(first++, b);
}

void Hcs08Target::bdc_write_control(std::uint8_t value) {
    const std::array<std::uint8_t, 2> cmd{WRITE_CONTROL, value};
    std::vector<std::uint8_t> reply;
    bdc_command(cmd, reply);
}

// Has no effect until ENBDM has been set, for instance through bdc_write_control, and the outcome
// is not passed on.
void Hcs08Target::bdc_background() {
    const std::array<std::uint8_t, 1> cmd{BACKGROUND};
    std::vector<std::uint8_t> reply;
    bdc_command(cmd, reply);
}

// Needs active background; otherwise bdc_command records a violation and the target is left as it
// was.
void Hcs08Target::bdc_go() {
    const std::array<std::uint8_t, 1> cmd{GO};
    std::vector<std::uint8_t> reply;
    bdc_command(cmd, reply);
}

void Hcs08Target::bdc_trace1() {
    const std::array<std::uint8_t, 1> cmd{TRACE1};
    std::vector<std::uint8_t> reply;
    bdc_command(cmd, reply);
}

} // namespace varnok::sim::hcs08
