#pragma once
// The extra parallel-port addresses and Ethernet addresses that every program of the system
// shares, kept in registry.ini. Failures never escape: reads give 0 or an empty text, and a
// write that fails is reported through the optional status callback (nothing is lost silently).
#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "platform/port_io.h"
#include "platform/shared_settings.h"

namespace varnok {

inline constexpr std::string_view kParallelPortKey = "Software\\Varnok\\Parallel Port";
inline constexpr std::string_view kEthernetIpKey = "Software\\Varnok\\Ethernet IP";
inline constexpr std::string_view kSerialPortsKey = "Serial Ports";

// "virtuallpt" / "virtualip" followed by the one character whose code is 48 + n.
std::string virtual_lpt_name(int n);
std::string virtual_ip_name(int n);

class PortRegistry {
public:
    using StatusLine = std::function<void(std::string_view)>;

    // `settings` may be null: then nothing is stored and every read is empty.
    explicit PortRegistry(SharedSettings* settings, StatusLine status = {})
        : settings_(settings), status_(std::move(status)) {}

    std::uint32_t read_virtual_lpt(int slot) const;
    void write_virtual_lpt(int slot, std::uint32_t address);
    std::uint32_t count_ethernet_ips() const;
    std::string read_virtual_ip(int n) const;
    // Stores the trimmed address as the next value unless an equal one is stored.
    void store_ethernet_ip(std::string_view ip);
    // Removes the first value equal to the trimmed address, then renumbers the rest 1, 2, ...
    // in their numeric order (so no live value is overwritten while renumbering).
    void delete_ethernet_ip(std::string_view ip);

    SharedSettings* settings() const { return settings_; }

private:
    void report(bool ok);
    SharedSettings* settings_;
    StatusLine status_;
};

// LPT1 to LPT5 as every program sees them: the parallel ports the kernel lists, by their
// port number, and for a number the kernel leaves empty the address kept in the shared
// settings (that slot is then marked as taken from there, also when the value is 0).
struct LptScan {
    std::array<std::uint32_t, 5> address{};
    std::array<bool, 5> from_registry{};
};
LptScan scan_lpt_ports(PortIoProvider& ports, const PortRegistry& registry);

} // namespace varnok
