/*
 * Formats and takes apart short ASCII text without using the locale: fixed-width hex, column
 * padding and cutting, upper case, hex digits and trimming. The functions keep no state, and all
 * but the trimming one, which returns a view, hand back new values.
 */
#pragma once
// Small text helpers shared by the readers, listings and traces (ASCII only).
#include <algorithm>
#include <cstdint>
#include <string>
#include <string_view>

namespace varnok::debuginfo::text {

// Fills from the last digit backwards, so a value too wide loses its high digits: hex(0x1234, 2)
// gives "34". `digits` must not be negative.
inline std::string hex(std::uint64_t value, int digits) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string s(static_cast<std::size_t>(digits), '0');
    for (int i = digits - 1; i >= 0; --i) {
        s[static_cast<std::size_t>(i)] = kHex[value & 0xF];
        value >>= 4;
    }
    return s;
}

// Exactly `width` characters: longer text is cut, unlike in pad_to.
inline std::string pad_right(std::string_view s, std::size_t width) {
    std::string r(s.substr(0, std::min(s.size(), width)));
    r.resize(width, ' ');
    return r;
}

// Pads with blanks to `width`; longer text is kept whole.
inline std::string pad_to(std::string_view s, std::size_t width) {
    std::string r(s);
    if (r.size() < width) r.resize(width, ' ');
    return r;
}

// Right-aligns `s` in `width` (longer text is kept whole).
inline std::string pad_left(std::string_view s, std::size_t width) {
    // Returning here keeps the unsigned subtraction below from wrapping around.
    if (s.size() >= width) return std::string(s);
    return std::string(width - s.size(), ' ') + std::string(s);
}

inline std::string cut(std::string_view s, std::size_t width) {
    return std::string(s.substr(0, std::min(s.size(), width)));
}

inline char upper(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 32) : c; }

inline std::string upper(std::string_view s) {
    std::string r(s);
    for (char& c : r) c = upper(c);
    return r;
}

inline bool is_hex_digit(char c) {
    return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F') || (c >= 'a' && c <= 'f');
}

// 0 to 15, or -1 for any other character; 'b' gives 98 - 97 + 10 = 11.
inline int hex_value(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
}

// Blanks (and control characters) around a text removed.
inline std::string_view trim(std::string_view s) {
    while (!s.empty() && static_cast<unsigned char>(s.front()) <= ' ') s.remove_prefix(1);
    while (!s.empty() && static_cast<unsigned char>(s.back()) <= ' ') s.remove_suffix(1);
    // Still points into the caller's characters, which must outlive it.
    return s;
}

// Two digits per byte in memory order, without separators: 0A FF gives "0AFF".
inline std::string hex_bytes(const std::uint8_t* p, std::size_t n) {
    std::string s;
    for (std::size_t i = 0; i < n; ++i) s += hex(p[i], 2);
    return s;
}

}  // namespace varnok::debuginfo::text
