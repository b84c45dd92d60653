// Port list, scan, texts, registry values and opening.
#include <gtest/gtest.h>

#include <deque>

#include "probe/interface/port_list.h"
#include "test_support.h"

namespace varnok {
namespace {

using test::FakeParallelProvider;
using test::FakeSerialProvider;
using test::FakeUsb;
using test::StatusLines;
using test::TempDir;

// Datagrams scripted in advance; every send is recorded.
class ScriptedUdpSocket final : public UdpSocket {
public:
    // Holds references to the provider's queues, so the provider must outlive the socket. Answers
    // queued after the bind are still received, and sends stay readable after the socket is gone.
    ScriptedUdpSocket(std::deque<UdpDatagram>& inbox, std::vector<std::vector<std::uint8_t>>& sent)
        : inbox_(inbox), sent_(sent) {}
    std::uint16_t local_port() const override { return 4369; }
    bool set_broadcast(bool) override { return true; }
    bool send_to(const UdpEndpoint&, std::span<const std::uint8_t> d) override {
        sent_.emplace_back(d.begin(), d.end());
        return true;
    }
    // With nothing queued it returns a default datagram at once. It neither waits for the time-out
    // nor moves the virtual clock.
    UdpDatagram receive_from(std::size_t, std::chrono::milliseconds) override {
        if (inbox_.empty()) return {};
        UdpDatagram d = std::move(inbox_.front());
        inbox_.pop_front();
        return d;
    }
    const std::string& last_error() const override { return error_; }

private:
    std::deque<UdpDatagram>& inbox_;
    std::vector<std::vector<std::uint8_t>>& sent_;
    std::string error_;
};

class ScriptedUdpProvider final : public UdpSocketProvider {
public:
    std::deque<UdpDatagram> inbox;
    std::vector<std::vector<std::uint8_t>> sent;
    // Succeeds for whatever port and address are asked. Sockets bound one after another share the
    // same inbox and the same send log.
    OpenResult<UdpSocket> bind(std::uint16_t, const std::string&) override {
        return OpenResult<UdpSocket>::success(std::make_unique<ScriptedUdpSocket>(inbox, sent));
    }
    // Queues one discovery reply: six header bytes, then the text without a terminator, so the
    // datagram's size alone marks where the text ends. Answers must be queued before the scan that
    // is to find them.
    void answer(const std::string& from, const std::string& text) {
        UdpDatagram d;
        d.status = UdpReceiveStatus::datagram;
        d.from = {from, 8738};
        d.data = {0, 3, 0, 1, 0, 0};
        d.data.insert(d.data.end(), text.begin(), text.end());
        inbox.push_back(std::move(d));
    }
};

class Box final : public PortBoxHost {
public:
    std::uint8_t mask = 0xFF;
    std::vector<std::string> lines;
    int scanning_shows = 0;
    std::uint8_t scan_mask() const override { return mask; }
    // Counts only the calls that show the notice, not those that hide it.
    void show_scanning(bool visible) override { scanning_shows += visible ? 1 : 0; }
    void set_port_lines(const std::vector<std::string>& l) override { lines = l; }
};

// Member order matters: holder, link and sap keep references to the fakes above them, so those
// must be built first and destroyed last. The directory comes before the settings file that lives
// in it.
struct Rig {
    TempDir dir;
    VirtualClock clock;
    StatusLines status;
    SharedSettings registry{dir.path() / "registry.ini"};
    FakeParallelProvider parallel;
    FakeSerialProvider serial{clock};
    ScriptedUdpProvider udp;
    FakeUsb usb;
    SafeUserPrompt prompt;
    SerialHolder holder{serial, clock, &registry, status.sink()};
    UdpLink link{udp, clock, {}, status.sink(), 100};
    SapLink sap{holder, link, usb, prompt, clock, status.sink()};
    std::unique_ptr<PortList> ports;
    Box box;

