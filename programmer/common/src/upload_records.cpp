/*
 * Formats a run of bytes as one Motorola S-record, without a line ending.
 */
#include "programmer/common/upload_records.h"

#include "platform/text.h"

namespace varnok::programmer {

std::string upload_record(std::uint32_t first, std::span<const std::uint8_t> data) {
    if (data.empty()) return {};
    const std::uint32_t last = first + static_cast<std::uint32_t>(data.size()) - 1;
    int address_bytes = 3;
    std::string type = "S2";
    // Both ends of the data must fit the address width: two bytes from FFFF end at 10000, so they
    // need S2.
    if (((first | last) & 0xFFFF0000u) == 0) {
        address_bytes = 2;
        type = "S1";
    } else if ((first | last) & 0xFF000000u) {
        address_bytes = 4;
        type = "S3";
    }
    const auto count = static_cast<unsigned>(data.size()) + static_cast<unsigned>(address_bytes) + 1;
    unsigned sum = count;
    std::string out = type + text::hex(count, 2);
    for (int i = address_bytes - 1; i >= 0; --i) {
        const auto b = static_cast<std::uint8_t>(first >> (8 * i));
        sum += b;
        out += text::hex(b, 2);
    }
    for (std::uint8_t b : data) {
        sum += b;
        out += text::hex(b, 2);
    }
    // One's complement of the low byte of the sum of count, address and data: byte 01 at address 0
    // sums to 05 and gives FA.
    out += text::hex((sum & 0xFF) ^ 0xFF, 2);
    return out;
}

} // namespace varnok::programmer
