// The classes of debug interface as the programs show them: every family's interface box
// and the list a program over the target libraries shows.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "probe/interface/connection_settings.h"
#include "probe/interface/port_types.h"

namespace varnok {
namespace {

// Holds literal copies of the interface rows and compares them with what the lookups return. The
// first test walks each family's rows by position, so row order is checked along with text, scan
// mask and link kind, and every listed selection is looked up both by name and by index. The
// second test is independent of these tables: it follows the library's type numbers to their first
// port and from that port back to the same kind.
struct Item {
    InterfaceSelection selection;
    const char* text;
    std::uint8_t mask;
    InterfaceKind link;
};

// Row order is part of the expectation, since row i is compared with the box's entry i. The
// parallel row has to stay first, because the V1 list below is this one without its first row.
const std::vector<Item> kHcs08Items{
    {InterfaceSelection::parallel, "BDM Orvane - Parallel Port", scan_mask::parallel, InterfaceKind::parallel},
    {InterfaceSelection::usb_cable, "USB HCS08/HCS12/CFV1 Orvane - USB Port", scan_mask::usb_cable,
     InterfaceKind::usb_cable},
    {InterfaceSelection::serial_programmer, "Vortra PRO - Serial Port", scan_mask::serial_programmer,
     InterfaceKind::programmer},
    {InterfaceSelection::ethernet_programmer, "Vortra PRO - Ethernet Port", scan_mask::ethernet_programmer,
     InterfaceKind::programmer},
    {InterfaceSelection::usb_programmer, "Vortra PRO - USB Port", scan_mask::usb_programmer, InterfaceKind::programmer},
};
// The V1 parts have no parallel cable.
const std::vector<Item> kCfv1Items(kHcs08Items.begin() + 1, kHcs08Items.end());
// The first row stands for two sorts of port at once: its mask joins the parallel and card bits,
// while the link expected for the selection is still the parallel one.
const std::vector<Item> kCfv234Items{
    {InterfaceSelection::parallel, "KORDELCFLV/KORDELCF, Connected via Parallel Port or BDM Brintle",
     scan_mask::parallel | scan_mask::pci_card, InterfaceKind::parallel},
    {InterfaceSelection::usb_cable, "USB ColdFire Orvane (USB-OV-CF)", scan_mask::usb_cable, InterfaceKind::usb_cable},
    {InterfaceSelection::serial_programmer, "Vortra MAX - Serial Port", scan_mask::serial_programmer,
     InterfaceKind::programmer},
    {InterfaceSelection::ethernet_programmer, "Vortra MAX - Ethernet Port", scan_mask::ethernet_programmer,
     InterfaceKind::programmer},
    {InterfaceSelection::usb_programmer, "Vortra MAX - USB Port", scan_mask::usb_programmer, InterfaceKind::programmer},
};

TEST(CableKinds, EachFamilyListsItsOwnInterfaceBox) {
    struct Family {
        ConnectionFlavour flavour;
        const std::vector<Item>& items;
    } families[] = {
        {ConnectionFlavour::standard, kHcs08Items},       {ConnectionFlavour::cfv1_debugger, kCfv1Items},
        {ConnectionFlavour::cfv1_programmer, kCfv1Items}, {ConnectionFlavour::cfv234_debugger, kCfv234Items},
        {ConnectionFlavour::cfz_programmer, kCfv234Items},
    };
    for (const Family& f : families) {
        SCOPED_TRACE(static_cast<int>(f.flavour));
        const std::vector<InterfaceItem>& items = interface_items_for(f.flavour);
        // Stops the test on a length mismatch, because the loop indexes the expected rows with the
        // box's own size.
        ASSERT_EQ(items.size(), f.items.size());
        for (std::size_t i = 0; i < items.size(); ++i) {
            const Item& want = f.items[i];
            SCOPED_TRACE(want.text);
            EXPECT_EQ(items[i].selection, want.selection);
            EXPECT_EQ(items[i].text, want.text);
            EXPECT_EQ(items[i].mask, want.mask);
            // Positions count within the family's own box: the USB cable is index 1 for the
            // standard flavour but index 0 for the two V1 flavours.
            EXPECT_EQ(interface_item_index(f.flavour, want.selection), static_cast<int>(i));
            EXPECT_EQ(interface_selection_at(f.flavour, static_cast<std::int32_t>(i)), want.selection);
            EXPECT_EQ(scan_mask_for_selection(f.flavour, want.selection), want.mask);
            EXPECT_EQ(port_transport_for_selection(f.flavour, want.selection), want.link);
        }
        // One past the last row has to give an empty result; for the standard box, with five rows,
        // that is index 5.
        EXPECT_FALSE(interface_selection_at(f.flavour, static_cast<std::int32_t>(items.size())));
    }
    // A selection a box does not list: the parallel ports only, over the parallel handshake.
    EXPECT_EQ(scan_mask_for_selection(ConnectionFlavour::cfv1_debugger, InterfaceSelection::parallel),
              scan_mask::parallel);
    EXPECT_EQ(port_transport_for_selection(ConnectionFlavour::cfv1_debugger, InterfaceSelection::parallel),
              InterfaceKind::parallel);
    // Index 0 is also what the V1 box's first row, the USB cable, gives, so the index alone does
    // not tell a listed selection from an unlisted one.
    EXPECT_EQ(interface_item_index(ConnectionFlavour::cfv1_debugger, InterfaceSelection::parallel), 0);
}

TEST(CableKinds, ProgramsOverTheLibrariesListTheTypesByName) {
    struct Type {
        std::int32_t library_type;
        const char* name;
        // The port expected for the number 1 within this type; the ports do not rise with the type
        // numbers, as type 5 starts at 101 and type 6 at 61.
        PortNumber first_port;
    } expected[] = {
        {3, "VNK Orvane / DEMO board (USB)", 21},
        {4, "Vortra Pro - Serial Port", 41},
        {5, "Vortra Pro - USB Port", 101},
        {6, "Vortra Pro - Ethernet Port", 61},
    };
    const std::vector<const CableKind*> kinds = library_interface_kinds();
    ASSERT_EQ(kinds.size(), std::size(expected));
    for (std::size_t i = 0; i < kinds.size(); ++i) {
        SCOPED_TRACE(expected[i].name);
        EXPECT_EQ(kinds[i]->library_type, expected[i].library_type);
        EXPECT_EQ(kinds[i]->library_name, expected[i].name);
        EXPECT_EQ(port_number_for(kinds[i]->library_type, 1), expected[i].first_port);
        // Compares pointers, so the port lookup has to return the very object that the list holds
        // and not an equal copy.
        EXPECT_EQ(cable_kind_of_port(expected[i].first_port), kinds[i]);
    }
}

} // namespace
} // namespace varnok
