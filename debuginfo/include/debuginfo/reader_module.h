#pragma once
// The contract between the loader front end and one reader module. The front end and the
// module talk through ReaderState; the module reports failure only through its error code.
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "debuginfo/load_file.h"

namespace varnok::debuginfo {

class DebugStore;

struct ReaderState {
    std::string load_name;
    std::string format_name;   // set by identify()
    std::uint8_t error_code = 0;
    std::string error_text;    // set by error_text()
    // The current object record; an empty `object_data` means no more object data.
    std::uint32_t object_address = 0;
    std::vector<std::uint8_t> object_data;
    // The files of the running load, shared by every module's probe and open; null outside
    // a load (a module then reads the file itself).
    LoadFiles* files = nullptr;
};

class ReaderModule {
public:
    virtual ~ReaderModule() = default;
    virtual void identify(ReaderState& state) = 0;
    virtual void error_text(ReaderState& state) = 0;
    virtual void read_object(ReaderState& state) = 0;
    virtual void open(ReaderState& state) = 0;
    virtual void close(ReaderState& state) = 0;
    virtual void read_debug(ReaderState& state, DebugStore& store) = 0;
    virtual std::string file_filter() const = 0;
    // Detection: modules with a cheaper test than open() override it; the front end
    // closes the module after probing either way.
    virtual void probe(ReaderState& state) { open(state); }
    // The text error_text() gives for `code`, for a module that shows it itself.
    std::string error_text_of(std::uint8_t code);
};

// The bytes of a file that a reader was told to open: the load's shared copy when a load
// runs, else read now; nullptr when it cannot be opened or read to its end.
std::shared_ptr<const LoadFile> read_load_file(const ReaderState& state, const std::filesystem::path& path);

}  // namespace varnok::debuginfo
