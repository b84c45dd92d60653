#include <gtest/gtest.h>

#include <vector>

#include "debuginfo/dwarf_eval.h"
#include "debuginfo/register_map.h"
#include "fake_target.h"

namespace varnok::debuginfo {
namespace {

TEST(DwarfEval, Operations) {
    auto regs = make_hcs08_register_map();
    testing::FakeTarget t;
    t.regs = {{"A", 0x12}, {"H", 0x01}, {"X", 0x80}, {"SP", 0x0450}, {"PC", 0x8000}};
    t.memory[0x100] = 0xAB;
    t.memory[0x101] = 0xCD;
    struct Case {
        std::vector<std::uint8_t> expr;
        std::uint8_t address_size;
        std::int32_t initial;
        bool push_initial;
        std::int32_t frame_base;
        std::int32_t value;
        bool valid;
    };
    const std::vector<Case> cases = {
        {{0x91, 0x7E}, 2, 0, false, 0x0480, 0x047E, true},            // fbreg -2
        {{0x23, 0x06}, 2, 0x100, true, 0, 0x106, true},               // member at +6
        {{0x57, 0x30}, 2, 0, false, 0, 0x80, true},                   // reg7 (X) ends the expression
        {{0x33, 0x35, 0x2D}, 2, 0, false, 0, 0, true},                // lit3 lit5 lt
        {{0x03, 0x01, 0x00, 0x06}, 2, 0, false, 0, 0xABCD, true},     // addr 0x100, deref of two bytes
        {{}, 4, 0, false, 0, 0, true},                                // empty
        {{0x38, 0x30, 0x1B}, 4, 0, false, 0, 0, true},                // 8 / 0
        {{0x7F, 0x02}, 4, 0, false, 0, 0x0452, true},                 // breg15 (SP) + 2
        {{0x91, 0x02}, 4, 0x10, true, 0, 0, true},                    // fbreg with a member base: 0
        {{0x93, 0x01}, 4, 0, false, 0, 0, true},                      // piece: 0 and end
        {{0x03, 0x01, 0x00, 0x94, 0x01}, 2, 0, false, 0, 0xAB, true}, // deref_size 1
        {{0x22}, 4, 0, false, 0, 0, false},                           // plus on an empty stack
        {{0x2F, 0x7F, 0x00}, 4, 0, false, 0, 0, false},               // skip out of the expression
        {{0x2F, 0xFF, 0xFD}, 4, 0, false, 0, 0, false},               // skip to itself: runs away
        {{0x03, 0x01}, 4, 0, false, 0, 0, false},                     // operand cut short
    };
    for (std::size_t i = 0; i < cases.size(); ++i) {
        const auto& c = cases[i];
        auto r = eval_dwarf_location_checked(c.expr, c.address_size, c.initial, c.push_initial, c.frame_base, *regs, t);
        EXPECT_EQ(r.valid, c.valid) << i;
        EXPECT_EQ(r.value, c.value) << i;
    }
}

}  // namespace
}  // namespace varnok::debuginfo
