#pragma once
// How the port list reaches each class of port: opening, letting go and taking back
// (port_open.cpp), and the texts of its line (port_list.cpp). The table of cable kinds points
// its rows at them.
#include <string>

#include "probe/interface/port_types.h"

namespace varnok {

// How each class's line names its address, and its line (port_list.cpp).
std::string port_address_hex_word(const PortList&, PortNumber, int, std::uint32_t address);
std::string port_address_hex_long(const PortList&, PortNumber, int, std::uint32_t address);
std::string port_address_cable_serial(const PortList& ports, PortNumber, int k, std::uint32_t);
std::string port_address_com_name(const PortList&, PortNumber, int k, std::uint32_t);
std::string port_address_ip(const PortList& ports, PortNumber n, int, std::uint32_t);
std::string port_address_programmer_id(const PortList& ports, PortNumber, int k, std::uint32_t);
std::string numbered_port_line(const PortList& ports, const CableKind& kind, PortNumber n, int k, std::uint32_t address);
std::string serial_port_line(const PortList& ports, const CableKind& kind, PortNumber n, int k, std::uint32_t address);
std::string usb_cable_line(const PortList& ports, const CableKind& kind, PortNumber n, int k, std::uint32_t address);
std::string named_device_line(const PortList& ports, const CableKind& kind, PortNumber n, int k, std::uint32_t address);
std::string serial_port_missing(PortList& ports, PortNumber n, int k);
std::string ethernet_line(const PortList& ports, const CableKind& kind, PortNumber n, int k, std::uint32_t address);

} // namespace varnok

namespace varnok::port_transports {

extern const PortTransport parallel;
extern const PortTransport pci_card;
extern const PortTransport usb_cable;
extern const PortTransport serial_programmer;
extern const PortTransport ethernet_programmer;
extern const PortTransport usb_programmer;

} // namespace varnok::port_transports
