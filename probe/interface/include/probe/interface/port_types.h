#pragma once
// The kinds of debug interface, as one table. Every reachable interface has one port number
// 1 to 119 whose range says what it is; the row of that range holds everything the layers
// above ask of such an interface: its numbers and scan bit, the names each family's
// connection dialog and the programs over the target libraries give it, how the port list
// opens it, and what it can do. Callers ask a row's capabilities instead of naming kinds.
#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace varnok {

using PortNumber = std::uint16_t;

inline constexpr PortNumber kMaxPortNumber = 119;
inline constexpr int kParallelSlots = 5;
inline constexpr int kPciCards = 6;
inline constexpr int kMaxUsbCables = 19;
inline constexpr int kSerialPorts = 4;
inline constexpr int kMaxEthernetEntries = 39;
inline constexpr int kMaxUsbProgrammers = 19;

// The six classes of port, in port-number order: the key of a row.
enum class TransportKind : std::uint8_t {
    parallel = 0,
    pci_card = 1,
    usb_cable = 2,
    serial_programmer = 3,
    ethernet_programmer = 4,
    usb_programmer = 5,
};
inline constexpr std::size_t kCableKindCount = 6;

// How the bytes travel (the packet layer's transport byte): the register handshake of a
// parallel port or the PCI card, USB packets, or a stand-alone programmer's command streams.
enum class InterfaceKind : std::uint8_t {
    parallel = 0,
    usb_cable = 1,
    programmer = 2,
};
inline constexpr std::array<InterfaceKind, 3> kInterfaceKinds = {InterfaceKind::parallel, InterfaceKind::usb_cable,
                                                                 InterfaceKind::programmer};

// Item index of the HCS08 connection dialog's interface box (desktop key
// "interface_selection"); the other dialogs number their own items.
enum class InterfaceSelection : std::int32_t {
    parallel = 0,
    usb_cable = 1,
    serial_programmer = 2,
    ethernet_programmer = 3,
    usb_programmer = 4,
};

// Bits of the scan mask: which classes the port box lists.
namespace scan_mask {
inline constexpr std::uint8_t parallel = 1;
inline constexpr std::uint8_t pci_card = 2;
inline constexpr std::uint8_t usb_cable = 4;
inline constexpr std::uint8_t serial_programmer = 8;
inline constexpr std::uint8_t ethernet_programmer = 16;
inline constexpr std::uint8_t usb_programmer = 32;
} // namespace scan_mask

// Whose connection dialog lists an interface: the HCS08 builds, the ColdFire V1 builds, the
// ColdFire V2/V3/V4 builds.
enum class DialogFamily : std::uint8_t { hcs08, cfv1, cfv234 };
inline constexpr std::size_t kDialogFamilies = 3;

// An interface's item in one family's interface box: its text (empty: no item of its own)
// and the classes the item lists besides its own.
struct CableItem {
    std::string_view text;
    std::uint8_t also_lists = 0;
};

// The BDM speed list a connection dialog shows for an interface.
struct ShiftSpeedList {
    std::string_view label;
    // The shift clock of speed index i; null: no list, the port's wait states instead.
    std::uint32_t (*hz)(int index) = nullptr;
    // The note that the speed index takes effect only after the algorithm's header commands.
    bool note = false;
};

// How the libraries' programs count ports of a class.
enum class LibraryCount : std::uint8_t {
    present,         // every port the scan found
    from_the_first,  // from the first up to the first one missing (the library counts them)
};

class PortList;
struct CableKind;

// How the port list reaches one class of port: opening port n (index k in its class),
// letting it go for another program and taking it back, and the texts of its line. Each
// class's functions live with the port list.
struct PortTransport {
    bool (*open)(PortList& ports, PortNumber n, int index);
    // Null: the class holds nothing to let go (or take back). `release` says whether it let
    // go; `reacquire` whether the port counts as taken back.
    bool (*release)(PortList& ports);
    bool (*reacquire)(PortList& ports, int index);
    std::string (*address_text)(const PortList& ports, PortNumber n, int index, std::uint32_t address);
    std::string (*line)(const PortList& ports, const CableKind& kind, PortNumber n, int index, std::uint32_t address);
    // Null: a port of the class is listed only when found. Otherwise the class is offered
    // whether or not its device is there, and this says why port n cannot be had on this
    // machine (empty: it can).
    std::string (*missing)(PortList& ports, PortNumber n, int index) = nullptr;
};

