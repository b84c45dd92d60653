// The packet layer against the simulated HCS08 and cable firmware, on both USB transports.
#include <gtest/gtest.h>

#include <numeric>

#include "platform/devices.h"
#include "sim_rig.h"

namespace varnok::hcs08::bdm {
namespace {

using testing::SimRig;
using testing::SimSetup;
using testing::Transport;
using Bytes = std::vector<std::uint8_t>;

// Each test runs once per transport, as listed at the end of the suite. The fixture keeps no
// board: every test builds its own rig, so memory, faults and counters do not carry over.
class OnSimulator : public ::testing::TestWithParam<Transport> {
protected:
    // The suite's parameter overwrites whatever transport `s` came with, so a test names only the
    // fields in which its board differs from the default.
    SimSetup setup(SimSetup s = {}) {
        s.transport = GetParam();
        return s;
    }
};

// The high byte is at the lower address. The cast wraps the second address within 16 bits, so a
// word at 0xFFFF takes its low byte from 0x0000.
std::uint16_t peek_word(SimRig& rig, std::uint16_t a) {
    return static_cast<std::uint16_t>(rig.target().peek(a) << 8 | rig.target().peek(static_cast<std::uint16_t>(a + 1)));
}

TEST_P(OnSimulator, ConnectsIntoActiveBackgroundAtTheResetVector) {
    SimRig rig(setup());
    ASSERT_TRUE(rig.usb_ok);
    ASSERT_TRUE(rig.bdm.connection().init_interface_after_open());
    EXPECT_TRUE(rig.has_line("detected - Flash Version 4.08"));
    EXPECT_TRUE(rig.target().in_active_background());
    // No register read has been asked for yet, so the connect itself must have filled in the
    // host's copy of pc. The expected value is taken straight from the simulated memory, past the
    // packet layer.
    EXPECT_EQ(rig.bdm.bdc().registers().pc, peek_word(rig, 0xFFFE));
    EXPECT_TRUE(rig.sim->cable().shift_clock_matches());
    rig.bdm.bdc().bdm_read_registers();
    // Bit 0x08 of the CCR is the interrupt mask, which a reset sets on this family.
    EXPECT_TRUE(rig.bdm.bdc().registers().ccr & 0x08);
    EXPECT_EQ(rig.bdm.cable().high_speed_cable(), GetParam() == Transport::bulk);
    // The streamed text is evaluated only when the check fails, so front() is not called on an
    // empty list.
    EXPECT_TRUE(rig.sim->cable().complaints().empty()) << rig.sim->cable().complaints().front();
}

TEST_P(OnSimulator, BytesWordsBlocksAndRegisters) {
    SimRig rig(setup());
    ASSERT_TRUE(rig.bdm.connection().init_interface_after_open());
    rig.bdm.bdc().bdm_write_byte(0x0090, 0x5A);
    EXPECT_EQ(rig.target().peek(0x0090), 0x5A);
    EXPECT_EQ(rig.bdm.bdc().bdm_read_byte(0x0090), 0x5A);
    // The address of the second byte wraps: the high byte comes from 0xFFFF and the low byte from
    // 0x0000.
    EXPECT_EQ(rig.bdm.bdc().bdm_read_word(0xFFFF), static_cast<std::uint16_t>(rig.target().peek(0xFFFF) << 8 | rig.target().peek(0)));
    // The longest block fills the RAM exactly: 0x0080 + 4096 - 1 = 0x107F. A longer one would run
    // past it and fail the comparison for a reason that has nothing to do with the packets.
    for (std::size_t length : {std::size_t{1}, std::size_t{2}, std::size_t{101}, std::size_t{4096}}) {
        Bytes data(length);
        std::iota(data.begin(), data.end(), static_cast<std::uint8_t>(length));
        rig.bdm.bdc().bdm_write_block(0x0080, data);  // RAM is 0x0080-0x107F
        // Memory is checked before the block is read back, as a mistake made alike in writing and
        // reading would cancel out in the round trip.
        for (std::size_t i = 0; i < length; ++i) ASSERT_EQ(rig.target().peek(static_cast<std::uint16_t>(0x80 + i)), data[i]);
        Bytes back(length);
        rig.bdm.bdc().bdm_read_block(0x0080, back);
        EXPECT_EQ(back, data) << length;
    }
    // Bits 0x60 of the CCR are fixed at one, so 0x61 can come back unchanged. A value without them
    // would not compare equal after the read.
    rig.bdm.bdc().set_registers({.a = 0x11, .h = 0x22, .x = 0x33, .ccr = 0x61, .pc = 0x0300, .sp = 0x0F00});
    const BdmRegisters written = rig.bdm.bdc().registers();
    rig.bdm.bdc().bdm_write_registers();
    // Clearing the host's copy makes sure that the comparison below sees what the target returned.
    // `written` is a copy of its own, so it survives this.
    rig.bdm.bdc().set_registers(BdmRegisters{});
    rig.bdm.bdc().bdm_read_registers();
    EXPECT_EQ(rig.bdm.bdc().registers(), written);
    EXPECT_EQ(rig.bdm.codec().stats().recoveries, 0u);
}

TEST_P(OnSimulator, GoTraceAndBackgroundWithHaltWaits) {
    SimRig rig(setup());
    ASSERT_TRUE(rig.bdm.connection().init_interface_after_open());
    // Loaded at 0x0200, this puts the second NOP at 0x0201, BGND at 0x0202 and the branch at
    // 0x0203. The offset 0xFE is -2, counted from 0x0205, so the branch leads back to itself.
    const Bytes program{0x9D, 0x9D, 0x82, 0x20, 0xFE};  // NOP, NOP, BGND, BRA *
    rig.bdm.bdc().bdm_write_block(0x0200, program);
    change_registers(rig.bdm, [](BdmRegisters& r) { r.pc = 0x0200; });
    rig.bdm.bdc().bdm_write_pc_sp();
    rig.bdm.run().bdm_trace_one();
    rig.bdm.bdc().bdm_read_pc_sp();
    EXPECT_EQ(rig.bdm.bdc().registers().pc, 0x0201);
    rig.bdm.run().bdm_go();
    EXPECT_TRUE(rig.bdm.run().bdm_wait_active());
    rig.bdm.bdc().bdm_read_pc_sp();
    // The run starts at 0x0201, where the trace left it, and stops at the BGND. The pc may be that
    // of the BGND or of the instruction after it, and both are accepted.
    EXPECT_GE(rig.bdm.bdc().registers().pc, 0x0202);
    EXPECT_LE(rig.bdm.bdc().registers().pc, 0x0203);
    change_registers(rig.bdm, [](BdmRegisters& r) { r.pc = 0x0203; });  // the endless loop
    rig.bdm.bdc().bdm_write_pc_sp();
    rig.bdm.run().bdm_go();
    // The loop never reaches a BGND, so the wait has to give up and report false. Only the
    // explicit request after it stops the part, somewhere within the two bytes of the branch.
    EXPECT_FALSE(rig.bdm.run().bdm_wait_active());
    EXPECT_TRUE(rig.bdm.run().bdm_enter_background());
    rig.bdm.bdc().bdm_read_pc_sp();
    EXPECT_GE(rig.bdm.bdc().registers().pc, 0x0203);
    EXPECT_LE(rig.bdm.bdc().registers().pc, 0x0204);
    EXPECT_TRUE(rig.target().protocol_violations().empty()) << rig.target().protocol_violations().front();
}

TEST_P(OnSimulator, SyncInBothReplyFormats) {
    for (auto [major, minor] : {std::pair{4u, 8u}, std::pair{3u, 20u}}) {
        SimRig rig(setup({.major = major, .minor = minor}));
        // This test makes no connection, so it detects the cable itself before it measures. A
        // fresh rig per version keeps the first detection from serving the second.
        rig.bdm.cable().detect_interface();
        const std::int32_t f = rig.bdm.clock().measure_bdc_clock(10);
        EXPECT_NEAR(f, rig.target().bdc_clock_hz(), rig.target().bdc_clock_hz() * 0.02) << major << "." << minor;
        rig.bdm.clock().bdm_set_clock(10);
        EXPECT_TRUE(rig.sim->cable().shift_clock_matches());
    }
}

// An 8-bit or a 9-bit trim search of the alternate BDC clock.
void expect_trim_search_lands_within_two_percent(const SimSetup& s, bool nine) {
    SimRig rig(s);
    rig.bdm.clock().set_use_bus_clock(false);  // trim the alternate BDC clock
    // A failed ASSERT leaves only this helper, not the test that called it. Both callers have
    // nothing after the call, so no check runs on a board that did not connect.
    ASSERT_TRUE(rig.bdm.connection().init_interface_after_open());
    bool found = false;
    if (nine) {
        std::uint16_t trim = 0;
        // Nine bits do not fit in the byte at 0x003A, so the result is compared with the target's
        // combined trim and not with a single peek as in the 8-bit case.
        found = rig.bdm.trim().trim_search_9bit(0x003A, 0x003B, 0x01, 8000000, trim);
        EXPECT_EQ(trim, rig.target().clocks().trim9());
    } else {
        std::uint8_t trim = 0;
        found = rig.bdm.trim().trim_search_8bit(0x003A, 8000000, trim);
        EXPECT_EQ(trim, rig.target().peek(0x003A));
    }
    EXPECT_TRUE(found);
    // The margin is two percent of 8 MHz, so 7.84 to 8.16 MHz passes. The frequency is the
    // simulated part's own, not one the search reports.
    EXPECT_NEAR(rig.target().bdc_clock_hz(), 8000000, 160000);
    EXPECT_TRUE(rig.sim->cable().shift_clock_matches());
}

TEST_P(OnSimulator, AnEightBitTrimSearchLandsWithinTwoPercent) {
    expect_trim_search_lands_within_two_percent(setup({.profile = "small8k"}), false);
}

TEST_P(OnSimulator, ANineBitTrimSearchLandsWithinTwoPercent) {
    expect_trim_search_lands_within_two_percent(setup({.profile = "small8k"}), true);
}

TEST_P(OnSimulator, LostOrDamagedRepliesAreRecoveredAndNeverReturnedAsGood) {
    SimRig rig(setup());
    ASSERT_TRUE(rig.bdm.connection().init_interface_after_open());
    // The two bytes differ, so a swapped or repeated byte shows up as a wrong word.
    rig.bdm.bdc().bdm_write_word(0x0180, 0xC3A5);
    using Inject = void (*)(sim::cable::LinkFaults&);
    // The first three faults are counts set to one; the last is a flag, and the reads after it
    // still have to succeed.
    const Inject faults[] = {[](sim::cable::LinkFaults& f) { f.drop_replies = 1; },
                             [](sim::cable::LinkFaults& f) { f.corrupt_status = 1; },
                             [](sim::cable::LinkFaults& f) { f.short_replies = 1; },
                             [](sim::cable::LinkFaults& f) { f.dead = true; }};
    for (Inject inject : faults) {
        // The count keeps growing over the rounds, so each round compares with its own starting
        // value. More than one recovery per fault is allowed.
        const auto before = rig.bdm.codec().stats().recoveries;
        inject(rig.faults());
        EXPECT_EQ(rig.bdm.bdc().bdm_read_word(0x0180), 0xC3A5);
        EXPECT_GT(rig.bdm.codec().stats().recoveries, before);
        Bytes block(600);
        inject(rig.faults());
        rig.bdm.bdc().bdm_read_block(0x0100, block);
        // The block covers 0x0100 to 0x0357, of which the test wrote only two bytes, so the rest
        // is compared with whatever the simulated memory holds.
        for (std::size_t i = 0; i < block.size(); ++i) ASSERT_EQ(block[i], rig.target().peek(static_cast<std::uint16_t>(0x100 + i)));
    }
}

TEST_P(OnSimulator, AResetBehindTheDebuggersBackIsNoticedAndRepaired) {
    SimRig rig(setup());
    ASSERT_TRUE(rig.bdm.connection().init_interface_after_open());
    rig.target().inject_reset();
    // The reset is injected in the target without the host being told. Emptying the lines
    // afterwards means the warning can only come from the call below.
    rig.lines.clear();
    EXPECT_TRUE(rig.bdm.connection().ensure_active_background());
    EXPECT_TRUE(rig.has_line("Warning a RESET has occured."));
    EXPECT_TRUE(rig.target().in_active_background());
}

TEST_P(OnSimulator, SecuredDeviceFallsBackToSingleBytes) {
    SimRig rig(setup({.secured = true}));
    ASSERT_TRUE(rig.bdm.connection().init_interface_after_open());
    EXPECT_TRUE(rig.bdm.bdc().target_is_secured());
    // The filler makes bytes that the block read leaves untouched stand out. The comparison is
    // with single byte reads, not peek, so it does not depend on what a secured part gives out.
    Bytes block(16, 0x77);
    rig.bdm.bdc().bdm_read_block(0x1900, block);
    for (std::size_t i = 0; i < block.size(); ++i) EXPECT_EQ(block[i], rig.bdm.bdc().bdm_read_byte(static_cast<std::uint16_t>(0x1900 + i)));
    EXPECT_EQ(rig.bdm.codec().stats().recoveries, 0u);
}

TEST_P(OnSimulator, UnpoweredTargetFailsToConnectWithoutAPrompt) {
    SimRig rig(setup({.powered = false}));
    struct Prompt final : PowerPrompt {
        int asked = 0;
        // Counts the question and agrees to it, so a connect that did ask would be noticed by the
        // count.
        bool power_cycle() override { return ++asked, true; }
    } prompt;
    rig.bdm.hooks().set_power_prompt(&prompt);
    EXPECT_FALSE(rig.bdm.connection().init_interface_after_open());
    EXPECT_EQ(prompt.asked, 0);
}

// Test names must be unique within the suite, so a further transport needs a name of its own here;
// it would otherwise be called Bulk as well.
INSTANTIATE_TEST_SUITE_P(Transports, OnSimulator, ::testing::Values(Transport::ftdi, Transport::bulk),
                         [](const auto& info) { return info.param == Transport::ftdi ? "Ftdi" : "Bulk"; });

} // namespace
} // namespace varnok::hcs08::bdm

