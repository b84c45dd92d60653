/*
 * Animates a progress mark in the status text and computes CRCs over files and byte runs. The mark
 * is redrawn by backspacing over its last character, so step() and stop() do nothing until start()
 * has written one. Both CRCs work a byte at a time through tables built at compile time.
 */
#include "programmer/common/utilities.h"

#include <array>
#include <fstream>
#include <iterator>
#include <string>

#include "base/session_state.h"
#include "platform/paths.h"

namespace varnok::programmer {

namespace {

constexpr char kPhases[4] = {'-', '\\', '|', '/'};

constexpr std::array<std::uint16_t, 256> make_crc16_table() {
    std::array<std::uint16_t, 256> t{};
    for (unsigned i = 0; i < 256; ++i) {
        unsigned c = i << 8;
        // Bits shifted beyond the sixteenth stay in the wider c without affecting the test; the
        // cast below drops them.
        for (int b = 0; b < 8; ++b) c = (c & 0x8000) ? (c << 1) ^ 0x1021 : c << 1;
        t[i] = static_cast<std::uint16_t>(c);
    }
    return t;
}

constexpr std::array<std::uint8_t, 256> make_crc8_table() {
    std::array<std::uint8_t, 256> t{};
    for (unsigned i = 0; i < 256; ++i) {
        unsigned c = i;
        for (int b = 0; b < 8; ++b) c = (c & 0x80) ? (c << 1) ^ 0x07 : c << 1;
        t[i] = static_cast<std::uint8_t>(c);
    }
    return t;
}

constexpr auto kCrc16 = make_crc16_table();
constexpr auto kCrc8 = make_crc8_table();

} // namespace

void BusyIndicator::start() {
    state_.write_status_text(" -");
    // start() has already drawn kPhases[0], so the first step shows the next mark.
    phase_ = 1;
    on_ = true;
}

void BusyIndicator::step() {
    if (!on_) return;
    state_.write_status_text(std::string("\b") + kPhases[phase_]);
    phase_ = (phase_ + 1) % 4;
}

void BusyIndicator::stop() {
    if (!on_) return;
    state_.write_status_text("\b ");
    // 4 is outside kPhases; clearing on_ keeps step() from using it, and start() sets the phase
    // again.
    phase_ = 4;
    on_ = false;
}

std::uint16_t text_crc16(std::span<const std::uint8_t> text) {
    std::uint16_t crc = 0;
    // The byte is XORed into the low end, not into the table index, so a lone 31 hex gives 0031
    // and results differ from the form that indexes with the data.
    for (std::uint8_t c : text) crc = static_cast<std::uint16_t>(kCrc16[crc >> 8] ^ ((crc << 8) & 0xFFFF) ^ c);
    return crc;
}

TextFileCrc text_file_crc16(std::string_view file_name) {
    TextFileCrc result;
    const auto path = resolve_path(file_name);
    if (!path) return result;
    std::ifstream in(*path, std::ios::binary);
    if (!in) return result;
    const std::string bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    if (in.bad()) return result;
    result.readable = true;
    // The text ends before the first 1A byte; without one, find() returns npos and the whole file
    // counts.
    const std::size_t n = std::min(bytes.find('\x1A'), bytes.size());
    result.crc = text_crc16({reinterpret_cast<const std::uint8_t*>(bytes.data()), n});
    // The stored CRC follows the 1A byte, low byte first: the bytes 41 1A 41 00 match, since the
    // CRC of 41 is 0041.
    if (bytes.size() >= n + 3) {
        const auto lo = static_cast<std::uint8_t>(bytes[n + 1]);
        const auto hi = static_cast<std::uint8_t>(bytes[n + 2]);
        result.matches = static_cast<std::uint16_t>(hi << 8 | lo) == result.crc;
    }
    return result;
}

// Passing one run's result as crc for the next gives the same value as a single run over both.
std::uint8_t crc8(std::span<const std::uint8_t> bytes, std::uint8_t crc) {
    for (std::uint8_t b : bytes) crc = kCrc8[crc ^ b];
    return crc;
}

} // namespace varnok::programmer
