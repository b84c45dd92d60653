#pragma once
// S-records written by the upload commands: one record per run of up to 16 bytes, no header
// and no end record. The record type follows the addresses: S1 when neither end needs bits
// 16 to 31, S3 when either needs bits 24 to 31, else S2.
#include <cstdint>
#include <span>
#include <string>

namespace varnok::programmer {

// The record for `data` at `first` (without line end); empty for no data.
std::string upload_record(std::uint32_t first, std::span<const std::uint8_t> data);

} // namespace varnok::programmer
