/*
 * Converts numbers to and from text, pads and splits strings, and takes file names apart or
 * completes them. Text-to-number calls all pass through text_to_integer, which rewrites the
 * accepted hex spellings into one form for read_number; the long and word readers only reinterpret
 * or narrow its result. Word counting and extraction share one scanner of delimiter-separated
 * runs. Padding, tab expansion and the functions that build longer names limit their result to
 * kShortStringMax by dropping the tail without an error. Nothing here keeps state between calls.
 */
#include "base/kstring.h"

#include <algorithm>
#include <cstdio>
#include <system_error>

#include "platform/paths.h"
#include "platform/text.h"

namespace varnok {
namespace {

constexpr char kDigits[] = "0123456789ABCDEF";

// Fills the digits from the right, taking the lowest bits_per_digit bits each time, so the result
// has exactly `digits` characters and higher bits that do not fit are dropped. With 3 bits and 3
// digits, 255 gives 7, 7, then 3: "377".
std::string to_radix(std::uint32_t value, unsigned bits_per_digit, std::size_t digits) {
    std::string out(digits, '0');
    const std::uint32_t mask = (1u << bits_per_digit) - 1;
    for (std::size_t i = 0; i < digits; ++i) {
        out[digits - 1 - i] = kDigits[value & mask];
        // A 32-bit value has no bits left after 32 are used; long_to_octal asks for 12 digits (36
        // bits), so its leading digit is always 0.
        value = bits_per_digit * (i + 1) < 32 ? value >> bits_per_digit : 0;
    }
    return out;
}

std::string cut(std::string s) {
    if (s.size() > kShortStringMax) s.resize(kShortStringMax);
    return s;
}

bool is_separator(char c) { return c == '\\' || c == '/'; }

std::size_t clamp_width(std::size_t n) { return std::min(n, kShortStringMax); }

// The signed decimal reader that also takes "$" + hex digits, on the prepared text.
bool read_number(std::string_view s, std::int32_t& value) {
    std::size_t i = 0;
    bool negative = false;
    if (i < s.size() && (s[i] == '+' || s[i] == '-')) {
        negative = s[i] == '-';
        ++i;
    }
    bool hex = false;
    if (i < s.size() && s[i] == '$') {
        hex = true;
        ++i;
    }
    // A sign or "$" with no digit after it is refused.
    if (i >= s.size()) return false;
    std::uint64_t magnitude = 0;
    for (; i < s.size(); ++i) {
        const int d = text::hex_value(s[i]);
        if (d < 0 || (!hex && d > 9)) return false;
        magnitude = magnitude * (hex ? 16 : 10) + static_cast<unsigned>(d);
        // Checking after every digit keeps the 64-bit magnitude from wrapping, however long the
        // text is.
        if (magnitude > 0xFFFFFFFFull) return false;
    }
    if (hex) {
        // Hex texts name a 32-bit pattern; above 7FFFFFFF that is a negative value.
        std::uint32_t bits = static_cast<std::uint32_t>(magnitude);
        // Negation is done on the unsigned pattern, where wrapping is defined: "-$1" becomes
        // FFFFFFFF, which reads as -1.
        if (negative) bits = 0u - bits;
        value = static_cast<std::int32_t>(bits);
        return true;
    }
    // The negative range reaches one further, so "-2147483648" is accepted while "2147483648" is
    // not.
    if (magnitude > (negative ? 0x80000000ull : 0x7FFFFFFFull)) return false;
    // Negating in 64 bits matters for 80000000 hex, whose positive value does not fit in 32 signed
    // bits.
    const std::int64_t v = negative ? -static_cast<std::int64_t>(magnitude)
                                    : static_cast<std::int64_t>(magnitude);
    value = static_cast<std::int32_t>(v);
    return true;
}

} // namespace

// The cast to unsigned char keeps characters above 7F from becoming negative and so a huge bit
// index; the lookups in the set cast the same way.
CharSet make_char_set(std::string_view chars) {
    CharSet set;
    for (char c : chars) set.set(static_cast<unsigned char>(c));
    return set;
}

std::string byte_to_hex(std::uint8_t value) { return text::hex(value, 2); }
std::string word_to_hex(std::uint16_t value) { return text::hex(value, 4); }
std::string long_to_hex(std::uint32_t value) { return text::hex(value, 8); }
std::string pointer_to_hex(std::uint32_t value) { return long_to_hex(value); }
std::string byte_to_binary(std::uint8_t value) { return to_radix(value, 1, 8); }
std::string word_to_binary(std::uint16_t value) { return to_radix(value, 1, 16); }
std::string long_to_binary(std::uint32_t value) { return to_radix(value, 1, 32); }
std::string byte_to_octal(std::uint8_t value) { return to_radix(value, 3, 3); }
std::string word_to_octal(std::uint16_t value) { return to_radix(value, 3, 6); }
std::string long_to_octal(std::uint32_t value) { return to_radix(value, 3, 12); }

std::string long_to_text(std::int32_t value) { return std::to_string(value); }

// Negative width or decimals count as 0. With decimals capped at 60, the largest double (309
// digits before the point) still fits the buffer with its sign and point.
std::string real_to_text(double value, int width, int decimals) {
    if (decimals < 0) decimals = 0;
    if (width < 0) width = 0;
    char buffer[400];
    const int n = std::snprintf(buffer, sizeof buffer, "%*.*f", std::min(width, 255),
                                std::min(decimals, 60), value);
    if (n < 0) return {};
    // snprintf returns the length it wanted to write, so it is limited to what the buffer can hold
    // before the copy.
    return cut(std::string(buffer, std::min<std::size_t>(static_cast<std::size_t>(n), sizeof buffer - 1)));
}

std::uint32_t make_long(std::uint32_t high, std::uint16_t low) { return (high << 16) | low; }

// Only blanks are trimmed, not tabs. "1FH", "0x1F" and "$1F" all give 31. On failure value is 0,
// never a partial number.
bool text_to_integer(std::string_view text, std::int32_t& value) {
    value = 0;
    while (!text.empty() && text.back() == ' ') text.remove_suffix(1);
    while (!text.empty() && text.front() == ' ') text.remove_prefix(1);
    if (text.empty()) return false;
    std::string prepared;
    if (text.back() == 'H' || text.back() == 'h') {
        if (text.size() == 1) return false;
        // The "$" goes in front of everything, and read_number takes a sign only before it: "-$10"
        // gives -16, but "-10H" becomes "$-10" and is refused.
        prepared = "$";
        prepared.append(text.substr(0, text.size() - 1));
    } else if (text.size() >= 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
        prepared = "$";
        prepared.append(text.substr(2));
    } else {
        prepared.assign(text);
    }
    std::int32_t v = 0;
    if (!read_number(prepared, v)) return false;
    value = v;
    return true;
}

bool text_to_long(std::string_view text, std::int32_t& value) { return text_to_integer(text, value); }

// Keeps the bit pattern of the signed result: "$FFFFFFFF" and "-1" both give FFFFFFFF, while
// decimal texts above 2147483647 still fail.
bool text_to_long(std::string_view text, std::uint32_t& value) {
    std::int32_t v = 0;
    const bool ok = text_to_integer(text, v);
    value = static_cast<std::uint32_t>(v);
    return ok;
}

bool text_to_word(std::string_view text, std::uint16_t& value) {
    value = 0;
    std::int32_t v = 0;
    // Hex texts above 7FFFFFFF arrive as negative numbers, so the test for v < 0 refuses them too.
    if (!text_to_integer(text, v) || v < 0 || v > 0xFFFF) return false;
    value = static_cast<std::uint16_t>(v);
    return true;
}

char upcase_char(char c) { return text::to_upper(c); }

std::string upper_case(std::string_view text) { return text::to_upper(text); }

std::string lower_case(std::string_view text) { return text::to_lower(text); }

std::string trim_trailing(std::string_view text) { return std::string(text::trim_end(text)); }

std::string trim_blanks(std::string_view text) { return std::string(text::trim(text)); }

std::string pad_right(std::string_view text, std::size_t n) { return pad_right_with(text, ' ', n); }

std::string pad_right_with(std::string_view text, char fill, std::size_t n) {
    return text::pad_right(text, clamp_width(n), fill);
}

std::string pad_left(std::string_view text, std::size_t n) { return pad_left_with(text, ' ', n); }

std::string pad_left_with(std::string_view text, char fill, std::size_t n) {
    return text::pad_left(text, clamp_width(n), fill);
}

std::string expand_tabs(std::string_view text, std::size_t width) {
    std::string out;
    // A zero width would divide by zero in the column test below, so it gives an empty text.
    if (width == 0) return out;
    for (char c : text) {
        if (c == '\t') {
            // A tab always adds at least one blank, even when the column is already a multiple of
            // width. With width 4, "ab" + tab gives 4 columns and "abcd" + tab gives 8.
            do {
                out.push_back(' ');
            } while (out.size() % width != 0 && out.size() < kShortStringMax);
        } else {
            out.push_back(c);
        }
        if (out.size() >= kShortStringMax) break;
    }
    return cut(std::move(out));
}

namespace {

struct Run {
    std::size_t begin;
    std::size_t end;
};

// Calls f with the half-open range of each run of non-delimiters, left to right, until f returns
// false. Neighbouring delimiters count as one gap, so no run is empty.
template <typename F>
void for_each_run(std::string_view text, const CharSet& delimiters, F&& f) {
    std::size_t i = 0;
    while (i < text.size()) {
        while (i < text.size() && delimiters.test(static_cast<unsigned char>(text[i]))) ++i;
        if (i >= text.size()) break;
        const std::size_t begin = i;
        while (i < text.size() && !delimiters.test(static_cast<unsigned char>(text[i]))) ++i;
        if (!f(Run{begin, i})) return;
    }
}

} // namespace

std::size_t word_count(std::string_view text, const CharSet& delimiters) {
    std::size_t count = 0;
    for_each_run(text, delimiters, [&](Run) {
        ++count;
        return true;
    });
    return count;
}

// Words count from 1; n = 0 or an n beyond the last word gives an empty text.
std::string extract_word(std::size_t n, std::string_view text, const CharSet& delimiters) {
    std::string word;
    std::size_t index = 0;
    for_each_run(text, delimiters, [&](Run r) {
        if (++index == n) {
            word.assign(text.substr(r.begin, r.end - r.begin));
            return false;
        }
        return true;
    });
    return word;
}

// Position n counts characters from 1 and may lie anywhere in the word: with a blank as delimiter,
// 5 in "AB CD" gives "CD". A position on a delimiter or outside the text gives an empty text.
std::string word_at_position(std::size_t n, std::string_view text, const CharSet& delimiters) {
    if (n == 0 || n > text.size()) return {};
    const std::size_t pos = n - 1;
    if (delimiters.test(static_cast<unsigned char>(text[pos]))) return {};
    std::size_t begin = pos;
    while (begin > 0 && !delimiters.test(static_cast<unsigned char>(text[begin - 1]))) --begin;
    std::size_t end = pos;
    while (end < text.size() && !delimiters.test(static_cast<unsigned char>(text[end]))) ++end;
    return std::string(text.substr(begin, end - begin));
}

std::string copy_short_string(std::string_view text) { return std::string(text); }

std::string just_file_name(std::string_view name) { return std::string(file_name_part(name)); }

std::string just_path_name(std::string_view name) {
    std::size_t pos = std::string_view::npos;
    // The index runs one ahead of the character it tests, so the unsigned counter can stop at 0
    // without wrapping.
    for (std::size_t i = name.size(); i > 0; --i)
        if (is_name_delimiter(name[i - 1])) {
            pos = i - 1;
            break;
        }
    if (pos == std::string_view::npos) return {};
    // A delimiter in first place is the whole path, so the root is kept instead of becoming empty.
    if (pos == 0) return std::string(name.substr(0, 1));
    if (name[pos] == ':') return std::string(name.substr(0, pos + 1));
    // A separator right behind a drive is the drive's root and stays.
    if (name[pos - 1] == ':') return std::string(name.substr(0, pos + 1));
    return std::string(name.substr(0, pos));
}

std::string add_backslash(std::string_view dir) {
    if (dir.size() == 2 && dir[1] == ':') return std::string(dir) + "\\";
    if (dir.size() > 2 && !is_separator(dir.back())) {
        // The added separator follows the style already in the name: "C:WORK" gets a backslash,
        // "C:/WORK" and "/home/work" get "/".
        const bool windows_style = dir.find('\\') != std::string_view::npos ||
                                   (dir[1] == ':' && dir.find('/') == std::string_view::npos);
        return cut(std::string(dir) + (windows_style ? "\\" : "/"));
    }
    return std::string(dir);
}

std::string just_extension(std::string_view name) { return std::string(extension_part(name)); }

std::string default_extension(std::string_view name, std::string_view ext) {
    if (name.empty()) return {};
    if (extension_dot(name) != std::string_view::npos) return std::string(name);
    return cut(std::string(name) + "." + std::string(ext));
}

// Replaces an extension or adds a missing one; ext is given without its dot, because the dot is
// added here.
std::string force_extension(std::string_view name, std::string_view ext) {
    if (name.empty()) return {};
    const std::size_t dot = extension_dot(name);
    std::string out(dot == std::string_view::npos ? name : name.substr(0, dot));
    return cut(out + "." + std::string(ext));
}

std::string full_path_name(std::string_view name) {
    std::error_code ec;
    std::filesystem::path cwd = std::filesystem::current_path(ec);
    // When the current folder cannot be read, names are completed from the root instead of
    // failing.
    return full_path_name(name, ec ? std::filesystem::path("/") : cwd);
}

// Joins text only: "." and ".." stay as they are and the file need not exist. Names that start
// with a separator, or with a drive and a separator, come back unchanged.
std::string full_path_name(std::string_view name, const std::filesystem::path& current_dir) {
    if (!name.empty() && is_separator(name[0])) return std::string(name);
    std::string_view rest = name;
    if (name.size() >= 2 && name[1] == ':') {
        if (name.size() >= 3 && is_separator(name[2])) return std::string(name);
        rest = name.substr(2);  // "C:FILE": the drive's current folder is ours
    }
    return cut(add_backslash(current_dir.string()) + std::string(rest));
}

} // namespace varnok
