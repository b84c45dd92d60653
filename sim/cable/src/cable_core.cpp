/*
 * Carries out the host's cable commands on a simulated HCS08 target and answers in 16-bit words.
 * execute() takes the board's lock, lets the command's time pass and dispatches on the first byte:
 * cable memory, resets, the sub-codes behind 0x07, and everything else as a BDC command for the
 * target. An empty reply means there is nothing to send back, while no reply at all marks a
 * malformed or refused command. The divider, the reset mark and an armed block write outlive the
 * command that set them and change what later commands do.
 */
#include "sim/cable/cable_core.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "sim/hcs08/bdc.h"

namespace varnok::sim::cable {

using hcs08::BdcOutcome;

namespace {
// Does no bounds check, so a command's length has to be tested before its fields are read.
std::uint16_t be16(std::span<const std::uint8_t> b, std::size_t at) {
    return static_cast<std::uint16_t>(b[at] << 8 | b[at + 1]);
}

void put_text(std::vector<std::uint8_t>& mem, std::uint16_t at, const std::string& text) {
    for (char c : text)
        mem[at++] = static_cast<std::uint8_t>(c);
}
} // namespace

CableCore::CableCore(CablePersonality personality, hcs08::Hcs08Target& target, Clock& clock)
    : personality_(std::move(personality)), target_(target), clock_(clock) {
    // The body reads personality_, because the parameter has already been moved from. Versions are
    // always four characters: major 3, minor 5 gives "3.05".
    auto version_text = [](unsigned major, unsigned minor) {
        char text[8];
        std::snprintf(text, sizeof text, "%u.%02u", major % 10, minor % 100);
        return std::string(text);
    };
    const std::string version = version_text(personality_.major, personality_.minor);
    const std::string original =
        personality_.original_version.size() == 4 ? personality_.original_version : version_text(personality_.major, 0);
    // Version texts where each transport's identification reads them: the updated firmware's
    // inside its block, the original firmware's in the boot area.
    put_text(memory_, 0x4058, version);
    put_text(memory_, 0x8058, version);
    put_text(memory_, 0xC058, original);
    memory_[0x4000] = 0x00; // start of the updated firmware: not blank
    memory_[0x4001] = 0x88;
    memory_[0x8000] = 0x00;
    memory_[0x8001] = 0x88;
    seal_block();
    // Resets that happened before the cable existed are not reported by escape 6.
    reset_mark_ = target_.reset_count();
}

// Compares versions as one number, 3.30 as 330, which holds only while the minor part stays below
// 100.
bool CableCore::at_least(unsigned major, unsigned minor) const {
    return personality_.major * 100 + personality_.minor >= major * 100 + minor;
}

void CableCore::complain(std::string text) { complaints_.push_back(std::move(text)); }

// The tolerance is a fraction of the target's clock, not of the cable's: at 0.05 and 4 MHz, the
// shift clock may be off by up to 200 kHz either way.
bool CableCore::shift_clock_matches() const {
    const double f = target_.bdc_clock_hz();
    return std::abs(shift_clock_hz() - f) <= personality_.divider_tolerance * f;
}

// Without a lock set, the result owns no mutex, so callers can hold it unconditionally. The mutex
// is recursive because the calling thread may already have it.
std::unique_lock<std::recursive_mutex> CableCore::hold() {
    return lock_ ? std::unique_lock<std::recursive_mutex>(*lock_) : std::unique_lock<std::recursive_mutex>();
}

unsigned CableCore::host_runs() {
    const auto held = hold();
    return target_.host_runs();
}

unsigned CableCore::flash_programs() {
    const auto held = hold();
    return target_.flash().counters().programs;
}

unsigned CableCore::flash_erases() {
    const auto held = hold();
    const auto& counters = target_.flash().counters();
    return counters.page_erases + counters.mass_erases;
}

// An empty command is turned away before any time passes; one refused later for its length has
// already cost the target command_time.
std::optional<std::vector<std::uint16_t>> CableCore::execute(std::span<const std::uint8_t> command) {
    if (command.empty())
        return std::nullopt;
    const auto held = hold();
    // The command's time on the line passes in the part (a host polling a flash command
    // counts on it), and nobody sleeps it.
    target_.link_time(personality_.command_time);
    // This test has to come before the switch: block data may start with any byte, and data
    // beginning with 0x07 would otherwise run as an escape.
    if (block_write_armed_) {
        // Parallel cables: the command after escape 4 is the block data, written from H:X + 1.
        block_write_armed_ = false;
        // The flag is already cleared here, so a block that is turned down does not swallow the
        // command after it. Active background is required because WRITE_NEXT works only there.
        if (target_.secured() || !target_.in_active_background()) {
            complain("parallel block write to a secured or running target");
            return std::vector<std::uint16_t>{};
        }
        for (std::uint8_t b : command) {
            const std::uint8_t next[2] = {hcs08::bdc_cmd::WRITE_NEXT, b};
            std::vector<std::uint8_t> ignored;
            target_.bdc_command(next, ignored);
        }
        return std::vector<std::uint16_t>{};
    }
    switch (command[0]) {
    case 0x01: // reset into background with a divider (parallel and full-speed cables)
        // Code byte plus a 16-bit divider. High-speed cables are refused here and use escape 24
        // for the same job.
        if (command.size() != 3 || personality_.high_speed)
            return std::nullopt;
        reset_into_background(be16(command, 1));
        return std::vector<std::uint16_t>{0};
    case 0x02: // write a word of cable memory
        if (command.size() != 5)
            return std::nullopt;
        memory_[be16(command, 1)] = command[3];
        // The cast wraps the address, so a word written at 0xFFFF puts its second byte at 0x0000
        // instead of indexing 0x10000.
        memory_[static_cast<std::uint16_t>(be16(command, 1) + 1)] = command[4];
        return std::vector<std::uint16_t>{};
    case 0x03: // run code in cable memory
        return run_code(command);
    case 0x04: { // read n bytes of cable memory
        if (command.size() != 4)
            return std::nullopt;
        std::vector<std::uint16_t> words;
        const std::uint16_t at = be16(command, 1);
        // An odd count is rounded up to whole words: 5 bytes asked for gives i = 0, 2, 4 and so
        // three words.
        for (unsigned i = 0; i < command[3]; i += 2) {
            words.push_back(static_cast<std::uint16_t>(memory_[static_cast<std::uint16_t>(at + i)] << 8 |
                                                       memory_[static_cast<std::uint16_t>(at + i + 1)]));
        }
        return words;
    }
    case 0x07:
        return escape(command);
    default:
        return bdc(command);
    }
}

// Flattens the words high byte first, 0x1234 becoming 0x12 0x34. A refusal is passed on as
// nullopt, so the transport can tell it from a command that has no reply bytes.
std::optional<std::vector<std::uint8_t>> CableCore::answer(std::span<const std::uint8_t> command) {
    const auto words = execute(command);
    if (!words)
        return std::nullopt;
    std::vector<std::uint8_t> bytes;
    bytes.reserve(words->size() * 2);
    for (std::uint16_t w : *words) {
        bytes.push_back(static_cast<std::uint8_t>(w >> 8));
        bytes.push_back(static_cast<std::uint8_t>(w));
    }
    return bytes;
}

std::optional<std::vector<std::uint16_t>> CableCore::bdc(std::span<const std::uint8_t> command) {
    const auto info = hcs08::bdc_command_info(command[0]);
    if (!info) {
        char text[48];
        std::snprintf(text, sizeof text, "unknown command byte 0x%02X", command[0]);
        complain(text);
        return std::nullopt;
    }
    // Rounds up to words: 1 or 2 reply bytes take one word, 3 take two. It is worked out before
    // the line is checked, so that a noise reply has the length the host expects.
    const std::size_t words = (info->reply_bytes + 1u) / 2u;
    if (!target_.powered() || !shift_clock_matches()) {
        // The target sees noise on BKGD: nothing happens and the reply is whatever the line held.
        if (target_.powered())
            complain(std::string(info->name) + " with a shift clock that does not match the BDC clock");
        return std::vector<std::uint16_t>(words, 0xFFFF);
    }
    std::vector<std::uint8_t> reply;
    target_.bdc_command(command, reply);
    std::vector<std::uint16_t> out;
    for (std::size_t i = 0; i < reply.size(); i += 2) {
        // A lone data byte travels in the high byte of its reply word.
        const std::uint8_t low = i + 1 < reply.size() ? reply[i + 1] : 0;
        out.push_back(static_cast<std::uint16_t>(reply[i] << 8 | low));
    }
    // The outcome of the command is not looked at; a target that returned fewer bytes than the
    // command calls for shows up as trailing 0xFFFF words.
    out.resize(words, 0xFFFF);
    return out;
}

// The divider is remembered even when the target has no power, and escape 19 reuses it for its own
// reset.
void CableCore::reset_into_background(std::uint16_t divider) {
    io_delay_ = divider;
    if (!target_.powered())
        return;
    // An HCS08 enters active background when BKGD is low as reset ends, so the line is held low
    // across the reset. Its earlier state is put back afterwards because the host may be holding
    // it through escape 7.
    const bool line = target_.bkgd_low();
    target_.set_bkgd_low(true);
    target_.reset(hcs08::ResetCause::Pin);
    target_.set_bkgd_low(line);
}

std::vector<std::uint16_t> CableCore::measure_sync() {
    const auto pulse = target_.bdc_sync_pulse();
    return sync_reply_words(at_least(3, 30), personality_.timer_hz, pulse ? target_.bdc_clock_hz() : 0.0,
                            static_cast<std::uint64_t>(clock_.now().count() / 1000));
}

// Builds the SYNC answer in the short or the five-word form; a clock of zero or less stands for a
// target that gave no pulse. The long form holds the timer frequency in two words, the counter at
// the start and end of the pulse, and an overflow word.
std::vector<std::uint16_t> sync_reply_words(bool five_words, std::uint32_t hz, double f, std::uint64_t now_us) {
    if (!five_words) {
        if (f <= 0)
            return {0};
        // A 4 MHz clock gives 204,000,000 / 4,000,000 = 51. Very slow clocks are capped at 65535
        // so the width cannot wrap round to a small one.
        const double w = std::llround(1'600'000.0 * 127.5 / f);
        return {static_cast<std::uint16_t>(std::min(w, 65535.0))};
    }
    if (f <= 0)
        return {static_cast<std::uint16_t>(hz >> 16), static_cast<std::uint16_t>(hz), 0, 0, 0xFFFF};
    // Width in timer ticks chosen so that (timer / width) x 127.5 gives back the BDC clock.
    const auto width = static_cast<std::uint32_t>(std::llround(hz * 127.5 / f));
    // The rate is whole ticks per microsecond. With an 8 MHz timer at 8190 us, start is 65520; a 4
    // MHz target adds a width of 255, so end is 65775, sent as 239 with one overflow.
    const auto start = static_cast<std::uint32_t>((now_us * (hz / 1'000'000)) & 0xFFFF); // free-running counter
    const std::uint32_t end = start + width;
    const std::uint32_t overflows = end >> 16;
    std::uint16_t w5 = 0;
    // One overflow is marked by bit 15 alone, more are counted in the high byte: 3 gives 0x0300.
    // The cap of 0x7F keeps bit 15 clear, so a count is not mistaken for the single-overflow mark.
    if (overflows == 1)
        w5 = 0x8000;
    else if (overflows > 1)
        w5 = static_cast<std::uint16_t>(std::min<std::uint32_t>(overflows, 0x7F) << 8);
    return {static_cast<std::uint16_t>(hz >> 16), static_cast<std::uint16_t>(hz), static_cast<std::uint16_t>(start),
            static_cast<std::uint16_t>(end), w5};
}

// Tries each trim value in the target's register at `address` and compares the pulse width its
// clock would then give with the wanted `ticks`. Without power it returns before setting
// *close_enough, so the caller has to initialise that.
std::optional<std::uint8_t> CableCore::trim_search(std::uint16_t address, std::uint32_t ticks, unsigned low,
                                                   unsigned high, bool* close_enough) {
    if (!target_.powered())
        return std::nullopt;
    double best_error = 1e30;
    unsigned best = low;
    for (unsigned trim = low; trim <= high && trim <= 0xFF; ++trim) {
        target_.bdc_write_byte(address, static_cast<std::uint8_t>(trim));
        const double width = personality_.timer_hz * 127.5 / target_.bdc_clock_hz();
        const double error = std::abs(width - ticks);
        // Strictly less, so of two equally good values the lower trim wins.
        if (error < best_error) {
            best_error = error;
            best = trim;
        }
    }
    // The loop leaves the last value tried in the register, so the best one is written again. It
    // counts as close when the width is less than 2% off, under 20 ticks for a wanted 1000; a
    // wanted width of zero is never close.
    target_.bdc_write_byte(address, static_cast<std::uint8_t>(best));
    *close_enough = ticks > 0 && best_error / ticks < 0.02;
    return static_cast<std::uint8_t>(best);
}

// Lengths here count the 0x07 and the sub-code, so n == 4 means two parameter bytes. Most refusals
// go through refuse(), which records a complaint; a command with no sub-code at all is dropped
// without one.
std::optional<std::vector<std::uint16_t>> CableCore::escape(std::span<const std::uint8_t> c) {
    if (c.size() < 2)
        return std::nullopt;
    const std::uint8_t sub = c[1];
    const std::size_t n = c.size();
    auto refuse = [&](const char* why) -> std::optional<std::vector<std::uint16_t>> {
        char text[80];
        std::snprintf(text, sizeof text, "escape %u refused: %s", sub, why);
        complain(text);
        return std::nullopt;
    };
    switch (sub) {
    case 0: // clock divider
        if (n != 4)
            return refuse("length");
        if (!at_least(3, 0))
            return refuse("needs version 3.00");
        io_delay_ = be16(c, 2);
        return std::vector<std::uint16_t>{0};
    case 1: { // timed wait, then SYNC measurement
        if (n != 4)
            return refuse("length");
        const std::uint16_t t = be16(c, 2);
        // Programmers take the time in milliseconds. For the other cables one count is 375 ns, so
        // 8000 counts are 3 ms; the product is formed in 64 bits because it can pass 32 bits
        // before the division.
        if (personality_.programmer)
            wait(std::chrono::milliseconds(t));
        else
            wait(std::chrono::nanoseconds(static_cast<std::int64_t>(t) * 3'000'000 / 8'000));
        target_.sync_controller();
        return measure_sync();
    }
    case 2: { // target voltage
        if (n != 2)
            return refuse("length");
        // Full scale is 51 counts per volt, sent in the high byte: 3.3 V gives 168, or 0xA800, and
        // 84, or 0x5400, on half-scale cables. The supply is capped at 5 V so that the count fits
        // the byte.
        double scale = 255.0 / 5.0;
        if (personality_.major >= 5)
            scale /= 2.0; // these cables report half scale
        const auto v = static_cast<unsigned>(std::lround(std::min(target_.supply_volts(), 5.0) * scale));
        return std::vector<std::uint16_t>{static_cast<std::uint16_t>(std::min(v, 255u) << 8)};
    }
    // Only the length is checked; the parameter has no effect on the simulated target.
    case 3:
        if (n != 3)
            return refuse("length");
        return std::vector<std::uint16_t>{};
    case 4: { // block write from start + 1
        if (!at_least(3, 20))
            return refuse("needs version 3.20");
        // Nothing is written yet: this arms execute(), which takes the whole next command as the
        // data.
        if (personality_.parallel) {
            if (n != 2)
                return refuse("length (parallel block data follows as its own command)");
            block_write_armed_ = true;
            return std::vector<std::uint16_t>{};
        }
        if (n < 4)
            return refuse("length");
        // The host sends the address before the first byte: 0x107F writes from 0x1080 on.
        std::uint16_t at = be16(c, 2);
        // The reply is the same empty one as for a completed write, so only the complaint list
        // shows that nothing was written.
        if (target_.secured() || !shift_clock_matches()) {
            complain("block write to a secured target or at a stale divider");
            return std::vector<std::uint16_t>{};
        }
        target_.bdc_write_block(static_cast<std::uint16_t>(at + 1), c.subspan(4));
        return std::vector<std::uint16_t>{};
    }
    case 5: { // block read from start + 1
        if (!at_least(3, 20))
            return refuse("needs version 3.20");
        // Parallel cables send just the byte count, since the address is already in the target's
        // H:X; the others send address and count.
        if (n != (personality_.parallel ? 4u : 6u))
            return refuse("length");
        if (personality_.parallel) {
            // Parallel cables read from H:X + 1 onwards and leave H:X at the last byte read.
            const std::uint16_t length = be16(c, 2);
            std::vector<std::uint16_t> words;
            // A read that cannot work still returns as many words as were asked for, all 0xFFFF,
            // so the host's reply length stays right.
            const bool garbage = target_.secured() || !shift_clock_matches() || !target_.in_active_background();
            if (garbage)
                complain("block read from a secured or running target or at a stale divider");
            // Each pass reads two bytes, so an odd length moves H:X one byte further: a length of
            // 3 reads 4.
            for (unsigned i = 0; i < length; i += 2) {
                std::uint8_t pair[2] = {0xFF, 0xFF};
                for (auto& p : pair) {
                    std::vector<std::uint8_t> reply;
                    const std::uint8_t next = hcs08::bdc_cmd::READ_NEXT;
                    // A byte whose READ_NEXT does not complete stays 0xFF, and the loop goes on to
                    // the next.
                    if (!garbage && target_.bdc_command(std::span(&next, 1), reply) == BdcOutcome::Done)
                        p = reply[0];
                }
                words.push_back(static_cast<std::uint16_t>(pair[0] << 8 | pair[1]));
            }
            return words;
        }
        std::uint16_t at = be16(c, 2);
        const std::uint16_t length = be16(c, 4);
        std::vector<std::uint16_t> words;
        const bool garbage = target_.secured() || !shift_clock_matches();
        if (garbage)
            complain("block read from a secured target or at a stale divider");
        // Whole words: an odd length reads one byte past the end, as the cable's loop does.
        std::vector<std::uint8_t> bytes((length + 1u) & ~1u, 0xFF);
        if (!garbage)
            target_.bdc_read_block(static_cast<std::uint16_t>(at + 1), bytes);
        words.reserve(bytes.size() / 2);
        for (std::size_t i = 0; i < bytes.size(); i += 2)
            words.push_back(static_cast<std::uint16_t>(bytes[i] << 8 | bytes[i + 1]));
        return words;
    }
    // Bit 7 says the supply is at least 1 V, bit 6 that the target was reset since the mark, so
    // 0xC0 means both. Reading does not clear the flag; escape 9 does that by moving the mark.
    case 6: { // reset flag
        if (!at_least(3, 30))
            return refuse("needs version 3.30");
        const bool valid = target_.supply_volts() >= 1.0;
        const bool seen = target_.reset_count() != reset_mark_;
        return std::vector<std::uint16_t>{static_cast<std::uint16_t>((valid ? 0x80 : 0) | (seen ? 0x40 : 0))};
    }
    case 7: // BKGD line
        if (!at_least(3, 30))
            return refuse("needs version 3.30");
        if (n != 3)
            return refuse("length");
        // A parameter of 0 pulls the line low, any other value releases it. The state lasts beyond
        // this command and is what the power-on escapes pass to the target.
        target_.set_bkgd_low(c[2] == 0);
        return std::vector<std::uint16_t>{};
    case 9:
        if (!at_least(3, 31))
            return refuse("needs version 3.31");
        reset_mark_ = target_.reset_count();
        return std::vector<std::uint16_t>{};
    case 10:
    case 11:
    case 12:
    case 14:
    case 15:
    case 16:
        return firmware_escape(c);
    // Accepted at any length and without effect, so a host that sends them gets no refusal.
    case 47:
    case 48:
        return std::vector<std::uint16_t>{};
    case 19: // reset into background, then the reset delay
        if (n != 4)
            return refuse("length");
        // Uses the divider left by the last command that set one, as this command's own parameter
        // is only the delay in milliseconds.
        reset_into_background(io_delay_);
        wait(std::chrono::milliseconds(be16(c, 2)));
        return std::vector<std::uint16_t>{};
    case 21:
        return std::vector<std::uint16_t>{version_byte()};
    case 23:
    case 25: {
        if (!at_least(4, 8))
            return refuse("needs version 4.08");
        if ((sub == 23 && n != 9) || (sub == 25 && n != 13))
            return refuse("length");
        const std::uint16_t address = be16(c, 4);
        // A 24-bit width from three bytes: 0x00 0x03 0xE8 is 1000 ticks. Sub-code 25 adds its own
        // search bounds, while 23 tries every value from 0 to 0xFF.
        const std::uint32_t ticks = static_cast<std::uint32_t>(c[6]) << 16 | c[7] << 8 | c[8];
        const unsigned low = sub == 25 ? be16(c, 9) : 0;
        const unsigned high = sub == 25 ? be16(c, 11) : 0xFF;
        bool close = false;
        const auto trim = trim_search(address, ticks, low, high, &close);
        if (!trim)
            return std::vector<std::uint16_t>{0x00FF};
        // The trim is in the high byte and the low byte is 0 for a close match, 1 otherwise: trim
        // 0x80 gives 0x8000 or 0x8001. The 0x00FF above reports a target without power.
        return std::vector<std::uint16_t>{static_cast<std::uint16_t>(*trim << 8 | (close ? 0 : 1))};
    }
    case 24: // high-speed cables: reset into background with a divider
        if (n != 4)
            return refuse("length");
        if (!personality_.high_speed)
            return refuse("high-speed cables only");
        reset_into_background(be16(c, 2));
        return std::vector<std::uint16_t>{0};
    case 32: // evaluation board: power off
        target_.power_off();
        return std::vector<std::uint16_t>{};
    case 33:
        target_.power_on(target_.bkgd_low());
        return std::vector<std::uint16_t>{};
    case 34: // relay power off (mini cables and programmers)
    case 35:
        if (!personality_.mini && !personality_.programmer)
            return refuse("no power relay");
        if (sub == 34) {
            target_.power_off();
        } else {
            if (n != 3)
                return refuse("length");
            // 255 selects 5 V, 128 to 254 selects 3 V and anything lower 2 V. The voltage is set
            // before power comes on, so the part starts at the new level.
            target_.set_supply_volts(c[2] >= 255 ? 5.0 : c[2] >= 128 ? 3.0 : 2.0);
            target_.power_on(target_.bkgd_low());
        }
        return std::vector<std::uint16_t>{};
    default:
        return refuse("unknown sub-code");
    }
}

} // namespace varnok::sim::cable