    Rig() { make(); }
    // Hands the list pointers to the rig's own members, so the rig must stay in place while the
    // list exists. The save and load callbacks are left empty here.
    void make() {
        PortListServices s;
        s.port_io = &parallel;
        s.serial = &serial;
        s.usb = &usb;
        s.registry = &registry;
        s.programmer = &sap;
        s.status = status.sink();
        s.clock = &clock;
        ports = std::make_unique<PortList>(std::move(s));
    }
    // Sets the mask before the list learns of the host, so the list can never read the default
    // 0xFF first.
    void with_box(std::uint8_t mask) {
        box.mask = mask;
        ports->set_port_box_host(&box);
    }
};

TEST(PortList, NoHardwareListsOnlyTheSpecifiedPlaceholdersAndSaysSo) {
    Rig rig;
    rig.with_box(scan_mask::parallel);
    rig.ports->scan_interfaces();
    EXPECT_EQ(rig.box.lines, std::vector<std::string>{"LPT1 : Parallel Port 1 (Not Detected)"});
    EXPECT_TRUE(rig.status.contains("No debug interface found"));
    for (std::uint8_t mask : {scan_mask::usb_cable, scan_mask::ethernet_programmer, scan_mask::usb_programmer}) {
        rig.box.mask = mask;
        // No new scan is needed after a change of mask: filling the box reads the mask again and
        // rebuilds the lines from what is already known.
        rig.ports->fill_port_box();
        EXPECT_TRUE(rig.box.lines.empty()) << int(mask);
    }
    // COM1 to COM4 are always offered.
    rig.box.mask = scan_mask::serial_programmer;
    rig.ports->fill_port_box();
    EXPECT_EQ(rig.box.lines, (std::vector<std::string>{"COM1 : Serial Port 1", "COM2 : Serial Port 2",
                                                        "COM3 : Serial Port 3", "COM4 : Serial Port 4"}));
    // Being listed does not mean being present. LPT1 and COM1 both have a line in the box, yet
    // opening them fails because nothing stands behind them.
    EXPECT_FALSE(rig.ports->open_port_number(1));
    EXPECT_FALSE(rig.ports->open_port_number(41));
    EXPECT_EQ(rig.ports->open_port(), 0);
    // The status says which device is missing.
    EXPECT_TRUE(rig.status.contains("COM1 : no device /dev/ttyS0 on this machine."));
}

TEST(PortList, PortTextsForEveryRange) {
    Rig rig;
    rig.usb.cables = {{"USB-OV-12 : HCS08 Orvane", "VNK3001"}};
    rig.usb.programmers = {"PRO-0001"};
    // Stored before the scan, because the scan is what turns registry addresses into Ethernet
    // entries.
    rig.registry.write_string(kEthernetIpKey, virtual_ip_name(1), "10.0.0.5");
    rig.ports->scan_interfaces();
    // The number picks the class and the index within it: USB cables start at 21 and USB
    // programmers at 101, so 119 prints as USB19. The address is printed only for parallel ports
    // and the card; elsewhere 256 stands for present and 0 for not detected. The number is checked
    // first, so port 0 is invalid even with address 256.
    struct Row {
        int n;
        std::uint32_t address;
        const char* text;
    };
    const Row rows[] = {
        {1, 0x378, "LPT1 : Parallel Port 1 (Address $0378)"},
        {2, 0, "LPT2 : Parallel Port 2 (Not Detected)"},
        {11, 0xF0001000, "PCI1 : BDM Brintle Card 1 (Address $F0001000)"},
        {16, 0, "PCI6 : BDM Brintle Card 6 (Not Detected)"},
        {21, 256, "USB1 : USB-OV-12 : HCS08 Orvane (VNK3001)"},
        {22, 0, "USB2 : Not Detected."},
        {41, 256, "COM1 : Serial Port 1"},
        {44, 0, "COM4 : Serial Port 4 (Not Detected)"},
        {61, 256, "10.0.0.5  :  User Specified"},
        {62, 0, "Ethernet Device : Not Detected."},
        {101, 256, "USB1 : Vortra Pro (PRO-0001)"},
        {119, 0, "USB19 : Not Detected."},
        {0, 256, "Port0 is Invalid."},
        {120, 256, "Port120 is Invalid."},
    };
    for (const Row& r : rows) EXPECT_EQ(rig.ports->port_text(r.n, r.address), r.text) << r.n;
    EXPECT_EQ(rig.ports->port_description_text(200), "Port200 is Invalid.");
    // The lookups fail in different ways: a bad position gives port 0, a number outside 1 to 119
    // gives position -1, and a valid number without a line in the box, such as 5, gives 255.
    EXPECT_EQ(rig.ports->port_number_at(-1), 0);
    EXPECT_EQ(rig.ports->port_list_position(120), -1);
    EXPECT_EQ(rig.ports->port_list_position(0), -1);
    EXPECT_EQ(rig.ports->port_list_position(5), 255);
}

TEST(PortList, ParallelSlotsComeFromTheProviderThenRegistryThenCommandLine) {
    Rig rig;
    // The provider fills slot 1 and the registry slot 3. That leaves slot 2 as the first gap,
    // which is where the command-line address must land.
    rig.parallel.ports = {{1, 0x378, "/dev/parport0"}};
    rig.registry.write_int(kParallelPortKey, virtual_lpt_name(3), 0x3BC);
    rig.ports->set_command_line_lpt_address(0x278);
    rig.ports->scan_interfaces();
    EXPECT_EQ(rig.ports->port_address(1), 0x378u);
    EXPECT_FALSE(rig.ports->from_registry(1));
    // The command-line address takes the first empty slot and is stored for every program.
    EXPECT_EQ(rig.ports->port_address(2), 0x278u);
    // The address came from the command line, but since it has been stored it now counts as a
    // registry entry.
    EXPECT_TRUE(rig.ports->from_registry(2));
    EXPECT_EQ(rig.registry.read_int(kParallelPortKey, virtual_lpt_name(2), 0), 0x278);
    EXPECT_EQ(rig.ports->port_address(3), 0x3BCu);
    EXPECT_EQ(rig.ports->parallel_count(), 3);

    // Already present before the first empty slot: not stored again.
    Rig again;
    again.parallel.ports = {{1, 0x378, "/dev/parport0"}};
    // The search for a free slot meets 0x378 in slot 1 before it reaches the empty slot 2, so it
    // stops there. Slot 2 stays empty and no registry value is written.
    again.ports->set_command_line_lpt_address(0x378);
    again.ports->scan_interfaces();
    EXPECT_EQ(again.ports->port_address(2), 0u);
    EXPECT_EQ(again.registry.value_names(kParallelPortKey).size(), 0u);
}

TEST(PortList, EthernetEntriesMergeDiscoveryAndStoredAddresses) {
    Rig rig;
    // The second comma field must be 0 for the reply to be accepted and the third is the name
    // shown. A further field, here x, does not reach the line.
    rig.udp.answer("10.0.0.9", std::string("VNK,0,Bench PRO,x"));
    rig.udp.answer("10.0.0.10", std::string("VNK,0,Lab PRO"));
    rig.udp.answer("10.0.0.11", std::string("VNK,3,Other kind"));   // not a programmer of this family
    // The first stored address repeats a discovered one. The third repeats the second with blanks
    // around it, so it is recognised as a duplicate only once it is trimmed.
    rig.registry.write_string(kEthernetIpKey, virtual_ip_name(1), "10.0.0.9");
    rig.registry.write_string(kEthernetIpKey, virtual_ip_name(2), "192.168.1.7");
    rig.registry.write_string(kEthernetIpKey, virtual_ip_name(3), " 192.168.1.7 ");
    rig.with_box(scan_mask::ethernet_programmer);
    rig.ports->scan_interfaces();
    // Sorted as text, so ".10" comes before ".9"; the stored duplicate of a discovered
    // address keeps the discovery description; a stored address twice is one entry.
    EXPECT_EQ(rig.box.lines, (std::vector<std::string>{"10.0.0.10  :  Lab PRO", "10.0.0.9  :  Bench PRO",
                                                        "192.168.1.7  :  User Specified"}));
    PortNumber n = 0;
    // With false the call only looks the address up. It is the third entry, so the number is 61 +
    // 2 = 63.
    rig.ports->add_ip_to_port_list("192.168.1.7", n, false);
    EXPECT_EQ(n, 63);
    // The 5 is a marker: looking up an unknown address without adding it must leave the caller's
    // number as it was.
    n = 5;
    rig.ports->add_ip_to_port_list("172.16.0.1", n, false);
    EXPECT_EQ(n, 5);
    rig.ports->add_ip_to_port_list(" 172.16.0.1 ", n, true);
    EXPECT_EQ(n, 64);
    EXPECT_EQ(rig.ports->ethernet_address_text(64), "172.16.0.1");
}

TEST(PortList, UsbCableLinesDropTheModelPrefixAndMarkDemoBoards) {
    Rig rig;
    // The part up to the colon is the model prefix and is cut off. The third description has no
    // colon and is shown whole.
    rig.usb.cables = {{"USB-OV-12 REF : HCS08 DEMO", "A1"}, {"USB-OV-12 : HCS08 Orvane", "B2"}, {"HCS08 Orvane", "C3"}};
    rig.with_box(scan_mask::usb_cable);
    rig.ports->scan_interfaces();
    EXPECT_EQ(rig.box.lines, (std::vector<std::string>{"USB1 : HCS08 DEMO (A1) *", "USB2 : HCS08 Orvane (B2)",
                                                        "USB3 : HCS08 Orvane (C3)"}));
    // Positions in the box count from 0 while cable numbers start at 21, so position 1 is port 22
    // and port 23 is at position 2.
    EXPECT_EQ(rig.ports->port_number_at(1), 22);
    EXPECT_EQ(rig.ports->port_list_position(23), 2);
}

TEST(PortList, TheBoxListsEveryClassInItsOwnOrder) {
    Rig rig;
    // Only LPT2 is found, which shows that the LPT1 placeholder still comes first and that the
    // empty slots after LPT2 get no line.
    rig.parallel.ports = {{2, 0x278, "/dev/parport1"}};
    rig.usb.cables = {{"HCS08 Orvane", "A1"}};
    rig.usb.programmers = {"PRO-0001"};
    rig.serial.devices = {"/dev/ttyS1"};
    rig.registry.write_string(kEthernetIpKey, virtual_ip_name(1), "10.0.0.5");
    rig.with_box(0xFF);
    rig.ports->scan_interfaces();
    // LPT1 and the card's channels are listed whether found or not; the Ethernet
    // programmers come before the serial ones.
    const std::vector<std::string> lines{
        "LPT1 : Parallel Port 1 (Not Detected)",   "LPT2 : Parallel Port 2 (Address $0278)",
        "PCI1 : BDM Brintle Card 1 (Not Detected)", "PCI2 : BDM Brintle Card 2 (Not Detected)",
        "PCI3 : BDM Brintle Card 3 (Not Detected)", "PCI4 : BDM Brintle Card 4 (Not Detected)",
        "PCI5 : BDM Brintle Card 5 (Not Detected)", "PCI6 : BDM Brintle Card 6 (Not Detected)",
        "USB1 : HCS08 Orvane (A1)",                 "10.0.0.5  :  User Specified",
        "COM1 : Serial Port 1",                     "COM2 : Serial Port 2",
        "COM3 : Serial Port 3",                     "COM4 : Serial Port 4",
        "USB1 : Vortra Pro (PRO-0001)"};
    EXPECT_EQ(rig.box.lines, lines);
    // The box order is not numeric, since 61 stands before 41 and the unused numbers are skipped.
    // A position therefore cannot be computed from a port number, and the two lookups must be
    // exact inverses of each other.
    const PortNumber listed[] = {1, 2, 11, 12, 13, 14, 15, 16, 21, 61, 41, 42, 43, 44, 101};
    for (std::size_t i = 0; i < std::size(listed); ++i) {
        EXPECT_EQ(rig.ports->port_number_at(static_cast<int>(i)), listed[i]) << i;
        EXPECT_EQ(rig.ports->port_list_position(listed[i]), static_cast<int>(i)) << listed[i];
    }
    // What the libraries count of each class: the ports found (the serial ports, always
    // offered, are counted by the libraries themselves).
    struct Count {
        TransportKind transport;
        int found;
    } counts[] = {{TransportKind::parallel, 1},          {TransportKind::pci_card, 0},
                  {TransportKind::usb_cable, 1},         {TransportKind::serial_programmer, 4},
                  {TransportKind::ethernet_programmer, 1}, {TransportKind::usb_programmer, 1}};
    // Counts and lines differ: two parallel lines but one port found, six card lines but none
    // found, and four serial ports although only /dev/ttyS1 exists.
    for (const Count& c : counts)
        EXPECT_EQ(rig.ports->present_count(cable_kind(c.transport)), c.found) << static_cast<int>(c.transport);
}

TEST(PortList, SerialPortsAreOfferedAndNameTheirMissingDevices) {
    Rig rig;
    rig.serial.devices = {"/dev/ttyS0", "/dev/ttyS2"};
    rig.with_box(scan_mask::serial_programmer);
    rig.ports->scan_interfaces();
    EXPECT_EQ(rig.box.lines.size(), 4u);
    // One serial device that exists is enough to keep the message away, even when no other class
    // has anything.
    EXPECT_FALSE(rig.status.contains("No debug interface found"));
    EXPECT_EQ(rig.ports->missing_device(41), "");
    // Without a mapping COMn stands for /dev/ttyS(n-1), so COM2 needs /dev/ttyS1, which this rig
    // lacks.
    EXPECT_EQ(rig.ports->missing_device(42),
              "COM2 : no device /dev/ttyS1 on this machine. Name COM2's device in [Serial Ports] of registry.ini.");
    EXPECT_EQ(rig.ports->missing_device(43), "");
    // Other classes are listed only when found: nothing is missing.
    EXPECT_EQ(rig.ports->missing_device(21), "");

    // A mapping in [Serial Ports] moves COM2 to another device.
    Rig mapped;
    mapped.serial.devices = {"/dev/ttyUSB0"};
    mapped.registry.write_string(kSerialPortsKey, "COM2", "/dev/ttyUSB0");
    mapped.with_box(scan_mask::serial_programmer);
    mapped.ports->scan_interfaces();
    EXPECT_EQ(mapped.ports->missing_device(42), "");
    // Only COM2 was mapped. COM1 keeps its default path, and that device is not in the provider's
    // list.
    EXPECT_EQ(mapped.ports->missing_device(41),
              "COM1 : no device /dev/ttyS0 on this machine. Name COM1's device in [Serial Ports] of registry.ini.");
}

TEST(PortList, OpeningSetsTransportRegistersAndKinds) {
    Rig rig;
    rig.parallel.ports = {{1, 0x378, "/dev/parport0"}};
    rig.usb.cables = {{"HCS08 Orvane", "C3"}};
    rig.ports->scan_interfaces();

    ASSERT_TRUE(rig.ports->open_port_number(1));
    EXPECT_EQ(rig.ports->transport_kind(), TransportKind::parallel);
    EXPECT_EQ(rig.ports->interface_kind(), InterfaceKind::parallel);
    // The data register is the port's base address and the control register lies two above it:
    // 0x378 + 2 = 0x37A. The status register between them, 0x379, is read below.
    EXPECT_EQ(rig.ports->data_register(), 0x378);
    EXPECT_EQ(rig.ports->control_register(), 0x37A);
    EXPECT_EQ(rig.parallel.state.claims, 1);
    // The packet layer's register writes reach the claimed port.
    rig.ports->port_access().port_out_byte(0x37A, 7);
    ASSERT_EQ(rig.parallel.state.writes.size(), 1u);
    EXPECT_EQ(rig.parallel.state.writes[0], std::make_pair(ParallelRegister::control, std::uint8_t{7}));
    EXPECT_EQ(rig.ports->port_access().port_in_byte(0x379), 0x78);

    // Opening the open port again does nothing.
    ASSERT_TRUE(rig.ports->open_port_number(1));
    // A second open of the device would show here as 2.
    EXPECT_EQ(rig.parallel.state.opens, 1);

    // Moving to another port closes the current one first, so the claim on the parallel port is
    // not held while the cable is in use.
    ASSERT_TRUE(rig.ports->open_port_number(21));
    EXPECT_EQ(rig.parallel.state.releases, 1);  // the parallel port was given back
    EXPECT_EQ(rig.ports->transport_kind(), TransportKind::usb_cable);
    EXPECT_EQ(rig.ports->interface_kind(), InterfaceKind::usb_cable);
    // A cable has no I/O address, so the register is the presence mark 256. Port 21 is the first
    // of its range and therefore opens cable 1.
    EXPECT_EQ(rig.ports->data_register(), 256);
    EXPECT_EQ(rig.usb.opened_cable, 1);
    EXPECT_EQ(rig.ports->open_usb_description(), "HCS08 Orvane");

    // Invalid, absent and PCI ports fail and leave the open port 0.
    for (PortNumber n : {0, 120, 2, 11, 22, 41, 61, 101}) {
        EXPECT_FALSE(rig.ports->open_port_number(n)) << n;
        EXPECT_EQ(rig.ports->open_port(), 0) << n;
    }
}

TEST(PortList, ParallelPortThatCannotBeClaimedFailsWithAReason) {
    Rig rig;
    rig.parallel.ports = {{1, 0x378, "/dev/parport0"}};
    rig.parallel.state.refuse_claim = true;
    // No scan has been run in this test: opening looks the port up by itself. The port exists, so
    // it is the refused claim that fails the open, and its reason goes into the status line.
    EXPECT_FALSE(rig.ports->open_port_number(1));
    EXPECT_EQ(rig.ports->open_port(), 0);
    EXPECT_TRUE(rig.status.contains("Cannot open LPT1 - Device or resource busy"));
}

TEST(PortList, ReleaseAndReacquireGiveThePortBackAndTakeItAgain) {
    Rig rig;
    int saves = 0, loads = 0;
    rig.parallel.ports = {{1, 0x378, "/dev/parport0"}};
    // This test builds its own list because the rig's has no save and load callbacks. Registry,
    // programmer and status sink are left unset, and opening a parallel port works without them.
    PortListServices s;
    s.port_io = &rig.parallel;
    s.serial = &rig.serial;
    s.usb = &rig.usb;
    s.clock = &rig.clock;
    s.save_settings = [&] { ++saves; };
    s.load_settings = [&] { ++loads; };
    PortList ports(std::move(s));
    ASSERT_TRUE(ports.open_port_number(1));
    ports.release_port();
    EXPECT_TRUE(ports.released());
    // Release gives up the claim but keeps the port object, which is what lets the reacquire below
    // claim it again without a new open.
    EXPECT_FALSE(ports.parallel_port()->claimed());
    ports.reacquire_port();
    EXPECT_FALSE(ports.released());
    EXPECT_TRUE(ports.parallel_port()->claimed());
    EXPECT_EQ(saves, 1);
    EXPECT_EQ(loads, 1);
    EXPECT_EQ(rig.usb.refreshes, 2);
}

TEST(PortList, PciCardSpeedWord) {
    Rig rig;
    EXPECT_EQ(rig.ports->pci_card_delay(), 10);
    rig.ports->set_pci_card_speed(0, 0x25);
    // The word has room only for the low bits: 0x25 loses its bit 5 and 0x05 is placed from bit 22
    // upwards.
    EXPECT_EQ(rig.ports->pci_card_speed_word(), 0x05u << 22);
    rig.ports->set_pci_card_speed(1, 3);
    // The delay reads back as the whole 0x25, neither cut to 0x05 as in the speed word nor
    // replaced by the 3 of the later call.
    EXPECT_EQ(rig.ports->pci_card_delay(), 0x25);
}

TEST(PortType, ConversionsAgree) {
    // The libraries' interface types: 1 parallel, 2 PCI card, 3 USB cable, 4 serial, 5 USB and
    // 6 Ethernet programmers.
    struct Case {
        // The index counts from 1 within its type, so type 3 with index 19 gives 21 + 19 - 1 = 39.
        // An index of 0, one past the last (serial 5) or an unknown type gives port 0.
        std::int32_t type;
        int index;
        PortNumber port;
    } cases[] = {{1, 2, 2}, {2, 1, 11}, {3, 19, 39}, {4, 4, 44}, {4, 5, 0},
                 {5, 1, 101}, {6, 39, 99}, {6, 0, 0}, {0, 1, 0}, {7, 1, 0}};
    for (const Case& c : cases) EXPECT_EQ(port_number_for(c.type, c.index), c.port) << c.type << "," << c.index;
    for (PortNumber n = 1; n <= kMaxPortNumber; ++n) {
        const CableKind* r = cable_kind_of_port(n);
        ASSERT_TRUE(r);
        // Each number from 1 to 119 belongs to a kind, but a kind's numbered ports can end
        // earlier: 45 is no COM port. Only numbers inside the numbered part can survive the round
        // trip.
        if (n >= r->numbered_first && n <= r->numbered_last) {
            EXPECT_EQ(port_number_for(r->library_type, port_index_in_range(n)), n);
        }
    }
    EXPECT_FALSE(cable_kind_of_port(0));
    EXPECT_FALSE(cable_kind_of_port(120));
}

// ---------------------------------------------------------------- registry values

TEST(PortRegistry, ValueNamesUseTheCharacterAfterTheDigits) {
    EXPECT_EQ(virtual_ip_name(1), "virtualip1");
    // The suffix is always a single character, '0' + n. For 10 that is the colon, which follows
    // '9' in ASCII, and for 11 the semicolon.
    EXPECT_EQ(virtual_ip_name(10), "virtualip:");
    EXPECT_EQ(virtual_ip_name(11), "virtualip;");
    EXPECT_EQ(virtual_lpt_name(5), "virtuallpt5");
}

TEST(PortRegistry, StoreIgnoresDuplicatesAndDeleteRenumbers) {
    TempDir dir;
    SharedSettings settings(dir.path() / "registry.ini");
    PortRegistry reg(&settings);
    // The third address equals the first once its blanks are trimmed, so four stores leave three
    // values.
    for (const char* ip : {"10.0.0.1", "10.0.0.2", " 10.0.0.1 ", "10.0.0.3"}) reg.store_ethernet_ip(ip);
    ASSERT_EQ(reg.count_ethernet_ips(), 3u);
    reg.delete_ethernet_ip("10.0.0.2");
    EXPECT_EQ(reg.count_ethernet_ips(), 2u);
    EXPECT_EQ(reg.read_virtual_ip(1), "10.0.0.1");
    // The entry after the deleted one moves down to index 2 and index 3 becomes empty, so the
    // stored addresses stay numbered from 1 without a gap.
    EXPECT_EQ(reg.read_virtual_ip(2), "10.0.0.3");
    EXPECT_EQ(reg.read_virtual_ip(3), "");
}

TEST(PortRegistry, RenumberingDoesNotDependOnTheFileOrder) {
    TempDir dir;
    SharedSettings settings(dir.path() / "registry.ini");
    // Written out of order, as another program might leave them.
    settings.write_string(kEthernetIpKey, virtual_ip_name(3), "10.0.0.3");
    settings.write_string(kEthernetIpKey, virtual_ip_name(1), "10.0.0.1");
    settings.write_string(kEthernetIpKey, virtual_ip_name(2), "10.0.0.2");
    settings.write_string(kEthernetIpKey, virtual_ip_name(10), "10.0.0.10");
    PortRegistry reg(&settings);
    reg.delete_ethernet_ip("10.0.0.1");
    std::vector<std::string> left;
    for (int q = 1; q <= static_cast<int>(reg.count_ethernet_ips()); ++q) left.push_back(reg.read_virtual_ip(q));
    EXPECT_EQ(left, (std::vector<std::string>{"10.0.0.2", "10.0.0.3", "10.0.0.10"}));
}

TEST(PortRegistry, WithoutSettingsEverythingIsEmpty) {
    PortRegistry reg(nullptr);
    // With no settings behind it the write is dropped without an error, and the read below gives
    // 0, the same as for an empty slot.
    reg.write_virtual_lpt(1, 0x378);
    EXPECT_EQ(reg.read_virtual_lpt(1), 0u);
    EXPECT_EQ(reg.count_ethernet_ips(), 0u);
}

} // namespace
} // namespace varnok
