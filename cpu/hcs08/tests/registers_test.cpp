/*
 * Checks how the register model packs its separately stored flags into one condition code byte and
 * joins H and X into a 16-bit index.
 */
#include "cpu/hcs08/registers.h"

#include <gtest/gtest.h>

namespace varnok {
namespace {

TEST(RegisterModel, ResetStateHasOnlyInterruptMask) {
    TMCURegisters r;
    EXPECT_EQ(r.GetCCR(), 0x68);
    EXPECT_EQ(r.target_hx_value(), 0);
}

TEST(RegisterModel, CcrRoundTrips) {
    struct Case { std::uint8_t in, out; };
    // Bits 6 and 5 are not stored and always read back as 1.
    const Case cases[] = {{0x00, 0x60}, {0xFF, 0xFF}, {0x9F, 0xFF}, {0x60, 0x60}, {0x81, 0xE1}, {0x12, 0x72}, {0x2C, 0x6C}};
    for (const Case& c : cases) {
        TMCURegisters r;
        r.SetCCR(c.in);
        EXPECT_EQ(r.GetCCR(), c.out) << int(c.in);
    }
}

TEST(RegisterModel, SetCcrSplitsFlags) {
    TMCURegisters r;
    // 0x9F is V 0x80, H 0x10, I 0x08, N 0x04, Z 0x02 and C 0x01 together.
    r.SetCCR(0x9F);
    EXPECT_EQ(r.flag_v, 1);
    EXPECT_EQ(r.flag_h, 1);
    EXPECT_EQ(r.flag_i, 1);
    EXPECT_EQ(r.flag_n, 1);
    EXPECT_EQ(r.flag_z, 1);
    EXPECT_EQ(r.flag_c, 1);
    r.SetCCR(0x60);
    EXPECT_EQ(r.flag_v + r.flag_h + r.flag_i + r.flag_n + r.flag_z + r.flag_c, 0);
}

TEST(RegisterModel, HxFromHighAndLowBytes) {
    TMCURegisters r;
    r.h = 0x12;
    r.x = 0x34;
    EXPECT_EQ(r.target_hx_value(), 0x1234);
    // The cell is wider than a byte, so 0x1FF must be cut to 0xFF before it is shifted up.
    r.h = 0x1FF;  // only the low byte of the cell counts
    EXPECT_EQ(r.target_hx_value(), 0xFF34);
}

} // namespace
} // namespace varnok
