/*
 * Prepares status lines for display as padded rows and as a plain and a command part, and passes
 * status events on to several sinks in their stored order.
 */
#include "shell/status_view_model.h"

namespace varnok::ui {

std::size_t row_character_count(int list_width, int char_width, int reserve) {
    if (char_width <= 0) return 0;
    // For example, (602 - 2) / 7 - 1 = 84. A negative count has to become 0 before the cast, or it
    // would turn into a huge size.
    const int n = (list_width - 2) / char_width - reserve;
    return n > 0 ? static_cast<std::size_t>(n) : 0;
}

namespace {

template <class Lines>
std::string row_of(const Lines& lines, std::size_t n, std::size_t width) {
    // A row past the end is blank, so a caller can fill a whole window. Lines longer than width
    // are not cut.
    if (n >= lines.size()) return std::string(width, ' ');
    std::string row = lines[n];
    if (row.size() < width) row.append(width - row.size(), ' ');
    return row;
}

} // namespace

std::string padded_row(const std::deque<std::string>& lines, std::size_t n, std::size_t width) {
    return row_of(lines, n, width);
}

std::string padded_row(const std::vector<std::string>& lines, std::size_t n, std::size_t width) {
    return row_of(lines, n, width);
}

RowSegments split_row(std::string_view text) {
    RowSegments out;
    const auto marker = text.find(kCommandColorMarker);
    if (marker == std::string_view::npos) {
        out.lead = std::string(text);
        return out;
    }
    out.lead = std::string(text.substr(0, marker));
    // A row that starts with a colour code shows only its coloured part.
    const unsigned char first = static_cast<unsigned char>(text.front());
    // front() is valid here, since a marker was found and the text can't be empty.
    out.lead_visible = !(first >= 1 && first <= 3);
    out.has_command = true;
    out.command = std::string(text.substr(marker + 1)) + " ";
    // The marker itself is dropped, so the command takes over its column.
    out.command_column = marker;
    return out;
}

void TeeStatusSink::line_added(std::string_view text, bool open) {
    for (auto* s : sinks_)
        if (s) s->line_added(text, open);
}

void TeeStatusSink::last_line_changed(std::string_view text, bool open) {
    for (auto* s : sinks_)
        if (s) s->last_line_changed(text, open);
}

void TeeStatusSink::beep() {
    for (auto* s : sinks_)
        if (s) s->beep();
}

} // namespace varnok::ui
