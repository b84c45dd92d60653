#pragma once
// Reader module 4: ImageCraft text debug files, version 1.1, for the HC08. Source files,
// line records, functions, variables and types; no object records.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "debuginfo/readers/load_file_reader.h"

namespace varnok::debuginfo {

namespace imagecraft_error {
inline constexpr std::uint8_t not_found = 1;
inline constexpr std::uint8_t unexpected_text = 2;
inline constexpr std::uint8_t not_version_1_1 = 3;
inline constexpr std::uint8_t not_hc08 = 5;
inline constexpr std::uint8_t no_room = 13;       // the store took no more files, lines, symbols or types
inline constexpr std::uint8_t bad_record = 14;    // a record with a missing or malformed value
}  // namespace imagecraft_error

class ImageCraftReader final : public LoadFileReader<std::string> {
public:
    explicit ImageCraftReader(ReaderHost host = {});

    void identify(ReaderState& state) override;
    void error_text(ReaderState& state) override;
    void read_object(ReaderState& state) override;
    void open(ReaderState& state) override;
    void close(ReaderState& state) override;
    void read_debug(ReaderState& state, DebugStore& store) override;
    std::string file_filter() const override;
    void probe(ReaderState& state) override;

    // Pointer and array types nest at most this deep in one type string.
    static constexpr int kMaxTypeDepth = 64;

private:
    bool find_and_read(ReaderState& state);
    std::vector<std::string_view> lines() const;

    void release_text() {
        text_ = {};
        file_.reset();
    }
    std::shared_ptr<const LoadFile> file_;  // held while text_ points into it
    std::string_view text_;
    std::string detail_;
};

}  // namespace varnok::debuginfo
