/*
 * Decodes one line of S-record text into an address and its data bytes, or reports the first fault
 * met. The count is checked against the line's length before the body is read, and the checksum is
 * compared last.
 */
#include "srecord_line.h"

#include <optional>

#include "platform/text.h"

namespace varnok::tavrin {

namespace {

std::optional<std::uint8_t> byte_at(std::string_view line, std::size_t pos) {
    if (pos + 2 > line.size()) return std::nullopt;
    const int high = text::hex_value(line[pos]);
    const int low = text::hex_value(line[pos + 1]);
    if (high < 0 || low < 0) return std::nullopt;
    return static_cast<std::uint8_t>(high << 4 | low);
}

SrecordLine bad(SrecordFault fault) {
    SrecordLine r;
    r.kind = SrecordLine::Kind::bad;
    r.fault = fault;
    return r;
}

}  // namespace

SrecordLine read_srecord_line(std::string_view line) {
    while (!line.empty() && (line.back() == '\r' || line.back() == '\n')) line.remove_suffix(1);
    // S1, S2 and S3 carry 2, 3 and 4 address bytes.
    if (line.size() < 4 || (line[0] != 'S' && line[0] != 's') || line[1] < '1' || line[1] > '3') return {};
    const std::size_t address_bytes = static_cast<std::size_t>(line[1] - '1') + 2;
    const auto count = byte_at(line, 2);
    if (!count) return bad(SrecordFault::count_not_hex);
    // The count covers address, data and checksum, so this minimum guarantees a full address.
    if (*count < address_bytes + 1) return bad(SrecordFault::count_too_small);
    const std::size_t end = 4 + 2 * std::size_t{*count};
    if (line.size() < end) return bad(SrecordFault::length_mismatch);
    SrecordLine r;
    unsigned sum = *count;
    for (std::size_t i = 0; i + 1 < *count; ++i) {
        const auto b = byte_at(line, 4 + 2 * i);
        if (!b) return bad(SrecordFault::not_hex);
        sum += *b;
        if (i < address_bytes) r.address = r.address << 8 | *b;
        else r.data.push_back(*b);
    }
    const auto check = byte_at(line, end - 2);
    if (!check) return bad(SrecordFault::not_hex);
    // For S1 with count 05, address 0100 and data AA BB, the sum is 0x16B; its low byte 0x6B
    // inverted gives checksum 0x94.
    if (static_cast<std::uint8_t>(~sum) != *check) return bad(SrecordFault::checksum);
    r.kind = SrecordLine::Kind::data;
    r.end = end;
    return r;
}

}  // namespace varnok::tavrin
