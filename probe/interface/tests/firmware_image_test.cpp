// Firmware image files: what the writer makes reads back as the same bytes in chunks, and
// every kind of damage is refused with a reason.
#include <gtest/gtest.h>

#include "probe/interface/firmware_image.h"

namespace varnok {
namespace {

// Builds firmware image texts with the writer, parses them back, then damages copies and checks
// the reason given for each refusal. The input comes from a repeatable byte pattern, 1, 14, 27 and
// so on, wrapping at 256, so neighbouring bytes differ and a shifted or lost byte is noticed.
// Damage is done by editing the text, which ties these tests to the writer's line layout.
std::vector<std::uint8_t> bytes(std::size_t n) {
    std::vector<std::uint8_t> b(n);
    for (std::size_t i = 0; i < n; ++i) b[i] = static_cast<std::uint8_t>(i * 13 + 1);
    return b;
}

TEST(FirmwareImage, ReadsBackWhatWasWrittenAsChunks) {
    const auto data = bytes(600);
    const std::string text = write_firmware_image("USBORVANEENS", "4.09", 0x0F8000, data);
    // The name is asked for in lower case and still matches; the result keeps the spelling stored
    // in the image.
    const FirmwareImageResult r = parse_firmware_image(text, "usborvaneens", "4.09");
    ASSERT_TRUE(r.image) << r.error;
    EXPECT_EQ(r.image->name, "USBORVANEENS");
    EXPECT_EQ(r.image->version, "4.09");
    ASSERT_EQ(r.image->chunks.size(), 3u) << "256 + 256 + 88 bytes";
    std::vector<std::uint8_t> back;
    // Chunks must follow each other without gaps: 0x0F8000, 0x0F8100, then 0x0F8200 for the last
    // 88 bytes.
    std::uint32_t address = 0x0F8000;
    for (const auto& c : r.image->chunks) {
        EXPECT_EQ(c.address, address);
        address += static_cast<std::uint32_t>(c.data.size());
        back.insert(back.end(), c.data.begin(), c.data.end());
    }
    EXPECT_EQ(back, data);
    // CRLF line ends and records of S1 addresses read the same.
    std::string crlf;
    for (char c : write_firmware_image("ORVANEENS", "4.04", 0x8000, bytes(40))) {
        if (c == '\n') crlf += '\r';
        crlf += c;
    }
    EXPECT_TRUE(parse_firmware_image(crlf, "ORVANEENS", "4.04").image);
}

TEST(FirmwareImage, DamageIsRefusedWithItsReason) {
    const std::string good = write_firmware_image("ORVANEENS", "4.04", 0x8000, bytes(100));
    // Steps over n - 1 line ends, then replaces the text up to the next one but keeps that line
    // end. Line n must exist: a failed search gives npos, and adding 1 wraps to 0.
    auto replace_line = [&](int n, const std::string& line) {
        std::string t = good;
        std::size_t at = 0;
        for (int i = 1; i < n; ++i) at = t.find('\n', at) + 1;
        t.replace(at, t.find('\n', at) - at, line);
        return t;
    };
    auto without_line = [&](int n) { return replace_line(n, ""); };
    std::string bad_hex = good;
    // Counted from the line end: S1, two length digits, four address digits, so offset 10 is the
    // second digit of the first data byte.
    bad_hex[good.find("\nS1") + 10] = 'G';
    std::string bad_sum = good;
    const std::size_t sum_at = good.find('\n', good.find("\nS1") + 1) - 1;
    // Changes the last checksum digit but keeps it a valid hex digit, so the checksum test is what
    // refuses it.
    bad_sum[sum_at] = bad_sum[sum_at] == '0' ? '1' : '0';
    struct Case {
        std::string name;
        std::string text;
        std::string why;
    };
    const std::vector<Case> cases = {
        {"no header", without_line(1), "data before the header record"},
        {"wrong name", good, "an image for ORVANEENS, not for USBORVANEENS"},
        {"not a digit", bad_hex, "not a hex digit"},
        {"checksum", bad_sum, "checksum error"},
        {"no end", without_line(7), "the file ends early (no end record)"},
        {"no count", without_line(6), "the record count does not match (records missing)"},
        {"record missing", without_line(3), "the record count does not match (records missing)"},
        {"text after the end", good + "S1130000000102030405060708090A0B0C0D0E0FE4\n", "text after the end record"},
        {"no marker", replace_line(1, "S006000041424333"), "not a firmware image (no marker)"},
        {"empty", "", "not a firmware image (no header record)"},
    };
    for (const Case& c : cases) {
        const FirmwareImageResult r = parse_firmware_image(c.text, c.name == "wrong name" ? "USBORVANEENS" : "ORVANEENS");
        EXPECT_FALSE(r.image) << c.name;
        EXPECT_NE(r.error.find(c.why), std::string::npos) << c.name << ": " << r.error;
    }
    EXPECT_NE(parse_firmware_image(good, "ORVANEENS", "4.05").error.find("version 4.04 in a file named for 4.05"),
              std::string::npos);
}

TEST(FirmwareImage, OverlappingRecordsAndAWrongCrcAreRefused) {
    std::string twice = write_firmware_image("ORVANEENS", "4.04", 0x8000, bytes(32));
    // The same data record twice (the count adjusted): overlapping data.
    const std::size_t s1 = twice.find("\nS1") + 1;
    const std::string record = twice.substr(s1, twice.find('\n', s1) + 1 - s1);
    // The count record is not touched here, so the overlap has to be reported before the counts
    // are compared.
    twice.insert(s1, record);
    EXPECT_NE(parse_firmware_image(twice).error.find("overlapping data"), std::string::npos);

    // Another image's header on these bytes: the CRC does not match.
    const std::string a = write_firmware_image("ORVANEENS", "4.04", 0x8000, bytes(32));
    auto other = bytes(32);
    other[5] ^= 1;
    const std::string b = write_firmware_image("ORVANEENS", "4.04", 0x8000, other);
    // Each record keeps a valid checksum and the count still fits; only the header's CRC can
    // reveal the one changed bit.
    const std::string mixed = b.substr(0, b.find('\n') + 1) + a.substr(a.find('\n') + 1);
    EXPECT_NE(parse_firmware_image(mixed).error.find("does not match"), std::string::npos) << parse_firmware_image(mixed).error;
}

}  // namespace
}  // namespace varnok
