#pragma once
// Bounds-checked reading of a byte buffer. A read past the end yields zeros and sets the
// sticky `overrun` flag, so a parser can read a whole record and check once afterwards.
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace varnok::debuginfo {

class ByteCursor {
public:
    ByteCursor() = default;
    explicit ByteCursor(std::span<const std::uint8_t> data, std::size_t pos = 0) : data_(data), pos_(pos) {
        if (pos_ > data_.size()) {
            pos_ = data_.size();
            overrun_ = true;
        }
    }

    std::size_t pos() const { return pos_; }
    std::size_t size() const { return data_.size(); }
    std::size_t remaining() const { return data_.size() - pos_; }
    bool at_end() const { return pos_ >= data_.size(); }
    bool overrun() const { return overrun_; }
    void clear_overrun() { overrun_ = false; }
    std::span<const std::uint8_t> data() const { return data_; }

    // Moves to `pos`; a position past the end sets the overrun flag and stops at the end.
    void seek(std::size_t pos) {
        if (pos > data_.size()) {
            pos_ = data_.size();
            overrun_ = true;
        } else {
            pos_ = pos;
        }
    }

    std::uint8_t u8() {
        if (pos_ >= data_.size()) {
            overrun_ = true;
            return 0;
        }
        return data_[pos_++];
    }
    std::uint8_t peek() const { return pos_ < data_.size() ? data_[pos_] : 0; }

    std::uint16_t be16() {
        std::uint16_t v = u8();
        return static_cast<std::uint16_t>((v << 8) | u8());
    }
    std::uint32_t be32() {
        std::uint32_t v = be16();
        return (v << 16) | be16();
    }
    // Big-endian unsigned of 1 to 8 bytes; bytes above the low 32 bits are dropped.
    std::uint32_t be(std::size_t n) {
        std::uint32_t v = 0;
        for (std::size_t i = 0; i < n; ++i) v = (v << 8) | u8();
        return v;
    }

    // LEB128 into 32 bits; the shift wraps modulo 32. `used` gets the bytes consumed.
    std::uint32_t uleb(std::size_t* used = nullptr) {
        std::uint32_t v = 0;
        unsigned shift = 0;
        std::size_t n = 0;
        for (;;) {
            if (pos_ >= data_.size()) {
                overrun_ = true;
                break;
            }
            std::uint8_t b = data_[pos_++];
            ++n;
            v |= static_cast<std::uint32_t>(b & 0x7F) << (shift % 32);
            shift += 7;
            if (!(b & 0x80)) break;
        }
        if (used) *used = n;
        return v;
    }
    std::int32_t sleb(std::size_t* used = nullptr) {
        std::uint32_t v = 0;
        unsigned shift = 0;
        std::size_t n = 0;
        std::uint8_t b = 0;
        for (;;) {
            if (pos_ >= data_.size()) {
                overrun_ = true;
                break;
            }
            b = data_[pos_++];
            ++n;
            v |= static_cast<std::uint32_t>(b & 0x7F) << (shift % 32);
            shift += 7;
            if (!(b & 0x80)) break;
        }
        if ((b & 0x40) && (shift % 32) != 0 && shift < 32) v |= ~0u << shift;
        if (used) *used = n;
        return static_cast<std::int32_t>(v);
    }

    // Characters up to the next 0 byte (consumed); a missing terminator sets overrun.
    std::string_view cstring() {
        std::size_t start = pos_;
        while (pos_ < data_.size() && data_[pos_] != 0) ++pos_;
        std::string_view s(reinterpret_cast<const char*>(data_.data()) + start, pos_ - start);
        if (pos_ < data_.size())
            ++pos_;
        else
            overrun_ = true;
        return s;
    }

    // `n` bytes; fewer (and overrun) when the buffer ends first.
    std::span<const std::uint8_t> bytes(std::size_t n) {
        if (n > remaining()) {
            overrun_ = true;
            n = remaining();
        }
        auto s = data_.subspan(pos_, n);
        pos_ += n;
        return s;
    }

    void skip(std::size_t n) {
        if (n > remaining()) {
            overrun_ = true;
            pos_ = data_.size();
        } else {
            pos_ += n;
        }
    }

private:
    std::span<const std::uint8_t> data_{};
    std::size_t pos_ = 0;
    bool overrun_ = false;
};

}  // namespace varnok::debuginfo
