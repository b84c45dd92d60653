/*
 * Gathers bytes put at consecutive addresses into big-endian longs, each written when its fourth
 * byte arrives. An address jump makes put call flush, which writes the leftover bytes, filled out
 * from memory where needed. The caller must flush after the final put, or up to three bytes stay
 * staged.
 */
#include "probe/algorithm/byte_stream_writer.h"

namespace varnok::algorithm {

std::uint32_t ByteStreamWriter::staged_long() const {
    const auto& b = state_.staged;
    return std::uint32_t{b[0]} << 24 | std::uint32_t{b[1]} << 16 | std::uint32_t{b[2]} << 8 | b[3];
}

void ByteStreamWriter::put(std::uint32_t address, std::uint8_t b) {
    State& s = state_;
    if (s.expected && *s.expected != address) flush();
    if (s.count == 0) {
        // For 0x1001, the word at 0x1000 supplies the first byte, so staging starts at 0x1000 with
        // two bytes.
        if (address & 1) {
            // An odd start: the long begins one byte lower, with the byte that is there.
            const std::uint16_t w = memory_.read_word(address - 1);
            s.staged[0] = static_cast<std::uint8_t>(w >> 8);
            s.staged[1] = b;
            s.count = 2;
            s.sequential = false;
        } else {
            s.staged[0] = b;
            s.count = 1;
        }
        s.address = address & ~1u;
    } else {
        s.staged[s.count++] = b;
        if (s.count == 4) {
            memory_.write_long(s.address, staged_long(), s.sequential);
            s.count = 0;
            s.sequential = true;
        }
    }
    s.expected = address + 1;
}

void ByteStreamWriter::flush() {
    State& s = state_;
    switch (s.count) {
    case 1: {
        const std::uint16_t w = memory_.read_word(s.address);
        // Not sequential, because the read just above came between this write and the previous
        // one.
        memory_.write_word(s.address, static_cast<std::uint16_t>(s.staged[0] << 8 | (w & 0xFF)), false);
        break;
    }
    case 2:
        memory_.write_word(s.address, static_cast<std::uint16_t>(s.staged[0] << 8 | s.staged[1]), s.sequential);
        break;
    case 3:
        // The cast keeps the low byte, the one at address + 3.
        s.staged[3] = static_cast<std::uint8_t>(memory_.read_word(s.address + 2));
        memory_.write_long(s.address, staged_long(), false);
        break;
    default:
        break;
    }
    s.count = 0;
    s.sequential = false;
    s.expected.reset();
}

} // namespace varnok::algorithm
