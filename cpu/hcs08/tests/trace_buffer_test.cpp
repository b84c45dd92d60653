/*
 * Checks the ring of recently executed addresses and its two listings: the window shows 256 lines
 * from oldest to newest, the dump a title and then the newest first. The ring stores addresses
 * only, and a callback supplies the text when a listing is made, which lets most tests use a fake
 * one.
 */
#include "cpu/common/trace_buffer.h"

#include <gtest/gtest.h>

#include <cstdio>

#include "cpu/hcs08/disassembler.h"

namespace varnok::hcs08 {
namespace {

using cpu::TraceRing;

std::string fake_listing(std::uint32_t pc) {
    char buf[16];
    std::snprintf(buf, sizeof buf, "L%04X", static_cast<unsigned>(pc));
    return buf;
}

TEST(TraceRing, ThreeEntriesAfterTheEmptySlots) {
    TraceRing ring;
    ring.add(0x8000);
    ring.add(0x8002);
    ring.add(0x8004);
    // The second argument is the width the text is padded to: L8000 gets three spaces before the
    // semicolon.
    const auto lines = ring.window_lines(fake_listing, 8);
    ASSERT_EQ(lines.size(), 256u);
    for (int i = 0; i < 253; ++i) EXPECT_EQ(lines[static_cast<std::size_t>(i)], TraceRing::kNoRecord);
    EXPECT_EQ(lines[253], "L8000   ;-0002");
    EXPECT_EQ(lines[254], "L8002   ;-0001");
    EXPECT_EQ(lines[255], "L8004   ; PC  ");
}

TEST(TraceRing, WrappedRingShowsOldestFirstAndDumpsAtMost255) {
    TraceRing ring;
    for (std::uint32_t i = 0; i < 300; ++i) ring.add(i);
    const auto lines = ring.window_lines(fake_listing, 0);
    // 300 entries less the 256 kept leaves 44, or 0x2C, as the oldest.
    EXPECT_EQ(lines.front(), "L002C;-00FF");  // entry 44 is the oldest of the last 256
    EXPECT_EQ(lines.back(), "L012B; PC  ");
    const auto dump = ring.dump_lines(fake_listing);
    ASSERT_EQ(dump.size(), 256u);
    EXPECT_EQ(dump[0], "Dump of trace buffer.");
    EXPECT_EQ(dump[1], "L012B; PC  ");
    EXPECT_EQ(dump[2], "L012A;-0001");
    // The dump stops one entry short of the window: 299 - 254 is 45, or 0x2D.
    EXPECT_EQ(dump[255], "L002D;-00FE");
}

TEST(TraceRing, FreshAndClearedRingsDumpOnlyTheTitle) {
    TraceRing ring;
    EXPECT_EQ(ring.dump_lines(fake_listing), (std::vector<std::string>{"Dump of trace buffer."}));
    ring.add(1);
    ring.clear();
    EXPECT_EQ(ring.dump_lines(fake_listing).size(), 1u);
}

TEST(TraceRing, ListsDisassembledInstructions) {
    FlatMemory mem;
    mem.load(0x8000, std::vector<std::uint8_t>{0xA6, 0x12});
    Hcs08Disassembler d(mem);
    TraceRing ring;
    ring.add(0x8000);
    const auto dump = ring.dump_lines([&](std::uint32_t pc) {
        // disassemble_line advances its argument, so it gets a copy of the recorded address.
        std::uint32_t a = pc;
        return d.disassemble_line(a);
    });
    ASSERT_EQ(dump.size(), 2u);
    EXPECT_EQ(dump[1].substr(0, 28), "8000        A612     LDA #12");
    EXPECT_EQ(dump[1].substr(dump[1].size() - 6), "; PC  ");
}

} // namespace
} // namespace varnok::hcs08
