#include "probe/interface/port_types.h"

#include <array>

namespace varnok {
namespace {

constexpr std::array<PortRange, 6> kRanges{{
    {1, 9, 1, 5, TransportKind::parallel, InterfaceKind::parallel, PortType::parallel,
     scan_mask::parallel},
    {10, 19, 11, 16, TransportKind::pci_card, InterfaceKind::parallel, PortType::pci_card,
     scan_mask::pci_card},
    {20, 39, 21, 39, TransportKind::usb_cable, InterfaceKind::usb_cable, PortType::usb_cable,
     scan_mask::usb_cable},
    {40, 59, 41, 44, TransportKind::serial_programmer, InterfaceKind::programmer,
     PortType::serial_programmer, scan_mask::serial_programmer},
    {60, 99, 61, 99, TransportKind::ethernet_programmer, InterfaceKind::programmer,
     PortType::ethernet_programmer, scan_mask::ethernet_programmer},
    {100, 119, 101, 119, TransportKind::usb_programmer, InterfaceKind::programmer,
     PortType::usb_programmer, scan_mask::usb_programmer},
}};

constexpr std::array<InterfaceSelectionInfo, kInterfaceSelectionCount> kSelections{{
    {InterfaceSelection::parallel, "BDM Orvane - Parallel Port", scan_mask::parallel,
     InterfaceKind::parallel},
    {InterfaceSelection::usb_cable, "USB HCS08/HCS12/CFV1 Orvane - USB Port", scan_mask::usb_cable,
     InterfaceKind::usb_cable},
    {InterfaceSelection::serial_programmer, "Vortra PRO - Serial Port",
     scan_mask::serial_programmer, InterfaceKind::programmer},
    {InterfaceSelection::ethernet_programmer, "Vortra PRO - Ethernet Port",
     scan_mask::ethernet_programmer, InterfaceKind::programmer},
    {InterfaceSelection::usb_programmer, "Vortra PRO - USB Port", scan_mask::usb_programmer,
     InterfaceKind::programmer},
}};

} // namespace

std::optional<PortRange> port_range(PortNumber n) {
    for (const PortRange& r : kRanges)
        if (n >= r.first && n <= r.last) return r;
    return std::nullopt;
}

int port_index_in_range(PortNumber n) {
    const auto r = port_range(n);
    if (!r) return 0;
    // Each range counts from the number just below its first numbered entry.
    return n - (r->numbered_first - 1);
}

PortNumber port_number_for(PortType type, int index) {
    for (const PortRange& r : kRanges) {
        if (r.port_type != type) continue;
        const int n = r.numbered_first - 1 + index;
        if (index < 1 || n > r.numbered_last) return 0;
        return static_cast<PortNumber>(n);
    }
    return 0;
}

const InterfaceSelectionInfo& interface_selection_info(InterfaceSelection selection) {
    const auto i = static_cast<std::size_t>(selection);
    return kSelections[i < kSelections.size() ? i : 1];
}

std::optional<InterfaceSelection> interface_selection_from_index(std::int32_t index) {
    if (index < 0 || index >= kInterfaceSelectionCount) return std::nullopt;
    return static_cast<InterfaceSelection>(index);
}

} // namespace varnok
