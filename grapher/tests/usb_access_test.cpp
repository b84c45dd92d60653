// The USB driver binding and the cable device access over a scripted bus: nothing is
// touched while the driver is not loaded, the capture function is found among other cables,
// transfers are repeated as the device access says, and a halt ends a read at once.
#include <gtest/gtest.h>

#include <deque>
#include <memory>
#include <thread>

#include "grapher/usb_cable.h"
#include "grapher/usb_driver.h"

namespace varnok::grapher {
namespace {

using namespace std::chrono_literals;

// What one simulated device on the bus looks like. With capture_interface false the device can
// still be listed and opened, but it refuses both interface selection and clear_halt.
struct DeviceSpec {
    bool capture_interface = true;  // interface 1 can be selected
    std::uint8_t address = 7;
};

// Declared ahead because FakeDevice refers to the bus while the bus creates FakeDevice objects;
// the two bulk transfers are therefore defined after Bus is complete.
struct Bus;

// A device with no transfer state of its own: scripts and records live in the bus, so a test can
// read them whatever becomes of the device object. It holds a reference, so the bus must outlive
// it.
class FakeDevice final : public UsbBulkDevice {
public:
    FakeDevice(Bus& bus, DeviceSpec spec, UsbDeviceInfo info) : bus_(bus), spec_(spec), info_(std::move(info)) {}
    const UsbDeviceInfo& info() const override { return info_; }
    UsbStatus set_interface(int n, int alt) override {
        return spec_.capture_interface && n == kCaptureInterface && alt == 0 ? UsbStatus::ok : UsbStatus::io_error;
    }
    UsbStatus clear_halt(std::uint8_t) override { return spec_.capture_interface ? UsbStatus::ok : UsbStatus::io_error; }
    UsbTransfer bulk_write(std::uint8_t endpoint, std::span<const std::uint8_t> data, std::chrono::milliseconds) override;
    UsbTransfer bulk_read(std::uint8_t endpoint, std::span<std::uint8_t> buffer, std::chrono::milliseconds timeout) override;
    // Stays false even after a no_device transfer, so when the tests see the cable access report a
    // detached device, it learned that from the transfer status.
    bool detached() const override { return false; }
    void close() override {}

private:
    Bus& bus_;
    DeviceSpec spec_;
    UsbDeviceInfo info_;
};

struct Bus final : UsbBulkProvider {
    explicit Bus(Clock& c) : clock(c) {}
    // Lists every configured device under whatever ids the caller asked for; the index is the
    // position in devices, which open() uses to pick the spec.
    std::vector<UsbDeviceInfo> enumerate(std::uint16_t vendor, std::uint16_t product) override {
        ++calls;
        std::vector<UsbDeviceInfo> out;
        for (const DeviceSpec& d : devices) {
            UsbDeviceInfo info;
            info.vendor_id = vendor;
            info.product_id = product;
            info.bus = 1;
            info.address = d.address;
            info.index = static_cast<int>(out.size());
            out.push_back(info);
        }
        return out;
    }
    // Counts as one call: enumerate() adds its own count, which is taken back. opened rises only
    // for a valid index, and also for devices that later refuse their interface.
    OpenResult<UsbBulkDevice> open(std::uint16_t vendor, std::uint16_t product, int index) override {
        ++calls;
        const auto listed = enumerate(vendor, product);
        --calls;
        if (index < 0 || index >= static_cast<int>(listed.size())) return OpenResult<UsbBulkDevice>::failure("none");
        ++opened;
        return OpenResult<UsbBulkDevice>::success(
            std::make_unique<FakeDevice>(*this, devices[static_cast<std::size_t>(index)], listed[static_cast<std::size_t>(index)]));
    }
    Clock& clock;
    std::vector<DeviceSpec> devices;
    int calls = 0, opened = 0;
    std::deque<UsbStatus> write_script;  // statuses of the next writes, then ok
    // One entry for each write attempt, failed ones included, holding the bytes as they reached
    // the device.
    std::vector<std::vector<std::uint8_t>> written;
    // Answer to every read. A timeout first uses up the whole wait on the clock; other statuses
    // return at once.
    UsbStatus read_status = UsbStatus::timeout;
};

// Records the data before choosing the status, so the tests can count repeats. Once the script is
// empty, writes succeed in full; a failed write reports zero bytes.
UsbTransfer FakeDevice::bulk_write(std::uint8_t endpoint, std::span<const std::uint8_t> data, std::chrono::milliseconds) {
    EXPECT_EQ(endpoint, kPipeOut);
    bus_.written.emplace_back(data.begin(), data.end());
    UsbStatus s = UsbStatus::ok;
    if (!bus_.write_script.empty()) {
        s = bus_.write_script.front();
        bus_.write_script.pop_front();
    }
    return {s, s == UsbStatus::ok ? data.size() : 0};
}

UsbTransfer FakeDevice::bulk_read(std::uint8_t endpoint, std::span<std::uint8_t>, std::chrono::milliseconds timeout) {
    EXPECT_EQ(endpoint, kPipeIn);
    if (bus_.read_status == UsbStatus::timeout) bus_.clock.sleep_for(timeout);
    return {bus_.read_status, 0};
}

// Members are declared in the order they depend on each other: the bus uses the clock, the driver
// hands out the bus, and the cable access uses driver and clock. The driver starts unloaded, so a
// test that wants a device calls library_start() first. Time is virtual, so waits cost nothing and
// can be checked exactly.
struct Rig {
    Rig() : bus(clock), driver([this](std::string&) -> UsbBulkProvider* { return &bus; }), usb(driver, clock) {
        usb.diagnostic = [this](const std::string& t) { texts.push_back(t); };
    }
    VirtualClock clock;
    Bus bus;
    UsbDriverLibrary driver;
    UsbCableAccess usb;
    std::vector<std::string> texts;
};

TEST(UsbDriver, NothingReachesTheBackEndWhileUnloaded) {
    VirtualClock clock;
    Bus bus(clock);
    bus.devices = {DeviceSpec{}};
    UsbDriverLibrary driver([&](std::string&) -> UsbBulkProvider* { return &bus; });
    EXPECT_FALSE(driver.loaded());
    EXPECT_TRUE(driver.enumerate(kCableVendorId, kDemoBoardProductId).empty());
    EXPECT_FALSE(driver.open(kCableVendorId, kDemoBoardProductId, 0));
    EXPECT_EQ(bus.calls, 0);
    ASSERT_TRUE(driver.load());
    EXPECT_EQ(driver.enumerate(kCableVendorId, kDemoBoardProductId).size(), 1u);
    EXPECT_TRUE(driver.open(kCableVendorId, kDemoBoardProductId, 0));
    // One call for the listing and one for the open.
    EXPECT_EQ(bus.calls, 2);
    driver.unload();
    EXPECT_FALSE(driver.open(kCableVendorId, kDemoBoardProductId, 0));
    EXPECT_EQ(bus.calls, 2);
}

// The provider function reports failure by returning null and filling in the reason, which must
// reach both last_error() and the message callback, once.
TEST(UsbDriver, ABackEndThatCannotStartLeavesTheDriverUnloadedAndSaysWhy) {
    UsbDriverLibrary driver([](std::string& why) -> UsbBulkProvider* {
        why = "USB access could not start: LIBUSB_ERROR_OTHER";
        return nullptr;
    });
    std::vector<std::string> said;
    driver.message = [&](const std::string& t) { said.push_back(t); };
    EXPECT_FALSE(driver.load());
    EXPECT_FALSE(driver.loaded());
    EXPECT_EQ(driver.last_error(), "USB access could not start: LIBUSB_ERROR_OTHER");
    EXPECT_EQ(said, std::vector<std::string>{driver.last_error()});
}

TEST(UsbCable, TakesTheCaptureFunctionAmongOtherCables) {
    Rig rig;
    // The device at address 7 refuses the interface, so the search has to open it, drop it and go
    // on to address 8 within the same attempt.
    rig.bus.devices = {DeviceSpec{false, 7}, DeviceSpec{true, 8}};
    rig.usb.library_start();
    ASSERT_TRUE(rig.usb.device_open(kCaptureSerial));
    EXPECT_TRUE(rig.usb.device_held());
    EXPECT_EQ(rig.bus.opened, 2) << "the other cable was looked at first";
    EXPECT_EQ(rig.texts, std::vector<std::string>{"WDUSB Device 'VNK123456' Opened Properly"});
    EXPECT_EQ(rig.clock.now(), 0ns) << "found at the first attempt";
    rig.usb.device_close();
    EXPECT_FALSE(rig.usb.device_held());
}

TEST(UsbCable, ADeviceWhoseInterfaceCannotBeSelectedIsNotTaken) {
    Rig rig;
    rig.bus.devices = {DeviceSpec{false, 7}};
    rig.usb.library_start();
    // Known by its place on the bus; it matches, but its interface refuses, so it is not taken.
    EXPECT_FALSE(rig.usb.device_open("00000107"));
    EXPECT_FALSE(rig.usb.device_held());
    // These texts are compared literally, and there are fewer failure texts than attempts.
    EXPECT_EQ(rig.texts, (std::vector<std::string>{"Failed 1st Open.", "Failed 2st Open.", "Failed 6th Open.",
                                                   "WDUSB Device DID NOT OPEN! (00000107)"}));
    // With one matching device, each attempt opens it once. The 750 ms below are three pauses of
    // 250 ms; none follows the last attempt.
    EXPECT_EQ(rig.bus.opened, kOpenAttempts);
    EXPECT_EQ(rig.clock.now(), 750ms) << "three pauses between four attempts";
}

// library_start() is left out on purpose: the open must fail without touching the bus or spending
// time on the pauses between attempts.
TEST(UsbCable, WithoutTheDriverEveryOpenFailsAtOnce) {
    Rig rig;
    rig.bus.devices = {DeviceSpec{}};
    EXPECT_FALSE(rig.usb.device_open(kCaptureSerial));
    EXPECT_EQ(rig.bus.calls, 0);
    EXPECT_EQ(rig.clock.now(), 0ns);
    EXPECT_FALSE(rig.usb.pipe_write(std::vector<std::uint8_t>{0xAA, 0x02}));
}

TEST(UsbCable, WritesArePaddedAndRepeatedAsTheStatusSays) {
    struct Case {
        const char* name;
        std::deque<UsbStatus> script;
        bool result;
        // Total attempts, the first included: two scripted failures followed by the default
        // success make three.
        std::size_t writes;
    };
    const Case cases[] = {
        {"succeeds at once", {}, true, 1},
        {"repeated after failures", {UsbStatus::io_error, UsbStatus::stall}, true, 3},
        {"a time-out is not repeated", {UsbStatus::timeout}, false, 1},
        {"a device that went away is not repeated", {UsbStatus::no_device}, false, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Rig rig;
        rig.bus.devices = {DeviceSpec{}};
        rig.usb.library_start();
        ASSERT_TRUE(rig.usb.device_open(kCaptureSerial));
        rig.bus.write_script = c.script;
        EXPECT_EQ(rig.usb.pipe_write(std::vector<std::uint8_t>{0xAA, 0x04, 0x01, 'q'}), c.result);
        ASSERT_EQ(rig.bus.written.size(), c.writes);
        // The four command bytes are filled up with zeros to a full transfer, and every repeat
        // must send the same block again.
        const std::vector<std::uint8_t> padded = [] {
            std::vector<std::uint8_t> t(kTransferSize, 0);
            t[0] = 0xAA, t[1] = 0x04, t[2] = 0x01, t[3] = 'q';
            return t;
        }();
        for (const auto& w : rig.bus.written) EXPECT_EQ(w, padded);
        // The size check comes first because the first case has an empty script, where script[0]
        // would be out of bounds.
        EXPECT_EQ(rig.usb.detached(), c.script.size() == 1 && c.script[0] == UsbStatus::no_device);
    }
}

TEST(UsbCable, AWriteThatKeepsFailingEndsAfterItsTimeOut) {
    Rig rig;
    rig.bus.devices = {DeviceSpec{}};
    rig.usb.library_start();
    ASSERT_TRUE(rig.usb.device_open(kCaptureSerial));
    // Far more failures than can be used up, so the time limit ends the write and not a success.
    // The fake write takes no time, so the clock moves by the pauses alone: n of them last 100n +
    // 5n(n - 1) us, which passes one second at n = 438 (1,000,830 us).
    rig.bus.write_script.assign(100000, UsbStatus::io_error);
    EXPECT_FALSE(rig.usb.pipe_write(std::vector<std::uint8_t>{0xAA, 0x03}));
    EXPECT_GE(rig.clock.now(), 1000ms);
    EXPECT_LT(rig.clock.now(), 1100ms);
    // Pauses of 100 us growing by 10 us: about 400 repeats in one second.
    EXPECT_GT(rig.bus.written.size(), 300u);
    EXPECT_LT(rig.bus.written.size(), 600u);
    EXPECT_FALSE(rig.usb.pipe_write(std::vector<std::uint8_t>(kTransferSize + 1, 0))) << "more than one transfer";
}

TEST(UsbCable, ReadsTimeOutHaltAndReportADeviceThatWentAway) {
    Rig rig;
    rig.bus.devices = {DeviceSpec{}};
    rig.usb.library_start();
    ASSERT_TRUE(rig.usb.device_open(kCaptureSerial));
    std::array<std::uint8_t, kTransferSize> buffer{};
    PipeRead r = rig.usb.pipe_read(buffer, 200ms);
    EXPECT_EQ(r.status, UsbStatus::timeout);
    EXPECT_GE(rig.clock.now(), 200ms);

    // The halt is set before the read begins and still applies to it, so it holds until
    // resume_transfers() and does not merely interrupt a read in progress.
    rig.usb.halt_transfer();
    const auto before = rig.clock.now();
    r = rig.usb.pipe_read(buffer, 30000ms);
    EXPECT_TRUE(r.halted);
    EXPECT_EQ(rig.clock.now(), before) << "a halted read does not wait";
    // Lifts the halt so that the next read gets through to the device and can see its status.
    rig.usb.resume_transfers();

    rig.bus.read_status = UsbStatus::no_device;
    r = rig.usb.pipe_read(buffer, 30000ms);
    EXPECT_EQ(r.status, UsbStatus::no_device);
    EXPECT_TRUE(rig.usb.detached());
    rig.usb.device_close();
    // After the close, the read reports not_open in place of the earlier no_device.
    EXPECT_EQ(rig.usb.pipe_read(buffer, 10ms).status, UsbStatus::not_open);
}

}  // namespace
}  // namespace varnok::grapher
