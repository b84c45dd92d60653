/*
 * Splits source text into lines ending in CR, LF or CR LF and replaces tabs by blanks. A final
 * line end adds no empty line, while an empty line inside the text is kept.
 */
#include "windows/source_text.h"

namespace varnok::ui {

std::string expand_tabs(std::string_view line, std::size_t stop) {
    std::string out;
    out.reserve(line.size());
    for (char c : line) {
        // Fills up to the next multiple of stop, which must not be 0: after "ab" with stop 8 a tab
        // adds 8 - 2 = 6 blanks.
        if (c == '\t') out.append(stop - out.size() % stop, ' ');
        else out.push_back(c);
    }
    return out;
}

std::vector<std::string> split_source_lines(std::string_view text) {
    std::vector<std::string> lines;
    std::size_t start = 0;
    bool after_cr = false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '\n' && after_cr) {
            // The LF of a CR LF pair: the CR ended the line already.
            after_cr = false;
            start = i + 1;
            continue;
        }
        after_cr = false;
        if (c == '\r' || c == '\n') {
            lines.push_back(expand_tabs(text.substr(start, i - start)));
            after_cr = c == '\r';
            start = i + 1;
        }
    }
    if (start < text.size()) lines.push_back(expand_tabs(text.substr(start)));
    return lines;
}

} // namespace varnok::ui
