// The real USB back ends on whatever machine runs the tests: none of our cables is plugged
// in here, so every list comes back empty and every open fails with a reason, never a crash.
#include <gtest/gtest.h>

#include "platform/ftdi_device.h"
#include "platform/usb_bulk_device.h"

namespace varnok {
namespace {

TEST(RealUsbProviders, AreTheDefaults) {
    EXPECT_NE(dynamic_cast<LibusbBulkProvider*>(&usb_bulk_provider()), nullptr);
    auto* ftdi = dynamic_cast<LibftdiProvider*>(&ftdi_provider());
    ASSERT_NE(ftdi, nullptr);
    EXPECT_EQ(ftdi->ids(), default_ftdi_ids());
    // The id list of the default back end is a setting.
    set_ftdi_usb_ids({{0x0403, 0xFFFE}});
    EXPECT_EQ(ftdi->ids(), (std::vector<UsbIdPair>{{0x0403, 0xFFFE}}));
    EXPECT_TRUE(ftdi_provider().list_devices().empty());
    set_ftdi_usb_ids(default_ftdi_ids());
}

TEST(RealUsbProviders, EnumerateAndOpenWithNoDevicePresent) {
    // Whatever USB access this machine has, nothing here is one of our devices.
    LibusbBulkProvider bulk;
    EXPECT_TRUE(bulk.enumerate(0x1357, 0xFFFE).empty());
    const auto bulk_opened = bulk.open(0x1357, 0xFFFE, 0);
    EXPECT_FALSE(bulk_opened);
    EXPECT_FALSE(bulk_opened.error.empty());
    EXPECT_FALSE(bulk.open(0x1357, 0xFFFE, -1));

    LibftdiProvider ftdi({{0x0403, 0xFFFE}});
    EXPECT_TRUE(ftdi.list_devices().empty());
    const auto by_serial = ftdi.open_by_serial("VNK3NONE");
    EXPECT_FALSE(by_serial);
    EXPECT_EQ(by_serial.error, "No USB cable found with serial number VNK3NONE.");
    const auto by_index = ftdi.open_by_index(0);
    EXPECT_FALSE(by_index);
    EXPECT_EQ(by_index.error, "No USB cable found.");
    EXPECT_FALSE(ftdi.open_by_index(-1));
}

TEST(RealUsbProviders, IdListParsing) {
    struct Case {
        const char* text;
        std::vector<UsbIdPair> ids;  // empty: refused, unless `ok`
        bool ok;
    };
    const Case cases[] = {
        {"0403:6001, 0403:6014", {{0x0403, 0x6001}, {0x0403, 0x6014}}, true},
        {"04aB:60F1;1:2", {{0x04AB, 0x60F1}, {0x0001, 0x0002}}, true},
        {"", {}, true},
        {" , ", {}, true},
        {"0403-6001", {}, false},
        {"12345:1", {}, false},
        {"1:12345", {}, false},
        {"04g3:1", {}, false},
        {":6001", {}, false},
        {"0403:", {}, false},
        {"0403:6001 0403", {}, false},  // one bad word loses the whole list, not half of it
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        std::string error = "stale";
        EXPECT_EQ(parse_usb_id_list(c.text, &error), c.ids);
        EXPECT_EQ(error.empty(), c.ok) << error;
    }
    std::string error;
    parse_usb_id_list("0403-6001", &error);
    EXPECT_NE(error.find("\"0403-6001\""), std::string::npos) << "the message names the bad word";
}

} // namespace
} // namespace varnok