// One class of debug interface.
struct CableKind {
    TransportKind transport;
    InterfaceKind link;

    // ---- numbers ----
    PortNumber first;            // the range it covers
    PortNumber last;
    PortNumber numbered_first;   // the numbers handed out (e.g. 21 for USB cable 1)
    PortNumber numbered_last;
    std::uint8_t scan_bit;
    std::int32_t library_type;   // the libraries' interface type: port n, 10+n, 20+n, 40+n, 100+n, 60+n
    LibraryCount library_count;

    // ---- names ----
    InterfaceSelection selection;                     // the HCS08 dialog's item it comes under
    std::array<CableItem, kDialogFamilies> items;     // by DialogFamily
    std::string_view library_name;   // in the interface list of a program over the libraries
    std::string_view programmer_interface;  // the programmer's "interface=" word
    std::string_view port_prefix;    // its port's short name before the index ("LPT")
    std::string_view port_name;      // the device its line names ("Parallel Port"); empty: the device's own
    std::string_view undetected;     // the port box's note when the scan finds none of the class
    int box_position;                // where the port box lists the class

    // ---- behaviour ----
    const PortTransport* port;       // how the port list opens it
    ShiftSpeedList speeds;

    // ---- capabilities ----
    bool card;              // the parallel registers belong to the PCI card, listed whether or not it answered
    bool without_dialog;    // listed when the program has no connection dialog
    bool needs_address;     // reached by an IP address the user may give
    bool embedded_boards;   // may sit on an evaluation board: the box names it short and marks DEMO boards
    bool power_relays;      // switches the target's supply through its own relays
    bool target_voltage;    // measures the target's supply voltage
    bool cable_memory;      // its firmware's flash words are read and written by cable commands
    bool ms_delays;         // its delay-and-sync escape counts milliseconds, not 2.67 MHz ticks
    bool request_blocks;    // blocks travel inside programmer requests: own sizes, secured HCS08 targets from 6.25
    bool starts_routines;   // starts a target routine from one escape that carries its registers
    bool speed_index;       // the speed index (PCI_DELAY) applies to it in the HCS08 builds
    bool programmer_port_digit;  // the programmer takes its port as the digit of its name ("LPT2": 2)

    // The framing its bytes travel in.
    constexpr bool register_handshake() const { return link == InterfaceKind::parallel; }
    constexpr bool usb_packets() const { return link == InterfaceKind::usb_cable; }
    constexpr bool programmer_requests() const { return link == InterfaceKind::programmer; }
    // The port's index in its class (n, n - 10, n - 20, n - 40, n - 60 or n - 100).
    constexpr int index_of(PortNumber n) const { return n - (numbered_first - 1); }
};

// Every row, in port-number order.
std::span<const CableKind, kCableKindCount> cable_kinds();
const CableKind& cable_kind(TransportKind transport);
// The row of port n's range; null for 0 and numbers above 119.
const CableKind* cable_kind_of_port(int n);
// The row of a library interface type; null for a number that is no type.
const CableKind* cable_kind_of_library_type(std::int32_t type);
// The rows in the port box's order.
std::vector<const CableKind*> cable_kinds_in_box_order();

// Index inside its range; 0 when invalid.
int port_index_in_range(PortNumber n);
// The port number of a library interface type and index; 0 when the index is outside the
// numbered entries of that type.
PortNumber port_number_for(std::int32_t library_type, int index);

// One item of a family's interface box: its text, the classes it lists and the row that
// leads it.
struct InterfaceItem {
    InterfaceSelection selection;
    std::string_view text;
    std::uint8_t mask;
    const CableKind* kind;
};
const std::vector<InterfaceItem>& interface_items(DialogFamily family);
// The classes a program over the libraries lists by their library names, in type order.
std::vector<const CableKind*> library_interface_kinds();
// Without a connection dialog: the classes listed.
std::uint8_t scan_mask_without_dialog();

// The shift speed each link's interfaces get, in a record with one member per link.
template <class Speeds>
constexpr auto& speed_of(Speeds& speeds, InterfaceKind link) {
    switch (link) {
    case InterfaceKind::usb_cable: return speeds.usb;
    case InterfaceKind::programmer: return speeds.programmer;
    case InterfaceKind::parallel: break;
    }
    return speeds.pci;
}

} // namespace varnok
