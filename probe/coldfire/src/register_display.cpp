/*
 * Renders a 16-bit status register as text, bit 15 first: set bits as capitals, clear ones in
 * lower case.
 */
#include "probe/coldfire/register_display.h"

namespace varnok::coldfire {

std::string cf_sr_text(std::uint16_t sr) {
    static constexpr char kLetters[] = "TTSM-III---XNZVC";
    std::string text(16, '-');
    for (int i = 0; i < 16; ++i) {
        const char c = kLetters[i];
        if (c == '-')
            continue;
        // 0x2700 gives "ttSm-III---xnzvc".
        const bool set = (sr >> (15 - i)) & 1;
        text[static_cast<std::size_t>(i)] = set ? c : static_cast<char>(c - 'A' + 'a');
    }
    return text;
}

} // namespace varnok::coldfire
