#pragma once
// KSTRING: the string, number and file-name helpers every program and library uses.
//
// Texts are bytes (std::string); case mapping is ASCII only. The helpers model the old
// "short string" of at most 255 characters: results that could grow past that (padding,
// tab expansion, file-name building) are cut at kShortStringMax. Helpers that can only
// shorten or keep their input never cut it.
//
// File names: ":", "\" and "/" are all delimiters, so names written for the old system
// ("C:\DIR\FILE.S19") and Linux names ("/home/u/file.s19") split alike. Opening a file
// goes through varnok::resolve_path (platform/paths.h), never through these helpers.
#include <bitset>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

namespace varnok {

inline constexpr std::size_t kShortStringMax = 255;

// A set of characters (one bit per code), used as delimiters by the word helpers.
using CharSet = std::bitset<256>;
// The set of the given characters.
CharSet make_char_set(std::string_view chars);

// ---- Number to text: fixed width, upper-case, leading zeros, no prefix ----------------
std::string byte_to_hex(std::uint8_t value);      // 2 digits
std::string word_to_hex(std::uint16_t value);     // 4 digits
std::string long_to_hex(std::uint32_t value);     // 8 digits
std::string pointer_to_hex(std::uint32_t value);  // same as long_to_hex
std::string byte_to_binary(std::uint8_t value);   // 8 digits, most significant first
std::string word_to_binary(std::uint16_t value);  // 16 digits
std::string long_to_binary(std::uint32_t value);  // 32 digits
std::string byte_to_octal(std::uint8_t value);    // 3 digits
std::string word_to_octal(std::uint16_t value);   // 6 digits
std::string long_to_octal(std::uint32_t value);   // 12 digits (top digit holds 2 bits)
// Signed decimal, "-" for negative values, no padding.
std::string long_to_text(std::int32_t value);
// Fixed-point text with `decimals` digits after the point, right-aligned in `width`
// (a text longer than the width is kept whole).
std::string real_to_text(double value, int width, int decimals);
// high << 16 | (low & 0xFFFF).
std::uint32_t make_long(std::uint32_t high, std::uint16_t low);

// ---- Text to number ------------------------------------------------------------------
// Accepted forms, blanks around the number ignored: signed decimal ("100", "-5"),
// "$1F", "1Fh"/"1FH", "0x1F"/"0X1f". "1F" alone is an error. Hexadecimal values above
// 7FFFFFFF give their two's-complement 32-bit value; hex digits beyond 32 bits and
// decimal values outside the signed 32-bit range are errors.
// On failure the result is false and the value is 0.
bool text_to_integer(std::string_view text, std::int32_t& value);
bool text_to_long(std::string_view text, std::int32_t& value);
// The same conversion seen as an unsigned 32-bit value ("-1" gives FFFFFFFF).
bool text_to_long(std::string_view text, std::uint32_t& value);
// As text_to_long, and false unless the value is 0 to 65535.
bool text_to_word(std::string_view text, std::uint16_t& value);

// ---- Text helpers --------------------------------------------------------------------
char upcase_char(char c);                        // ASCII
std::string upper_case(std::string_view text);   // ASCII
std::string lower_case(std::string_view text);   // ASCII
// Remove characters with codes 0 to 32 from the end.
std::string trim_trailing(std::string_view text);
// Remove characters with codes 0 to 32 from the end, then from the start.
std::string trim_blanks(std::string_view text);
// Append blanks (or `fill`) until the length is n (n above 255 counts as 255); a text of
// n or more characters is returned unchanged.
std::string pad_right(std::string_view text, std::size_t n);
std::string pad_right_with(std::string_view text, char fill, std::size_t n);
// Insert blanks (or `fill`) in front until the length is n; same limits.
// pad_left_with("12", '0', 4) == "0012".
std::string pad_left(std::string_view text, std::size_t n);
std::string pad_left_with(std::string_view text, char fill, std::size_t n);
// Replace each tab by blanks up to the next multiple of `width` (columns from 0); a width
// of 0 gives the empty text; output stops at 255 characters.
std::string expand_tabs(std::string_view text, std::size_t width);
// Number of maximal runs of characters that are not in `delimiters`.
std::size_t word_count(std::string_view text, const CharSet& delimiters);
// The n-th such run, counting from 1; empty when there are fewer runs (or n is 0).
std::string extract_word(std::size_t n, std::string_view text, const CharSet& delimiters);
// The run that contains character position n (counting from 1); empty when n is 0,
// beyond the text, or on a delimiter.
std::string word_at_position(std::size_t n, std::string_view text, const CharSet& delimiters);
// The text itself.
std::string copy_short_string(std::string_view text);

// ---- File-name parts (":", "\" and "/" are delimiters) ---------------------------------
// The part after the last delimiter; the whole text when there is none.
std::string just_file_name(std::string_view name);
// The part before the last delimiter: empty when there is none; the single character
// when it is the first one; a separator directly behind ":" stays ("C:\DIR\FILE" gives
// "C:\DIR", "C:\FILE" gives "C:\", "C:FILE" gives "C:", "/usr/x" gives "/usr").
std::string just_path_name(std::string_view name);
// Append a separator when the text is a bare drive ("C:" gives "C:\") or is longer than two
// characters and does not end in "\" or "/". The separator appended is "\" when the text
// already uses "\" (or is a drive), else "/". Texts of one or two other characters and
// the empty text are returned unchanged.
std::string add_backslash(std::string_view dir);
// The characters after the last "." of the file-name part; empty when there is none.
std::string just_extension(std::string_view name);
// The name unchanged when its file-name part has a "."; otherwise name + "." + ext.
// The empty name stays empty.
std::string default_extension(std::string_view name, std::string_view ext);
// The name up to and including the "." of its file-name part followed by ext; a name
// without one gets "." + ext. The empty name stays empty. "A.B\FILE" + RUN = "A.B\FILE.RUN".
std::string force_extension(std::string_view name, std::string_view ext);
// An absolute name: names that begin with "/" or "\" or with a drive and a separator
// ("C:\...") are returned unchanged; "C:FILE" and relative names are put behind the
// current folder (add_backslash between). The second form takes the current folder
// as an argument (tests, or a session's working directory).
std::string full_path_name(std::string_view name);
std::string full_path_name(std::string_view name, const std::filesystem::path& current_dir);

// The high 16 bits of a 32-bit value.
constexpr std::uint16_t high_word(std::uint32_t value) { return static_cast<std::uint16_t>(value >> 16); }

} // namespace varnok
