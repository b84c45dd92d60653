/*
 * Encodes runs of bytes as Motorola S-records or Intel HEX records and appends the text to a
 * string the caller owns. ObjectRecords holds the pending bytes with their start address; flush()
 * turns them into one data record, and finish() flushes and adds the end record. Both formats
 * build their line in a RecordText.
 */
#include "assembler/common/object_records.h"

namespace varnok::assembler {
namespace {

constexpr char kHex[] = "0123456789ABCDEF";

// A record is built in a fixed buffer and appended in one piece (object output is a large
// share of a run's work).
class RecordText {
public:
    void put(char c) { text_[n_++] = c; }
    void put_byte(unsigned v) {
        text_[n_++] = kHex[(v >> 4) & 0xF];
        text_[n_++] = kHex[v & 0xF];
    }
    std::string_view view() const { return {text_, n_}; }

private:
    char text_[4 + 2 + 8 + 2 * 255 + 2];  // type, count, address, data, checksum
    std::size_t n_ = 0;
};

void append_s_record(std::string& out, std::uint32_t address, std::span<const std::uint8_t> data) {
    // Address of the last byte, not one past it: one byte at 0xFFFF still fits S1, two bytes there
    // need S2.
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
    // The count covers address, data and checksum and is written as one byte, so the data may hold
    // at most 252 bytes in S1, 251 in S2 and 250 in S3.
    const unsigned count = static_cast<unsigned>(data.size()) + static_cast<unsigned>(address_bytes) + 1;
    RecordText line;
    line.put('S');
    line.put(type);
    line.put_byte(count);
    unsigned sum = count;
    for (int i = address_bytes - 1; i >= 0; --i) {
        const unsigned b = (address >> (8 * i)) & 0xFF;
        line.put_byte(b);
        sum += b;
    }
    for (std::uint8_t b : data) {
        line.put_byte(b);
        sum += b;
    }
    // Ones' complement of the low sum byte: 0x41 at 0x1000 sums to 0x55 and gives S104100041AA.
    line.put_byte(~sum & 0xFF);
    out += line.view();
}

}  // namespace

std::string format_s_record(std::uint32_t address, std::span<const std::uint8_t> data) {
    std::string line;
    append_s_record(line, address, data);
    return line;
}

ObjectRecords::ObjectRecords(std::string& out, ObjectFormat format, std::string_view s_end_record,
                             std::string_view line_end)
    : out_(out), hex_(format == ObjectFormat::intel_hex), s_end_(s_end_record), line_end_(line_end) {
    // Intel HEX output opens with a zero segment record, :020000020000FC.
    if (hex_) {
        const std::uint8_t segment[2] = {0, 0};
        put_hex_record(2, 0, segment);
    }
}

void ObjectRecords::put_hex_record(std::uint8_t type, std::uint16_t address, std::span<const std::uint8_t> data) {
    RecordText line;
    line.put(':');
    const unsigned count = static_cast<unsigned>(data.size());
    line.put_byte(count);
    line.put_byte(address >> 8);
    line.put_byte(address & 0xFF);
    line.put_byte(type);
    unsigned sum = count + (address >> 8) + (address & 0xFF) + type;
    for (std::uint8_t b : data) {
        line.put_byte(b);
        sum += b;
    }
    // Makes the record's bytes add up to 0 modulo 256; the outer mask turns 0x100 into 0 when the
    // sum's low byte is already 0.
    line.put_byte((0x100 - (sum & 0xFF)) & 0xFF);
    out_ += line.view();
    out_ += line_end_;
}

void ObjectRecords::flush() {
    if (count_ == 0) return;
    const std::span<const std::uint8_t> data(data_, count_);
    if (hex_) {
        // Below 1 MB an extended segment record (bits 19-16) places the record; above it an
        // extended linear record (bits 31-16), so no address is cut short.
        const std::uint32_t base = address_ & (address_ < 0x100000 ? 0xF0000u : 0xFFFF0000u);
        // A base record is written just when the base changes, since it stays in force for the
        // data records after it.
        if (base != hex_base_) {
            // 0x12345 gives type 2 with value 0x1000 and offset 0x2345; 0x123456 gives type 4 with
            // value 0x0012 and offset 0x3456.
            const std::uint16_t value = static_cast<std::uint16_t>(address_ < 0x100000 ? base >> 4 : base >> 16);
            const std::uint8_t field[2] = {static_cast<std::uint8_t>(value >> 8), static_cast<std::uint8_t>(value)};
            put_hex_record(address_ < 0x100000 ? 2 : 4, 0, field);
            hex_base_ = base;
        }
        put_hex_record(0, static_cast<std::uint16_t>(address_ & 0xFFFF), data);
    } else {
        append_s_record(out_, address_, data);
        out_ += line_end_;
    }
    // Moves past the written bytes, so bytes that follow directly need no new address.
    address_ += count_;
    count_ = 0;
}

void ObjectRecords::finish() {
    flush();
    if (hex_) {
        put_hex_record(1, 0, {});
    } else {
        out_ += s_end_;
        out_ += line_end_;
    }
}

}  // namespace varnok::assembler