namespace varnok::hcs08::bdm {
namespace {

// The simulator's FTDI-style cable seen through a wrapper that records every byte the host
// writes and may hide that the device answers at once (as a real cable would).
class RecordingFtdi final : public FtdiProvider {
public:
    // `inner` is held by reference and has to outlive this wrapper.
    RecordingFtdi(FtdiProvider& inner, bool instant) : inner_(inner), instant_(instant) {}
    std::vector<FtdiDeviceInfo> list_devices() override { return inner_.list_devices(); }
    OpenResult<FtdiDevice> open_by_serial(const std::string& serial) override {
        return wrap(inner_.open_by_serial(serial));
    }
    OpenResult<FtdiDevice> open_by_index(int index) override { return wrap(inner_.open_by_index(index)); }
    // One record for all devices opened through this provider, in the order of their writes. It
    // belongs to the provider, so closing a device does not lose it.
    std::vector<std::uint8_t> written;

private:
    class Device final : public FtdiDevice {
    public:
        Device(std::unique_ptr<FtdiDevice> d, RecordingFtdi& owner) : d_(std::move(d)), owner_(owner) {}
        const FtdiDeviceInfo& info() const override { return d_->info(); }
        bool is_open() const override { return d_->is_open(); }
        FtdiStatus set_baud_rate(std::uint32_t b) override { return d_->set_baud_rate(b); }
        FtdiStatus set_latency_timer(std::chrono::milliseconds l) override { return d_->set_latency_timer(l); }
        FtdiStatus set_bit_mode(std::uint8_t m, FtdiBitMode b) override { return d_->set_bit_mode(m, b); }
        FtdiStatus set_timeouts(std::chrono::milliseconds r, std::chrono::milliseconds w) override {
            return d_->set_timeouts(r, w);
        }
        FtdiStatus set_dtr(bool on) override { return d_->set_dtr(on); }
        FtdiStatus set_rts(bool on) override { return d_->set_rts(on); }
        FtdiTransfer write(std::span<const std::uint8_t> data) override {
            // Recorded before the inner write, so the bytes count as offered even if the device
            // takes fewer or fails.
            owner_.written.insert(owner_.written.end(), data.begin(), data.end());
            return d_->write(data);
        }
        FtdiTransfer read(std::span<std::uint8_t> buffer) override { return d_->read(buffer); }
        FtdiTransfer queue_status() override { return d_->queue_status(); }
        FtdiStatus purge(bool rx, bool tx) override { return d_->purge(rx, tx); }
        FtdiStatus reset() override { return d_->reset(); }
        FtdiTransfer read_user_area(std::span<std::uint8_t> b) override { return d_->read_user_area(b); }
        void close() override { d_->close(); }
        // The wrapper can hide the property but not invent it: with `instant_` set, the inner
        // device still decides.
        bool answers_at_once() const override { return owner_.instant_ && d_->answers_at_once(); }

