/*
 * Loads a serial number description from fixed-column hex text, steps it to the next number and
 * writes it back. Parsing fills an address and a list of positions, each with a low, current and
 * high byte. Stepping changes only the current bytes, and text() produces the same column layout
 * that parse() reads, with order_ deciding on both sides whether low or high comes first.
 */
#include "programmer/common/serial_numbers.h"

#include <fstream>
#include <iterator>
#include <system_error>
#include <utility>

#include "base/fixed_columns.h"
#include "platform/ini_file.h"
#include "platform/paths.h"
#include "platform/text.h"

namespace varnok::programmer {

bool SerialNumberFile::read(std::string_view file_name) {
    loaded_ = false;
    positions_.clear();
    const auto path = resolve_path(file_name);
    std::ifstream in;
    if (path) in.open(*path, std::ios::binary);
    if (!in) return false;
    const std::string contents{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    return parse(contents);
}

bool SerialNumberFile::parse(std::string_view contents) {
    loaded_ = false;
    positions_.clear();
    const FixedColumns f(contents);
    const auto count = f.hex(1, 2);
    const auto address = f.hex(3, 8);
    if (!count || !address) return false;
    // Collected in a local list, so a bad field halfway leaves positions_ empty and loaded_ false.
    std::vector<SerialPosition> positions;
    for (std::size_t i = 0; i < *count; ++i) {
        // Columns 1-2 hold the count and 3-10 the address; each position then takes six digits, so
        // position 0 starts at column 11 and position 1 at 17.
        const std::size_t column = 11 + 6 * i;
        auto low = f.hex(column, 2), current = f.hex(column + 2, 2), high = f.hex(column + 4, 2);
        if (!low || !current || !high) return false;
        if (order_ == SerialFieldOrder::high_current_low) std::swap(low, high);
        positions.push_back({static_cast<std::uint8_t>(*low), static_cast<std::uint8_t>(*current),
                             static_cast<std::uint8_t>(*high)});
    }
    address_ = *address;
    positions_ = std::move(positions);
    loaded_ = true;
    return true;
}

bool SerialNumberFile::next_serial_number() {
    if (positions_.empty()) return false;
    std::vector<SerialPosition> next = positions_;
    std::size_t i = next.size();
    // The last position turns fastest: one at its high goes back to low and carries to the one
    // before. With both ranges 30 to 39 hex, currents 31 39 become 32 30.
    while (i > 0 && next[i - 1].current == next[i - 1].high) {
        next[i - 1].current = next[i - 1].low;
        --i;
    }
    // Every position was at its high, so the range is used up; the wrapped copy is dropped and
    // positions_ keeps the last number.
    if (i == 0) return false;
    ++next[i - 1].current;
    positions_ = std::move(next);
    return true;
}

std::string SerialNumberFile::text() const {
    std::string out = text::hex(positions_.size(), 2) + text::hex(address_, 8);
    for (const SerialPosition& p : positions_) {
        const bool high_first = order_ == SerialFieldOrder::high_current_low;
        out += text::hex(high_first ? p.high : p.low, 2) + text::hex(p.current, 2) +
               text::hex(high_first ? p.low : p.high, 2);
    }
    return out;
}

bool SerialNumberFile::write(std::string_view file_name) const {
    const auto path = resolve_output_path(file_name);
    return path && write_file_atomically(*path, text());
}

std::vector<std::uint8_t> SerialNumberFile::current_bytes() const {
    std::vector<std::uint8_t> out;
    for (const SerialPosition& p : positions_) out.push_back(p.current);
    return out;
}

std::string SerialNumberFile::display_text() const {
    std::string out;
    for (const SerialPosition& p : positions_) {
        const char c = static_cast<char>(p.current);
        if (p.current < 0x20 || p.current > 0x7E) out += '\x82';
        else if (c == '&') out += "&&";
        else out += c;
    }
    return out.substr(0, 16);
}

} // namespace varnok::programmer
