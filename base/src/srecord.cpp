/*
 * Parses one line of S-record text into an address and data bytes, or into a fault that
 * srecord_fault_text puts into words. Only types 1 to 3 are read; other lines come back as a
 * default result. Count and length are checked before the bytes, and the first check that fails
 * decides the fault.
 */
#include "base/srecord.h"

#include <optional>

#include "platform/text.h"

namespace varnok {

namespace {

using text::hex_byte_at;

SrecordLine fault(SrecordFault f) {
    SrecordLine line;
    line.kind = SrecordLine::Kind::bad;
    line.fault = f;
    return line;
}

}  // namespace

SrecordLine read_srecord_line(std::string_view line) {
    while (!line.empty() && (line.back() == '\r' || line.back() == '\n')) line.remove_suffix(1);
    // Fewer than four characters cannot hold a byte count: no record.
    if (line.size() <= 3 || (line[0] != 'S' && line[0] != 's') || line[1] < '1' || line[1] > '3') return {};
    // S1, S2 and S3 carry 2, 3 and 4 address bytes.
    const std::size_t address_bytes = static_cast<std::size_t>(line[1] - '1') + 2;
    const auto count = hex_byte_at(line, 2);
    if (!count) return fault(SrecordFault::count_not_hex);
    // The count covers address, data and checksum. This test also keeps the subtraction in reserve
    // from wrapping below zero.
    if (*count < address_bytes + 1) return fault(SrecordFault::count_too_small);
    // S104100041AA has count 4, so it ends at 4 + 8 = 12; text after that is not rejected.
    const std::size_t end = 4 + 2 * static_cast<std::size_t>(*count);
    if (line.size() < end) return fault(SrecordFault::length_mismatch);
    SrecordLine record;
    record.data.reserve(*count - address_bytes - 1);
    unsigned sum = *count;
    for (std::size_t i = 0; i < *count; ++i) {
        const auto b = hex_byte_at(line, 4 + 2 * i);
        if (!b) return fault(SrecordFault::not_hex);
        if (i + 1 == *count) {
            // The inverted low byte of the sum must match: in S104100041AA, 04+10+00+41 is 55 hex,
            // and its complement is AA.
            if (static_cast<std::uint8_t>(~sum) != *b) return fault(SrecordFault::checksum);
            break;
        }
        sum += *b;
        if (i < address_bytes) record.address = record.address << 8 | *b;
        else record.data.push_back(*b);
    }
    record.kind = SrecordLine::Kind::data;
    record.end = end;
    return record;
}

std::string_view srecord_fault_text(SrecordFault f) {
    switch (f) {
    case SrecordFault::count_not_hex: return "byte count is not hex";
    case SrecordFault::count_too_small: return "byte count too small";
    case SrecordFault::length_mismatch: return "line length does not match the byte count";
    case SrecordFault::not_hex: return "not a hex digit";
    case SrecordFault::checksum: return "checksum error";
    case SrecordFault::none: break;
    }
    return {};
}

}  // namespace varnok
