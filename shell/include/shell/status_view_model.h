#pragma once
// What the status window draws, decided without a toolkit: row texts padded to the list's
// width, the split of an echoed command line at its colour marker, and a sink that hands
// every status line to several displays (the window and, without a display, stdout).
#include <cstddef>
#include <deque>
#include <string>
#include <string_view>
#include <vector>

#include "base/status_output.h"

namespace varnok::ui {

inline constexpr char kCommandColorMarker = '\x01';

// Characters that fit a row of `list_width` pixels: (width - 2) / char width - 1 for the
// status list (`reserve` 1), (width - 2) / char width for the breakpoint list (`reserve` 0).
// Never below 0; a char width of 0 gives 0.
std::size_t row_character_count(int list_width, int char_width, int reserve);

// Row n of a list of lines, padded with blanks to `width`; a row past the end is `width`
// blanks. Longer lines are shown whole.
std::string padded_row(const std::deque<std::string>& lines, std::size_t n, std::size_t width);
std::string padded_row(const std::vector<std::string>& lines, std::size_t n, std::size_t width);

// A row split for drawing: `lead` in the row's colour, then `command` (the text after the
// marker, followed by a blank) in the command colour from column `command_column`.
struct RowSegments {
    std::string lead;
    bool lead_visible = true;
    bool has_command = false;
    std::string command;
    std::size_t command_column = 0;
};
RowSegments split_row(std::string_view text);

// Passes every call on to each sink in turn (null entries are skipped).
class TeeStatusSink final : public StatusSink {
public:
    explicit TeeStatusSink(std::vector<StatusSink*> sinks = {}) : sinks_(std::move(sinks)) {}
    void add(StatusSink* sink) { sinks_.push_back(sink); }
    void line_added(std::string_view text, bool open) override;
    void last_line_changed(std::string_view text, bool open) override;
    void beep() override;

private:
    std::vector<StatusSink*> sinks_;
};

} // namespace varnok::ui
