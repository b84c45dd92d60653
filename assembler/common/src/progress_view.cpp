#include "assembler/common/progress_view.h"

namespace varnok::assembler {

std::string shorten_path(std::string_view path) {
    if (path.size() <= 24) return std::string(path);
    // The tail starts at the first separator within the last 22 characters.
    const std::size_t from = path.size() - 22;
    const std::size_t sep = path.find_first_of("\\/", from);
    if (sep == std::string_view::npos) return "..." + std::string(path.substr(path.size() - 1));
    return "..." + std::string(path.substr(sep));
}

std::string pad_count(std::uint32_t value) {
    std::string s = std::to_string(value);
    if (s.size() < 8) s.append(8 - s.size(), ' ');
    return s;
}

}  // namespace varnok::assembler
