/*
 * Runs the packet layer against a fake cable and checks the path from cable to connected target:
 * identification, clock measurement, the divider derived from it, trimming, and the recovery steps
 * when a target stays silent. A test sets the fake's fields, calls one part of the layer, and
 * reads back the packet log, the fake's memory or the reported lines. Where a version matters it
 * is often set on both sides, because the fake answers in that version's format and the layer has
 * to expect the same one. The divider must match the target's clock for later commands to work, so
 * several tests check it after the clock has changed.
 */
#include <gtest/gtest.h>

#include "rig.h"

namespace varnok::hcs08::bdm {
namespace {

using testing::Rig;
using Bytes = std::vector<std::uint8_t>;

TEST(Divider, ChoiceTable) {
    Rig rig;
    // The full-speed rows with a frequency fit the nearest of 100 MHz / (divider + 1). For 8 MHz,
    // 12 gives 7.69 and 11 gives 8.33, so 12 is closer; 22.5 MHz lies midway between 25 (3) and 20
    // (4). A frequency of 0 gets the fixed divider 2 and no division. The high-speed cable needs
    // another divider for the same 8 MHz.
    struct Case {
        std::int32_t f;
        bool hs;
        std::uint16_t divider;
    } cases[] = {{8000000, false, 12}, {0, false, 2}, {22500000, false, 4} /* tie: the larger */,
                 {8000000, true, 14}, {100000000, false, 0}, {4000000, false, 24}};
    for (const Case& c : cases) {
        // The rig is shared by the rows, so the cable's speed has to be looked up on each call and
        // not remembered.
        rig.cable.hs = c.hs;
        EXPECT_EQ(rig.bdm.clock().bdc_divider_for_frequency(c.f), c.divider) << c.f;
    }
}

// alt_hz is what the fake target runs at; the limits leave room for the rounding of a width
// counted in whole ticks.
struct SyncCase {
    int major, minor;
    double alt_hz;
    std::int32_t expect_min, expect_max;  // 0, 0: no measurement
};

TEST(SyncMeasurement, BothReplyFormatsAndTheValidRange) {
    const SyncCase cases[] = {
        {5, 10, 4000000, 3960000, 4040000},  // five words
        {3, 20, 4000000, 3960000, 4040000},  // one word
        {5, 10, 76500, 75700, 77300},        // width past 65536: overflow in bit 15
        {5, 10, 2000, 1900, 2000},           // overflow count in bits 14-8 (integer division loses a little)
        {5, 10, 900, 0, 0},                  // below 1 kHz
        {5, 10, 150000000, 0, 0},            // above 100 MHz
    };
    for (const SyncCase& c : cases) {
        Rig rig;
        rig.cable.major = c.major;
        rig.cable.minor = c.minor;
        rig.cable.alt_hz = c.alt_hz;
        // Tells the layer the version directly, without identification. It has to agree with the
        // fake's own fields above, or the reply would be read in the wrong format.
        set_cable_version(rig.bdm, c.major, c.minor);
        const std::int32_t f = rig.bdm.clock().measure_bdc_clock(10);
        if (c.expect_max == 0) {
            EXPECT_EQ(f, 0) << c.alt_hz;
            EXPECT_FALSE(rig.bdm.clock().sync_ok());
        } else {
            EXPECT_GE(f, c.expect_min) << c.alt_hz;
            EXPECT_LE(f, c.expect_max) << c.alt_hz;
            EXPECT_TRUE(rig.bdm.clock().sync_ok());
        }
    }
}

TEST(SyncMeasurement, NoSyncGivesZeroAndLeavesTheDivider) {
    for (int major : {3, 5}) {
        Rig rig;
        rig.cable.major = major;
        rig.cable.minor = 20;
        set_cable_version(rig.bdm, major, 20);
        rig.cable.sync_answers = false;  // old cables answer 0, new ones 0xFFFF
        // A value that stands out: if it is still 7 after the failed measurement, the divider was
        // left alone. The packet count below checks the same on the cable's side.
        rig.bdm.cable().set_io_delay_count(7);
        rig.bdm.clock().bdm_set_clock(10);
        EXPECT_EQ(rig.bdm.clock().frequency(), 0);
        EXPECT_FALSE(rig.bdm.clock().sync_ok());
        EXPECT_EQ(rig.bdm.cable().io_delay_count(), 7);
        EXPECT_EQ(rig.count(0x07, 0), 0);
    }
}

// One millisecond is 2666 2/3 ticks, cut to a whole number, and a wait of 0 is raised to 1 ms. The
// count has 16 bits: 25 ms would be 66666 and wrap to 1130, a far shorter wait, so the limit is
// 64000, which is 24 ms.
TEST(SyncMeasurement, CableWaitTicksAndTheirLimit) {
    Rig rig;
    rig.cable.check_divider = false;
    set_cable_major(rig.bdm, 5);
    struct Case {
        std::int32_t ms;
        std::uint16_t ticks;
    } cases[] = {{0, 2666}, {1, 2666}, {10, 26666}, {24, 64000}, {25, 64000} /* not wrapped */};
    for (const Case& c : cases) {
        rig.cable.log.clear();
        rig.bdm.cable().cable_delay_ms(c.ms);
        ASSERT_EQ(rig.cable.log.size(), 1u);
        const Bytes& p = rig.cable.log[0];
        EXPECT_EQ(p[0], 7);
        EXPECT_EQ(p[1], 1);
        // The tick count travels high byte first.
        EXPECT_EQ(p[2] << 8 | p[3], c.ticks) << c.ms;
        // Drops whatever the fake queued in reply, so that it cannot be taken for an answer in the
        // next row.
        rig.cable.rx.clear();
    }
}

TEST(Voltage, HalfScaleCablesAreDoubledAndCapped) {
    struct Stub final : UsbCableLink {
        std::uint8_t reading = 0;
        std::deque<std::uint8_t> rx;
        bool write(std::span<const std::uint8_t>, std::chrono::milliseconds) override {
            // The reading is the middle byte of a three-byte reply. Assigning the whole queue also
            // discards anything left from the row before.
            rx = {0xEE, reading, 0};
            return true;
        }
        std::size_t rx_count() override { return rx.size(); }
        std::size_t read(std::span<std::uint8_t> b) override {
            std::size_t n = 0;
            while (n < b.size() && !rx.empty()) b[n++] = rx.front(), rx.pop_front();
            return n;
        }
        void purge() override { rx.clear(); }
        std::uint32_t error_status() const override { return 0; }
        bool high_speed() const override { return false; }
        bool mini() const override { return false; }
        std::string device_name() const override { return {}; }
    } stub;
    // The stub is declared before the rig and so is destroyed after it; the rig's link points at
    // the stub to the end.
    Rig rig;
    CableLink link;
    link.transport = TransportKind::usb_cable;
    link.usb = &stub;
    rig.bdm.codec().set_link(link);
    // With major 5 the reading is doubled: 51 gives 102, while 0x80 would give 256, which does not
    // fit a byte and stops at 255. With major 4 it is passed on unchanged.
    struct Case {
        int major;
        std::uint8_t reading, volts;
    } cases[] = {{5, 0x80, 0xFF}, {5, 51, 102}, {4, 51, 51}, {4, 0x80, 0x80}};
    for (const Case& c : cases) {
        set_cable_major(rig.bdm, c.major);
        stub.reading = c.reading;
        EXPECT_EQ(rig.bdm.cable().cable_read_target_voltage(), c.volts);
    }
}

TEST(Identification, VersionsNamesAndHandshakeSpeed) {
    // The rows sit on both sides of each decision: 3.10 and 3.20 differ in block capability, 4.02
    // is the slow one, and version 3 asks for no firmware check. The minor number is printed with
    // two digits, so 2 shows as 4.02.
    struct Case {
        int major, minor;
        bool hs;
        std::string name;
        std::string line;
        bool block_capable, slow;
        std::string pattern;  // empty: no firmware check
    } cases[] = {
        {3, 20, false, "", "BDM ORVANE detected - Flash Version 3.20", true, false, ""},
        {3, 10, false, "", "BDM ORVANE detected - Flash Version 3.10", false, false, ""},
        {4, 2, false, "", "BDM ORVANE detected - Flash Version 4.02", true, true, "USBORVANEENS.???"},
        {5, 10, false, "", "USB HCS08/HCS12 ORVANE detected - Flash Version 5.10", true, false, "USBORVANEENS.???"},
        {5, 63, true, "USB-OV-12 REF : ZIRARE128", "USB HCS08/HCS12 ORVANE detected - Flash Version 5.63", true,
         false, "USB20ORVANEREFENS_QEPROTOS.???"},
        {5, 40, true, "USB-OV-12 : HCS08", "Flash Version 5.40", true, false, "USB20ORVANEENS.???"},
    };
    for (const Case& c : cases) {
        Rig rig;
        rig.cable.major = c.major;
        rig.cable.minor = c.minor;
        rig.cable.hs = c.hs;
        rig.cable.name = c.name;
        std::string pattern;
        // The check just notes the pattern and returns. An empty string afterwards means it was
        // not called, and the request must not stay pending once it returns.
        rig.bdm.cable().set_firmware_check([&](const FirmwareCheckRequest& r) { pattern = r.pattern; });
        set_power_relays(rig.bdm, false);
        rig.bdm.cable().detect_interface();
        EXPECT_TRUE(rig.has_line(c.line)) << c.line;
        EXPECT_EQ(rig.bdm.cable().identity().cable_block_capable, c.block_capable) << c.line;
        EXPECT_EQ(rig.bdm.codec().slow_handshake(), c.slow) << c.line;
        EXPECT_EQ(pattern, c.pattern) << c.line;
        // Packet 7, 47 is expected once for the cable whose pattern names QEPROTOS and not at all
        // for the others.
        EXPECT_EQ(rig.count(0x07, 47), c.pattern.find("QEPROTOS") != std::string::npos ? 1 : 0);
        EXPECT_FALSE(rig.bdm.cable().identity().firmware_check_pending);
    }
}

// Every byte identification sends to a full-speed cable, in order, up to the mode escape: the
// version block, its marker, the checksum word beside this cable's checksum escape (21), the
// updated block's first word (erased here, so the loader is not left), the mode.
TEST(Identification, SendsExactlyTheseCommands) {
    using Bytes = std::vector<std::uint8_t>;
    Rig rig;
    set_power_relays(rig.bdm, false);
    rig.bdm.cable().detect_interface();
    // Has to be an ASSERT: with fewer than six packets the iterator below would run past the end
    // of the log. Packets after the sixth are not compared.
    ASSERT_GE(rig.cable.log.size(), 6u);
    const std::vector<Bytes> first(rig.cable.log.begin(), rig.cable.log.begin() + 6);
    const std::vector<Bytes> expected = {{4, 0x40, 0x58, 4}, {4, 0x7F, 0xFE, 2}, {4, 0x7F, 0xFE, 2},
                                         {7, 21},            {4, 0x40, 0x00, 2}, {7, 3, 8}};
    EXPECT_EQ(first, expected);
    EXPECT_TRUE(rig.has_line("detected - Flash Version 5.10"));
}

// Identification that gets no answer ends with a line in the log. It must not open the recovery
// dialog, hence the count of 0.
TEST(Identification, SilentCableIsReported) {
    Rig rig;
    rig.cable.fault = testing::Fault::silent;
    rig.cable.fault_at_packet = 1;
    rig.bdm.cable().detect_interface();
    EXPECT_TRUE(rig.has_line("Could not contact VNK Hardware Interface. Check Power and Connections."));
    EXPECT_FALSE(rig.bdm.cable().identity().cable_block_capable);
    EXPECT_EQ(rig.dialog.shown, 0);
}

TEST(DebuggerClock, FrequencyChangesAreReportedPastTenPercent) {
    Rig rig;
    DebuggerHooks hooks;
    rig.bdm.hooks().set_debugger(&hooks);
    set_cable_version(rig.bdm, 5, 10);
    // The order of the steps matters, as each is compared with the last reported value. 8.5 MHz is
    // 6.25 % above 8 and passes in silence; 9 MHz is 12.5 % above 8 and is reported, though it is
    // less than 6 % above 8.5. Losing the clock is reported, and so is its return at the same 9
    // MHz.
    const std::pair<double, bool> steps[] = {{8000000, true}, {8500000, false}, {9000000, true}, {0, true},
                                             {9000000, true}};
    for (auto [hz, reported] : steps) {
        rig.lines.clear();
        rig.cable.sync_answers = hz != 0;
        // For the step without a clock the fake keeps its old frequency and merely stops
        // answering.
        if (hz != 0) rig.cable.alt_hz = hz;
        rig.bdm.clock().measure_bdc_clock(10);
        EXPECT_EQ(rig.has_line("Frequency change to ~"), reported) << hz;
    }
    EXPECT_TRUE(rig.has_line("hz."));
}

TEST(DebuggerClock, DividerDisplayAndClockRegisterWrites) {
    Rig rig;
    struct Shown final : DebuggerHooks {
        std::vector<std::string> texts;
        void show_bdc_frequency(std::string_view t) override { texts.emplace_back(t); }
    } hooks;
    rig.bdm.hooks().set_debugger(&hooks);
    ASSERT_TRUE(rig.bdm.connection().debugger_connect_target());
    rig.bdm.cable().set_io_delay_count(11);
    set_cable_major(rig.bdm, 5);
    rig.bdm.cable().cable_set_io_delay();
    // Divider 11 stands for 100 MHz / 12, or 8333333 Hz, shown cut to whole kilohertz.
    EXPECT_EQ(hooks.texts.back(), "8333000 Hz");
    rig.cable.log.clear();
    rig.bdm.bdc().bdm_write_byte(0x0040, 1);
    // The log was cleared just before, so this counts the one write. Packet 7, 1 is the cable's
    // wait: a write to 0040 causes none, while one to 004A is followed by at least one.
    EXPECT_EQ(rig.count(0x07, 1), 0);
    rig.bdm.bdc().bdm_write_byte(0x004A, 1);
    EXPECT_GE(rig.count(0x07, 1), 1);
    // Changing the trim changes the clock: the re-measure keeps the divider matched.
    rig.bdm.bdc().bdm_write_byte(rig.cable.trim_address, 0x20);
    // The trim write moved the target's clock. With the old divider the read below could not be
    // relied on.
    EXPECT_TRUE(rig.cable.divider_ok());
    EXPECT_EQ(rig.bdm.bdc().bdm_read_byte(0x0080), rig.cable.mem[0x80]);
}

// Connects before each test, so a search starts with a halted target and a divider that matches
// the untrimmed clock.
struct TrimTest : ::testing::Test {
    Rig rig;
    void SetUp() override {
        rig.cable.nominal_bus_hz = 8600000;  // off by 7.5 % until trimmed
        ASSERT_TRUE(rig.bdm.connection().init_interface_after_open());
    }
};

// The value handed back has to be the one left in the trim register. The 160000 Hz margin is 2 %
// of 8 MHz and is applied to the target's real clock as well as to the layer's measurement of it.
TEST_F(TrimTest, EightBitSearchLandsWithinTwoPercent) {
    std::uint8_t trim = 0;
    EXPECT_TRUE(rig.bdm.trim().trim_search_8bit(rig.cable.trim_address, 8000000, trim));
    EXPECT_EQ(rig.cable.mem[rig.cable.trim_address], trim);
    EXPECT_NEAR(rig.cable.bus_hz(), 8000000, 160000);
    EXPECT_NEAR(rig.bdm.clock().frequency(), 8000000, 160000);
    EXPECT_TRUE(rig.cable.divider_ok());
}

TEST_F(TrimTest, NineBitSearchLandsWithinTwoPercentAndReportsWhatTheTargetRuns) {
    std::uint16_t trim = 0;
    EXPECT_TRUE(rig.bdm.trim().trim_search_9bit(rig.cable.trim_address, rig.cable.trim_control_address, 0x01, 8000000, trim));
    // The nine bits are split: the upper eight are in the trim register and the lowest in the
    // control register, under mask 0x01. A result of 0x101 would mean 0x80 in the first and a set
    // bit in the second.
    EXPECT_EQ(trim >> 1, rig.cable.mem[rig.cable.trim_address]);
    EXPECT_EQ(trim & 1, rig.cable.mem[rig.cable.trim_control_address] & 1);
    EXPECT_NEAR(rig.cable.bus_hz(), 8000000, 160000);
}

// Both conditions are checked before anything is sent. The log is cleared once, so its last check
// covers all three calls. Starting trim9 at 5 shows that a refused search sets the result to 0
// instead of leaving it.
TEST_F(TrimTest, SearchesNeedANewEnoughCableAndATargetFrequency) {
    std::uint16_t trim9 = 5;
    std::uint8_t trim8 = 5;
    set_cable_version(rig.bdm, 4, 7);
    rig.cable.log.clear();
    EXPECT_FALSE(rig.bdm.trim().trim_search_9bit(rig.cable.trim_address, rig.cable.trim_control_address, 1, 8000000, trim9));
    EXPECT_EQ(trim9, 0);
    EXPECT_TRUE(rig.cable.log.empty());
    set_cable_major(rig.bdm, 5);
    EXPECT_FALSE(rig.bdm.trim().trim_search_8bit(rig.cable.trim_address, 0, trim8));
    EXPECT_FALSE(rig.bdm.trim().trim_search_9bit(rig.cable.trim_address, rig.cable.trim_control_address, 1, 0, trim9));
    EXPECT_TRUE(rig.cable.log.empty());
}

// ---- connection ----

struct CountingPrompt final : PowerPrompt {
    testing::FakeCable& cable;
    int asked = 0;
    explicit CountingPrompt(testing::FakeCable& c) : cable(c) {}
    bool power_cycle() override {
        ++asked;
        cable.sync_answers = true;
        cable.reset_target();
        return true;
    }
};

TEST(Connect, PowerOptionsComeFromTheConnectionSettingsClamped) {
    ConnectionSettings s;
    // Untouched settings mean that the relays are used and the supply code is at its maximum, 255.
    EXPECT_EQ(power_settings(s).use_relays, true);
    EXPECT_EQ(power_settings(s).supply_code, 255);
    s.use_relays = 0;
    s.power_off_on_exit = 1;
    s.current_voltage = 128;
    s.power_down_delay = 400;
    s.power_up_delay = 10;
    const PowerSettings p = power_settings(s);
    EXPECT_FALSE(p.use_relays);
    EXPECT_TRUE(p.power_off_on_exit);
    EXPECT_EQ(p.supply_code, 128);
    EXPECT_EQ(p.power_down_delay_ms, 400u);
    EXPECT_EQ(p.power_up_delay_ms, 10u);
    // A hand-edited desktop file may hold anything.
    s.current_voltage = 300;
    s.power_down_delay = -5;
    // 300 is held to the one-byte maximum. A delay of -5 becomes 0; carried over as an unsigned
    // number it would be a wait of weeks.
    EXPECT_EQ(power_settings(s).supply_code, 255);
    EXPECT_EQ(power_settings(s).power_down_delay_ms, 0u);
}

TEST(Connect, AHaltedTargetNeedsNoPrompt) {
    Rig rig;
    CountingPrompt prompt(rig.cable);
    rig.bdm.hooks().set_power_prompt(&prompt);
    EXPECT_TRUE(rig.bdm.connection().init_interface_after_open());
    EXPECT_EQ(rig.count(0x07, 19), 1);
    EXPECT_EQ(prompt.asked, 0);
}

// One prompt is enough: the fake starts answering within it, and the connection goes on without a
// second question. The program counter at E000 shows that the registers were read after that
// reset.
TEST(Connect, ASilentTargetIsPowerCycledByTheUser) {
    Rig rig;
    CountingPrompt prompt(rig.cable);
    rig.bdm.hooks().set_power_prompt(&prompt);
    rig.cable.sync_answers = false;
    EXPECT_TRUE(rig.bdm.connection().init_interface_after_open());
    EXPECT_EQ(prompt.asked, 1);
    EXPECT_EQ(rig.bdm.bdc().registers().pc, 0xE000);
}

TEST(Connect, EvaluationBoardsCycleTheirOwnPowerFirst) {
    Rig rig;
    CountingPrompt prompt(rig.cable);
    rig.bdm.hooks().set_power_prompt(&prompt);
    rig.cable.hs = true;
    // The device name is what sets this case apart from the previous test, along with the
    // high-speed flag. The target is just as silent, but the board's own power is cycled and the
    // user is not asked.
    rig.cable.name = "USB-OV-12 REF : HCS08 DEMO";
    rig.cable.sync_answers = false;
    EXPECT_TRUE(rig.bdm.connection().init_interface_after_open());
    EXPECT_EQ(rig.cable.eval_power_cycles, 1);
    EXPECT_EQ(prompt.asked, 0);
    EXPECT_EQ(rig.count(0x07, 24), 1);  // the high-speed reset came first
}

// Missing power ends the attempt at once, even with a prompt installed; asking for a power cycle
// is kept for a target that has power and stays silent.
TEST(Connect, AnUnpoweredTargetFailsWithoutAPrompt) {
    Rig rig;
    CountingPrompt prompt(rig.cable);
    rig.bdm.hooks().set_power_prompt(&prompt);
    rig.cable.powered = false;
    EXPECT_FALSE(rig.bdm.connection().init_interface_after_open());
    EXPECT_EQ(prompt.asked, 0);
}

TEST(Connect, ResetBehindTheDebuggersBackIsRepaired) {
    Rig rig;
    ASSERT_TRUE(rig.bdm.connection().init_interface_after_open());
    // The target resets while the layer still believes it is halted. The lines are cleared
    // afterwards, so the warning has to come from the repair.
    rig.cable.reset_behind_back();
    rig.lines.clear();
    EXPECT_TRUE(rig.bdm.connection().ensure_active_background());
    EXPECT_TRUE(rig.has_line("Warning a RESET has occured."));
    // Bits 7, 6 and 3 of BDCSCR are ENBDM, BDMACT and CLKSW. All three must be set again, and
    // since CLKSW selects the clock, the divider is checked with them.
    EXPECT_EQ(rig.cable.bdcscr & 0xC8, 0xC8);
    EXPECT_TRUE(rig.cable.divider_ok());
}

TEST(Connect, ProgrammerLoopRetriesUnopenablePortsAndEndsOnCancel) {
    Rig rig;
    struct Failing final : PortOpener {
        int tries = 0;
        bool open_port_number(int, CableLink&) override {
            ++tries;
            return false;
        }
    } opener;
    // Two tries at a port, then the user closes the dialog. The third answer must not reach the
    // opener, so it counts two tries.
    rig.dialog.results = {ModalResult::connect, ModalResult::connect, ModalResult::closed};
    EXPECT_THROW(rig.bdm.connection().programmer_connect_dialog_loop(rig.dialog, opener), CommandException);
    EXPECT_EQ(opener.tries, 2);
    EXPECT_TRUE(rig.has_line("Unable to open specified port."));
    // Leaving by exception still has to record the abort and clear the mark that the dialog is
    // active.
    EXPECT_TRUE(rig.state.abort_requested);
    EXPECT_FALSE(rig.bdm.connection().connect_dialog_active());
}

TEST(Connect, ProgrammerLoopConnectsThroughTheDialog) {
    Rig rig;
    rig.cable.sync_answers = false;  // nothing answers until the user re-plugs
    struct Fixing final : PortOpener {
        testing::FakeCable& c;
        explicit Fixing(testing::FakeCable& cable) : c(cable) {}
        bool open_port_number(int, CableLink& link) override {
            // Opening the port also wakes the target, as re-plugging would. The link has to be
            // filled in before returning true, since the layer talks through it from then on.
            c.sync_answers = true;
            link.transport = TransportKind::usb_cable;
            link.usb = &c;
            return true;
        }
    } opener(rig.cable);
    rig.bdm.connection().connect_target(rig.dialog, opener);
    // The first attempt fails without a dialog of its own, and a single Connect is then enough.
    // ENBDM and BDMACT set in BDCSCR show that the target ended in active background mode.
    EXPECT_EQ(rig.dialog.shown, 1);
    EXPECT_EQ(rig.cable.bdcscr & 0xC0, 0xC0);
}

} // namespace
} // namespace varnok::hcs08::bdm
