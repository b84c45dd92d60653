// The ColdFire V1 cable firmware: identification, clock escapes, power and boards, and the
// pass-through frames it refuses when they break the pair rules.
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <string>
#include <vector>

#include "platform/clock.h"
#include "sim/coldfire/cable_firmware.h"

namespace varnok::sim::coldfire {
namespace {

using B = std::vector<std::uint8_t>;

template <class HostClock>
struct BasicRig {
    HostClock clock;
    Cfv1Target target{*builtin_part("cfv1"), clock};
    Cfv1CableFirmware cable;
    explicit BasicRig(CfCablePersonality p = {}) : cable(std::move(p), target, clock) {
        target.set_bkgd_low(true);
        target.power_on();
    }
    std::optional<B> send(B c) { return cable.answer(c); }
    // SYNC, then the divider that matches: what a host does first.
    double sync_and_match() {
        const B r = *send({7, 1, 0x7D, 0x00});
        double f = 0;
        if (r.size() == 10) {
            const double timer = (r[0] << 24 | r[1] << 16 | r[2] << 8 | r[3]);
            const int start = r[4] << 8 | r[5], end = (r[6] << 8 | r[7]) + ((r[8] & 0x80) ? 0x10000 : 0);
            f = timer / std::max(end - start, 1) * 127.5;
        }
        const auto d = static_cast<std::uint16_t>(std::lround(100e6 / f) - 1);
        send({7, 0, static_cast<std::uint8_t>(d >> 8), static_cast<std::uint8_t>(d)});
        return f;
    }
};
using Rig = BasicRig<VirtualClock>;

TEST(ColdFireV1Cable, IdentifiesItselfFromItsFlash) {
    Rig r;
    EXPECT_EQ(*r.send({4, 0x40, 0x58, 4}), (B{'4', '.', '0', '8'}));
    const B word = *r.send({4, 0x7F, 0xFE, 2});
    EXPECT_EQ(*r.send({7, 0x95}), (B{0, word[1]}));
    EXPECT_FALSE(r.cable.firmware_started());
    EXPECT_EQ(*r.send({7, 0x90}), B{});
    EXPECT_TRUE(r.cable.firmware_started());
    EXPECT_FALSE(r.send({4, 0x40, 0x58, 3}).has_value());
}

TEST(ColdFireV1Cable, SyncMeasuresTheDebugClock) {
    Rig r;
    const double f = r.sync_and_match();
    EXPECT_NEAR(f, r.target.bdc_clock_hz(), r.target.bdc_clock_hz() * 0.001);
    EXPECT_TRUE(r.cable.shift_clock_matches());
    // Older firmware: one word, and the cable sets its own shift clock from the pulse.
    CfCablePersonality old;
    old.major = 2;
    old.minor = 50;
    Rig o(old);
    const B w = *o.send({7, 1, 0x7D, 0x00});
    ASSERT_EQ(w.size(), 2u);
    const double f_old = 8'000'000.0 / (5.0 * (w[0] << 8 | w[1])) * 127.5;
    EXPECT_NEAR(f_old, o.target.bdc_clock_hz(), o.target.bdc_clock_hz() * 0.01);
    EXPECT_TRUE(o.cable.shift_clock_matches());
    EXPECT_FALSE(o.send({7, 0, 0, 3}).has_value()); // no divider command before 3.00
    // No power: no pulse, flags 0xFFFF.
    r.target.power_off();
    const B none = *r.send({7, 1, 0x7D, 0x00});
    EXPECT_EQ((none[8] << 8 | none[9]), 0xFFFF);
}

TEST(ColdFireV1Cable, WellFormedFramesReachTheTarget) {
    Rig r;
    r.sync_and_match();
    EXPECT_EQ(*r.send({7, 0x1D, 0x00, 0x2D, 0x07, 0x00}), B{0x81});       // READ_XCSR
    EXPECT_EQ(*r.send({7, 0x1D, 0x00, 0x0D, 0x00, 0x05}), B{});           // WRITE_XCSR: bus clock
    r.sync_and_match();
    // WRITE_MEM.L then READ_MEM.L and a DUMP in one frame.
    EXPECT_EQ(*r.send({7, 0x1D, 0x00, 0x19, 0x00, 0x80, 0x00, 0x00, 0x00, 0x00, 0x00, 0x11, 0x00, 0x22, 0x00, 0x33,
                       0x00, 0x44, 0x07, 0x00, 0xFF}),
              B{0x00});
    EXPECT_EQ(*r.send({7, 0x1D, 0x00, 0x39, 0x00, 0x80, 0x00, 0x00, 0x00, 0x00, 0x07, 0x00, 0x07, 0x00, 0x07, 0x00,
                       0x07, 0x00, 0x07, 0x00, 0x00, 0x3B, 0x07, 0x00, 0x07, 0x00, 0x07, 0x00, 0x07, 0x00, 0x07, 0x00,
                       0xFF}),
              (B{0x00, 0x11, 0x22, 0x33, 0x44, 0x00, 0x00, 0x00, 0x00, 0x00}));
    EXPECT_EQ(r.cable.frames(), 4u);
    EXPECT_TRUE(r.cable.complaints().empty()) << r.cable.complaints().front();
}

TEST(ColdFireV1Cable, MalformedFramesAreRefusedLoudly) {
    struct Case {
        B frame;
        const char* complaint;
    };
    const Case cases[] = {
        {{7, 0x1D, 0x03, 0x2D, 0x07, 0x00}, "pair prefix 0x03"},
        {{7, 0x1D, 0x00, 0x2D, 0x07, 0x01}, "receive slot 07 01"},
        {{7, 0x1D, 0x00, 0x0D, 0x07, 0x00}, "where WRITE_XCSR sends no data"},
        {{7, 0x1D, 0x07, 0x00}, "where no command sends no data"},
        {{7, 0x1D, 0x00, 0x2D, 0x00, 0x00}, "while READ_XCSR still has 1 reply bytes"},
        {{7, 0x1D, 0x00, 0x2D, 0x07, 0x00, 0xFF}, "end mark after READ_XCSR"},
        {{7, 0x1D, 0x00, 0x63, 0x07, 0x00, 0x07, 0x00, 0x07, 0x00, 0x07, 0x00}, "READ_Rn without the end mark"},
        {{7, 0x1D, 0x00, 0x63, 0x07, 0x00, 0x07, 0x00, 0x07, 0x00, 0x07, 0x00, 0xFE}, "last byte 0xFE"},
        {{7, 0x1D, 0x00, 0x39, 0x00, 0x80, 0xFF}, "frame ends inside READ_MEM.L"},
        {{7, 0x1D, 0x00, 0x01, 0xFF}, "unknown debug command 0x01"},
        {{7, 0x1D, 0xFF}, "no command"},
    };
    for (const auto& c : cases) {
        Rig r;
        r.sync_and_match();
        EXPECT_FALSE(r.send(c.frame).has_value()) << c.complaint;
        ASSERT_EQ(r.cable.complaints().size(), 1u) << c.complaint;
        EXPECT_NE(r.cable.complaints()[0].find(c.complaint), std::string::npos) << r.cable.complaints()[0];
        EXPECT_EQ(r.cable.frames(), 0u);
    }
    // Over the buffer: a chain of 300 DUMPs.
    Rig r;
    B big{7, 0x1D, 0x00, 0x31, 0x00, 0x80, 0x00, 0x00, 0x00, 0x00, 0x07, 0x00, 0x07, 0x00};
    for (int i = 0; i < 300; ++i)
        big.insert(big.end(), {0x00, 0x33, 0x07, 0x00, 0x07, 0x00});
    big.push_back(0xFF);
    EXPECT_FALSE(r.send(big).has_value());
    EXPECT_NE(r.cable.complaints().back().find("buffer"), std::string::npos);
}

TEST(ColdFireV1Cable, StaleDividerGivesNoiseAndAComplaint) {
    Rig r;
    r.sync_and_match();
    r.send({7, 0, 0, 2}); // 33 MHz shift clock for an 8 MHz target
    EXPECT_EQ(*r.send({7, 0x1D, 0x00, 0x2D, 0x07, 0x00}), B{0xFF});
    ASSERT_EQ(r.cable.complaints().size(), 1u);
    EXPECT_NE(r.cable.complaints()[0].find("shift clock"), std::string::npos);
}

TEST(ColdFireV1Cable, VoltageResetLinePowerAndBoards) {
    CfCablePersonality p;
    p.major = 5; // half-scale voltage
    p.device_name = "ZIRARE SIM";
    Rig r(p);
    r.target.set_supply_volts(3.3);
    EXPECT_EQ(*r.send({7, 2}), (B{84, 0})); // 3.3 V x 255 / 5 / 2
    EXPECT_EQ(*r.send({7, 6}), (B{0, 0xC0})); // powered, a reset was seen
    r.send({7, 9});
    EXPECT_EQ(*r.send({7, 6}), (B{0, 0x80}));
    r.send({7, 7, 255});
    EXPECT_FALSE(r.target.bkgd_low());
    EXPECT_FALSE(r.send({7, 7, 1}).has_value());
    r.send({7, 32});
    EXPECT_FALSE(r.target.powered());
    r.send({7, 7, 0});
    r.send({7, 33});
    EXPECT_TRUE(r.target.powered());
    EXPECT_TRUE(r.target.halted()); // BKGD low at power-up
    EXPECT_FALSE(r.send({7, 34}).has_value()); // no relay on this cable
    // The board probe follows bit 11 of the port word at 0xFF8006.
    EXPECT_FALSE(r.send({7, 38}).has_value());
    r.send({7, 36});
    EXPECT_EQ(*r.send({7, 38}), (B{0, 0}));
    r.sync_and_match();
    r.send({7, 0x1D, 0x00, 0x15, 0x00, 0xFF, 0x00, 0x80, 0x00, 0x06, 0x00, 0x08, 0x00, 0x08, 0x07, 0x00, 0xFF});
    EXPECT_EQ(*r.send({7, 38}), (B{0xFF, 0xFF}));
    r.send({7, 37});
    EXPECT_FALSE(r.send({7, 38}).has_value());
}

TEST(ColdFireV1Cable, RelayPowerOnProgrammersAndMiniCables) {
    CfCablePersonality p;
    p.programmer = true;
    Rig r(p);
    r.send({7, 34});
    EXPECT_FALSE(r.target.powered());
    r.send({7, 35, 128});
    EXPECT_TRUE(r.target.powered());
    EXPECT_DOUBLE_EQ(r.target.supply_volts(), 3.0);
}

TEST(ColdFireV1Cable, LinkLostMidFrameLeavesTheFirstCommandDone) {
    Rig r;
    r.sync_and_match();
    r.cable.faults().lose_link_mid_frame = true;
    // WRITE_MEM.B then another WRITE_MEM.B: only the first reaches the target.
    EXPECT_FALSE(r.send({7, 0x1D, 0x00, 0x11, 0x00, 0x80, 0x00, 0x00, 0x00, 0x00, 0x00, 0x5A, 0x07, 0x00, 0x00, 0x11,
                         0x00, 0x80, 0x00, 0x00, 0x00, 0x01, 0x00, 0xA5, 0x07, 0x00, 0xFF})
                     .has_value());
    EXPECT_EQ(*r.target.peek(0x800000), 0x5A);
    EXPECT_EQ(*r.target.peek(0x800001), 0x00);
    EXPECT_FALSE(r.send({7, 0x95}).has_value()); // gone for good
    // Corrupted replies and a cable that dies after n commands.
    Rig c;
    c.cable.faults().corrupt_replies = 1;
    EXPECT_EQ(*c.send({4, 0x40, 0x58, 2}), (B{'4', static_cast<std::uint8_t>(~'.')}));
    c.cable.faults().lose_link_after = 1;
    EXPECT_TRUE(c.send({7, 0x95}).has_value());
    EXPECT_FALSE(c.send({7, 0x95}).has_value());
}

} // namespace
} // namespace varnok::sim::coldfire

