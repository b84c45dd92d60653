#pragma once
// Object output: data bytes in address runs of at most 16 bytes per record, as Motorola
// S-records or Intel hex records.
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace varnok::assembler {

enum class ObjectFormat : std::uint8_t { s_records, intel_hex };

class ObjectRecords {
public:
    // Records are appended to `out` as text lines ending in `line_end`. An S-record file
    // ends with `s_end_record`; Intel hex has its own start and end records.
    ObjectRecords(std::string& out, ObjectFormat format, std::string_view s_end_record = "S9030000FC",
                  std::string_view line_end = "\n");

    void append(std::uint8_t byte) {
        data_[count_++] = byte;
        if (count_ == sizeof data_ || (hex_ && ((address_ + count_) & 0xFFFF) == 0)) flush();
    }
    void append(std::span<const std::uint8_t> bytes) {
        for (std::uint8_t b : bytes) append(b);
    }
    // Writes the pending bytes as one record and moves the address past them.
    void flush();
    // Continue at a new location (after a flush).
    void set_address(std::uint32_t address) {
        flush();
        address_ = address;
    }
    std::uint32_t next_address() const { return address_ + count_; }
    // The pending bytes and the end record.
    void finish();

private:
    void put_hex_record(std::uint8_t type, std::uint16_t address, std::span<const std::uint8_t> data);

    std::string& out_;
    bool hex_;
    std::string s_end_;
    std::string line_end_;
    std::uint32_t address_ = 0;
    std::uint32_t hex_base_ = 0;  // what the last extended address record added to record addresses
    std::uint8_t data_[16]{};
    unsigned count_ = 0;
};

// One S-record line (without line end) of up to 255 bytes: S1, S2 or S3 chosen by the first
// and last address.
std::string format_s_record(std::uint32_t address, std::span<const std::uint8_t> data);

}  // namespace varnok::assembler
