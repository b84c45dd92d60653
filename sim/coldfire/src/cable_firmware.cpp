/*
 * Answers the command packets a host sends to a simulated ColdFire cable and charges the time they
 * take. answer() is the way in: it applies the link faults, starts the command's timing and hands
 * the bytes to carry_out(), which serves the codes shared by the cables and passes other escapes
 * to the derived class's escape(). The V1 firmware below turns those into actions on its target,
 * and checks a pass-through frame whole before running it. An empty optional means no reply,
 * because of a refusal or a dead link, while an empty vector is a success without data. Lateness
 * of the host's sleeps is carried from one command to the next.
 */
#include "sim/coldfire/cable_firmware.h"

#include <algorithm>
#include <utility>
#include <cmath>
#include <cstdio>

namespace varnok::sim::coldfire {

namespace {

std::uint16_t be16(std::span<const std::uint8_t> b, std::size_t at) {
    return static_cast<std::uint16_t>(b[at] << 8 | b[at + 1]);
}

void put_text(std::vector<std::uint8_t>& mem, std::uint16_t at, const std::string& text) {
    for (char c : text)
        mem[at++] = static_cast<std::uint8_t>(c);
}

// The remainders keep the result at four characters, the same length the constructor demands of a
// boot version: 3 and 7 give "3.07", 12 and 5 give "2.05".
std::string version_text(unsigned major, unsigned minor) {
    char text[8];
    std::snprintf(text, sizeof text, "%u.%02u", major % 10, minor % 100);
    return text;
}

// Both ends are inclusive, and the last address holds the checksum itself.
constexpr std::uint16_t kBlockStart = 0x4000, kBlockEnd = 0x7FFF;

} // namespace

// ---------------------------------------------------------------- identification

CfCableBase::CfCableBase(CfCablePersonality personality, Clock& clock)
    : personality_(std::move(personality)), clock_(clock) {
    // This text lies inside the summed block, so it has to be in place before the checksum is
    // taken; the one at 0xC058 lies outside and does not count.
    put_text(memory_, 0x4058, version_text(personality_.major, personality_.minor));
    put_text(memory_, 0xC058,
             personality_.boot_version.size() == 4 ? personality_.boot_version : version_text(personality_.major, 0));
    memory_[kBlockStart] = 0x00; // the updated firmware is there
    memory_[kBlockStart + 1] = 0x88;
    memory_[kBlockEnd - 1] = 0x88;
    // This comes last because it sums what the lines above wrote. checksum() stops one byte short
    // of this address, so storing the result does not change a later sum.
    memory_[kBlockEnd] = checksum();
}

// Adds the bytes 0x4000 to 0x7FFE and keeps the low eight bits. It is worked out afresh from
// memory_ on every call, so escape 0x95 reports the present contents.
std::uint8_t CfCableBase::checksum() const {
    unsigned sum = 0;
    for (unsigned a = kBlockStart; a < kBlockEnd; ++a)
        sum += memory_[a];
    return static_cast<std::uint8_t>(sum);
}

// Pays a deferred command's time in one sleep. If the end was due at 10.0 ms and the clock reads
// 10.3 ms afterwards, late_ becomes 0.3 ms and the next command can take it off. Restarting
// command_start_ and clearing owed_ keeps the time just paid from being charged again.
void CfCableBase::settle() {
    const auto end = wire_end();
    const auto left = end - clock_.now();
    if (left.count() > 0)
        clock_.sleep_for(left);
    late_ = std::max(clock_.now() - end, std::chrono::nanoseconds{0});
    command_start_ = clock_.now();
    owed_ = {};
}

// Sleeps for d less the lateness left over: 0.3 ms late and d of 1 ms sleeps 0.7 ms. When the
// lateness exceeds d there is no sleep and the rest is carried on, so 2 ms late and d of 0.5 ms
// leaves 1.5 ms.
void CfCableBase::sleep_wire_time(std::chrono::nanoseconds d) {
    const auto end = clock_.now() - std::exchange(late_, std::chrono::nanoseconds{0}) + d;
    const auto left = end - clock_.now();
    if (left.count() > 0)
        clock_.sleep_for(left);
    late_ = std::max(clock_.now() - end, std::chrono::nanoseconds{0});
}

void CfCableBase::complain(std::string text) { complaints_.push_back(std::move(text)); }

// Logs the reason and returns the empty optional, so a handler can refuse in a single return
// statement. Escapes are named by their decimal sub-code, other commands by their first byte in
// hex.
std::optional<std::vector<std::uint8_t>> CfCableBase::refuse(std::span<const std::uint8_t> c, const std::string& why) {
    char head[48];
    if (c.size() >= 2 && c[0] == 7)
        std::snprintf(head, sizeof head, "escape %u refused: ", c[1]);
    else
        std::snprintf(head, sizeof head, "command 0x%02X refused: ", c.empty() ? 0 : c[0]);
    complain(head + why);
    return std::nullopt;
}

std::optional<std::vector<std::uint8_t>> CfCableBase::answer(std::span<const std::uint8_t> command) {
    if (faults_.dead)
        return std::nullopt;
    // The count is of commands still let through: with 2, two are carried out and the third kills
    // the link. From then on the dead flag above stops everything.
    if (faults_.lose_link_after) {
        if (*faults_.lose_link_after == 0) {
            faults_.dead = true;
            return std::nullopt;
        }
        --*faults_.lose_link_after;
    }
    ++commands_;
    // Must be decided before command_start_ is set, since it selects whether the lateness is used
    // up there.
    deferring_ = !fast_pace() && runs_to_wire_end(command);
    // A deferred command's wire time starts when the cable was free; another's waits take
    // the lateness off their first sleep.
    command_start_ = clock_.now() - (deferring_ ? std::exchange(late_, std::chrono::nanoseconds{0})
                                                : std::chrono::nanoseconds{0});
    owed_ = {};
    wait(personality_.command_time);
    auto reply = carry_out(command);
    if (deferring_)
        settle();
    deferring_ = false;
    // An empty reply does not use up a corruption. The last byte is inverted, so 0x88 arrives as
    // 0x77.
    if (reply && !reply->empty() && faults_.corrupt_replies) {
        --faults_.corrupt_replies;
        reply->back() = static_cast<std::uint8_t>(~reply->back());
    }
    return reply;
}

std::optional<std::vector<std::uint8_t>> CfCableBase::carry_out(std::span<const std::uint8_t> c) {
    if (c.empty())
        return refuse(c, "empty command");
    if (c[0] == 0x04) { // read n bytes of the cable's own flash
        if (c.size() != 4 || (c[3] != 2 && c[3] != 4))
            return refuse(c, "cable flash read needs an address and 2 or 4");
        std::vector<std::uint8_t> out;
        const std::uint16_t at = be16(c, 1);
        // The cast wraps the address at 16 bits: four bytes from 0xFFFE come from 0xFFFE, 0xFFFF,
        // 0x0000 and 0x0001.
        for (unsigned i = 0; i < c[3]; ++i)
            out.push_back(memory_[static_cast<std::uint16_t>(at + i)]);
        return out;
    }
    if (c[0] != 0x07 || c.size() < 2)
        return refuse(c, "not a cable command");
    switch (c[1]) {
    case 3:
        if (c.size() != 3)
            return refuse(c, "length");
        mode_ = c[2];
        return std::vector<std::uint8_t>{};
    case 47:
    case 48:
        return std::vector<std::uint8_t>{};
    case 0x90:
        started_ = true;
        return std::vector<std::uint8_t>{};
    case 0x95: {
        std::vector<std::uint8_t> out;
        put_word(out, checksum());
        return out;
    }
    default:
        return escape(c);
    }
}

// ---------------------------------------------------------------- ColdFire V1

Cfv1CableFirmware::Cfv1CableFirmware(CfCablePersonality personality, Cfv1Target& target, Clock& clock)
    : CfCableBase(std::move(personality), clock), target_(target), reset_mark_(target.reset_count()) {}

// The tolerance is a fraction of the target's clock: at 0.05 and 8 MHz, a shift clock of 7.7 MHz
// matches and 7.5 MHz does not. A target clock of zero matches nothing.
bool Cfv1CableFirmware::shift_clock_matches() const {
    const double f = target_.bdc_clock_hz();
    return f > 0 && std::abs(shift_clock_hz() - f) <= personality_.divider_tolerance * f;
}

std::vector<std::uint8_t> Cfv1CableFirmware::sync(std::uint16_t t) {
    // A programmer takes t in milliseconds, other cables in steps of 375 ns, so t = 1000 is 375 us
    // there. The product is formed in 64 bits because it outgrows 32.
    if (personality_.programmer)
        wait(std::chrono::milliseconds(t));
    else
        wait(std::chrono::nanoseconds(static_cast<std::int64_t>(t) * 3'000'000 / 8'000));
    target_.sync_to(wire_end());
    // Read after the target has been brought to the end of the pulse. Zero leaves the divider
    // alone; otherwise a base of 24 MHz and a target clock of 8 MHz give divider 2.
    const double f = target_.bdc_clock_hz();
    // Cables before 3.00 have no divider command: they set their shift clock from the pulse.
    if (!at_least(3, 0) && f > 0)
        divider_ = static_cast<std::uint16_t>(std::clamp(std::lround(divider_base_hz() / f) - 1, 0L, 0xFFFFL));
    std::vector<std::uint8_t> out;
    const auto now_us = static_cast<std::uint64_t>(wire_end().count() / 1000);
    for (std::uint16_t w : cable::sync_reply_words(at_least(3, 30), personality_.timer_hz, f, now_us))
        put_word(out, w);
    return out;
}

// carry_out() has already made sure that c[0] is 7 and c[1] exists. The lengths checked here
// include those two bytes, so 4 means one 16-bit operand.
std::optional<std::vector<std::uint8_t>> Cfv1CableFirmware::escape(std::span<const std::uint8_t> c) {
    const std::size_t n = c.size();
    std::vector<std::uint8_t> out;
    switch (c[1]) {
    case 0: // shift-clock divider
        if (n != 4)
            return refuse(c, "length");
        if (!at_least(3, 0))
            return refuse(c, "needs version 3.00");
        divider_ = be16(c, 2);
        put_word(out, 0);
        return out;
    case 1:
        if (n != 4)
            return refuse(c, "length");
        return sync(be16(c, 2));
    case 2: { // target voltage, high byte; cables from 5 on report half scale
        if (n != 2)
            return refuse(c, "length");
        // At 3.3 V the full scale gives 168, sent as 0xA800, and the half scale gives 84, sent as
        // 0x5400.
        double scale = 255.0 / 5.0;
        if (personality_.major >= 5)
            scale /= 2.0;
        const auto v = static_cast<unsigned>(std::lround(std::min(target_.supply_volts(), 5.0) * scale));
        put_word(out, static_cast<std::uint16_t>(std::min(v, 255u) << 8));
        return out;
    }
    case 6: { // reset status: bit 7 the reset line is valid (powered), bit 6 a reset was seen
        if (n != 2)
            return refuse(c, "length");
        const bool valid = target_.supply_volts() >= 1.0;
        // Reading the status leaves the mark alone, so a reset stays reported until escape 9 moves
        // the mark.
        const bool seen = target_.reset_count() != reset_mark_;
        put_word(out, static_cast<std::uint16_t>((valid ? 0x80 : 0) | (seen ? 0x40 : 0)));
        return out;
    }
    case 7: // BKGD line: 0 low, 255 released
        if (n != 3 || (c[2] != 0 && c[2] != 255))
            return refuse(c, "BKGD line needs 0 or 255");
        target_.set_bkgd_low(c[2] == 0);
        return out;
    case 9:
        if (n != 2)
            return refuse(c, "length");
        reset_mark_ = target_.reset_count();
        return out;
    case 0x1D:
        return frame(c);
    case 32: // demonstration board: power off / on
    case 33:
        if (n != 2)
            return refuse(c, "length");
        if (c[1] == 32)
            target_.power_off();
        else
            target_.power_on();
        return out;
    case 34:
    case 35:
        if (!personality_.mini && !personality_.programmer)
            return refuse(c, "no power relay");
        if (c[1] == 34) {
            if (n != 2)
                return refuse(c, "length");
            target_.power_off();
        } else {
            if (n != 3)
                return refuse(c, "length");
            // 0 to 127 selects 2 V, 128 to 254 selects 3 V and 255 selects 5 V. The supply is set
            // before power_on() so that the part comes up at it.
            target_.set_supply_volts(c[2] >= 255 ? 5.0 : c[2] >= 128 ? 3.0 : 2.0);
            target_.power_on();
        }
        return out;
    case 36:
    case 37:
        if (n != 2)
            return refuse(c, "length");
        probing_ = c[1] == 36;
        return out;
    case 38: {
        // The probe lines follow bit 11 of the port word the host drives at 0xFF8006.
        if (n != 2 || !probing_)
            return refuse(c, "probe read outside escapes 36 and 37");
        // Bit 11 is bit 3 of the byte at 0xFF8006. A byte that cannot be peeked counts as zero.
        const std::uint16_t word =
            static_cast<std::uint16_t>(target_.peek(0xFF8006).value_or(0) << 8 | target_.peek(0xFF8007).value_or(0));
        put_word(out, (word & 0x0800) ? 0xFFFF : 0x0000);
        return out;
    }
    default:
        return refuse(c, "unknown sub-code");
    }
}

// Works in two passes: the first parses pairs into commands, the second runs them. 00 b sends a
// byte, and 07 00 is a slot for one reply byte. A command with one operand and one reply is thus
// 00 cmd, 00 operand, 07 00 and then FF if an end mark is due.
std::optional<std::vector<std::uint8_t>> Cfv1CableFirmware::frame(std::span<const std::uint8_t> c) {
    const auto f = c.subspan(2);
    char text[160];
    // Positions in the messages are pos + 3: counted from one over the whole command, whose first
    // two bytes f leaves out.
    auto bad = [&](const char* fmt, auto... args) {
        std::snprintf(text, sizeof text, fmt, args...);
        return refuse(c, std::string("pass-through frame: ") + text);
    };
    if (f.size() > personality_.frame_limit)
        return bad("%zu bytes, more than the %zu-byte buffer", f.size(), personality_.frame_limit);
    // Check the whole frame before the target sees any of it.
    struct Command {
        std::vector<std::uint8_t> bytes;
        V1CommandInfo info;
        unsigned received = 0;
    };
    std::vector<Command> commands;
    std::optional<Command> current;
    std::size_t receives = 0, pos = 0;
    // Stops before an unpaired last byte, leaving pos on it for the end-mark test below.
    for (; pos + 1 < f.size(); pos += 2) {
        const std::uint8_t prefix = f[pos], b = f[pos + 1];
        if (prefix == 0x00) {
            if (!current) {
                const auto info = v1_command_info(b);
                if (!info)
                    return bad("unknown debug command 0x%02X at byte %zu", b, pos + 3);
                current = Command{{b}, *info, 0};
            } else if (current->bytes.size() < 1u + current->info.operands) {
                current->bytes.push_back(b);
            } else {
                return bad("send pair at byte %zu while %s still has %u reply bytes", pos + 3, current->info.name,
                           current->info.replies - current->received);
            }
        } else if (prefix == 0x07) {
            if (b != 0x00)
                return bad("receive slot 07 %02X at byte %zu", b, pos + 3);
            // Reply slots are accepted once all operands are in, and no more of them than the
            // command returns.
            if (!current || current->bytes.size() < 1u + current->info.operands ||
                current->received >= current->info.replies)
                return bad("receive slot at byte %zu where %s sends no data", pos + 3,
                           current ? current->info.name : "no command");
            ++current->received;
            ++receives;
        } else {
            return bad("pair prefix 0x%02X at byte %zu", prefix, pos + 3);
        }
        // Runs after each pair, so a command without operands or replies is complete with its
        // first one.
        if (current && current->bytes.size() == 1u + current->info.operands &&
            current->received == current->info.replies) {
            commands.push_back(std::move(*current));
            current.reset();
        }
    }
    if (current)
        return bad("frame ends inside %s", current->info.name);
    if (commands.empty())
        return bad("no command");
    const bool end_mark = pos < f.size();
    if (end_mark && f[pos] != 0xFF)
        return bad("last byte 0x%02X where the end mark 0xFF belongs", f[pos]);
    const V1CommandInfo& last = commands.back().info;
    if (end_mark && last.status_command)
        return bad("end mark after %s, whose frame ends with its last pair", last.name);
    if (!end_mark && !last.status_command)
        return bad("%s without the end mark 0xFF", last.name);
    if (receives > personality_.reply_limit)
        return bad("%zu reply bytes, more than the %zu the cable keeps", receives, personality_.reply_limit);

    // Counts well-formed frames, even if the target then stays silent. The wait below drops an end
    // mark by integer division: 7 bytes are 3 pairs, 480 clocks, or 60 us at 8 MHz.
    ++frames_;
    // One-wire time: about 16 debug clocks per bit, ten bits per byte.
    wait(std::chrono::nanoseconds(static_cast<std::int64_t>(f.size() / 2 * 160 * 1e9 / shift_clock_hz())));
    std::vector<std::uint8_t> out;
    // A silent line is no refusal: the host gets a reply of the expected length, and the frame's
    // time has been charged.
    if (!target_.powered()) {
        // Nothing drives the line: every received byte reads as ones.
        out.assign(receives, 0xFF);
        return out;
    }
    target_.sync_to(wire_end());
    // At the wrong clock no command reaches the target. The host sees ones, and the reason goes to
    // the complaints.
    if (!shift_clock_matches()) {
        std::snprintf(text, sizeof text, "%s at a shift clock of %.0f Hz, the debug clock is %.0f Hz",
                      commands.front().info.name, shift_clock_hz(), target_.bdc_clock_hz());
        complain(text);
        out.assign(receives, 0xFF);
        return out;
    }
    for (const auto& command : commands) {
        std::vector<std::uint8_t> reply;
        target_.bdc_command(command.bytes, reply);
        // Pads a short reply with ones and cuts a long one, so the replies of later commands stay
        // at the offsets the host expects.
        reply.resize(command.info.replies, 0xFF);
        out.insert(out.end(), reply.begin(), reply.end());
        // The first command has already acted on the target, although the host gets no reply to
        // it.
        if (faults_.lose_link_mid_frame) {
            // The cable dies after the first command: the rest never reaches the target.
            faults_.lose_link_mid_frame = false;
            faults_.dead = true;
            return std::nullopt;
        }
    }
    return out;
}

} // namespace varnok::sim::coldfire