    private:
        std::unique_ptr<FtdiDevice> d_;
        RecordingFtdi& owner_;
    };
    OpenResult<FtdiDevice> wrap(OpenResult<FtdiDevice> r) {
        // A failed open is passed on with its status as it is; only a successful one has a device
        // to take over.
        if (!r) return r;
        return OpenResult<FtdiDevice>::success(std::make_unique<Device>(std::move(r.device), *this));
    }
    FtdiProvider& inner_;
    bool instant_;
};

// A device that answers at once is spared the waits meant for real hardware, and nothing
// else: the connect, a block read, a step and a run to a stop send the same bytes, byte for
// byte, as on a cable that needs them - only the clock shows the difference.
TEST(AnswersAtOnce, LeavesOutTheWaitsAndSendsTheSameBytes) {
    struct Run {
        std::vector<std::uint8_t> written;
        std::chrono::nanoseconds elapsed{0};
        std::uint16_t pc = 0;
    };
    auto run = [](bool instant) {
        // Declared before the rig so that it is destroyed after it, as the devices the rig opened
        // refer back to the recorder.
        std::unique_ptr<RecordingFtdi> recorder;
        testing::SimRig rig(SimSetup{}.config(), 21, [&](DeviceProviders& d) {
            recorder = std::make_unique<RecordingFtdi>(*d.ftdi, instant);
            d.ftdi = recorder.get();
        });
        EXPECT_TRUE(rig.usb_ok);
        // Shows that the flag got through to the packet layer; otherwise both runs would take the
        // same path and prove nothing.
        EXPECT_EQ(rig.bdm.codec().answers_at_once(), instant);
        const auto start = rig.clock.now();
        EXPECT_TRUE(rig.bdm.connection().init_interface_after_open());
        EXPECT_TRUE(rig.bdm.connection().ensure_active_background());
        // 0x0200: LDX #100; DBNZX *; BGND
        rig.bdm.bdc().bdm_write_block(0x0200, Bytes{0xAE, 100, 0x5B, 0xFE, 0x82});
        Bytes back(5);
        rig.bdm.bdc().bdm_read_block(0x0200, back);
        EXPECT_EQ(back, (Bytes{0xAE, 100, 0x5B, 0xFE, 0x82}));
        change_registers(rig.bdm, [](BdmRegisters& r) { r.pc = 0x0200; });
        rig.bdm.bdc().bdm_write_pc_sp();
        // The step carries out LDX and leaves the pc at 0x0202. The run then counts X down from
        // 100 and stops at the BGND at 0x0204, giving a final pc of 0x0205.
        rig.bdm.run().bdm_trace_one();
        rig.bdm.run().bdm_go();
        rig.bdm.run().wait_for_halt();
        rig.bdm.bdc().bdm_read_pc_sp();
        return Run{recorder->written, rig.clock.now() - start, rig.bdm.bdc().registers().pc};
    };
    const Run real = run(false);
    const Run instant = run(true);
    EXPECT_EQ(instant.written, real.written);
    EXPECT_EQ(instant.pc, 0x0205);
    EXPECT_EQ(real.pc, 0x0205);
    EXPECT_GE(real.elapsed, std::chrono::milliseconds(200)) << "the wait after the purge, at least";
    // Exactly zero: one wait left in, however short, fails here.
    EXPECT_EQ(instant.elapsed, std::chrono::nanoseconds(0));
}

// A bounded wait ends on time on a real cable (by the clock) and on a device that answers at
// once (a millisecond per poll, as the polls do not rest), whichever comes first.
TEST(AnswersAtOnce, BoundedWaitsEndWithoutRestingBetweenPolls) {
    SimRig rig(SimSetup{});
    ASSERT_TRUE(rig.bdm.connection().init_interface_after_open());
    ASSERT_TRUE(rig.bdm.codec().answers_at_once());
    rig.bdm.bdc().bdm_write_block(0x0200, Bytes{0x20, 0xFE});  // BRA *
    change_registers(rig.bdm, [](BdmRegisters& r) { r.pc = 0x0200; });
    rig.bdm.bdc().bdm_write_pc_sp();
    rig.bdm.run().bdm_go();
    const auto start = rig.clock.now();
    const auto steps = rig.pump.steps;
    EXPECT_FALSE(rig.bdm.run().bdm_wait_active_or_key(20));
    // The clock has not moved, so the limit of 20 must have been reached by counting polls: about
    // 20 of them and one more, give or take one.
    EXPECT_EQ(rig.clock.now(), start);
    EXPECT_NEAR(static_cast<double>(rig.pump.steps - steps), 21.0, 1.0);
    VirtualClock clock;
    PollWait bound(clock, 5);
    EXPECT_FALSE(bound.over());
    clock.advance(std::chrono::milliseconds(5));
    EXPECT_TRUE(bound.over());
    // A limit of zero means no limit, so the wait does not end however often it is polled.
    PollWait none(clock, 0);
    for (int i = 0; i < 100; ++i) EXPECT_FALSE(none.over());
}

// Behind a simulator at the realtime pace the same device answers at once, but its part runs
// in wall time: the polls rest (the clock moves, the part running meanwhile) instead of
// spinning, and stop resting once the simulator is gone.
TEST(AnswersAtOnce, PollsRestWhereThePartRunsInWallTime) {
    // The setting is global to the process, so the destructor clears it even when a test leaves
    // the scope early. It sets false and does not restore an earlier value.
    struct KeepWallTime {
        KeepWallTime() { set_installed_devices_keep_wall_time(true); }
        ~KeepWallTime() { set_installed_devices_keep_wall_time(false); }
    };
    SimRig rig(SimSetup{});
    ASSERT_TRUE(rig.bdm.connection().init_interface_after_open());
    rig.bdm.bdc().bdm_write_block(0x0200, Bytes{0x20, 0xFE});  // BRA *
    change_registers(rig.bdm, [](BdmRegisters& r) { r.pc = 0x0200; });
    rig.bdm.bdc().bdm_write_pc_sp();
    rig.bdm.run().bdm_go();
    {
        KeepWallTime realtime;
        const auto start = rig.clock.now();
        const auto steps = rig.pump.steps;
        EXPECT_FALSE(rig.bdm.run().bdm_wait_active_or_key(20));
        const auto slept = rig.clock.now() - start;
        // The clock must now cover the full 20 milliseconds, with less than two more for the last
        // rest. The step count tells resting from spinning.
        EXPECT_GE(slept, std::chrono::milliseconds(20));
        EXPECT_LT(slept, std::chrono::milliseconds(22)) << "rests of at most a millisecond";
        EXPECT_LT(rig.pump.steps - steps, 100u) << "rests, not spins";
    }
    // The scope above has ended and cleared the setting, while the part is still in its loop. The
    // same wait must again end by its polls, with the clock standing still.
    const auto start = rig.clock.now();
    EXPECT_FALSE(rig.bdm.run().bdm_wait_active_or_key(20));
    EXPECT_EQ(rig.clock.now(), start);
}

}  // namespace
}  // namespace varnok::hcs08::bdm
