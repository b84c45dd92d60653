/*
 * Answers questions about cables and ports from one constant table with a row per transport: by
 * key, by port number, by library type, by dialog family or in a display order. A compile-time
 * check ties each row's position to its key and makes the port ranges meet, and the lookups lean
 * on that. Row pointers handed out refer to static data, so nobody frees them and they stay valid
 * for the whole run. Port and library type lookups that find no row answer nullptr or 0, while
 * cable_kind falls back to the first row.
 */
#include "probe/interface/port_types.h"

#include <algorithm>
#include <cmath>

#include "port_transports.h"

namespace varnok {
namespace {

// Names two families share.
constexpr std::string_view kUsbCableItem = "USB HCS08/HCS12/CFV1 Orvane - USB Port";
constexpr std::string_view kProSerialItem = "Vortra PRO - Serial Port";
constexpr std::string_view kProEthernetItem = "Vortra PRO - Ethernet Port";
constexpr std::string_view kProUsbItem = "Vortra PRO - USB Port";
// Shared by the three programmer rows, so this word alone does not tell serial, Ethernet and USB
// apart.
constexpr std::string_view kProgrammerWord = "VORTRAPRO";
// Shared by the parallel and PCI card rows, which also have the same link kind.
constexpr std::string_view kParallelWord = "BDMORVANE";

// Used by both USB rows; the parallel, PCI card and serial rows take the driver text below, and
// the Ethernet row carries its own.
constexpr std::string_view kUndetectedUsb = "Undetected. Disconnect/Connect USB cable. Click Refresh List.";
constexpr std::string_view kUndetectedOther = "Undetected. Check Driver/Port Installation.";

constexpr std::string_view kShiftLabel = "BDM Debug Shift Freq : BDM_SPEED = ";
// Integer division drops the fraction, and a larger index gives a slower clock: index 0 gives
// 33000000 / 5 = 6600000 Hz, index 1 gives 33000000 / 7 = 4714285 Hz. The index must not be
// negative.
std::uint32_t card_shift_hz(int i) { return 33000000u / static_cast<std::uint32_t>(2 * i + 5); }
// Rounds to the nearest hertz where the other two formulas truncate: index 5 gives 1000000 / 6 =
// 166666.67, so 166667. The division is done in double for that reason.
std::uint32_t usb_shift_hz(int i) { return static_cast<std::uint32_t>(std::lround(1000000.0 / (i + 1))); }
// Same divisor as the card with a 50 MHz numerator: index 0 gives 10000000 Hz, index 1 gives
// 7142857 Hz.
std::uint32_t programmer_shift_hz(int i) { return 50000000u / static_cast<std::uint32_t>(2 * i + 5); }
constexpr ShiftSpeedList kProgrammerSpeeds{kShiftLabel, &programmer_shift_hz, true};

// Row order is part of the contract, because cable_kind indexes the table with the enum value.
// first and last claim every port number of a kind, while numbered_first and numbered_last bound
// the part that port_number_for can hand out: the serial programmer owns 40 to 59 but only 41 to
// 44 can be made from an index. The three entries of items follow the dialog families, and an
// empty text means that family does not list the cable. A new row needs its own box_position and
// library_type, since sorting and lookup go by them.
constexpr std::array<CableKind, kCableKindCount> kCableKinds{{
    {.transport = TransportKind::parallel,
     .link = InterfaceKind::parallel,
     .first = 1, .last = 9, .numbered_first = 1, .numbered_last = 5,
     .scan_bit = scan_mask::parallel,
     .library_type = 1,
     .library_count = LibraryCount::present,
     .selection = InterfaceSelection::parallel,
     .items = {{{"BDM Orvane - Parallel Port"},
                {},
                {"KORDELCFLV/KORDELCF, Connected via Parallel Port or BDM Brintle", scan_mask::pci_card}}},
     .library_name = {},
     .programmer_interface = kParallelWord,
     .port_prefix = "LPT", .port_name = "Parallel Port",
     .undetected = kUndetectedOther,
     .box_position = 0,
     .port = &port_transports::parallel,
     .speeds = {"PCI Brintle BDM Clock Freq : PCI_DELAY = ", nullptr, false},
     .card = false, .without_dialog = true, .needs_address = false, .embedded_boards = false,
     .power_relays = false, .target_voltage = true, .cable_memory = true, .ms_delays = false,
     .request_blocks = false, .starts_routines = false, .speed_index = true, .programmer_port_digit = true},
    {.transport = TransportKind::pci_card,
     .link = InterfaceKind::parallel,
     .first = 10, .last = 19, .numbered_first = 11, .numbered_last = 16,
     .scan_bit = scan_mask::pci_card,
     .library_type = 2,
     .library_count = LibraryCount::present,
     // Listed under the parallel cables' item where a dialog lists it at all.
     .selection = InterfaceSelection::parallel,
     .items = {},
     .library_name = {},
     .programmer_interface = kParallelWord,
     .port_prefix = "PCI", .port_name = "BDM Brintle Card",
     .undetected = kUndetectedOther,
     .box_position = 1,
     .port = &port_transports::pci_card,
     .speeds = {"PCI Brintle BDM Clock Freq : BDM_SPEED = ", &card_shift_hz, true},
     .card = true, .without_dialog = true, .needs_address = false, .embedded_boards = false,
     .power_relays = false, .target_voltage = true, .cable_memory = true, .ms_delays = false,
     .request_blocks = false, .starts_routines = false, .speed_index = true, .programmer_port_digit = true},
    {.transport = TransportKind::usb_cable,
     .link = InterfaceKind::usb_cable,
     .first = 20, .last = 39, .numbered_first = 21, .numbered_last = 39,
     .scan_bit = scan_mask::usb_cable,
     .library_type = 3,
     .library_count = LibraryCount::present,
     .selection = InterfaceSelection::usb_cable,
     .items = {{{kUsbCableItem}, {kUsbCableItem}, {"USB ColdFire Orvane (USB-OV-CF)"}}},
     .library_name = "VNK Orvane / DEMO board (USB)",
     .programmer_interface = "USBORVANE",
     .port_prefix = "USB", .port_name = {},
     .undetected = kUndetectedUsb,
     .box_position = 2,
     .port = &port_transports::usb_cable,
     .speeds = {kShiftLabel, &usb_shift_hz, false},
     .card = false, .without_dialog = true, .needs_address = false, .embedded_boards = true,
     .power_relays = false, .target_voltage = true, .cable_memory = true, .ms_delays = false,
     .request_blocks = false, .starts_routines = false, .speed_index = false, .programmer_port_digit = false},
    {.transport = TransportKind::serial_programmer,
     .link = InterfaceKind::programmer,
     .first = 40, .last = 59, .numbered_first = 41, .numbered_last = 44,
     .scan_bit = scan_mask::serial_programmer,
     .library_type = 4,
     .library_count = LibraryCount::from_the_first,
     .selection = InterfaceSelection::serial_programmer,
     .items = {{{kProSerialItem}, {kProSerialItem}, {"Vortra MAX - Serial Port"}}},
     .library_name = "Vortra Pro - Serial Port",
     .programmer_interface = kProgrammerWord,
     .port_prefix = "COM", .port_name = "Serial Port",
     .undetected = kUndetectedOther,
     .box_position = 4,
     .port = &port_transports::serial_programmer,
     .speeds = kProgrammerSpeeds,
     .card = false, .without_dialog = false, .needs_address = false, .embedded_boards = false,
     .power_relays = true, .target_voltage = false, .cable_memory = false, .ms_delays = true,
     .request_blocks = true, .starts_routines = true, .speed_index = true, .programmer_port_digit = false},
    {.transport = TransportKind::ethernet_programmer,
     .link = InterfaceKind::programmer,
     .first = 60, .last = 99, .numbered_first = 61, .numbered_last = 99,
     .scan_bit = scan_mask::ethernet_programmer,
     .library_type = 6,
     .library_count = LibraryCount::present,
     .selection = InterfaceSelection::ethernet_programmer,
     .items = {{{kProEthernetItem}, {kProEthernetItem}, {"Vortra MAX - Ethernet Port"}}},
     .library_name = "Vortra Pro - Ethernet Port",
     .programmer_interface = kProgrammerWord,
     .port_prefix = {}, .port_name = {},
     .undetected = "Undetected. Check Power/Connections. Click Refresh List.",
     .box_position = 3,
     .port = &port_transports::ethernet_programmer,
     .speeds = kProgrammerSpeeds,
     .card = false, .without_dialog = false, .needs_address = true, .embedded_boards = false,
     .power_relays = true, .target_voltage = false, .cable_memory = false, .ms_delays = true,
     .request_blocks = true, .starts_routines = true, .speed_index = true, .programmer_port_digit = false},
    {.transport = TransportKind::usb_programmer,
     .link = InterfaceKind::programmer,
     .first = 100, .last = 119, .numbered_first = 101, .numbered_last = 119,
     .scan_bit = scan_mask::usb_programmer,
     .library_type = 5,
     .library_count = LibraryCount::present,
     .selection = InterfaceSelection::usb_programmer,
     .items = {{{kProUsbItem}, {kProUsbItem}, {"Vortra MAX - USB Port"}}},
     .library_name = "Vortra Pro - USB Port",
     .programmer_interface = kProgrammerWord,
     .port_prefix = "USB", .port_name = "Vortra Pro",
     .undetected = kUndetectedUsb,
     .box_position = 5,
     .port = &port_transports::usb_programmer,
     .speeds = kProgrammerSpeeds,
     .card = false, .without_dialog = false, .needs_address = false, .embedded_boards = false,
     .power_relays = true, .target_voltage = false, .cable_memory = false, .ms_delays = true,
     .request_blocks = true, .starts_routines = true, .speed_index = true, .programmer_port_digit = false},
}};

// Evaluated at compile time only. It compares first and last but not the numbered ranges, so those
// have to be checked by eye when a row changes.
constexpr bool rows_in_key_order() {
    for (std::size_t i = 0; i < kCableKinds.size(); ++i)
        if (static_cast<std::size_t>(kCableKinds[i].transport) != i) return false;
    // Each range must start right after the previous one ends, for example 20 after 19; a gap
    // would leave port numbers without a row and an overlap would hide part of the later row.
    for (std::size_t i = 1; i < kCableKinds.size(); ++i)
        if (kCableKinds[i].first != kCableKinds[i - 1].last + 1) return false;
    return kCableKinds.front().first == 1 && kCableKinds.back().last == kMaxPortNumber;
}
static_assert(rows_in_key_order(), "rows follow their key and cover 1 to 119 without a gap");

// Builds one family's list in table order, using the enum value as the index into each row's
// items.
std::vector<InterfaceItem> items_of(DialogFamily family) {
    const auto f = static_cast<std::size_t>(family);
    std::vector<InterfaceItem> items;
    for (const CableKind& k : kCableKinds) {
        const CableItem& item = k.items[f];
        if (item.text.empty()) continue;
        // The item's scan mask is the row's own bit plus whatever else the item covers. In the
        // third family the parallel item adds the PCI card bit, so choosing it scans for both
        // although the PCI card row lists no item of its own.
        items.push_back({k.selection, item.text, static_cast<std::uint8_t>(k.scan_bit | item.also_lists), &k});
    }
    return items;
}

} // namespace

std::span<const CableKind, kCableKindCount> cable_kinds() { return kCableKinds; }

// A key outside the table gives the parallel row instead of reading past the end, so the result is
// a valid reference but no proof that the key was valid.
const CableKind& cable_kind(TransportKind transport) {
    const auto i = static_cast<std::size_t>(transport);
    return kCableKinds[i < kCableKinds.size() ? i : 0];
}

// Both ends of a range belong to it: 19 is a PCI card port and 20 a USB cable port. Numbers below
// 1 or above 119 give nullptr, which callers must test.
const CableKind* cable_kind_of_port(int n) {
    for (const CableKind& k : kCableKinds)
        if (n >= k.first && n <= k.last) return &k;
    return nullptr;
}

// Library types do not follow row order (Ethernet is 6 and the USB programmer after it is 5), so
// this searches rather than indexes.
const CableKind* cable_kind_of_library_type(std::int32_t type) {
    for (const CableKind& k : kCableKinds)
        if (k.library_type == type) return &k;
    return nullptr;
}

// Sorts pointers, not rows, so the table keeps its key order. Ethernet has position 3 and the
// serial programmer 4, which swaps them compared with the table.
std::vector<const CableKind*> cable_kinds_in_box_order() {
    std::vector<const CableKind*> order;
    for (const CableKind& k : kCableKinds) order.push_back(&k);
    std::sort(order.begin(), order.end(),
              [](const CableKind* a, const CableKind* b) { return a->box_position < b->box_position; });
    return order;
}

// A return of 0 also stands for a number that no row claims.
int port_index_in_range(PortNumber n) {
    const CableKind* k = cable_kind_of_port(n);
    return k ? k->index_of(n) : 0;
}

// Turns a library type and an index counted from 1 into a port number, or 0 when there is none.
// Type 4 with index 2 gives 41 - 1 + 2 = 42; index 5 would give 45, past the last numbered port
// 44, so the answer is 0.
PortNumber port_number_for(std::int32_t library_type, int index) {
    const CableKind* k = cable_kind_of_library_type(library_type);
    if (!k) return 0;
    const int n = k->numbered_first - 1 + index;
    if (index < 1 || n > k->numbered_last) return 0;
    return static_cast<PortNumber>(n);
}

// The lists are built on the first call and kept, so the returned reference stays valid. Their
// order in the array must match the values of DialogFamily, because the same value picks the list.
const std::vector<InterfaceItem>& interface_items(DialogFamily family) {
    static const std::array<std::vector<InterfaceItem>, kDialogFamilies> items{
        items_of(DialogFamily::hcs08), items_of(DialogFamily::cfv1), items_of(DialogFamily::cfv234)};
    return items[static_cast<std::size_t>(family)];
}

// Rows without a library name are left out, which drops the parallel and PCI card kinds. Sorting
// by type puts the USB programmer (5) before Ethernet (6), the reverse of the table.
std::vector<const CableKind*> library_interface_kinds() {
    std::vector<const CableKind*> kinds;
    for (const CableKind& k : kCableKinds)
        if (!k.library_name.empty()) kinds.push_back(&k);
    std::sort(kinds.begin(), kinds.end(),
              [](const CableKind* a, const CableKind* b) { return a->library_type < b->library_type; });
    return kinds;
}

// Collects the bits of the parallel, PCI card and USB cable rows; the programmer rows have
// without_dialog off.
std::uint8_t scan_mask_without_dialog() {
    std::uint8_t mask = 0;
    for (const CableKind& k : kCableKinds)
        if (k.without_dialog) mask = static_cast<std::uint8_t>(mask | k.scan_bit);
    return mask;
}

} // namespace varnok
