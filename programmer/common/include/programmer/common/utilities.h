#pragma once
// Small pieces every programmer build carries: the spinning busy indicator at the end of the
// status window's last line, the CRC-16 check of an algorithm file's trailer, and the
// table CRC-8 the device check compares with.
#include <cstdint>
#include <span>
#include <string_view>

namespace varnok {
class SessionState;
}

namespace varnok::programmer {

class BusyIndicator {
public:
    explicit BusyIndicator(SessionState& state) : state_(state) {}
    // " -" at the end of the status line; the indicator is on.
    void start();
    // The next phase character over the last one (a 200 ms timer calls this).
    void step();
    // The spinning character is erased and the indicator is off; nothing when it is off.
    void stop();
    bool on() const { return on_; }

private:
    SessionState& state_;
    bool on_ = false;
    int phase_ = 4;
};

// CRC-16 of the text bytes, mixing each byte in after the table step of polynomial 0x1021
// (the CRC of the text followed by two zero bytes, as XMODEM counts).
std::uint16_t text_crc16(std::span<const std::uint8_t> text);

struct TextFileCrc {
    std::uint16_t crc = 0;   // computed over the text up to the end mark
    bool matches = false;    // the two bytes behind the end mark hold it, low byte first
    bool readable = false;   // the file could be read at all
};
// The check of an algorithm file's trailer: text, end mark 0x1A, CRC-16 low then high.
TextFileCrc text_file_crc16(std::string_view file_name);

// CRC-8, polynomial 0x07, start 0, no reflection, no final XOR.
std::uint8_t crc8(std::span<const std::uint8_t> bytes, std::uint8_t crc = 0);

} // namespace varnok::programmer
