#pragma once
// S-record and binary image files into target memory (`load_srec_image`, `load_bin_image`).
// The bytes go through a byte-stream writer, which turns bytes at rising addresses into
// long-word writes. An S-record file is read and checked whole first (byte
// counts, hex digits, checksums): a file with a bad line writes nothing.
#include <cstdint>
#include <string>
#include <string_view>

namespace varnok::algorithm {
class ByteStreamWriter;
}

namespace varnok::tavrin_cfz {

// A binary image cannot be larger than the 24-bit address space.
inline constexpr std::uintmax_t kMaxBinaryImage = 0x1000000;

// True when every record was written; otherwise false with `error` saying why (the file
// and, for a bad record, its line).
bool load_srec_image(algorithm::ByteStreamWriter& writer, std::string_view path, std::uint32_t offset,
                     std::string& error);
bool load_bin_image(algorithm::ByteStreamWriter& writer, std::string_view path, std::uint32_t address,
                    std::string& error);

} // namespace varnok::tavrin_cfz
