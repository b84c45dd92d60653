// Every interface of the simulated board as the programs reach it: the interface scan lists
// the parallel cable, both USB cables and the programmer on serial, Ethernet and USB with
// their numbers and texts, each opens, and the packet layer runs over each.
#include <gtest/gtest.h>


#include "sim_board.h"

namespace varnok::hcs08::bdm {
namespace {

using testing::Board;

// The lowest digits count within a kind, so each expected number also fixes where its range
// starts: USB cables from 21, serial ports from 41, Ethernet from 61 and USB programmers from 101.
TEST(SimulatedPorts, ScanListsEveryInterfaceWithItsNumberAndText) {
    Board b;
    b.ports.scan_interfaces();
    const std::pair<int, const char*> expected[] = {
        {1, "LPT1 : Parallel Port 1 (Address $0378)"},
        {21, "USB1 : VNK USB HCS08 SIM (VNK3SIM0001)"},
        {22, "USB2 : USB-OV-12 : HCS08 SIM HS (VNKHS0001)"},
        {41, "COM1 : Serial Port 1"},
        {61, "127.0.0.1  :  Vortra PRO SIM"},
        {101, "USB1 : Vortra Pro (PRO-0001)"},
    };
    for (const auto& [n, text] : expected) EXPECT_EQ(b.ports.port_description_text(n), text) << n;
    EXPECT_EQ(b.ports.parallel_count(), 1);
    EXPECT_EQ(b.ports.usb_cable_count(), 2);
    EXPECT_EQ(b.ports.ethernet_count(), 1);
    EXPECT_EQ(b.ports.usb_programmer_count(), 1);
    // Offered and present are separate answers: port 42 has an address because COM1 to COM4 are
    // always listed, yet missing_device() below returns a text for it.
    EXPECT_EQ(b.ports.port_address(42), 256u) << "COM1 to COM4 are offered";
    EXPECT_EQ(b.ports.missing_device(41), "");
    EXPECT_NE(b.ports.missing_device(42), "") << "only COM1 is there";
    // With two USB cables on the board, 21 and 22 are taken and 23 is the first number without an
    // interface, which shows as address 0.
    EXPECT_EQ(b.ports.port_address(23), 0u);
    // The port box drops the cable model prefix.
    EXPECT_NE(std::find(b.box.lines.begin(), b.box.lines.end(), "USB2 : HCS08 SIM HS (VNKHS0001)"), b.box.lines.end());
    EXPECT_FALSE(b.has_line("No debug interface found"));
}

// Each case gets a fresh board, so an open port or a connected target cannot carry over to the
// next. The order matters: open the port, take the link, hand it to the codec, and only then
// initialise, since the identification already travels over that link.
TEST(SimulatedPorts, EachPortOpensAndThePacketLayerWorksOverIt) {
    struct Case {
        PortNumber port;
        InterfaceKind kind;
        const char* identified;  // status line of the identification
    };
    const Case cases[] = {
        {1, InterfaceKind::parallel, "Flash Version 3.31"},
        {21, InterfaceKind::usb_cable, "Flash Version 4.08"},
        {22, InterfaceKind::usb_cable, "Flash Version 5.25"},
        {41, InterfaceKind::programmer, "Flash Version 6.25"},
        {61, InterfaceKind::programmer, "Flash Version 6.25"},
        {101, InterfaceKind::programmer, "Flash Version 6.25"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.port);
        Board b;
        ASSERT_TRUE(b.ports.open_port_number(c.port));
        const CableLink link = b.link();
        // Exactly the link of the open port's kind.
        EXPECT_EQ(link.kind().link, c.kind);
        EXPECT_EQ(link.transport, b.ports.transport_kind());
        if (c.kind == InterfaceKind::parallel) {
            EXPECT_NE(b.ports.parallel_port(), nullptr);
        }
        // Exactly one of the three pointers is set for an open port and the other two stay null,
        // so the kind alone decides which one may be used.
        EXPECT_EQ(link.port, c.kind == InterfaceKind::parallel ? b.ports.parallel_port() : nullptr);
        EXPECT_EQ(link.usb, c.kind == InterfaceKind::usb_cable ? &b.cables.usb_link() : nullptr);
        EXPECT_EQ(link.programmer, c.kind == InterfaceKind::programmer ? &b.cables.programmer_session() : nullptr);
        EXPECT_FALSE(link.kind().card);
        b.bdm.codec().set_link(link);
        ASSERT_TRUE(b.bdm.connection().init_interface_after_open());
        EXPECT_TRUE(b.has_line(c.identified));
        EXPECT_TRUE(b.sim->target().in_active_background());
        // On every transport.
        ASSERT_NO_FATAL_FAILURE(testing::expect_block_round_trip(b, static_cast<std::uint8_t>(c.port)));
    }
}

// Faults are armed one at a time just before the transfer they should strike, and the memory is
// read back only at the end. A write that was lost or swallowed as a duplicate would leave a wrong
// byte at one of the four addresses.
TEST(SimulatedPorts, ProgrammerOnEthernetSurvivesLostAndRepeatedDatagrams) {
    Board b;
    ASSERT_TRUE(b.ports.open_port_number(61));
    b.bdm.codec().set_link(b.link());
    ASSERT_TRUE(b.bdm.connection().init_interface_after_open());
    auto& udp = b.sim->udp_programmer();
    b.bdm.bdc().bdm_write_byte(0x0091, 0x11);
    // Each fault once; the block protocol repeats or skips, and the byte read is the right one.
    udp.faults().drop_acks = 1;
    b.bdm.bdc().bdm_write_byte(0x0092, 0x22);
    udp.faults().drop_replies = 1;
    b.bdm.bdc().bdm_write_byte(0x0093, 0x33);
    udp.faults().duplicates = 2;
    b.bdm.bdc().bdm_write_byte(0x0094, 0x44);
    // Armed before the reads, because a reply left over from an earlier block does harm only where
    // the answer's contents count: taken as current, it would give the wrong byte.
    udp.faults().stale_replies = 1;
    b.sim->udp().set_foreign_copies(3);
    EXPECT_EQ(b.bdm.bdc().bdm_read_byte(0x0091), 0x11);
    EXPECT_EQ(b.bdm.bdc().bdm_read_byte(0x0092), 0x22);
    EXPECT_EQ(b.bdm.bdc().bdm_read_byte(0x0093), 0x33);
    EXPECT_EQ(b.bdm.bdc().bdm_read_byte(0x0094), 0x44);
    const auto& f = udp.faults();
    // The counters run down as faults strike, so a sum of zero shows that none was left waiting
    // and the reads above really passed through all of them.
    EXPECT_EQ(f.drop_acks + f.drop_replies + f.duplicates + f.stale_replies, 0u) << "every fault struck";
    EXPECT_GT(udp.repeats(), 0u) << "a repeated block was answered, not carried out again";
    // The programmer's repeats and the host's retries are counted separately; both must have moved
    // for the recovery to have taken place on both ends.
    EXPECT_GT(b.cables.udp().retries(), 0u);
}

TEST(SimulatedPorts, AClosedPortGivesALinkWithNothingToTalkThrough) {
    for (const PortNumber n : {PortNumber{1}, PortNumber{21}, PortNumber{41}}) {
        SCOPED_TRACE(n);
        Board b;
        ASSERT_TRUE(b.ports.open_port_number(n));
        // Read before the close, to show that closing drops the three pointers but keeps the
        // transport kind: the link still says what it was, with nothing behind it.
        const TransportKind transport = b.ports.transport_kind();
        b.ports.close_current_port();
        const CableLink link = b.link();
        EXPECT_EQ(link.transport, transport);
        EXPECT_EQ(link.port, nullptr);
        EXPECT_EQ(link.usb, nullptr);
        EXPECT_EQ(link.programmer, nullptr);
        b.bdm.codec().set_link(link);
        // Over USB and programmers the board's connection dialog comes up and answers Abort,
        // which ends the session; either way nothing connects.
        bool connected = true;
        // Initialisation may fail in two ways here, by returning false or by throwing
        // CommandException when the dialog's Abort ends the session. Both are folded into one
        // result, and the message below is required in either case.
        try {
            connected = b.bdm.connection().init_interface_after_open();
        } catch (const CommandException&) {
            connected = false;
        }
        EXPECT_FALSE(connected);
        EXPECT_TRUE(b.has_line("Could not contact VNK Hardware Interface. Check Power and Connections."));
    }
}

TEST(SimulatedPorts, WithEveryInterfaceOffTheScanFindsNothingAndSaysSo) {
    sim::cable::SimulatorConfig config;
    config.interfaces = {false, false, false, false, false, false};
    Board b(config);
    b.ports.scan_interfaces();
    EXPECT_EQ(b.ports.parallel_count(), 0);
    EXPECT_EQ(b.ports.usb_cable_count(), 0);
    EXPECT_EQ(b.ports.usb_programmer_count(), 0);
    EXPECT_EQ(b.ports.ethernet_count(), 0);
    // COM1 is missing here as well, unlike on the default board, where only 42 and up are reported
    // missing.
    for (PortNumber n = 41; n <= 44; ++n) EXPECT_NE(b.ports.missing_device(n), "") << n;
    EXPECT_TRUE(b.has_line("No debug interface found"));
    // 21 and 62's neighbour 61 both open on the default board, so the refusal comes from the
    // interfaces being off and not from the numbers.
    EXPECT_FALSE(b.ports.open_port_number(21));
    EXPECT_FALSE(b.ports.open_port_number(61));
}

} // namespace
} // namespace varnok::hcs08::bdm
