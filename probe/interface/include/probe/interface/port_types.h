#pragma once
// Numbers and kinds of the debug interfaces: every reachable interface has one port number
// 1 to 119 whose range says what it is. Four orderings of the same classes exist (the open
// transport, the packet layer's transport byte, the libraries' port type and the connection
// dialog's selection); each is its own enum and the conversions go through one table.
#include <cstdint>
#include <optional>
#include <string_view>

namespace varnok {

using PortNumber = std::uint16_t;

inline constexpr PortNumber kMaxPortNumber = 119;
inline constexpr int kParallelSlots = 5;
inline constexpr int kPciCards = 6;
inline constexpr int kMaxUsbCables = 19;
inline constexpr int kSerialPorts = 4;
inline constexpr int kMaxEthernetEntries = 39;
inline constexpr int kMaxUsbProgrammers = 19;

// What `open_port_number` opened.
enum class TransportKind : std::uint8_t {
    parallel = 0,
    pci_card = 1,
    usb_cable = 2,
    serial_programmer = 3,
    ethernet_programmer = 4,
    usb_programmer = 5,
};

// The packet layer's transport byte.
enum class InterfaceKind : std::uint8_t {
    parallel = 0,     // parallel port or PCI card: register handshake
    usb_cable = 1,    // USB packets
    programmer = 2,   // stand-alone programmer command streams
};

// The libraries' interface type; with index n it gives port n, 10+n, 20+n, 40+n, 100+n, 60+n.
enum class PortType : std::uint8_t {
    parallel = 1,
    pci_card = 2,
    usb_cable = 3,
    serial_programmer = 4,
    usb_programmer = 5,
    ethernet_programmer = 6,
};

// Item index of the connection dialog's interface box (desktop key "interface_selection").
enum class InterfaceSelection : std::int32_t {
    parallel = 0,
    usb_cable = 1,
    serial_programmer = 2,
    ethernet_programmer = 3,
    usb_programmer = 4,
};
inline constexpr int kInterfaceSelectionCount = 5;

// Bits of the scan mask: which classes the port box lists.
namespace scan_mask {
inline constexpr std::uint8_t parallel = 1;
inline constexpr std::uint8_t pci_card = 2;
inline constexpr std::uint8_t usb_cable = 4;
inline constexpr std::uint8_t serial_programmer = 8;
inline constexpr std::uint8_t ethernet_programmer = 16;
inline constexpr std::uint8_t usb_programmer = 32;
// Without a connection dialog: parallel, PCI and USB cables.
inline constexpr std::uint8_t no_dialog = parallel | pci_card | usb_cable;
} // namespace scan_mask

// One port-number range: the numbers it covers, the ones actually numbered, and its kinds.
struct PortRange {
    PortNumber first;
    PortNumber last;
    PortNumber numbered_first;   // first number handed out (e.g. 21 for USB cable 1)
    PortNumber numbered_last;
    TransportKind transport;
    InterfaceKind interface_kind;
    PortType port_type;
    std::uint8_t mask_bit;
};

// The range holding n; empty for 0 and numbers above 119.
std::optional<PortRange> port_range(PortNumber n);
// Index inside its range (n, n - 10, n - 20, n - 40, n - 60 or n - 100); 0 when invalid.
int port_index_in_range(PortNumber n);
// The port number of a library port type and index; 0 when the index is outside the
// numbered entries of that type.
PortNumber port_number_for(PortType type, int index);

// The dialog's interface box: item texts, scan masks and transports, in item order.
struct InterfaceSelectionInfo {
    InterfaceSelection selection;
    std::string_view text;
    std::uint8_t mask;
    InterfaceKind transport;
};
const InterfaceSelectionInfo& interface_selection_info(InterfaceSelection selection);
// A stored selection, or empty when the value is no item index.
std::optional<InterfaceSelection> interface_selection_from_index(std::int32_t index);

} // namespace varnok
