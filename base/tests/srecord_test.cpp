// The S-record line reader every S-record reader shares.
#include <gtest/gtest.h>

#include <string>

#include "base/srecord.h"

namespace varnok {
namespace {

using Kind = SrecordLine::Kind;

// Runs one table through read_srecord_line and compares kind and fault. A broken S1 or S3 line is
// bad and names its fault, while S0, S9, a bare "S1", an empty line and free text are other and
// carry no fault.
TEST(SrecordLine, DataOtherAndFaults) {
    struct Case {
        const char* line;
        Kind kind;
        SrecordFault fault;
        std::uint32_t address;
        std::size_t bytes;
    };
    // The count covers address, data and checksum: in S1060100A6054C01, 06 is two address bytes,
    // three data bytes and one checksum. The bytes 06 01 00 A6 05 4C add up to FE, whose
    // complement is 01, so the line ending in 08 has a checksum fault. S1 needs a count of at
    // least 3 and S3 of at least 5.
    const Case cases[] = {
        {"S1060100A6054C01", Kind::data, SrecordFault::none, 0x100, 3},
        {"S1060100a6054c01\r\n", Kind::data, SrecordFault::none, 0x100, 3},
        {"s1060100A6054C01", Kind::data, SrecordFault::none, 0x100, 3},
        {"S2070001004C4C9DC2", Kind::data, SrecordFault::none, 0x100, 3},
        {"S30800001000A6054CF0", Kind::data, SrecordFault::none, 0x1000, 3},
        {"S1038000" "7C", Kind::data, SrecordFault::none, 0x8000, 0},
        {"S1060100A6054C08", Kind::bad, SrecordFault::checksum, 0, 0},
        {"S1060100A6G54C01", Kind::bad, SrecordFault::not_hex, 0, 0},
        {"S1 05 8000 AABB 15", Kind::bad, SrecordFault::count_not_hex, 0, 0},
        {"S1070100A6054C01", Kind::bad, SrecordFault::length_mismatch, 0, 0},
        {"S1058000AA", Kind::bad, SrecordFault::length_mismatch, 0, 0},
        {"S10201FC", Kind::bad, SrecordFault::count_too_small, 0, 0},
        {"S30400000000FB", Kind::bad, SrecordFault::count_too_small, 0, 0},
        {"S9030000FC", Kind::other, SrecordFault::none, 0, 0},
        {"S00600004844521B", Kind::other, SrecordFault::none, 0, 0},
        {"S1", Kind::other, SrecordFault::none, 0, 0},
        {"", Kind::other, SrecordFault::none, 0, 0},
        {"; a comment", Kind::other, SrecordFault::none, 0, 0},
    };
    for (const auto& c : cases) {
        const SrecordLine r = read_srecord_line(c.line);
        EXPECT_EQ(r.kind, c.kind) << c.line;
        EXPECT_EQ(r.fault, c.fault) << c.line;
        // Address and data size are compared for data lines alone; for the other kinds the table
        // makes no claim about them.
        if (c.kind != Kind::data) continue;
        EXPECT_EQ(r.address, c.address) << c.line;
        EXPECT_EQ(r.data.size(), c.bytes) << c.line;
    }
}

TEST(SrecordLine, TextAfterTheChecksumIsLeftToTheCaller) {
    const SrecordLine r = read_srecord_line("S1058002AABB13 ; comment");
    ASSERT_EQ(r.kind, Kind::data);
    // S1, 05, 8002, AABB and 13 take 2 + 2 + 4 + 4 + 2 = 14 characters, so end is the index just
    // past the checksum.
    EXPECT_EQ(r.end, 14u);
    EXPECT_EQ(r.data, (std::vector<std::uint8_t>{0xAA, 0xBB}));
}

TEST(SrecordLine, FaultTexts) {
    EXPECT_EQ(srecord_fault_text(SrecordFault::checksum), "checksum error");
    EXPECT_EQ(srecord_fault_text(SrecordFault::not_hex), "not a hex digit");
    EXPECT_EQ(srecord_fault_text(SrecordFault::count_not_hex), "byte count is not hex");
    EXPECT_EQ(srecord_fault_text(SrecordFault::count_too_small), "byte count too small");
    EXPECT_EQ(srecord_fault_text(SrecordFault::length_mismatch), "line length does not match the byte count");
    EXPECT_EQ(srecord_fault_text(SrecordFault::none), "");
}

}  // namespace
}  // namespace varnok
