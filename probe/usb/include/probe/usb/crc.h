#pragma once
// The two checksums of the cable links: CRC-8 (polynomial 0x07, most significant bit first,
// no reflection) that ends every serial frame to a stand-alone programmer, and the reflected
// CRC-32 (0xEDB88320) the firmware update accumulates. Both work on the raw register: the
// caller chooses the start value and any final inversion.
#include <cstdint>
#include <span>

namespace varnok {

// crc := CRC-8 table[b XOR crc] for every byte b. An empty span leaves crc unchanged.
void crc8_update(std::span<const std::uint8_t> data, std::uint8_t& crc);
std::uint8_t crc8(std::span<const std::uint8_t> data, std::uint8_t start = 0);

// crc := CRC-32 table[(b XOR crc) AND 0xFF] XOR (crc >> 8) for every byte b.
void crc_update(std::span<const std::uint8_t> data, std::uint32_t& crc);

} // namespace varnok
