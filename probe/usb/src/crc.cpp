/*
 * Computes both checksums with library engines, Boost for CRC-8 and zlib for CRC-32. The raw
 * register stays in the caller's variable, so data fed in several calls gives the same result as
 * in one.
 */
#include "probe/usb/crc.h"

#include <algorithm>

#include <boost/crc.hpp>
#include <zlib.h>

namespace varnok {

void crc8_update(std::span<const std::uint8_t> data, std::uint8_t& crc) {
    if (data.empty()) return;
    boost::crc_optimal<8, 0x07, 0, 0, false, false> engine(crc);
    engine.process_bytes(data.data(), data.size());
    crc = engine.checksum();
}

std::uint8_t crc8(std::span<const std::uint8_t> data, std::uint8_t start) {
    std::uint8_t crc = start;
    crc8_update(data, crc);
    return crc;
}

void crc_update(std::span<const std::uint8_t> data, std::uint32_t& crc) {
    // zlib inverts before and after; undo both to get the raw register the caller keeps.
    std::uint32_t value = ~crc;
    std::size_t offset = 0;
    while (offset < data.size()) {
        // The length parameter is a uInt, so longer data goes in pieces of at most 1 GiB, with
        // value carried between them.
        const std::size_t part = std::min<std::size_t>(data.size() - offset, 1u << 30);
        value = static_cast<std::uint32_t>(
            ::crc32(value, data.data() + offset, static_cast<uInt>(part)));
        offset += part;
    }
    crc = ~value;
}

} // namespace varnok
