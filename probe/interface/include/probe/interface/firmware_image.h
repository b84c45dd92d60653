#pragma once
// Firmware image files of the debug cables and the stand-alone programmer: plain Motorola
// S-record text of our own layout, one file per version, named by the interface's pattern
// with the version's three digits as the extension ("USBORVANEENS.409" is version 4.09).
//
//   S0  header: the text "VNK FIRMWARE <name> <d.dd> CRC32=<8 hex digits>", where <name> is
//       the pattern's base ("USBORVANEENS"), <d.dd> the version and the CRC-32 (reflected
//       0xEDB88320, start 0xFFFFFFFF, result inverted) covers the image bytes in address
//       order;
//   S1, S2 or S3 records: the image;
//   S5 or S6 record: the number of data records;
//   S7, S8 or S9 record: the end of the file (nothing but blank lines may follow).
//
// Every record's byte count, hex digits and checksum are checked, and so are the marker,
// name, version, record count, CRC and end: a damaged image is refused before any of it
// reaches a cable. The image is handed over as address-ordered chunks of at most 256 bytes.
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace varnok {

inline constexpr std::string_view kFirmwareMarker = "VNK FIRMWARE";
inline constexpr std::size_t kFirmwareChunk = 256;

struct FirmwareChunk {
    std::uint32_t address = 0;
    std::vector<std::uint8_t> data;
};

struct FirmwareImage {
    std::string name;         // from the header
    std::string version;      // "4.09"
    std::uint32_t crc = 0;    // from the header, checked
    std::vector<FirmwareChunk> chunks;
};

struct FirmwareImageResult {
    std::optional<FirmwareImage> image;
    std::string error;  // why the file was refused (names the line where one is at fault)
};

// Reads and checks an image file. `name` and `version` are what the file must say it is
// (the pattern's base and the version its extension gives); empty: not checked.
FirmwareImageResult read_firmware_image(const std::filesystem::path& file, std::string_view name = {},
                                        std::string_view version = {});
FirmwareImageResult parse_firmware_image(std::string_view text, std::string_view name = {},
                                         std::string_view version = {});

// The text of an image file of `bytes` at `address` (S2 records of 32 bytes, or S1/S3 as
// the addresses need). Bytes of 0xFF at the ends of the records are kept.
std::string write_firmware_image(std::string_view name, std::string_view version, std::uint32_t address,
                                 const std::vector<std::uint8_t>& bytes);

// The image CRC: CRC-32 from 0xFFFFFFFF over the chunks in order, inverted.
std::uint32_t firmware_image_crc(const std::vector<FirmwareChunk>& chunks);

}  // namespace varnok
