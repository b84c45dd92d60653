/*
 * Helpers for letter case, trimming, padding and hexadecimal text, which work on their arguments
 * alone and share no state. The trim functions return views into the caller's text, which must
 * outlive them, while the padding and conversion functions build new strings. Hex parsing answers
 * bad input with an empty optional, not a partial value.
 */
#include "platform/text.h"

#include <algorithm>

namespace varnok::text {

std::string to_upper(std::string_view text) {
    std::string out(text);
    for (char& c : out) c = to_upper(c);
    return out;
}

std::string to_lower(std::string_view text) {
    std::string out(text);
    for (char& c : out) c = to_lower(c);
    return out;
}

bool iequals(std::string_view a, std::string_view b) {
    // The sizes are compared first, so std::equal cannot run past the end of b.
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return to_upper(x) == to_upper(y);
           });
}

bool istarts_with(std::string_view text, std::string_view prefix) {
    return text.size() >= prefix.size() && iequals(text.substr(0, prefix.size()), prefix);
}

bool icontains(std::string_view text, std::string_view part) {
    const auto found = std::search(text.begin(), text.end(), part.begin(), part.end(),
                                   [](char x, char y) { return to_upper(x) == to_upper(y); });
    // With an empty text the search returns end() even for an empty part; the second test makes an
    // empty part count as found there too.
    return found != text.end() || part.empty();
}

std::string_view trim_end(std::string_view text) {
    while (!text.empty() && is_blank(text.back())) text.remove_suffix(1);
    return text;
}

std::string_view trim_start(std::string_view text) {
    while (!text.empty() && is_blank(text.front())) text.remove_prefix(1);
    return text;
}

std::string_view trim(std::string_view text) { return trim_start(trim_end(text)); }

// Text longer than width comes back whole; only fit cuts it.
std::string pad_right(std::string_view text, std::size_t width, char fill) {
    std::string out(text);
    if (out.size() < width) out.append(width - out.size(), fill);
    return out;
}

std::string pad_left(std::string_view text, std::size_t width, char fill) {
    if (text.size() >= width) return std::string(text);
    std::string out(width - text.size(), fill);
    out.append(text);
    return out;
}

// Gives exactly width characters: at width 4 "abcdef" becomes "abcd", and "ab" gets two fill
// characters.
std::string fit(std::string_view text, std::size_t width) { return pad_right(text.substr(0, width), width); }

std::string hex(std::uint64_t value, int digits) {
    static constexpr char kDigits[] = "0123456789ABCDEF";
    std::string out(static_cast<std::size_t>(std::max(digits, 0)), '0');
    // Fills from the right, four bits a digit, and drops higher digits that find no room: hex(10,
    // 4) is "000A", hex(0x1234, 2) is "34".
    for (auto i = out.size(); i-- > 0; value >>= 4) out[i] = kDigits[value & 0xF];
    return out;
}

std::string hex_bytes(std::span<const std::uint8_t> bytes) {
    std::string out;
    out.reserve(bytes.size() * 2);
    for (std::uint8_t b : bytes) out += hex(b, 2);
    return out;
}

std::optional<std::uint32_t> parse_hex(std::string_view text) {
    if (text.empty() || text.size() > 8) return std::nullopt;
    std::uint32_t value = 0;
    for (char c : text) {
        const int d = hex_value(c);
        if (d < 0) return std::nullopt;
        // For "1F" the value goes from 1 to 1 * 16 + 15 = 31. The limit of eight digits keeps the
        // shift from losing bits.
        value = value << 4 | static_cast<std::uint32_t>(d);
    }
    return value;
}

std::optional<std::uint8_t> hex_byte_at(std::string_view text, std::size_t pos) {
    // Compare pos first: the subtraction is unsigned and would wrap for a pos past the end.
    if (pos > text.size() || text.size() - pos < 2) return std::nullopt;
    const int high = hex_value(text[pos]);
    const int low = hex_value(text[pos + 1]);
    if (high < 0 || low < 0) return std::nullopt;
    return static_cast<std::uint8_t>(high << 4 | low);
}

} // namespace varnok::text
