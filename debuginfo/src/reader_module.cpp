#include "debuginfo/reader_module.h"

#include <fstream>
#include <iterator>

namespace varnok::debuginfo {

std::string ReaderModule::error_text_of(std::uint8_t code) {
    ReaderState state;
    state.error_code = code;
    error_text(state);
    return state.error_text;
}

std::optional<std::vector<std::uint8_t>> read_whole_file(const std::filesystem::path& path) {
    std::ifstream f(path, std::ios::binary);
    if (!f) return std::nullopt;
    std::vector<std::uint8_t> bytes{std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>()};
    if (f.bad()) return std::nullopt;
    return bytes;
}

}  // namespace varnok::debuginfo
