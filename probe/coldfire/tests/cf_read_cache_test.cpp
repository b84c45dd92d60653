// The ColdFire debuggers' read cache (one for the V1 and the V2/V3/V4 builds) on a fake
// target that counts its block reads: lines, replacement, access spaces, narrower retries,
// unreadable bytes, writes, the address limit and the uncached range.
#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <vector>

#include "probe/coldfire/cf_read_cache.h"

namespace varnok::coldfire {
namespace {

// A target whose reads fail where `fails` says; every access is counted.
class FakeMemory final : public TargetOperations {
public:
    std::vector<std::uint8_t> bytes = std::vector<std::uint8_t>(0x20000);
    // Addresses whose accesses of a given width (or wider) fail.
    std::function<bool(std::uint32_t address, unsigned size)> fails = [](std::uint32_t, unsigned) { return false; };
    std::map<unsigned, int> blocks; // block reads by element size
    int direct = 0;                 // single accesses

    FakeMemory() {
        for (std::size_t i = 0; i < bytes.size(); ++i)
            bytes[i] = static_cast<std::uint8_t>(i ^ (i >> 8));
    }
    std::uint32_t value(std::uint32_t a, unsigned size) {
        std::uint32_t v = 0;
        for (unsigned i = 0; i < size; ++i)
            v = v << 8 | bytes[(a + i) % bytes.size()];
        return v;
    }
    std::optional<std::uint32_t> single(std::uint32_t a, unsigned size) {
        ++direct;
        if (fails(a, size))
            return std::nullopt;
        return value(a, size);
    }
    std::optional<std::uint32_t> read_memory(std::uint32_t a, AccessSize size) override {
        return single(a, static_cast<unsigned>(size));
    }
    bool write_memory(std::uint32_t a, AccessSize size, std::uint32_t v) override {
        put(a, v, static_cast<unsigned>(size));
        return true;
    }
    std::optional<std::uint32_t> read_program_word(std::uint32_t a, bool) override { return single(a, 2); }
    bool write_program_word(std::uint32_t a, std::uint16_t v) override {
        put(a, v, 2);
        return true;
    }
    bool read_block_marked(std::uint32_t a, AccessSize element, std::span<std::uint8_t> data,
                           std::span<std::uint8_t> errors) override {
        const auto size = static_cast<unsigned>(element);
        ++blocks[size];
        for (std::uint32_t i = 0; i < data.size(); i += size) {
            const bool bad = fails(a + i, size);
            for (unsigned k = 0; k < size; ++k) {
                data[i + k] = bad ? 0 : bytes[(a + i + k) % bytes.size()];
                errors[i + k] = bad ? 1 : 0;
            }
        }
        return true;
    }
    // What the cache never asks for.
    std::string_view core_name() const override { return "fake"; }
    bool connect() override { return true; }
    bool reconnect() override { return true; }
    bool reset() override { return true; }
    bool halt() override { return true; }
    void resume() override {}
    bool step() override { return true; }
    TargetState status() override { return TargetState::halted; }
    bool read_block(std::uint32_t, std::span<std::uint8_t>) override { return false; }
    bool write_block(std::uint32_t, std::span<const std::uint8_t>) override { return false; }
    std::span<const TargetRegister> registers() const override { return {}; }
    std::optional<std::uint32_t> read_register(unsigned) override { return std::nullopt; }
    bool write_register(unsigned, std::uint32_t) override { return false; }
    unsigned pc_register() const override { return 0; }
    unsigned hardware_breakpoint_slots() const override { return 0; }
    bool set_hardware_breakpoint(unsigned, std::uint32_t) override { return false; }
    bool clear_hardware_breakpoint(unsigned) override { return false; }
    std::optional<std::uint32_t> read_debug_register(unsigned) override { return std::nullopt; }
    bool write_debug_register(unsigned, std::uint32_t) override { return false; }

private:
    void put(std::uint32_t a, std::uint32_t v, unsigned size) {
        ++direct;
        for (unsigned i = 0; i < size; ++i)
            bytes[(a + i) % bytes.size()] = static_cast<std::uint8_t>(v >> (8 * (size - 1 - i)));
    }
};

struct Rig {
    FakeMemory memory;
    CfReadCache cache{memory};
    Rig() { cache.set_enabled(true); }
    int fills() { return memory.blocks[4]; }
};

TEST(CfReadCache, LinesStartOnSixteenByteBoundariesAndAreReplacedInTurn) {
    Rig r;
    EXPECT_EQ(r.cache.read_byte(0x1005), r.memory.value(0x1005, 1));
    EXPECT_EQ(r.fills(), 1);
    EXPECT_EQ(r.cache.read_byte(0x103F), r.memory.value(0x103F, 1)) << "the line from 0x1000 reaches 0x103F";
    EXPECT_EQ(r.fills(), 1);
    r.cache.read_byte(0x1040);
    EXPECT_EQ(r.fills(), 2);
    r.cache.read_byte(0x1012);
    EXPECT_EQ(r.fills(), 2) << "still in the first line";
    EXPECT_EQ(r.memory.direct, 0);
    // Sixteen lines: the seventeenth replaces the first.
    Rig s;
    for (std::uint32_t n = 0; n < 17; ++n)
        s.cache.read_byte(0x4000 + 0x40 * n);
    EXPECT_EQ(s.fills(), 17);
    s.cache.read_byte(0x4040);
    EXPECT_EQ(s.fills(), 17) << "line 1 is still there";
    s.cache.read_byte(0x4000);
    EXPECT_EQ(s.fills(), 18) << "line 0 was replaced";
    // Words and longs come from the cached bytes.
    EXPECT_EQ(s.cache.read_word(0x4002), r.memory.value(0x4002, 2));
    EXPECT_EQ(s.cache.read_word(0x4003), r.memory.value(0x4003, 2));
    EXPECT_EQ(s.cache.read_long(0x4004), r.memory.value(0x4004, 4));
    EXPECT_EQ(s.memory.direct, 0);
}

TEST(CfReadCache, SpacesRunningTargetsWritesAndTheSwitchBypassOrEmptyIt) {
    Rig r;
    r.cache.read_byte(0x2000);
    r.cache.set_mode(AccessMode::program);
    r.cache.read_byte(0x2001);
    EXPECT_EQ(r.fills(), 2) << "program space does not hit a data-space line";
    // A program-space byte read directly comes from the word that holds it.
    r.cache.set_enabled(false);
    r.memory.direct = 0;
    EXPECT_EQ(r.cache.read_byte(0x2001), r.memory.value(0x2001, 1));
    EXPECT_EQ(r.memory.direct, 1);
    EXPECT_EQ(r.cache.read_long(0x2000), r.memory.value(0x2000, 4));
    EXPECT_EQ(r.memory.direct, 3) << "two words in program space";
    r.cache.set_enabled(true);
    r.cache.set_running(true);
    r.cache.read_byte(0x2002);
    EXPECT_EQ(r.memory.direct, 4) << "a running target is read directly";
    r.cache.set_running(false);
    // Any write empties the cache; a program-space byte write merges into its word.
    const int fills = r.fills();
    r.cache.read_byte(0x2004);
    r.cache.write_byte(0x9001, 0xAB);
    EXPECT_EQ(r.memory.value(0x9000, 2), (r.memory.value(0x9000, 1) << 8) | 0xAB);
    r.cache.read_byte(0x2004);
    EXPECT_EQ(r.fills(), fills + 1);
}

TEST(CfReadCache, NarrowerReadsRescueBytesAndTheRestReadAs256) {
    Rig r;
    // 0x3010..0x3013 fail as a long but read as words; 0x3020 fails whatever the width.
    r.memory.fails = [](std::uint32_t a, unsigned size) {
        return (size == 4 && a == 0x3010) || (a <= 0x3020 && a + size > 0x3020);
    };
    EXPECT_EQ(r.cache.read_byte(0x3011), r.memory.value(0x3011, 1));
    EXPECT_FALSE(r.cache.access_failed());
    EXPECT_EQ(r.memory.blocks[2], 1);
    EXPECT_EQ(r.memory.blocks[1], 1);
    EXPECT_EQ(r.cache.read_byte(0x3020), CfReadCache::kUnreadable);
    EXPECT_TRUE(r.cache.access_failed());
    EXPECT_EQ(r.cache.read_byte(0x3021), r.memory.value(0x3021, 1)) << "its neighbour read as a byte";
    EXPECT_FALSE(r.cache.access_failed());
    // A word or long with an unreadable byte is no value.
    EXPECT_EQ(r.cache.read_word(0x301F), 0);
    EXPECT_TRUE(r.cache.access_failed());
    EXPECT_EQ(r.cache.read_word(0x3020), 0);
    EXPECT_TRUE(r.cache.access_failed());
    EXPECT_EQ(r.cache.read_long(0x301E), 0u);
    EXPECT_TRUE(r.cache.access_failed());
    EXPECT_EQ(r.fills(), 1);
    // A clean line needs no retries.
    Rig c;
    c.cache.read_byte(0x100);
    EXPECT_EQ(c.memory.blocks[2] + c.memory.blocks[1], 0);
}

TEST(CfReadCache, AddressLimitAndUncachedRange) {
    Rig r;
    r.cache.set_address_limit(0xFFFF); // 64 KB: addresses wrap
    EXPECT_EQ(r.cache.read_byte(0x12345), r.memory.value(0x2345, 1));
    r.cache.write_word(0x1FFFE, 0xBEEF);
    EXPECT_EQ(r.memory.value(0xFFFE, 2), 0xBEEFu);
    // The V1 build never caches its peripheral space (24-bit addresses).
    FakeMemory m;
    CfReadCache v1(m, CfReadCacheOptions{0xFF8000, 0xFFFFFF});
    v1.set_enabled(true);
    v1.read_byte(0x1FF8010);
    EXPECT_EQ(m.blocks[4], 0);
    EXPECT_EQ(m.direct, 1);
    v1.read_byte(0x1007F00);
    EXPECT_EQ(m.blocks[4], 1);
}

} // namespace
} // namespace varnok::coldfire
