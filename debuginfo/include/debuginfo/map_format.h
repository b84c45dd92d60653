#pragma once
// The MAP debug file: one binary format written by the assemblers and read by the
// debuggers. Writer and both readers take their constants from here so they cannot drift.
#include <cstddef>
#include <cstdint>
#include <string_view>

namespace varnok::debuginfo {

// Current variant header: magic text, 0x1A, entry count (big-endian u16), file count (u8).
inline constexpr std::string_view kMapMagic = "VNK Microcomputer Map File";
inline constexpr std::uint8_t kMapEndOfText = 0x1A;
inline constexpr std::size_t kMapEntryCountOffset = 27;
inline constexpr std::size_t kMapFileCountOffset = 29;
inline constexpr std::size_t kMapHeaderSize = 30;  // up to the first file name

// Name limits both sides agree on: LOADMAP rejects a file name of 81 characters and a
// symbol of 254 (limits 82 and 255 with the 0 byte), so writers stay at 80 and 253.
inline constexpr std::size_t kMapMaxFileName = 80;
inline constexpr std::size_t kMapMaxSymbolName = 253;
inline constexpr std::size_t kMapMaxFiles = 255;
// The entry count is 16 bits; a writer with more entries stores 0xFFFF, which readers
// take as "at least this many" and read on to the end of the file.
inline constexpr std::uint16_t kMapCountSaturated = 0xFFFF;

// Older variant: a 16-character type text plus 0x1A, then 20-byte records (16-character
// blank-padded name, 4 hex digits of the low 16 bits of the value) whose bytes are each
// combined by exclusive-or with the previous plain byte; the first with the seed.
inline constexpr std::string_view kOlderMapHeader = "OSTR debug file ";
inline constexpr std::size_t kOlderMapRecordSize = 20;
inline constexpr std::size_t kOlderMapNameField = 16;
inline constexpr std::uint8_t kOlderMapSeed = 0xA5;
// Type texts (header cut before its last kept byte) a reader accepts.
inline constexpr std::string_view kOlderMapTypeTexts[] = {
    "OSTR debug file", "Vosk debug file", "EVM map file"};

}  // namespace varnok::debuginfo
