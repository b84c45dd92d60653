// Register access of the packet layer and the card shadow word.
#include <gtest/gtest.h>

#include <map>

#include "probe/interface/port_access.h"
#include "test_support.h"

namespace varnok {
namespace {

// Regions 1 to 4 count as mapped. A write is both logged in order and stored, so a later read
// returns it unless the test plants another value in between.
struct FakeRegions final : PciRegionIo {
    std::map<int, std::uint32_t> value;
    std::vector<std::pair<int, std::uint32_t>> writes;
    bool mapped(int region) const override { return region >= 1 && region <= 4; }
    std::uint32_t read32(int region) override { return value[region]; }
    void write32(int region, std::uint32_t v) override {
        writes.emplace_back(region, v);
        value[region] = v;
    }
};

TEST(PortAccess, LowAddressesAreNeverTouched) {
    test::FakeParallelState state;
    test::FakePortIo io(0x40, state);
    io.claim();
    CablePortAccess access;
    access.attach_port(&io);
    // The base 0x40 is 64, so this port's own data register lies on a barred address. The write is
    // dropped before it reaches the port, and a read there gives 0xFF.
    access.port_out_byte(64, 1);
    access.port_out_byte(0, 1);
    EXPECT_TRUE(state.writes.empty());
    EXPECT_EQ(access.port_in_byte(64), 0xFF);
    access.port_out_byte(65, 9);  // base + 1 = status: the port ignores it, but it was asked
    access.port_out_byte(66, 9);
    ASSERT_EQ(state.writes.size(), 2u);
    EXPECT_EQ(state.writes[1].first, ParallelRegister::control);
    EXPECT_EQ(access.port_in_byte(65), 0x78);
}

TEST(PortAccess, CardShadowWord) {
    FakeRegions regions;
    CablePortAccess access;
    access.attach_card(&regions);
    struct Row {
        std::uint16_t address;
        std::uint8_t value;
        std::uint32_t shadow;
    };
    // Control bits 0, 1 and 3 are inverted on the card.
    for (const Row& r : {Row{0x102, 0x00, 0xFFFF0BFFu}, Row{0x102, 0xFF, 0xFFFFF4FFu}, Row{0x100, 0x5A, 0xFFFFF45Au},
                         Row{0x101, 0x11, 0xFFFFF45Au}}) {
        // 0x100 fills bits 0-7 of the shadow and 0x102 fills bits 8-15 after XOR with 0x0B: 0x00
        // becomes 0x0B and 0xFF becomes 0xF4. 0x101 changes no bit, yet the word is still written
        // to region 4.
        access.port_out_byte(r.address, r.value);
        EXPECT_EQ(access.pci_shadow(), r.shadow) << std::hex << r.address << " " << int(r.value);
        EXPECT_EQ(regions.writes.back(), std::make_pair(4, r.shadow));
    }
    regions.value[4] = 0xA0200000u;  // bits 31-28 = 0xA, bit 21 set
    // The top four bits become the high nibble, 0xA, and bit 21 shows up as bit 3, which together
    // make 0xA8.
    EXPECT_EQ(access.port_in_byte(0x101), 0xA8);
    EXPECT_EQ(access.port_in_byte(0x102), 0x0B);
    EXPECT_EQ(access.port_in_byte(0x100), 0xF4);
}

TEST(PortAccess, UnmappedCardRegionsDoNothing) {
    CablePortAccess access;
    access.attach_card(nullptr);
    access.port_out_byte(0x100, 0x12);
    EXPECT_EQ(access.pci_read_region4(), 0u);
    EXPECT_EQ(access.port_in_byte(0x101), 0x00);
    PciCardDriver driver;
    for (int card = 1; card <= 6; ++card) EXPECT_EQ(driver.vnkdrv_open_card(card), pci_status::cannot_open);
    // Starts at 1 so that the failed call is seen to reset it to 0.
    std::uint16_t address = 1;
    EXPECT_EQ(driver.vnkdrv_bios_lpt(address, 1), pci_status::not_open);
    EXPECT_EQ(address, 0);
}

} // namespace
} // namespace varnok
