/*
 * Keeps what the programmer windows display and signals when it changes. Setters store their value
 * first and then call a callback, so a listener reads the new state; panel text has its own
 * callback, while the other setters share notify(). The show requests store nothing and only
 * forward. Unset callbacks are skipped.
 */
#include "programmer/common/window_models.h"

#include "base/kstring.h"

namespace varnok::programmer {

std::string status_state_text(std::string_view text) {
    const std::string trimmed = trim_blanks(text);
    // Blanks and case matter only for this test: an empty text or " ready " becomes "Ready", while
    // other text keeps its blanks.
    if (trimmed.empty() || upper_case(trimmed) == "READY") return "Ready";
    return std::string(text);
}

ProgrammerWindowsModel::ProgrammerWindowsModel(std::string kind) {
    lines_[ConfigField::module] = kind + " File =";
    lines_[ConfigField::object_file] = "Object File = none";
    lines_[ConfigField::base] = "Base = ";
    lines_[ConfigField::serial_file] = "Serial File = none";
    lines_[ConfigField::next_serial] = "Next Serial  = ";
}

void ProgrammerWindowsModel::notify() {
    if (changed) changed();
}

void ProgrammerWindowsModel::panel_text(std::string_view text) {
    panel_ = status_state_text(text);
    if (on_panel_changed) on_panel_changed();
}

void ProgrammerWindowsModel::config_text(ConfigField field, std::string_view text) {
    // Replaces the whole line, including the label set by the constructor, so callers pass the
    // label too.
    lines_[field] = std::string(text);
    notify();
}

void ProgrammerWindowsModel::comment_text(int n, std::string_view text) {
    // Comments are numbered from 1; a number outside the list is ignored without a notification.
    if (n < 1 || n > static_cast<int>(comments_.size())) return;
    comments_[static_cast<std::size_t>(n - 1)] = std::string(text);
    notify();
}

void ProgrammerWindowsModel::security_caption(bool secured) {
    // The text is the reverse of the flag: a secured part shows "No" in maroon.
    secured_text_ = secured ? "No" : "Yes";
    secured_color_ = secured ? CaptionColor::maroon : CaptionColor::navy;
    notify();
}

void ProgrammerWindowsModel::trim_button_visible(bool visible) {
    trim_visible_ = visible;
    notify();
}

void ProgrammerWindowsModel::algorithm_source(const std::vector<std::string>& lines) {
    source_ = lines;
    notify();
}

void ProgrammerWindowsModel::show_algorithm_source() {
    if (on_show_source) on_show_source();
}

void ProgrammerWindowsModel::show_memory(std::uint32_t address, std::uint32_t low, std::uint32_t high,
                                         std::int64_t offset) {
    if (on_show_memory) on_show_memory(address, low, high, offset);
}

} // namespace varnok::programmer
