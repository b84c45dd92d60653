#include "assembler/common/object_records.h"

namespace varnok::assembler {
namespace {

constexpr char kHex[] = "0123456789ABCDEF";

void put_byte(std::string& s, unsigned v) {
    s += kHex[(v >> 4) & 0xF];
    s += kHex[v & 0xF];
}

}  // namespace

std::string format_s_record(std::uint32_t address, std::span<const std::uint8_t> data) {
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
    put_byte(line, ~sum & 0xFF);
    return line;
}

ObjectRecords::ObjectRecords(std::string& out, ObjectFormat format, std::string_view s_end_record,
                             std::string_view line_end)
    : out_(out), hex_(format == ObjectFormat::intel_hex), s_end_(s_end_record), line_end_(line_end) {
    if (hex_) {
        const std::uint8_t segment[2] = {0, 0};
        put_hex_record(2, 0, segment);
    }
}

void ObjectRecords::put_hex_record(std::uint8_t type, std::uint16_t address, std::span<const std::uint8_t> data) {
    out_ += ':';
    const unsigned count = static_cast<unsigned>(data.size());
    put_byte(out_, count);
    put_byte(out_, address >> 8);
    put_byte(out_, address & 0xFF);
    put_byte(out_, type);
    unsigned sum = count + (address >> 8) + (address & 0xFF) + type;
    for (std::uint8_t b : data) {
        put_byte(out_, b);
        sum += b;
    }
    put_byte(out_, (0x100 - (sum & 0xFF)) & 0xFF);
    out_ += line_end_;
}

void ObjectRecords::flush() {
    if (count_ == 0) return;
    const std::span<const std::uint8_t> data(data_, count_);
    if (hex_) {
        // Below 1 MB an extended segment record (bits 19-16) places the record; above it an
        // extended linear record (bits 31-16), so no address is cut short.
        const std::uint32_t base = address_ & (address_ < 0x100000 ? 0xF0000u : 0xFFFF0000u);
        if (base != hex_base_) {
            const std::uint16_t value = static_cast<std::uint16_t>(address_ < 0x100000 ? base >> 4 : base >> 16);
            const std::uint8_t field[2] = {static_cast<std::uint8_t>(value >> 8), static_cast<std::uint8_t>(value)};
            put_hex_record(address_ < 0x100000 ? 2 : 4, 0, field);
            hex_base_ = base;
        }
        put_hex_record(0, static_cast<std::uint16_t>(address_ & 0xFFFF), data);
    } else {
        out_ += format_s_record(address_, data);
        out_ += line_end_;
    }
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
