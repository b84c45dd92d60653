#include "cpu/coldfire/status_register.h"

#include <string_view>

namespace varnok::coldfire {

std::string cf_sr_text(std::uint16_t sr) {
    static constexpr std::string_view kLetters = "TTSM-III---XNZVC";
    std::string out(kLetters);
    for (int i = 0; i < 16; ++i) {
        char& c = out[static_cast<std::size_t>(i)];
        if (c == '-') continue;
        if (!(sr & (0x8000u >> i))) c = static_cast<char>(c - 'A' + 'a');
    }
    return out;
}

} // namespace varnok::coldfire
