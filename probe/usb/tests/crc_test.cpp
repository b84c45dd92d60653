/*
 * Compares the CRC functions with known check values and with bit-by-bit reference loops, then
 * checks that a running value survives empty data and data split into pieces.
 */
#include <gtest/gtest.h>

#include <random>
#include <string_view>
#include <vector>

#include "probe/usb/crc.h"

namespace varnok {
namespace {

std::span<const std::uint8_t> bytes(std::string_view s) {
    return {reinterpret_cast<const std::uint8_t*>(s.data()), s.size()};
}

// The table rules written out bit by bit, independent of the libraries behind crc.cpp.
std::uint8_t reference_crc8(std::span<const std::uint8_t> data, std::uint8_t crc) {
    for (std::uint8_t b : data) {
        crc ^= b;
        // The top bit goes first: 0x80 shifts to 0x100, the XOR makes 0x107, and the cast keeps
        // 0x07.
        for (int i = 0; i < 8; ++i) crc = static_cast<std::uint8_t>((crc & 0x80) ? (crc << 1) ^ 0x07 : crc << 1);
    }
    return crc;
}
std::uint32_t reference_crc32(std::span<const std::uint8_t> data, std::uint32_t crc) {
    for (std::uint8_t b : data) {
        crc ^= b;
        // Here the lowest bit goes first, so the polynomial is bit-reversed: 0x01 becomes
        // 0xEDB88320 after one step.
        for (int i = 0; i < 8; ++i) crc = (crc & 1) ? (crc >> 1) ^ 0xEDB88320u : crc >> 1;
    }
    return crc;
}

TEST(Crc, CheckValues) {
    EXPECT_EQ(crc8(bytes("123456789")), 0xF4);
    // crc_update neither seeds nor inverts, so the caller starts from all ones and inverts the
    // result.
    std::uint32_t crc = 0xFFFFFFFF;
    crc_update(bytes("123456789"), crc);
    EXPECT_EQ(~crc, 0xCBF43926u);
}

TEST(Crc, EmptyDataLeavesTheValue) {
    std::uint8_t c8 = 0x5A;
    crc8_update({}, c8);
    EXPECT_EQ(c8, 0x5A);
    std::uint32_t c32 = 0x12345678;
    crc_update({}, c32);
    EXPECT_EQ(c32, 0x12345678u);
}

TEST(Crc, MatchesTheBitwiseRuleFromAnyStartValue) {
    // The fixed seed makes a failing round repeatable; lengths run from 0 to 299.
    std::mt19937 rng(7);
    for (int round = 0; round < 50; ++round) {
        std::vector<std::uint8_t> data(rng() % 300);
        for (auto& b : data) b = static_cast<std::uint8_t>(rng());
        const auto s8 = static_cast<std::uint8_t>(rng());
        const auto s32 = static_cast<std::uint32_t>(rng());
        std::uint8_t c8 = s8;
        crc8_update(data, c8);
        EXPECT_EQ(c8, reference_crc8(data, s8));
        std::uint32_t c32 = s32;
        crc_update(data, c32);
        EXPECT_EQ(c32, reference_crc32(data, s32));
    }
}

TEST(Crc, UpdatesChainAcrossPieces) {
    std::uint32_t whole = 0, parts = 0;
    crc_update(bytes("hello world"), whole);
    crc_update(bytes("hello "), parts);
    crc_update(bytes("world"), parts);
    EXPECT_EQ(whole, parts);
    // The second argument of crc8 is the start value, which carries the first piece into the
    // second.
    EXPECT_EQ(crc8(bytes("world"), crc8(bytes("hello "))), crc8(bytes("hello world")));
}

} // namespace
} // namespace varnok
