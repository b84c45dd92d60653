/*
 * Shows memory from the stack pointer upwards as rows of hex, one element per row with the first
 * marked SP. refresh reads the stack pointer, builds each row and compares it with shown_, the
 * texts last displayed; only rows that differ are returned for redrawing. row_text and the
 * snapshot use shown_ too, so they give what was last refreshed without reading memory.
 */
#include "windows/stack_window_model.h"

#include <algorithm>

#include "base/kstring.h"

namespace varnok::ui {

std::vector<ColorRole> stack_window_color_roles() {
    return {{"Stack Window - Text Color", kSystemWindowText, kSystemWindow, 0, ColorKind::both}};
}

StackListModel::StackListModel(StackWindowTarget target, WindowMetrics metrics)
    : target_(std::move(target)), metrics_(metrics) {
    shown_.assign(static_cast<std::size_t>(rows_), std::string());
}

void StackListModel::set_client_size(int width, int height) {
    // The max calls keep metrics of 0 from dividing by zero and leave at least one row and column.
    width_chars_ = std::max(1, (width - 2) / std::max(1, metrics_.char_width));
    rows_ = std::max(1, height / std::max(1, metrics_.row_height));
    // Empty shown texts: the next refresh redraws every row.
    shown_.assign(static_cast<std::size_t>(rows_), std::string());
}

// Joins the bytes with the highest first, wrapping addresses by address_mask. Bytes 0x12 and 0x34
// give 0x1234, and the last 2 * 2 = 4 digits of its hex text are kept. One byte above 0xFF, or an
// unreadable base, turns the whole element into X's.
std::string StackListModel::element_text(std::uint32_t address) {
    const int digits = 2 * target_.element_bytes;
    std::uint32_t value = 0;
    bool bad = target_.unreadable_base && target_.unreadable_base(base_);
    for (int i = 0; i < target_.element_bytes && !bad; ++i) {
        const std::uint16_t b = target_.memory->read_memory_byte((address + static_cast<std::uint32_t>(i)) &
                                                                 target_.address_mask);
        if (b > 0xFF) bad = true;
        value = value << 8 | b;
    }
    if (bad) return std::string(static_cast<std::size_t>(digits), 'X');
    const std::string hex = long_to_hex(value);
    return hex.substr(hex.size() - static_cast<std::size_t>(digits));
}

std::string StackListModel::make_row(int r) {
    const SessionState& state = *target_.state;
    std::string text = r == 0 ? "SP-> " : "     ";
    if (state.target_running || state.quiet)
        text += std::string(static_cast<std::size_t>(2 * target_.element_bytes), '-');
    else
        text += element_text((base_ + static_cast<std::uint32_t>(r * target_.element_bytes)) & target_.address_mask);
    return pad_right(text, static_cast<std::size_t>(width_chars_));
}

std::vector<int> StackListModel::refresh() {
    std::vector<int> changed;
    if (!visible_) return changed;
    const SessionState& state = *target_.state;
    // While the target runs or quiet is set, the old base stays and make_row shows dashes.
    if (!state.target_running && !state.quiet && target_.stack_pointer) base_ = target_.stack_pointer();
    for (int r = 0; r < rows_; ++r) {
        std::string text = make_row(r);
        auto& shown = shown_[static_cast<std::size_t>(r)];
        if (text != shown) {
            shown = std::move(text);
            changed.push_back(r);
        }
    }
    return changed;
}

std::string StackListModel::row_text(int r) const {
    if (r < 0 || r >= static_cast<int>(shown_.size())) return {};
    return shown_[static_cast<std::size_t>(r)];
}

std::vector<std::string> StackListModel::snapshot_lines() const {
    if (!visible_) return {};
    std::vector<std::string> lines = {std::string(78, '*'), caption() + " - SNAPSHOT"};
    for (int r = 0; r < rows_; ++r) lines.push_back(row_text(r));
    return lines;
}

void StackListModel::snapshot(StatusOutput& status) const {
    for (const auto& line : snapshot_lines()) status.write_log_banner(line);
}

}  // namespace varnok::ui
