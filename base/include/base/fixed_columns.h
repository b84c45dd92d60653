#pragma once
// Fields of the fixed-column keyword lines of the programming-algorithm files (.S8P and
// .CFP): numbers written as hexadecimal (or decimal) digits at fixed columns, closed by
// "/" characters at fixed columns. Columns count from 1, as the file formats give them.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace varnok {

class FixedColumns {
public:
    explicit FixedColumns(std::string_view line) : line_(line) {}

    std::string_view line() const { return line_; }
    // The character at `column`, or 0 past the end of the line.
    char at(std::size_t column) const { return column >= 1 && column <= line_.size() ? line_[column - 1] : '\0'; }
    bool has(std::size_t column, char c) const { return at(column) == c; }
    bool starts_with(std::string_view keyword) const { return line_.substr(0, keyword.size()) == keyword; }

    // `width` hexadecimal digits from `column` (at most 8); nothing when one is missing or
    // not a hexadecimal digit.
    std::optional<std::uint32_t> hex(std::size_t column, std::size_t width) const {
        return number(column, width, 16);
    }
    // `width` decimal digits from `column`.
    std::optional<std::uint32_t> decimal(std::size_t column, std::size_t width) const {
        return number(column, width, 10);
    }
    // The text from `column` to the end of the line (empty past the end).
    std::string_view rest(std::size_t column) const {
        return column >= 1 && column <= line_.size() ? line_.substr(column - 1) : std::string_view{};
    }
    // `width` characters from `column`, fewer where the line ends first.
    std::string_view field(std::size_t column, std::size_t width) const { return rest(column).substr(0, width); }

private:
    std::optional<std::uint32_t> number(std::size_t column, std::size_t width, unsigned radix) const {
        if (width == 0 || width > 8 || column < 1 || column + width - 1 > line_.size()) return std::nullopt;
        std::uint32_t value = 0;
        for (std::size_t i = 0; i < width; ++i) {
            const char c = line_[column - 1 + i];
            unsigned digit;
            if (c >= '0' && c <= '9') digit = static_cast<unsigned>(c - '0');
            else if (c >= 'A' && c <= 'F') digit = static_cast<unsigned>(c - 'A' + 10);
            else if (c >= 'a' && c <= 'f') digit = static_cast<unsigned>(c - 'a' + 10);
            else return std::nullopt;
            if (digit >= radix) return std::nullopt;
            value = value * radix + digit;
        }
        return value;
    }

    std::string_view line_;
};

} // namespace varnok
