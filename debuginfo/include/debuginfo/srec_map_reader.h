#pragma once
// Reader module 1: Motorola S-records for the object code, paired with a MAP debug file
// for source files, lines and symbols. Either file may be missing.
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "debuginfo/map_writer.h"
#include "debuginfo/reader_module.h"

namespace varnok::debuginfo {

// The two builds' flavours of this module (filter text, data-line test, error spelling).
enum class SrecMapVariant : std::uint8_t {
    debugger,         // "S-RECORD/VNK-MAP Object/Debug | *.map;*.s19"; blanks removed when detecting
    v234_programmer,  // "S-RECORD Object File (*.s19) | *.phy;*.s19"; a blank fails detection
};

// Error codes of this module.
namespace srec_error {
inline constexpr std::uint8_t not_found = 1;
inline constexpr std::uint8_t bad_hex = 2;
inline constexpr std::uint8_t bad_checksum = 3;
inline constexpr std::uint8_t bad_map_header = 4;
inline constexpr std::uint8_t no_room_files = 5;
inline constexpr std::uint8_t no_room_lines = 6;
inline constexpr std::uint8_t no_room_symbols = 7;
inline constexpr std::uint8_t map_cut_short = 8;  // the file ends inside its header or an entry
inline constexpr std::uint8_t read_failed = 9;    // the file exists but cannot be read
}  // namespace srec_error

// The older MAP variant (symbols only): records decoded, nullopt when the type text is
// not one this system knows. A cut-short last record is dropped.
struct OlderMapRecord {
    std::string name;          // blanks around it removed
    std::uint16_t address = 0;
    bool address_valid = true;  // false: the 4 characters were not hexadecimal
};
bool looks_like_older_map(std::string_view bytes);
std::optional<std::vector<OlderMapRecord>> parse_older_map(std::string_view bytes);

class SrecMapReader final : public ReaderModule {
public:
    explicit SrecMapReader(SrecMapVariant variant = SrecMapVariant::debugger,
                           std::filesystem::path base_directory = {});

    void identify(ReaderState& state) override;
    void error_text(ReaderState& state) override;
    void read_object(ReaderState& state) override;
    void open(ReaderState& state) override;
    void close(ReaderState& state) override;
    void read_debug(ReaderState& state, DebugStore& store) override;
    std::string file_filter() const override;

    bool map_open() const { return map_open_; }
    bool srec_open() const { return srec_open_; }
    const std::string& map_file_name() const { return map_name_; }
    const std::string& srec_file_name() const { return srec_name_; }

private:
    bool try_map(const ReaderState& state, const std::string& name);
    bool try_srec(const ReaderState& state, const std::string& name);
    bool next_line(std::string& line);
    void fail(ReaderState& state, std::uint8_t code, std::string detail = {});

    SrecMapVariant variant_;
    std::filesystem::path base_;
    bool map_open_ = false;
    bool srec_open_ = false;
    std::string map_name_, srec_name_;
    // The files' bytes, held while open: the texts point into them.
    std::shared_ptr<const LoadFile> map_file_, srec_file_;
    std::string_view map_bytes_, srec_bytes_;
    std::size_t srec_pos_ = 0;
    std::size_t srec_line_no_ = 0;
    std::string detail_;  // which file and line an error belongs to
};

}  // namespace varnok::debuginfo
