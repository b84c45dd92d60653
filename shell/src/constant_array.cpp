/*
 * Splits a table held as one string into fixed-width rows, after checking its marks and header
 * numbers. Malformed text ends in a ConstantArrayError with code 1 for the header or 2 for the
 * body, and no partial table is returned.
 */
#include "shell/constant_array.h"

#include <cstdio>

namespace varnok {

std::string constant_array_error_text(int code) {
    char text[64];
    std::snprintf(text, sizeof text, "Error %04d in loading a Constant Array! Call VNK", code);
    return text;
}

ConstantArrayError::ConstantArrayError(int code)
    : std::runtime_error(constant_array_error_text(code)), code_(code) {}

namespace {

// A 4-column number as the table header writes it: leading blanks, then decimal digits.
bool read_header_number(std::string_view field, int& value) {
    std::size_t i = 0;
    while (i < field.size() && field[i] == ' ') ++i;
    // An all-blank field is refused, and blanks after a digit fail the digit test: "  12" gives
    // 12, "12  " fails.
    if (i == field.size()) return false;
    int v = 0;
    for (; i < field.size(); ++i) {
        if (field[i] < '0' || field[i] > '9') return false;
        v = v * 10 + (field[i] - '0');
    }
    value = v;
    return true;
}

} // namespace

ConstantArrayRows load_constant_array(ConstantArray array) {
    const std::string_view t = array.text;
    ConstantArrayRows out;
    if (t.size() < 11 || t[0] != '^' || t[5] != '^' || t[10] != '^' ||
        !read_header_number(t.substr(1, 4), out.row_count) ||
        !read_header_number(t.substr(6, 4), out.width))
        throw ConstantArrayError(1);
    // With header "^   2^  20^" body is 40: rows start at offset 11, the closing mark sits at 51
    // and the text needs at least 52 characters.
    const std::size_t body = static_cast<std::size_t>(out.row_count) *
                             static_cast<std::size_t>(out.width);
    // A text too short for its rows has lost its closing mark as well.
    if (t.size() < 12 + body || t[11 + body] != '^') throw ConstantArrayError(2);
    out.rows.reserve(static_cast<std::size_t>(out.row_count));
    for (int r = 0; r < out.row_count; ++r) {
        std::string_view row = t.substr(11 + static_cast<std::size_t>(r) * out.width,
                                        static_cast<std::size_t>(out.width));
        // Rows wider than 80 are cut to 80 characters, though the next row still starts a full
        // width further on.
        out.rows.emplace_back(row.substr(0, 80));
    }
    return out;
}

} // namespace varnok