namespace varnok::sim::coldfire {
namespace {

// Wire time is slept only at the realtime pace: at the fast pace the cable answers at once.
// The halted part's own clock still moves on by the wire time, so a flash command the host
// launched and polls for completes.
TEST(ColdFireV1Cable, SleepsForWireTimeOnlyAtTheRealtimePace) {
    for (const bool fast : {false, true}) {
        SCOPED_TRACE(fast ? "fast" : "realtime");
        Rig r;
        r.target.set_fast_pace(fast);
        const auto sleeps = r.clock.sleep_calls();
        const auto before = r.clock.now();
        r.sync_and_match();
        ASSERT_TRUE(r.send({7, 0x90}).has_value());
        if (fast) {
            EXPECT_EQ(r.clock.sleep_calls(), sleeps);
            EXPECT_EQ(r.clock.now(), before);
        } else {
            EXPECT_GT(r.clock.sleep_calls(), sleeps);
            EXPECT_GT(r.clock.now(), before);
        }
    }
    Rig r;
    r.target.set_fast_pace(true);
    std::vector<std::uint8_t> reply;
    auto write = [&](std::uint32_t a, std::uint8_t v) {
        reply.clear();
        r.target.bdc_command(B{0x11, B::value_type(a >> 16), B::value_type(a >> 8), B::value_type(a), v}, reply);
    };
    auto fstat = [&] {
        reply.clear();
        r.target.bdc_command(B{0x31, 0xFF, 0x98, 0x25}, reply);
        return reply.at(1);
    };
    write(0xFF9820, 0x13); // the flash clock divider
    write(0xFF9825, 0x30);
    write(0x428, 0x42);    // latch
    write(0xFF9826, 0x20); // byte program
    write(0xFF9825, 0x80); // launch
    EXPECT_NE(fstat(), 0xC0) << "done before any time passed";
    r.target.pass_link_time(std::chrono::milliseconds(1));
    EXPECT_EQ(fstat(), 0xC0);
    EXPECT_EQ(*r.target.peek(0x428), 0x42);
    EXPECT_EQ(r.clock.sleep_calls(), 0u);
}

// At the realtime pace a frame's commands act on the part as it is when the frame's wire time
// ends, and the reply comes then: the simulator does its work first and waits once for the
// rest, so its own time overlaps the wire time instead of adding to it.
TEST(ColdFireV1Cable, ARealtimeFrameActsAtTheEndOfItsWireTimeAndWaitsOnce) {
    Rig r;
    r.sync_and_match();
    std::vector<std::uint8_t> reply;
    auto write = [&](std::uint32_t a, std::uint8_t v) {
        reply.clear();
        r.target.bdc_command(B{0x11, B::value_type(a >> 16), B::value_type(a >> 8), B::value_type(a), v}, reply);
    };
    write(0xFF9820, 0x13); // the flash clock divider
    write(0xFF9825, 0x30);
    write(0x428, 0x42);    // latch
    write(0xFF9826, 0x20); // byte program
    write(0xFF9825, 0x80); // launch
    reply.clear();
    r.target.bdc_command(B{0x31, 0xFF, 0x98, 0x25}, reply);
    ASSERT_NE(reply.at(1), 0xC0) << "done before any time passed";

    // READ_MEM.B of FSTAT: four send pairs, two receive slots, the end mark.
    const B frame{7, 0x1D, 0, 0x31, 0, 0xFF, 0, 0x98, 0, 0x25, 7, 0, 7, 0, 0xFF};
    const auto sleeps = r.clock.sleep_calls();
    const auto before = r.clock.now();
    const auto answer = r.send(frame);
    ASSERT_TRUE(answer.has_value()) << (r.cable.complaints().empty() ? "" : r.cable.complaints().back());
    ASSERT_EQ(answer->size(), 2u);
    const auto wire = std::chrono::nanoseconds(static_cast<std::int64_t>(6 * 160 * 1e9 / r.cable.shift_clock_hz()));
    EXPECT_EQ(r.clock.now() - before, r.cable.personality().command_time + wire);
    EXPECT_EQ(r.clock.sleep_calls(), sleeps + 1);
    EXPECT_EQ((*answer)[1], 0xC0) << "the byte program (a few microseconds) ended within the frame's time";
    EXPECT_EQ(*r.target.peek(0x428), 0x42);
}

// A host whose sleeps all end late, as a busy system's do; time moves only by sleeps and work.
class LateWakingClock final : public Clock {
public:
    static constexpr std::chrono::nanoseconds kLate{300'000};
    std::chrono::nanoseconds now() const override { return now_; }
    void sleep_for(std::chrono::nanoseconds d) override {
        if (d.count() > 0)
            now_ += d + kLate;
    }
    void advance(std::chrono::nanoseconds d) { now_ += d; }

private:
    std::chrono::nanoseconds now_{0};
};

// Back-to-back frames at the realtime pace take their wire time each however late the host's
// sleeps end: the cable was free when the wire time was over, so the lateness does not add
// up, while the host's own work between frames still counts.
TEST(ColdFireV1Cable, LateEndingSleepsDoNotAddUpOverFrames) {
    using namespace std::chrono_literals;
    constexpr int kFrames = 20;
    for (const std::chrono::nanoseconds host_work : {0ns, 50'000ns, 500'000ns}) {
        SCOPED_TRACE("host work between frames: " + std::to_string(host_work.count()) + " ns");
        BasicRig<LateWakingClock> r;
        r.target.set_fast_pace(false);
        r.sync_and_match();
        const B frame{7, 0x1D, 0, 0x31, 0, 0xFF, 0, 0x98, 0, 0x25, 7, 0, 7, 0, 0xFF}; // READ_MEM.B
        const auto per_frame = r.cable.personality().command_time +
                               std::chrono::nanoseconds(static_cast<std::int64_t>(6 * 160 * 1e9 / r.cable.shift_clock_hz()));
        const auto before = r.clock.now();
        for (int i = 0; i < kFrames; ++i) {
            if (i > 0)
                r.clock.advance(host_work);
            const auto answer = r.send(frame);
            ASSERT_TRUE(answer.has_value() && answer->size() == 2u)
                << (r.cable.complaints().empty() ? "" : r.cable.complaints().back());
        }
        // Within one lateness either way: the first frame's wire time starts when the cable
        // was free after the divider command, whose sleep ended late too.
        const auto floor = kFrames * per_frame + (kFrames - 1) * host_work;
        EXPECT_GE(r.clock.now() - before, floor - LateWakingClock::kLate);
        EXPECT_LE(r.clock.now() - before, floor + LateWakingClock::kLate);
    }
}

} // namespace
} // namespace varnok::sim::coldfire
