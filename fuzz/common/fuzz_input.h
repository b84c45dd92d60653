#pragma once
// Reading fuzzer bytes as text, and as several files, lines or messages in one input.
#include <cstdint>
#include <string_view>
#include <vector>

namespace varnok::fuzz {

// Splits fuzzer bytes into pieces at a separator byte, so one input can carry several
// files, lines or messages.
inline std::vector<std::string_view> split_input(std::string_view data, char separator, std::size_t max_pieces) {
    std::vector<std::string_view> out;
    while (out.size() + 1 < max_pieces) {
        const auto at = data.find(separator);
        if (at == std::string_view::npos) break;
        out.push_back(data.substr(0, at));
        data.remove_prefix(at + 1);
    }
    out.push_back(data);
    return out;
}

inline std::string_view as_text(const std::uint8_t* data, std::size_t size) {
    return {reinterpret_cast<const char*>(data), size};
}

// Names compared as settings and message names are: ASCII letters in either case.
inline bool same_name(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        char x = a[i], y = b[i];
        if (x >= 'A' && x <= 'Z') x = static_cast<char>(x - 'A' + 'a');
        if (y >= 'A' && y <= 'Z') y = static_cast<char>(y - 'A' + 'a');
        if (x != y) return false;
    }
    return true;
}

}  // namespace varnok::fuzz
