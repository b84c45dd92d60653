/*
 * Keeps parallel-port addresses and Ethernet programmer addresses in the shared settings, and
 * merges the former with the ports the system reports. Ethernet addresses are read by number from
 * 1 up to the count of stored values, so the numbering must have no gaps: storing appends at count
 * + 1 and deleting renumbers the rest. Without a settings object, reads give zero or empty and
 * writes do nothing.
 */
#include "probe/interface/port_registry.h"

#include <algorithm>
#include <map>
#include <vector>

#include "base/kstring.h"

namespace varnok {

std::string virtual_lpt_name(int n) {
    return std::string("virtuallpt") + static_cast<char>(48 + n);
}

// 48 is the code of '0', so 1 to 9 give digits and 10 gives the next character, a colon.
// ip_value_number reverses this.
std::string virtual_ip_name(int n) {
    return std::string("virtualip") + static_cast<char>(48 + n);
}

namespace {

// Number n of a name "virtualip" + chr(48 + n); 0 when the name has another form.
int ip_value_number(std::string_view name) {
    constexpr std::string_view stem = "virtualip";
    if (name.size() != stem.size() + 1) return 0;
    if (lower_case(name.substr(0, stem.size())) != stem) return 0;
    // The cast keeps character codes above 127 from turning negative. "virtualip3" gives 3, while
    // "virtualip0" gives 0 and is rejected.
    const int n = static_cast<unsigned char>(name.back()) - 48;
    return n >= 1 ? n : 0;
}

} // namespace

LptScan scan_lpt_ports(PortIoProvider& ports, const PortRegistry& registry) {
    LptScan scan;
    // The first port reported for a number wins, and numbers outside 1 to 5 are skipped.
    for (const ParallelPortInfo& info : ports.list_ports())
        if (info.number >= 1 && info.number <= 5 && scan.address[static_cast<std::size_t>(info.number - 1)] == 0)
            scan.address[static_cast<std::size_t>(info.number - 1)] = info.base_address;
    for (int slot = 1; slot <= 5; ++slot) {
        const auto i = static_cast<std::size_t>(slot - 1);
        if (scan.address[i] != 0) continue;
        scan.address[i] = registry.read_virtual_lpt(slot);
        // Set even when the registry had no address, so this flag means something only together
        // with a nonzero address.
        scan.from_registry[i] = true;
    }
    return scan;
}

void PortRegistry::report(bool ok) {
    if (!ok && status_ && settings_)
        status_("Error writing shared settings - " + settings_->last_error());
}

std::uint32_t PortRegistry::read_virtual_lpt(int slot) const {
    if (!settings_ || slot < 1 || slot > 5) return 0;
    return static_cast<std::uint32_t>(settings_->read_int(kParallelPortKey, virtual_lpt_name(slot), 0));
}

void PortRegistry::write_virtual_lpt(int slot, std::uint32_t address) {
    if (!settings_ || slot < 1 || slot > 5) return;
    report(settings_->write_int(kParallelPortKey, virtual_lpt_name(slot),
                                static_cast<std::int32_t>(address)));
}

std::uint32_t PortRegistry::count_ethernet_ips() const {
    if (!settings_) return 0;
    return static_cast<std::uint32_t>(settings_->value_names(kEthernetIpKey).size());
}

std::string PortRegistry::read_virtual_ip(int n) const {
    if (!settings_ || n < 1) return {};
    std::string text = settings_->read_string(kEthernetIpKey, virtual_ip_name(n), "");
    if (text.size() > 255) text.resize(255);
    return text;
}

void PortRegistry::store_ethernet_ip(std::string_view ip) {
    if (!settings_) return;
    const std::string wanted = trim_blanks(ip);
    if (wanted.empty()) return;
    const std::uint32_t count = count_ethernet_ips();
    for (std::uint32_t q = 1; q <= count; ++q)
        if (trim_blanks(read_virtual_ip(static_cast<int>(q))) == wanted) return;
    report(settings_->write_string(kEthernetIpKey, virtual_ip_name(static_cast<int>(count) + 1),
                                   wanted));
}

void PortRegistry::delete_ethernet_ip(std::string_view ip) {
    if (!settings_) return;
    const std::string wanted = trim_blanks(ip);
    // Snapshot in numeric order; names of another form are left alone.
    std::map<int, std::string> values;
    for (const std::string& name : settings_->value_names(kEthernetIpKey)) {
        const int n = ip_value_number(name);
        if (n > 0) values[n] = trim_blanks(settings_->read_string(kEthernetIpKey, name, ""));
    }
    bool removed = false;
    std::vector<std::string> kept;
    for (const auto& [n, text] : values) {
        // Only the first match is dropped; a later duplicate of the address is kept. Blank values
        // also fall out below, which closes gaps.
        if (!removed && text == wanted) {
            removed = true;
            continue;
        }
        if (!text.empty()) kept.push_back(text);
    }
    if (!removed) return;
    // Write the survivors first and drop the surplus names after, so a failed write leaves
    // a duplicate at worst, never a lost address.
    bool ok = true;
    // With A, B, C stored and B removed, number 1 gets A, number 2 gets C, and the next loop
    // erases number 3. The call stands before "&& ok" so that it still runs after an earlier
    // failure.
    for (std::size_t i = 0; i < kept.size(); ++i)
        ok = settings_->write_string(kEthernetIpKey, virtual_ip_name(static_cast<int>(i) + 1), kept[i]) && ok;
    for (const auto& [n, text] : values)
        if (n > static_cast<int>(kept.size()))
            ok = settings_->erase_value(kEthernetIpKey, virtual_ip_name(n)) && ok;
    report(ok);
}

} // namespace varnok
