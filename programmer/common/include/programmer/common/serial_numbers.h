#pragma once
// Serial-number files (.SER): one run of upper-case hexadecimal fields without separators or
// line end: N (2 digits), the address of the first character (8), then for each of the N
// positions three values of 2 digits each: its lowest, current and highest value (the HCS08
// programmers' order) or its highest, current and lowest value (the ColdFire programmers'
// order). The current values are the next number to program; after each successful
// programming the number advances like an odometer and the file is written again.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace varnok::programmer {

enum class SerialFieldOrder : std::uint8_t { low_current_high, high_current_low };

struct SerialPosition {
    std::uint8_t low = 0;
    std::uint8_t current = 0;
    std::uint8_t high = 0;
};

class SerialNumberFile {
public:
    explicit SerialNumberFile(SerialFieldOrder order = SerialFieldOrder::low_current_high) : order_(order) {}
    void set_order(SerialFieldOrder order) { order_ = order; }

    // Reads `file_name`; false when it cannot be read or a field is not hexadecimal (the
    // number is then empty).
    bool read(std::string_view file_name);
    // Parses the text of a file.
    bool parse(std::string_view text);
    // Advances the number: the last position counts up, a position at its highest value
    // goes back to its lowest and carries into the position on its left. False when every
    // position stands at its highest value (nothing changes then).
    bool next_serial_number();
    // The file's text for the current number.
    std::string text() const;
    // Writes text() to `file_name` through a temporary file renamed over it, so a failed
    // write never leaves a damaged file (a symbolic link is written through, a device or pipe
    // in place); false when it could not be written.
    bool write(std::string_view file_name) const;

    bool loaded() const { return loaded_; }
    std::uint32_t address() const { return address_; }
    const std::vector<SerialPosition>& positions() const { return positions_; }
    // The current values as bytes, in order.
    std::vector<std::uint8_t> current_bytes() const;
    // The number as the configuration window shows it: characters outside 0x20..0x7E as
    // the character 0x82, "&" doubled, at most 16 characters.
    std::string display_text() const;

private:
    SerialFieldOrder order_;
    bool loaded_ = false;
    std::uint32_t address_ = 0;
    std::vector<SerialPosition> positions_;
};

} // namespace varnok::programmer
