#pragma once
// The text, hex and name helpers every library shares. Texts are bytes (std::string); case
// mapping and character classes are ASCII only, whatever the locale, because the files,
// commands and device texts they read are ASCII.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace varnok::text {

// ---- characters ---------------------------------------------------------------------------
// Blank: a code from 0 to 32 (space, tab, line ends and the other control characters).
constexpr bool is_blank(char c) { return static_cast<unsigned char>(c) <= 32; }
constexpr bool is_digit(char c) { return c >= '0' && c <= '9'; }
constexpr bool is_letter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
constexpr char to_upper(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }
constexpr char to_lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }
// 0-9, then A-Z (either case) as 10-35: the digit's value in any radix up to 36; -1 for
// anything else.
constexpr int digit_value(char c) {
    if (is_digit(c)) return c - '0';
    c = to_upper(c);
    if (c >= 'A' && c <= 'Z') return c - 'A' + 10;
    return -1;
}
constexpr bool is_hex_digit(char c) { return digit_value(c) >= 0 && digit_value(c) < 16; }
// 0-15 for a hex digit (either case), -1 for anything else.
constexpr int hex_value(char c) { return is_hex_digit(c) ? digit_value(c) : -1; }

// ---- case ---------------------------------------------------------------------------------
std::string to_upper(std::string_view text);
std::string to_lower(std::string_view text);
// Equal but for letter case.
bool iequals(std::string_view a, std::string_view b);
bool istarts_with(std::string_view text, std::string_view prefix);
// `part` occurs in `text`, letter case aside (an empty part always does).
bool icontains(std::string_view text, std::string_view part);

// ---- blanks -------------------------------------------------------------------------------
// Blanks (codes 0 to 32) removed at both ends, at the end, at the start.
std::string_view trim(std::string_view text);
std::string_view trim_end(std::string_view text);
std::string_view trim_start(std::string_view text);

// ---- columns ------------------------------------------------------------------------------
// Blanks added behind (pad_right) or in front (pad_left) up to `width`; a longer text is
// kept whole.
std::string pad_right(std::string_view text, std::size_t width, char fill = ' ');
std::string pad_left(std::string_view text, std::size_t width, char fill = ' ');
// Exactly `width` characters: cut, or padded with blanks behind.
std::string fit(std::string_view text, std::size_t width);

// ---- hex ----------------------------------------------------------------------------------
// The low `digits` hex digits of value, upper case, with leading zeros ("00FF" for 255, 4).
std::string hex(std::uint64_t value, int digits);
// Two digits a byte, no separators.
std::string hex_bytes(std::span<const std::uint8_t> bytes);
// A text of 1 to 8 hex digits and nothing else (no blanks, no prefix); nothing otherwise.
std::optional<std::uint32_t> parse_hex(std::string_view text);
// The byte the two hex digits at `pos` give; nothing when they are not two hex digits.
std::optional<std::uint8_t> hex_byte_at(std::string_view text, std::size_t pos);

} // namespace varnok::text
