// Flash controller and security, driven as a programmer drives them: through BDC writes to
// the controller's registers and to the array, and by a routine the CPU runs from RAM.
#include <gtest/gtest.h>

#include <vector>

#include "platform/clock.h"
#include "sim/hcs08/target.h"

namespace varnok::sim::hcs08 {
namespace {

using B = std::vector<std::uint8_t>;
constexpr std::uint16_t FCDIV = 0x1820, FOPT = 0x1821, FPROT = 0x1824, FSTAT = 0x1825, FCMD = 0x1826;

struct Flash {
    VirtualClock clock;
    std::unique_ptr<Hcs08Target> t = Hcs08Target::create("flat60k", clock);
    Flash() {
        t->set_bkgd_low(true); // resets in these tests come up halted
        t->power_on();
    }
    std::uint8_t rd(std::uint16_t a) { return t->bdc_read_byte(a); }
    void wr(std::uint16_t a, std::uint8_t v) { t->bdc_write_byte(a, v); }
    // The documented command sequence; returns FSTAT afterwards.
    std::uint8_t command(std::uint16_t address, std::uint8_t data, std::uint8_t cmd) {
        wr(FSTAT, 0x30);
        wr(address, data);
        wr(FCMD, cmd);
        wr(FSTAT, 0x80);
        return rd(FSTAT);
    }
};

TEST(Flash, DividerIsWriteOnceUntilReset) {
    Flash f;
    EXPECT_EQ(f.rd(FCDIV), 0x00);
    f.wr(FCDIV, 0x2C);
    EXPECT_EQ(f.rd(FCDIV), 0xAC) << "FDIVLD reads back set";
    f.wr(FCDIV, 0x15);
    EXPECT_EQ(f.rd(FCDIV), 0xAC);
    f.t->set_bkgd_low(true);
    f.t->reset(ResetCause::Pin);
    EXPECT_EQ(f.rd(FCDIV), 0x00);
}

TEST(Flash, ProgrammingOnlyClearsBitsAndWritesAloneChangeNothing) {
    Flash f;
    f.wr(FCDIV, 0x2C);
    f.wr(0x8000, 0x00); // a bare array write is only the first step of a command
    EXPECT_EQ(f.rd(0x8000), 0xFF);
    f.wr(FSTAT, 0x80); // launching without a command abandons the sequence with an error
    EXPECT_EQ(f.rd(FSTAT) & 0x10, 0x10);
    EXPECT_EQ(f.rd(0x8000), 0xFF);
    EXPECT_EQ(f.command(0x8000, 0xF0, 0x20) & 0xF0, 0xC0);
    EXPECT_EQ(f.rd(0x8000), 0xF0);
    EXPECT_EQ(f.command(0x8000, 0x3C, 0x20) & 0xF0, 0xC0);
    EXPECT_EQ(f.rd(0x8000), 0x30) << "0 bits never come back without an erase";
}

TEST(Flash, PageEraseCoversOneAlignedPage) {
    Flash f;
    f.wr(FCDIV, 0x2C);
    for (std::uint16_t a : {0x81FF, 0x8200, 0x83FF, 0x8400})
        f.command(a, 0x00, 0x20);
    EXPECT_EQ(f.command(0x8345, 0xAA, 0x40) & 0xF0, 0xC0);
    EXPECT_EQ(f.rd(0x81FF), 0x00);
    EXPECT_EQ(f.rd(0x8200), 0xFF);
    EXPECT_EQ(f.rd(0x83FF), 0xFF);
    EXPECT_EQ(f.rd(0x8400), 0x00);
}

TEST(Flash, SequenceErrorsSetAccessErrorAndBlockUntilCleared) {
    struct Case {
        const char* what;
        bool load_divider;
        std::vector<std::pair<std::uint16_t, std::uint8_t>> writes;
    };
    const Case cases[] = {
        {"array write before FCDIV", false, {{0x8000, 0x00}}},
        {"FCMD without a latched address", true, {{FCMD, 0x20}}},
        {"launch without a command", true, {{0x8000, 0x00}, {FSTAT, 0x80}}},
        {"unknown command", true, {{0x8000, 0x00}, {FCMD, 0x33}}},
        {"second array write", true, {{0x8000, 0x00}, {0x8001, 0x00}}},
    };
    for (const auto& c : cases) {
        Flash f;
        if (c.load_divider)
            f.wr(FCDIV, 0x2C);
        for (const auto& [a, v] : c.writes)
            f.wr(a, v);
        EXPECT_EQ(f.rd(FSTAT) & 0x10, 0x10) << c.what;
        EXPECT_EQ(f.rd(0x8000), 0xFF) << c.what;
        if (!c.load_divider)
            f.wr(FCDIV, 0x2C);
        // Nothing starts while the error flag stands; clearing it restores normal service.
        f.wr(0x8000, 0x00);
        f.wr(FCMD, 0x20);
        f.wr(FSTAT, 0x80);
        EXPECT_EQ(f.rd(0x8000), 0xFF) << c.what;
        EXPECT_EQ(f.command(0x8000, 0x00, 0x20) & 0x30, 0) << c.what;
        EXPECT_EQ(f.rd(0x8000), 0x00) << c.what;
    }
}

TEST(Flash, ProtectionViolationAndProtectionOnlyGrows) {
    Flash f;
    f.wr(FCDIV, 0x2C);
    f.wr(FPROT, 0xEE); // FPS = 0x77: 0x0000-0xEFFF unprotected
    EXPECT_EQ(f.rd(FPROT), 0xEE);
    EXPECT_EQ(f.command(0xF000, 0x00, 0x20) & 0x20, 0x20) << "FPVIOL";
    EXPECT_EQ(f.rd(0xF000), 0xFF);
    EXPECT_EQ(f.command(0xEFFF, 0x00, 0x20) & 0x30, 0);
    EXPECT_EQ(f.rd(0xEFFF), 0x00);
    EXPECT_EQ(f.command(0x9000, 0x00, 0x41) & 0x20, 0x20) << "mass erase refused while protected";
    f.wr(FPROT, 0xFF);
    EXPECT_EQ(f.rd(FPROT), 0xEE) << "protection cannot be lifted before reset";
}

TEST(Flash, SecurityFromNvoptBlankCheckAndMassErase) {
    Flash f;
    f.wr(0x0100, 0x77);
    const B secure_opt{0xFF};
    f.t->flash().load(0xFFBF, secure_opt); // erased option byte: secured
    f.t->flash().load(0xC000, B{0x12});
    f.t->reset(ResetCause::Pin);
    ASSERT_TRUE(f.t->in_active_background());
    EXPECT_EQ(f.rd(FOPT) & 0x03, 0x03);
    EXPECT_TRUE(f.t->secured());
    EXPECT_EQ(f.rd(0x0100), 0x00) << "RAM hidden";
    EXPECT_EQ(f.rd(0xC000), 0x00) << "flash hidden";
    f.wr(0x0100, 0x55);
    EXPECT_EQ(f.t->peek(0x0100), 0x77) << "RAM writes dropped";
    EXPECT_EQ(f.rd(0x1806) << 8 | f.rd(0x1807), f.t->profile().part_id) << "registers stay visible";

    // Blank check fails on the programmed part, then mass erase and blank check unsecure it.
    f.wr(FCDIV, 0x2C);
    EXPECT_EQ(f.command(0xFFFE, 0x00, 0x05) & 0x04, 0);
    EXPECT_TRUE(f.t->secured());
    EXPECT_EQ(f.command(0xFFFE, 0x00, 0x41) & 0x30, 0);
    EXPECT_EQ(f.command(0xFFFE, 0x00, 0x05) & 0x04, 0x04);
    EXPECT_FALSE(f.t->secured());
    EXPECT_EQ(f.rd(FOPT) & 0x03, 0x02);
    EXPECT_EQ(f.rd(0xC000), 0xFF);

    // The erased option byte secures the part again at the next reset, unless programmed.
    f.t->reset(ResetCause::Pin);
    EXPECT_TRUE(f.t->secured());
    f.wr(FCDIV, 0x2C);
    f.command(0xFFBF, 0xFE, 0x20);
    f.t->reset(ResetCause::Pin);
    EXPECT_FALSE(f.t->secured());
}

TEST(Flash, StuckBitShowsAsAVerifyFault) {
    Flash f;
    f.t->flash().set_stuck_zero(0x9000, 0x01);
    f.wr(FCDIV, 0x2C);
    f.command(0x9000, 0x00, 0x40);
    EXPECT_EQ(f.rd(0x9000), 0xFE) << "erase cannot set a stuck bit";
}

TEST(Flash, RoutineRunByTheCpuProgramsFlashWithRealTiming) {
    Flash f;
    f.t->flash().set_real_timing(true);
    f.wr(FCDIV, 0x13); // 4 MHz bus / 20 = 200 kHz
    // RAM routine: STA ,X (latch); LDA #$20; STA FCMD; LDA #$80; STA FSTAT;
    // wait: LDA FSTAT; AND #$40; BEQ wait; BGND
    const B routine{0xF7, 0xA6, 0x20, 0xC7, 0x18, 0x26, 0xA6, 0x80, 0xC7, 0x18, 0x25,
                    0xC6, 0x18, 0x25, 0xA4, 0x40, 0x27, 0xF9, 0x82};
    f.t->load(0x0100, routine);
    B reply;
    f.t->bdc_command(B{0x4B, 0x01, 0x00}, reply);
    f.t->bdc_command(B{0x4C, 0xA0, 0x00}, reply);
    f.t->bdc_command(B{0x48, 0x5A}, reply);
    f.t->bdc_command(B{0x08}, reply);
    f.t->run_cycles(100);
    EXPECT_FALSE(f.t->in_active_background()) << "programming takes 9 flash clocks = 180 bus cycles";
    EXPECT_EQ(f.t->peek(0xA000), 0xFF);
    f.t->run_cycles(200);
    EXPECT_TRUE(f.t->in_active_background());
    EXPECT_EQ(f.t->peek(0xA000), 0x5A);
    EXPECT_EQ(f.t->flash().counters().programs, 1u);
}

} // namespace
} // namespace varnok::sim::hcs08
