/*
 * Checks how DebugModule programs and reads the on-chip debug module, with the chip replaced by a
 * register map in host memory. A test hands a FakeBdc to a DebugModule, calls an arming, capture
 * or disarm method, and then looks at what arrived in the fake's registers, breakpoint and log. A
 * setup has to be stored before arming for its mode and terms to be used. The log holds writes in
 * order, so the sequence can be compared as well as the final values, while FIFO reads are counted
 * separately. The trigger table and the dialog rules are free functions and need no fake.
 */
#include "cpu/hcs08/debug_module.h"

#include <gtest/gtest.h>

#include <deque>
#include <map>
#include <vector>

namespace varnok::hcs08 {
namespace {

// Background-debug access to a DBG module held in host memory; every write and FIFO read
// is logged so the tests can check the exact programming sequence.
class FakeBdc : public BackgroundDebugPort {
public:
    std::uint8_t bdc_status = 0xC8;  // ENBDM, BDMACT, CLKSW
    std::uint16_t breakpoint = 0;
    std::map<std::uint16_t, std::uint8_t> regs;
    std::deque<std::uint16_t> fifo;
    std::vector<std::string> log;
    int fifo_reads = 0;

    std::uint8_t read_bdc_status() override { return bdc_status; }
    void write_bdc_control(std::uint8_t v) override {
        // The written value becomes the status that later reads return, so the code under test can
        // read, change some bits and write back, as on the chip.
        bdc_status = v;
        log.push_back("CTRL " + hex(v, 2));
    }
    void write_bdc_breakpoint(std::uint16_t a) override {
        breakpoint = a;
        log.push_back("BKPT " + hex(a, 4));
    }
    // Reading a register that was never written creates it with the value 0, so tests set just the
    // registers they care about.
    std::uint8_t read_byte_raw(std::uint16_t a) override { return regs[a]; }
    void write_byte_raw(std::uint16_t a, std::uint8_t v) override {
        regs[a] = v;
        log.push_back(hex(a, 4) + "=" + hex(v, 2));
    }
    std::uint16_t read_word_raw(std::uint16_t a) override {
        // Any address but the FIFO is an ordinary register pair with the high byte first; reading
        // it has no side effect on the FIFO or its counter.
        if (a != dbg::kFifo) return static_cast<std::uint16_t>(regs[a] << 8 | regs[static_cast<std::uint16_t>(a + 1)]);
        ++fifo_reads;
        // An empty FIFO reads as 0 and the read still counts, so fifo_reads shows how often the
        // code asked, not how many words it got.
        if (fifo.empty()) return 0;
        const std::uint16_t v = fifo.front();
        fifo.pop_front();
        return v;
    }
    void write_word_raw(std::uint16_t a, std::uint16_t v) override {
        regs[a] = static_cast<std::uint8_t>(v >> 8);
        regs[static_cast<std::uint16_t>(a + 1)] = static_cast<std::uint8_t>(v);
        log.push_back(hex(a, 4) + "=" + hex(v, 4));
    }
    static std::string hex(unsigned v, int digits) {
        char buf[8];
        // digits is the least width, padded with zeros: hex(5, 2) gives "05". The buffer has room
        // for seven digits, and callers pass values of at most 16 bits.
        std::snprintf(buf, sizeof buf, "%0*X", digits, v);
        return buf;
    }
};

TEST(DebugModule, TriggerCodesFollowTheModuleDescription) {
    // The entry at index 0 is a filler so that trigger numbers 1 to 9 index the table directly;
    // trigger 4, for instance, expects code 5.
    const std::uint8_t expected[] = {0, 0x0, 0x1, 0x2, 0x5, 0x6, 0x7, 0x8, 0x3, 0x4};
    for (int t = 1; t <= 9; ++t) EXPECT_EQ(trigger_mode_code(t), expected[t]) << t;
    EXPECT_EQ(trigger_caption(3), "Match Term A Address -THEN--> Match Term B Address");
    EXPECT_EQ(trigger_caption(10), "");
}

TEST(DebugModule, ThreeBreakpointsKeepTheNextInstructionInTheBdc) {
    FakeBdc bdc;
    DebugModule dbg(bdc);
    FlatMemory mem(0x9D);  // NOP everywhere: the next PC is PC + 1
    TMCURegisters regs;
    regs.pc = 0x8002;
    const std::uint16_t addresses[] = {0x9000, 0x9100, 0x8003};
    // PC 8002 holds a one-byte NOP, so 8003 is the next instruction. It changes places with the
    // first address and goes to the BDC breakpoint, which leaves 9100 for comparator A and 9000
    // for comparator B.
    dbg.dbg_arm_trigger(addresses, regs, mem);
    EXPECT_EQ(bdc.breakpoint, 0x8003);
    EXPECT_EQ(bdc.regs[0x1810] << 8 | bdc.regs[0x1811], 0x9100);
    EXPECT_EQ(bdc.regs[0x1812] << 8 | bdc.regs[0x1813], 0x9000);
    // 81 is code 1, which the table above gives for trigger 2, with bit 7 set as in the tag rows
    // of the setup test below.
    EXPECT_EQ(bdc.regs[dbg::kTrigger], 0x81);
    EXPECT_EQ(bdc.regs[dbg::kControl], 0xF0);
    EXPECT_EQ(bdc.bdc_status & (dbg::kBkptEn | dbg::kFts), dbg::kBkptEn);
    // No setup has been stored here, and the answer is 3; the later tests get 1 with a Break setup
    // or an unused module.
    EXPECT_EQ(dbg.bsa_capture_mode(), 3);
}

TEST(DebugModule, BreakpointCountsInModeOne) {
    FakeBdc bdc;
    DebugModule dbg(bdc);
    FlatMemory mem(0x9D);
    TMCURegisters regs;
    regs.pc = 0x8000;
    // BRKEN is set beforehand so that arming with no addresses has something to clear; afterwards
    // the control register must hold nothing but the enable bit.
    bdc.regs[dbg::kControl] = dbg::kBrkEn;
    dbg.dbg_arm_trigger({}, regs, mem);
    EXPECT_EQ(bdc.bdc_status & dbg::kBkptEn, 0);
    EXPECT_EQ(bdc.regs[dbg::kControl], dbg::kDbgEn);
    const std::uint16_t one[] = {0x9000};
    dbg.dbg_arm_trigger(one, regs, mem);
    EXPECT_EQ(bdc.breakpoint, 0x9000);
    EXPECT_NE(bdc.bdc_status & dbg::kBkptEn, 0);
    // Two addresses, the second of which is the next instruction: they change places and
    // comparator B repeats comparator A.
    const std::uint16_t two[] = {0x9000, 0x8001};
    dbg.dbg_arm_trigger(two, regs, mem);
    EXPECT_EQ(bdc.breakpoint, 0x8001);
    EXPECT_EQ(bdc.regs[0x1810] << 8 | bdc.regs[0x1811], 0x9000);
    EXPECT_EQ(bdc.regs[0x1812] << 8 | bdc.regs[0x1813], 0x9000);
}

TEST(DebugModule, OtherModesUseOnlyTheBdcBreakpoint) {
    FakeBdc bdc;
    DebugModule dbg(bdc);
    AnalyzerSetup s;
    s.mode = AnalyzerMode::kBreak;
    dbg.store_setup(s);
    EXPECT_EQ(dbg.bsa_capture_mode(), 1);
    FlatMemory mem(0x9D);
    TMCURegisters regs;
    const std::uint16_t addresses[] = {0x9000, 0x9100};
    dbg.dbg_arm_trigger(addresses, regs, mem);
    // The second address, 9100, is dropped because the comparators are not available in this mode.
    // The breakpoint address is written before the control write enables it: E8 is the initial C8
    // plus the enable bit 20.
    EXPECT_EQ(bdc.log, (std::vector<std::string>{"1816=80", "BKPT 9000", "CTRL E8"}));
}

TEST(DebugModule, ArmFromSetupWritesTriggerTermsAndControl) {
    struct Case {
        AnalyzerMode mode;
        int trigger;
        int tag_or_force;
        // In the control register, 0 adds no bits, 1 adds 04 for A, and 2 adds 0C for A or 03 for
        // B. The third row's D3 ends in 3 because rw_b is 2.
        int rw_a, rw_b;
        bool stop;
        std::vector<std::string> log;
    };
    // Control at 1816 is written twice when arming. The first write, 80, enables the module
    // without the arm bit; the trigger and both comparators follow, and the last write sets the
    // arm bit 40, so the module never starts with half-written terms. A tag setting of 0 puts 80
    // into the trigger register at 1817: trigger 6 has code 7 and gives 87.
    const Case cases[] = {
        // Break on A then B, tag, A on writes only: BRKEN and TAG set.
        {AnalyzerMode::kBreak, 3, 0, 1, 0, false, {"1816=80", "1817=82", "1810=1234", "1812=5678", "1816=F4"}},
        // A AND B data: the data byte goes into comparator B.
        {AnalyzerMode::kEndTrace, 4, 1, 0, 2, true, {"1816=80", "1817=05", "1810=1234", "1812=00A5", "1816=D3"}},
        {AnalyzerMode::kEndTrace, 6, 0, 0, 0, false, {"1816=80", "1817=87", "1810=1234", "1812=5678", "1816=C0"}},
        {AnalyzerMode::kBeginTrace, 7, 0, 2, 0, false, {"1816=80", "1817=C8", "1810=1234", "1812=5678", "1816=CC"}},
        {AnalyzerMode::kEventsOnly, 8, 1, 0, 0, false, {"1816=80", "1817=03", "1810=1234", "1812=5678", "1816=C0"}},
        {AnalyzerMode::kEventsOnly, 9, 0, 0, 0, false, {"1816=80", "1817=84", "1810=1234", "1812=5678", "1816=C0"}},
        // Profiling only enables the module.
        {AnalyzerMode::kProfiling, 2, 0, 0, 0, false, {"1816=80"}},
    };
    for (const Case& c : cases) {
        FakeBdc bdc;
        DebugModule dbg(bdc);
        AnalyzerSetup s;
        s.mode = c.mode;
        s.trigger = c.trigger;
        s.address_a = 0x1234;
        s.address_b = 0x5678;
        s.data = 0xA5;
        s.tag_or_force = c.tag_or_force;
        s.read_write_a = c.rw_a;
        s.read_write_b = c.rw_b;
        s.stop_execution = c.stop;
        dbg.store_setup(s);
        dbg.dbg_arm_from_setup();
        EXPECT_EQ(bdc.log, c.log) << int(c.mode) << "/" << c.trigger;
        // Profiling enables the module but leaves it disarmed, so there is no capture to read
        // later.
        EXPECT_EQ(dbg.armed(), c.mode != AnalyzerMode::kProfiling);
    }
}

TEST(DebugModule, NoArmingWhenTheModuleIsNotUsed) {
    FakeBdc bdc;
    DebugModule dbg(bdc);
    // With the module marked unused even the enabling write to 1816 is left out, which is why the
    // log must stay completely empty.
    dbg.set_module_unused(true);
    dbg.dbg_arm_from_setup();
    EXPECT_TRUE(bdc.log.empty());
    EXPECT_EQ(dbg.bsa_capture_mode(), 1);
}

TEST(DebugModule, CaptureReadsTheFifoThroughRawReads) {
    FakeBdc bdc;
    DebugModule dbg(bdc);
    AnalyzerSetup s;
    s.mode = AnalyzerMode::kEndTrace;
    dbg.store_setup(s);
    dbg.dbg_arm_from_setup();
    bdc.regs[dbg::kStatus] = 0x03;
    // A short capture sits at the end of the eight words, behind the empty ones. All eight have to
    // be read to reach it, and the count of 3 in the status register says that the last three are
    // real.
    bdc.fifo = {0, 0, 0, 0, 0, 0x8000, 0x8002, 0x8005};
    const std::vector<std::string> lines = dbg.dbg_read_capture();
    EXPECT_EQ(lines, (std::vector<std::string>{"03 Addresses captured in trace", "       8000", "       8002", "       8005"}));
    EXPECT_EQ(bdc.fifo_reads, 8);
    // Reading the capture also clears the arm bit in the chip and the armed state in DebugModule,
    // so a second call returns no lines.
    EXPECT_EQ(bdc.regs[dbg::kControl] & dbg::kArm, 0);
    EXPECT_FALSE(dbg.armed());
    EXPECT_TRUE(dbg.dbg_read_capture().empty());  // disarmed: nothing more
}

TEST(DebugModule, EmptyCaptureListsNothing) {
    FakeBdc bdc;
    DebugModule dbg(bdc);
    AnalyzerSetup s;
    s.mode = AnalyzerMode::kBreak;
    dbg.store_setup(s);
    dbg.dbg_arm_from_setup();
    // The status says armed with a count of 0. The result is then no lines at all, not even a
    // heading, and the FIFO is left alone.
    bdc.regs[dbg::kStatus] = 0x20;
    EXPECT_TRUE(dbg.dbg_read_capture().empty());
    EXPECT_EQ(bdc.fifo_reads, 0);
}

TEST(DebugModule, DisarmAndStatus) {
    FakeBdc bdc;
    DebugModule dbg(bdc);
    bdc.bdc_status = 0xF8;
    bdc.regs[dbg::kControl] = 0xF0;
    dbg.dbg_disarm();
    // The breakpoint enable bit 20 and bit 10 go, and the other status bits keep their values: F8
    // becomes C8.
    EXPECT_EQ(bdc.bdc_status, 0xC8);
    // Arm (40) and break enable (10) are cleared, while module enable (80) and the 20 bit stay, so
    // F0 becomes A0.
    EXPECT_EQ(bdc.regs[dbg::kControl], 0xA0);
    // 25 splits into 20, the armed flag, and a low part of 5, the number of captured words.
    bdc.regs[dbg::kStatus] = 0x25;
    const DbgStatus st = dbg.show_dbg_status();
    EXPECT_TRUE(st.armed);
    EXPECT_EQ(st.count, 5);
}

TEST(DebugModule, SetupDialogRules) {
    SetupDialogRules r = setup_dialog_rules(AnalyzerMode::kBreakpoints, 2);
    for (int t = 1; t <= 9; ++t) EXPECT_FALSE(r.trigger_enabled[static_cast<std::size_t>(t)]);
    EXPECT_FALSE(r.address_a || r.address_b || r.tag_or_force || r.stop_execution);
    r = setup_dialog_rules(AnalyzerMode::kEventsOnly, 3);
    // Trigger 3 is not offered in this mode, so the selection moves to 8, the first one that is.
    EXPECT_EQ(r.selected_trigger, 8);
    EXPECT_TRUE(r.trigger_enabled[8] && r.trigger_enabled[9] && !r.trigger_enabled[1]);
    EXPECT_TRUE(r.address_b && !r.address_a && !r.tag_or_force && r.stop_execution);
    r = setup_dialog_rules(AnalyzerMode::kBreak, 4);
    // Trigger 4 compares data, so the data field takes the place of address B. The stop option is
    // closed because Break stops the chip regardless, as the F4 row of the setup test shows with
    // stop false.
    EXPECT_TRUE(r.address_a && r.data && !r.address_b && r.tag_or_force && !r.stop_execution);
    r = setup_dialog_rules(AnalyzerMode::kEndTrace, 6);
    EXPECT_TRUE(r.address_b && r.read_write_a && !r.read_write_b && r.stop_execution);
}

} // namespace
} // namespace varnok::hcs08
