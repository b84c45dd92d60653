#pragma once
// Fixed-width text tables kept as one text constant: "^", the row count in 4 columns, "^",
// the row width in 4 columns, "^", the rows back to back, then a closing "^". The keyword
// tables (and the opcode table of the disassembler) are stored this way.
#include <array>
#include <cstddef>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace varnok {

struct ConstantArray {
    std::string_view text;
};

// A table text that cannot be read. The program shows what() in an error box and ends.
class ConstantArrayError : public std::runtime_error {
public:
    explicit ConstantArrayError(int code);
    int code() const { return code_; }  // 1: bad header, 2: closing mark missing

private:
    int code_;
};

// "Error 0001 in loading a Constant Array! Call VNK" and the like.
std::string constant_array_error_text(int code);

struct ConstantArrayRows {
    std::vector<std::string> rows;  // each cut to 80 characters
    int row_count = 0;
    int width = 0;
};

// Reads the whole table or throws ConstantArrayError; no table is ever partly usable.
ConstantArrayRows load_constant_array(ConstantArray array);

// Builds a keyword table text at compile time (rows of 20 characters: keyword in columns
// 1-16, number right-aligned in 17-20) from rows that each name one command: `keywords`,
// blank-separated and in table order, and its `number`. Every keyword becomes a table row.
// Calls `f` with each blank-separated keyword of `keywords`, in order.
template <class F>
constexpr void for_each_keyword(std::string_view keywords, F&& f) {
    while (!keywords.empty()) {
        const std::size_t start = keywords.find_first_not_of(' ');
        if (start == std::string_view::npos) return;
        keywords.remove_prefix(start);
        const std::string_view keyword = keywords.substr(0, keywords.find(' '));
        keywords.remove_prefix(keyword.size());
        f(keyword);
    }
}

template <class Row, std::size_t N>
consteval std::size_t keyword_row_count(const Row (&rows)[N]) {
    std::size_t count = 0;
    for (const Row& row : rows) for_each_keyword(row.keywords, [&count](std::string_view) { ++count; });
    return count;
}

template <std::size_t Count, class Row, std::size_t N>
consteval std::array<char, 12 + Count * 20> make_keyword_array(const Row (&rows)[N]) {
    constexpr std::size_t width = 20;
    std::array<char, 12 + Count * width> out{};
    auto put_number = [&out](std::size_t pos, std::size_t columns, long value) {
        for (std::size_t i = 0; i < columns; ++i) out[pos + i] = ' ';
        std::size_t p = pos + columns;
        do {
            out[--p] = static_cast<char>('0' + value % 10);
            value /= 10;
        } while (value > 0 && p > pos);
    };
    out[0] = '^';
    put_number(1, 4, static_cast<long>(Count));
    out[5] = '^';
    put_number(6, 4, static_cast<long>(width));
    out[10] = '^';
    std::size_t r = 0;
    for (const Row& row : rows) {
        for_each_keyword(row.keywords, [&](std::string_view keyword) {
            const std::size_t base = 11 + r * width;
            for (std::size_t i = 0; i < 16; ++i) out[base + i] = i < keyword.size() ? keyword[i] : ' ';
            put_number(base + 16, 4, row.number);
            ++r;
        });
    }
    out[11 + Count * width] = '^';
    return out;
}

} // namespace varnok
