// The ppdev back end against a made-up parport tree: which ports it lists and why an open fails.
#include <gtest/gtest.h>

#include <map>

#include "platform/port_io.h"
#include "testing/temp_dir.h"

namespace varnok {
namespace {

// A /proc/sys/dev/parport look-alike: one folder per entry holding its base-addr text.
std::filesystem::path parport_tree(const test::TempDir& dir, const std::map<std::string, std::string>& entries) {
    for (const auto& [name, text] : entries) dir.write("parport/" + name + "/base-addr", text);
    return dir / "parport";
}

TEST(Ppdev, PortsAndAddressesComeFromTheParportTree) {
    test::TempDir dir;
    const auto proc = parport_tree(dir, {{"parport0", "888\t1912\n"},
                                         {"parport1", "632\t-1\n"},
                                         {"parport2", "bogus\n"},
                                         {"default", "0\n"}});
    PpdevPortIoProvider provider(proc, dir / "dev");
    const auto ports = provider.list_ports();
    ASSERT_EQ(ports.size(), 2u);
    EXPECT_EQ(ports[0].number, 1);
    EXPECT_EQ(ports[0].base_address, 0x378);
    EXPECT_EQ(ports[0].device, (dir / "dev" / "parport0").string());
    EXPECT_EQ(ports[1].number, 2);
    EXPECT_EQ(ports[1].base_address, 0x278);
    // The device node is missing here: the open says why.
    auto opened = provider.open(0x378);
    EXPECT_FALSE(opened);
    EXPECT_NE(opened.error.find("parport0"), std::string::npos);
    auto unknown = provider.open(0x3BC);
    EXPECT_FALSE(unknown);
    EXPECT_NE(unknown.error.find("$03BC"), std::string::npos);
    // A machine without the parport driver lists nothing.
    EXPECT_TRUE(PpdevPortIoProvider(dir / "absent").list_ports().empty());
}

TEST(Ppdev, NodeThatIsNoParallelPortCannotBeClaimed) {
    test::TempDir dir;
    const auto proc = parport_tree(dir, {{"parport0", "888\n"}});
    dir.write("dev/parport0");
    PpdevPortIoProvider provider(proc, dir / "dev");
    auto opened = provider.open(0x378);
    ASSERT_TRUE(opened) << opened.error;
    PortIo& port = *opened.device;
    EXPECT_EQ(port.base_address(), 0x378);
    EXPECT_FALSE(port.claim());
    EXPECT_FALSE(port.claimed());
    EXPECT_NE(port.last_error().find("Cannot claim"), std::string::npos) << port.last_error();
    // Unclaimed: reads give 0xFF and touch nothing.
    EXPECT_EQ(port.read_status(), 0xFF);
}

} // namespace
} // namespace varnok
