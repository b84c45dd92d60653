/*
 * Turns a stream of bytes into S-record text. Appended bytes collect in a fixed buffer that
 * becomes one line when full, after which the address moves on by the bytes written. Call finish
 * last, since it writes the partial record before the end record.
 */
#include "assembler/hcs08/srecord.h"

#include "platform/text.h"

namespace varnok::asm08 {
namespace {

void put_byte(std::string& s, unsigned v) { s += text::hex(v & 0xFF, 2); }

}  // namespace

std::string format_s_record(std::uint32_t address, std::span<const std::uint8_t> data) {
    // Address of the last byte; empty data uses the address itself, as size() - 1 would underflow.
    const std::uint32_t last = address + static_cast<std::uint32_t>(data.empty() ? 0 : data.size() - 1);
    // Either end of the record decides; a run that wraps past 0xFFFFFFFF counts as high.
    const bool wraps = last < address;
    int address_bytes = 2;
    char type = '1';
    if (wraps || address > 0xFFFFFF || last > 0xFFFFFF) {
        address_bytes = 4;
        type = '3';
    } else if (address > 0xFFFF || last > 0xFFFF) {
        address_bytes = 3;
        type = '2';
    }
    // Counts address, data and checksum: two data bytes at a 16-bit address give 2 + 2 + 1 = 5.
    const unsigned count = static_cast<unsigned>(data.size()) + static_cast<unsigned>(address_bytes) + 1;
    std::string line = "S";
    line += type;
    put_byte(line, count);
    unsigned sum = count;
    for (int i = address_bytes - 1; i >= 0; --i) {
        const unsigned b = (address >> (8 * i)) & 0xFF;
        put_byte(line, b);
        sum += b;
    }
    for (std::uint8_t b : data) {
        put_byte(line, b);
        sum += b;
    }
    // One's complement of the sum's low byte.
    put_byte(line, ~sum & 0xFF);
    return line;
}

void SRecordBuffer::append(std::uint8_t byte) {
    data_[count_++] = byte;
    if (count_ == sizeof data_) flush();
}

void SRecordBuffer::flush() {
    if (count_ == 0) return;
    out_ += format_s_record(address_, std::span<const std::uint8_t>(data_, count_));
    out_ += '\n';
    address_ += count_;
    count_ = 0;
}

void SRecordBuffer::finish() {
    flush();
    out_ += "S9030000FC\n";
}

}  // namespace varnok::asm08
