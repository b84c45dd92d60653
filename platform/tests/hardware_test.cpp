/*
 * Exercises the hardware layer, mostly with fakes. A fake parallel port answers reads with a value
 * derived from the register and logs writes, which makes the address decoding visible. A fake
 * provider hands out such ports to show that the installed provider can be swapped and the default
 * restored. A last table covers the letters for serial parity.
 */
#include <gtest/gtest.h>

#include "platform/ftdi_device.h"
#include "platform/port_io.h"
#include "platform/serial_port.h"
#include "platform/usb_bulk_device.h"

namespace varnok {
namespace {

// Records register accesses so the address mapping of in_byte/out_byte shows.
class RecordingPort final : public PortIo {
public:
    std::uint16_t base_address() const override { return 0x378; }
    bool claim() override { return claimed_ = true; }
    void release() override { claimed_ = false; }
    bool claimed() const override { return claimed_; }
    std::uint8_t read_register(ParallelRegister reg) override {
        // Register n reads as 0x10 + n, so the value shows which register was reached and cannot
        // be mistaken for the 0xFF of an address outside the port.
        return static_cast<std::uint8_t>(0x10 + static_cast<int>(reg));
    }
    void write_register(ParallelRegister reg, std::uint8_t value) override {
        writes.emplace_back(static_cast<int>(reg), value);
    }
    const std::string& last_error() const override { return error_; }
    std::vector<std::pair<int, int>> writes;

private:
    bool claimed_ = false;
    std::string error_;
};

// The offset from base 0x378 picks the register: 0x37A - 0x378 = 2. The reads at 0x377 and 0x37B
// sit just outside the three valid addresses.
TEST(PortIoTest, AddressSelectsRegister) {
    RecordingPort port;
    EXPECT_EQ(port.in_byte(0x378), 0x10);
    EXPECT_EQ(port.in_byte(0x379), 0x11);
    EXPECT_EQ(port.in_byte(0x37A), 0x12);
    EXPECT_EQ(port.in_byte(0x37B), 0xFF);
    EXPECT_EQ(port.in_byte(0x377), 0xFF);
    port.out_byte(0x378, 0xAA);
    port.out_byte(0x37A, 0x04);
    port.out_byte(0x37C, 0x01); // outside the port: ignored
    EXPECT_EQ(port.writes, (std::vector<std::pair<int, int>>{{0, 0xAA}, {2, 0x04}}));
}

class OnePortProvider final : public PortIoProvider {
public:
    std::vector<ParallelPortInfo> list_ports() override { return {{1, 0x378, "sim"}}; }
    OpenResult<PortIo> open(std::uint16_t) override {
        return OpenResult<PortIo>::success(std::make_unique<RecordingPort>());
    }
};

TEST(HardwareProviders, InstalledProviderReplacesDefaultUntilRemoved) {
    // The defaults are the real back ends; what they list depends on the machine.
    PortIoProvider* real = &port_io_provider();
    EXPECT_NE(dynamic_cast<PpdevPortIoProvider*>(real), nullptr);
    EXPECT_NE(dynamic_cast<TermiosSerialProvider*>(&serial_port_provider()), nullptr);

    OnePortProvider sim;
    // The provider is passed as a pointer to a local object, so the null call below has to come
    // before sim goes out of scope.
    set_port_io_provider(&sim);
    EXPECT_EQ(&port_io_provider(), &sim);
    EXPECT_EQ(port_io_provider().list_ports().size(), 1u);
    EXPECT_TRUE(port_io_provider().open(0x378));
    set_port_io_provider(nullptr);
    EXPECT_EQ(&port_io_provider(), real);

    EXPECT_FALSE(usb_bulk_provider().open(0x1357, 0, 0));
    EXPECT_FALSE(ftdi_provider().open_by_serial("VNK3000"));
}

TEST(SerialSettingsTest, ParityLetters) {
    struct Case {
        char letter;
        Parity parity;
    } cases[] = {{'E', Parity::even}, {'e', Parity::even}, {'O', Parity::odd}, {'m', Parity::mark},
                 {'S', Parity::space}, {'N', Parity::none}, {'x', Parity::none}};
    for (const auto& c : cases) EXPECT_EQ(parity_from_letter(c.letter), c.parity) << c.letter;
}

} // namespace
} // namespace varnok
