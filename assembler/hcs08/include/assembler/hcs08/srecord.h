#pragma once
// S-record output: data bytes in address runs of at most 16 bytes per record.
#include <cstdint>
#include <span>
#include <string>

namespace varnok::asm08 {

class SRecordBuffer {
public:
    // Records are appended to `out` as text lines ending in "\n".
    explicit SRecordBuffer(std::string& out) : out_(out) {}

    void append(std::uint8_t byte);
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
    // The end record.
    void finish();

private:
    std::string& out_;
    std::uint32_t address_ = 0;
    std::uint8_t data_[16]{};
    unsigned count_ = 0;
};

// One record line (without line end): S1, S2 or S3 chosen by the first and last address.
std::string format_s_record(std::uint32_t address, std::span<const std::uint8_t> data);

}  // namespace varnok::asm08
