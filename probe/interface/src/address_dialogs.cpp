/*
 * Holds the logic behind two address dialogs, one for parallel port addresses and one for a list
 * of Ethernet IP addresses. The parallel dialog rescans the ports and turns the result into five
 * slot views, which the click handlers then change. Nothing from those slots reaches the registry
 * until OK, which writes them, scans again and asks the program to end. The Ethernet dialog works
 * the other way: an add or remove changes the registry at once, and the visible list is then read
 * back from it.
 */
#include "probe/interface/address_dialogs.h"

#include <algorithm>

#include "base/kstring.h"

namespace varnok {

void PortListLptSource::rescan() {
    ports_.mark_unscanned();
    ports_.scan_interfaces();
}

// Slots count from 1 and the array from 0. A number outside 1 to 5 gives 0, which form_show treats
// as a port that was not found.
std::uint32_t ParallelPortsLptSource::lpt_address(int n) const {
    return n >= 1 && n <= 5 ? scan_.address[static_cast<std::size_t>(n - 1)] : 0;
}

bool ParallelPortsLptSource::lpt_from_registry(int n) const {
    return n >= 1 && n <= 5 && scan_.from_registry[static_cast<std::size_t>(n - 1)];
}

void ParallelAddressDialogModel::form_show() {
    source_.rescan();
    for (int n = 1; n <= 5; ++n) {
        LptSlotView& v = lpt_slots[static_cast<std::size_t>(n - 1)];
        const std::string lpt = "LPT" + std::to_string(n);
        const std::uint32_t address = source_.lpt_address(n);
        const std::string digits = word_to_hex(static_cast<std::uint16_t>(address));
        // Starting from a fresh slot drops edits left from an earlier showing. The branches below
        // rely on it, since they do not all set the same fields: radios_enabled, for one, is set
        // just for a port found by the BIOS.
        v = LptSlotView{};
        v.visible = n <= shown_slots_;
        v.group_caption = lpt + " (Parallel Port " + std::to_string(n) + ")";
        v.address_text = digits;
        // An address that came from the registry stays editable, while one the BIOS reported is
        // shown with its radios and field locked.
        if (address != 0 && source_.lpt_from_registry(n)) {
            v.use_hex_checked = true;
            v.disabled_checked = false;
            v.field_enabled = true;
            v.detect_label = lpt + " not listed in BIOS. Currently specified at " + digits + ".";
        } else if (address != 0) {
            v.use_hex_checked = true;
            v.disabled_checked = false;
            v.radios_enabled = false;
            v.field_enabled = false;
            v.detect_label = lpt + " Detected via BIOS at Hex Address " + digits + ".";
        } else {
            v.detect_label = lpt + " not listed in BIOS.";
            v.disabled_checked = true;
            v.field_enabled = false;
        }
    }
}

void ParallelAddressDialogModel::disabled_click(int n) {
    if (n < 1 || n > 5) return;
    LptSlotView& v = lpt_slots[static_cast<std::size_t>(n - 1)];
    v.disabled_checked = true;
    v.use_hex_checked = false;
    v.field_enabled = false;
}

void ParallelAddressDialogModel::use_hex_address_click(int n) {
    if (n < 1 || n > 5) return;
    LptSlotView& v = lpt_slots[static_cast<std::size_t>(n - 1)];
    v.disabled_checked = false;
    v.use_hex_checked = true;
    v.field_enabled = true;
}

// Upper-cases the text and keeps hex digits and the pad character X, up to four characters; the
// rest is dropped silently. Typing "3bcz8" leaves "3BC8".
void ParallelAddressDialogModel::set_address_text(int n, std::string_view text) {
    if (n < 1 || n > 5) return;
    std::string kept;
    for (char c : text) {
        const char u = upcase_char(c);
        if (((u >= '0' && u <= '9') || (u >= 'A' && u <= 'F') || u == 'X') && kept.size() < 4) kept.push_back(u);
    }
    lpt_slots[static_cast<std::size_t>(n - 1)].address_text = kept;
}

void ParallelAddressDialogModel::ok_click() {
    for (int n = 1; n <= 5; ++n) {
        const LptSlotView& v = lpt_slots[static_cast<std::size_t>(n - 1)];
        if (v.use_hex_checked) {
            // Unfilled positions of the field show the pad character; they are not digits.
            std::string text = v.address_text;
            while (!text.empty() && (text.back() == 'X' || text.back() == ' ')) text.pop_back();
            std::uint32_t value = 0;
            // The "$" marks the text as hexadecimal, so a field showing "378X" is trimmed to "378"
            // and stored as 0x378. An empty or unreadable field writes nothing, and the registry
            // keeps what it had for this port.
            if (!text.empty() && text_to_long("$" + text, value)) source_.registry().write_virtual_lpt(n, value);
        } else if (v.disabled_checked) {
            // Zero in the registry stands for a port without an address.
            source_.registry().write_virtual_lpt(n, 0);
        }
    }
    // Scanning after all five writes lets the port list pick up the new addresses together.
    source_.rescan();
    if (request_terminate) request_terminate();
}

bool valid_ip_address(std::string_view text) {
    const std::string ip = trim_blanks(text);
    int fields = 0;
    std::size_t start = 0;
    while (true) {
        const std::size_t dot = ip.find('.', start);
        const std::string_view word =
            std::string_view(ip).substr(start, dot == std::string::npos ? std::string::npos : dot - start);
        if (word.empty() || word.size() > 3 ||
            !std::all_of(word.begin(), word.end(), [](char c) { return c >= '0' && c <= '9'; }))
            return false;
        // One to three digits are certain by now, so stoi can neither throw nor overflow.
        if (std::stoi(std::string(word)) > 255) return false;
        ++fields;
        if (dot == std::string::npos) break;
        start = dot + 1;
    }
    return fields == 4;
}

void EthernetAddressDialogModel::fill_list() {
    list.clear();
    const std::uint32_t count = registry_.count_ethernet_ips();
    // Registry entries are numbered from 1, list entries from 0.
    for (std::uint32_t q = 1; q <= count; ++q) list.push_back(registry_.read_virtual_ip(static_cast<int>(q)));
    // Refilling moves the selection back to the first address; -1 stands for an empty list and
    // makes remove_ip_click do nothing.
    list_index = list.empty() ? -1 : 0;
}

void EthernetAddressDialogModel::form_show() {
    entry.clear();
    fill_list();
}

void EthernetAddressDialogModel::add_ip_click() {
    const std::string ip = trim_blanks(entry);
    if (!valid_ip_address(ip)) {
        prompt_.inform("Information", "Invalid IP Address " + ip);
        return;
    }
    registry_.store_ethernet_ip(ip);
    fill_list();
}

void EthernetAddressDialogModel::remove_ip_click() {
    if (list_index < 0 || list_index >= static_cast<int>(list.size())) return;
    const std::string ip = trim_blanks(list[static_cast<std::size_t>(list_index)]);
    if (!valid_ip_address(ip)) {
        prompt_.inform("Information", "Invalid IP Address " + ip);
        return;
    }
    registry_.delete_ethernet_ip(ip);
    fill_list();
}

} // namespace varnok
