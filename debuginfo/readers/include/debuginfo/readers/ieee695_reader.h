#pragma once
// Reader module 2: absolute object modules in the IEEE-695 format. The data part gives the
// object records; the debug part (W4) and external part (W3) give types, source files,
// line records and symbols.
#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "debuginfo/readers/load_file_reader.h"

namespace varnok::debuginfo {

namespace ieee695_error {
inline constexpr std::uint8_t not_found = 1;
inline constexpr std::uint8_t bad_string = 2;
inline constexpr std::uint8_t bad_number = 3;
inline constexpr std::uint8_t no_module_begin = 4;
inline constexpr std::uint8_t no_address_descriptor = 5;
inline constexpr std::uint8_t no_part_pointer = 6;
inline constexpr std::uint8_t null_part = 7;
inline constexpr std::uint8_t not_absolute = 9;
inline constexpr std::uint8_t bad_section_address = 10;
inline constexpr std::uint8_t bad_debug_block = 11;
inline constexpr std::uint8_t no_debug_space = 12;
inline constexpr std::uint8_t no_memory = 13;
inline constexpr std::uint8_t number_too_large = 14;
inline constexpr std::uint8_t cut_short = 15;      // the file ends inside a record or a part pointer leads outside it
inline constexpr std::uint8_t bad_data = 16;       // a load record with an invalid count or repeat
inline constexpr std::uint8_t bad_externals = 17;  // the external part could not be read
}  // namespace ieee695_error

class Ieee695Reader final : public LoadFileReader<std::vector<std::uint8_t>> {
public:
    explicit Ieee695Reader(ReaderHost host = {});

    void identify(ReaderState& state) override;
    void error_text(ReaderState& state) override;
    void read_object(ReaderState& state) override;
    void open(ReaderState& state) override;
    void close(ReaderState& state) override;
    void read_debug(ReaderState& state, DebugStore& store) override;
    std::string file_filter() const override;

    std::uint32_t part_pointer(std::size_t i) const { return i < 8 ? w_[i] : 0; }

    // The size of the type-information buffer and where collection goes on when it fills.
    static constexpr std::size_t kTypeBufferSize = 4096;
    static constexpr std::size_t kTypeBufferRestart = 4000;
    static constexpr std::size_t kMaxLevels = 256;

private:
    // Field readers: each starts on the current byte and leaves the next one current.
    void next();
    void seek(std::uint32_t pos);
    bool is_number_start() const;
    bool get_number(std::uint32_t& value);
    bool get_string(std::string& s);
    void skip_numbers();
    bool get_as(bool in_data);
    bool get_at_extension();
    bool get_atn();
    bool get_asn_asi();
    bool skip_misc(std::uint32_t count);
    bool fail(std::uint8_t code);

    // Debug and external parts (ieee695_debug.cpp).
    bool read_debug_section(DebugStore& store);
    bool read_externals_section(DebugStore& store);
    bool read_type_block(DebugStore& store);
    bool read_module_block(DebugStore& store);
    bool read_line_block(DebugStore& store, const std::string& block_name);
    bool skip_assembler_block(std::uint32_t block_length, std::size_t block_start);

    std::shared_ptr<const LoadFile> file_;  // held while bytes_ points into it
    std::span<const std::uint8_t> bytes_;
    std::size_t pos_ = 0;  // of the byte after the current one
    std::uint8_t cur_ = 0;
    bool eof_ = false;
    std::uint32_t last_number_ = 0;
    std::array<std::uint32_t, 8> w_{};

    // Data part.
    bool first_load_ = true;
    std::uint32_t next_address_ = 0;
    std::uint32_t repeat_ = 0;
    bool load_continue_ = false;
    bool data_loop_ = false;
    std::vector<std::uint8_t> last_data_;

    // Debug part.
    std::string name_;
    struct Atn {
        std::uint32_t symbol = 0;
        std::uint16_t type = 0;
        std::uint16_t attribute = 0;
        std::vector<std::uint32_t> values;
    } atn_;
    std::uint32_t symbol_address_ = 0;
    std::vector<std::uint8_t> type_buffer_;
    std::size_t type_fill_ = 0;
    std::uint16_t bb_type_ = 0;
    std::uint32_t bb_length_ = 0;
    std::string bb_name_;
};

}  // namespace varnok::debuginfo
