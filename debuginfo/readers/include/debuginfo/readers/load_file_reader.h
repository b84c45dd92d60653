#pragma once
// What the IEEE-695, ELF/DWARF and ImageCraft readers share: the program around them, the
// name of the file being read (the error texts quote it), the open flag and error code,
// and contents a test or fuzzer gives in place of a file.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

#include "debuginfo/reader_module.h"
#include "debuginfo/readers/reader_host.h"

namespace varnok::debuginfo {

// `Contents` is what the reader works on: the file's bytes or its text.
template <class Contents>
class LoadFileReader : public ReaderModule {
public:
    // Reads these contents instead of the named file at the next probe or open (fuzzing,
    // tests of damaged files without writing them out).
    void use_bytes(Contents contents) { injected_ = std::move(contents); }
    bool is_open() const { return open_; }

protected:
    explicit LoadFileReader(ReaderHost host) : host_(std::move(host)) {}

    // The contents to read for `load_name`: those given to use_bytes, else those of the
    // file found as named or with the format's `extension` forced on it; nullopt when no
    // file can be read.
    std::optional<Contents> read_load_file(std::string_view load_name, std::string_view extension) {
        file_name_ = std::string(load_name);
        if (injected_) return *injected_;
        const auto path = locate_load_file(load_name, extension, file_name_);
        auto bytes = path ? read_whole_file(*path) : std::nullopt;
        if (!bytes) return std::nullopt;
        if constexpr (std::is_same_v<Contents, std::vector<std::uint8_t>>)
            return std::move(*bytes);
        else
            return Contents(bytes->begin(), bytes->end());
    }

    ReaderHost host_;
    std::string file_name_;
    bool open_ = false;
    std::uint8_t error_ = 0;

private:
    std::optional<Contents> injected_;
};

}  // namespace varnok::debuginfo
