#pragma once
// What the IEEE-695, ELF/DWARF and ImageCraft readers share: the program around them, the
// name of the file being read (the error texts quote it), the open flag and error code,
// and contents a test or fuzzer gives in place of a file.
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "debuginfo/reader_module.h"
#include "debuginfo/readers/reader_host.h"

namespace varnok::debuginfo {

// `Contents` is what a test or fuzzer hands in: the file's bytes or its text.
template <class Contents>
class LoadFileReader : public ReaderModule {
public:
    // Reads these contents instead of the named file at the next probe or open (fuzzing,
    // tests of damaged files without writing them out).
    void use_bytes(const Contents& contents) {
        injected_ = LoadFile::from_bytes(std::vector<std::uint8_t>(contents.begin(), contents.end()));
    }
    bool is_open() const { return open_; }

protected:
    explicit LoadFileReader(ReaderHost host) : host_(std::move(host)) {}

    // The file to read for the state's load name: the contents given to use_bytes, else the
    // file found as named or with the format's `extension` forced on it, as the load shares
    // it between the modules; null when no file can be read. The reader keeps it while it
    // points into its bytes.
    std::shared_ptr<const LoadFile> open_load_file(const ReaderState& state, std::string_view extension) {
        file_name_ = state.load_name;
        if (injected_) return injected_;
        const auto path = locate_load_file(state.load_name, extension, file_name_);
        return path ? read_load_file(state, *path) : nullptr;
    }

    ReaderHost host_;
    std::string file_name_;
    bool open_ = false;
    std::uint8_t error_ = 0;

private:
    std::shared_ptr<const LoadFile> injected_;
};

}  // namespace varnok::debuginfo
