/*
 * Holds the state of a list from which one row is picked, and works out its window size, without
 * drawing anything. The constructor fetches the row texts once through the callback, while
 * availability is asked for again on accept. Typing or selecting only moves the current row;
 * accept turns it into the reported position and result. Rows count from 0, positions and callback
 * indexes from 1.
 */
#include "shell/pick_list.h"

#include <algorithm>

#include "base/kstring.h"

namespace varnok {

PickList::PickList(PickItemText callback, int item_count, std::string caption,
                   std::uint16_t selected_position, PickListMetrics metrics)
    : callback_(std::move(callback)), caption_(std::move(caption)), position_(selected_position) {
    int width = 277;
    for (int i = 1; i <= item_count; ++i) {
        std::string text;
        bool available = true;
        if (callback_) callback_(static_cast<std::uint16_t>(i), text, available);
        // Texts with fewer than two characters besides blanks are lengthened: "A" becomes "A..".
        if (trim_blanks(text).size() < 2) text += "..";
        width = std::max(width, metrics.text_width(text) + 12);
        items_.push_back(std::move(text));
    }
    const int n = static_cast<int>(items_.size());
    if (n > 11) {
        window_height_ = 11 * metrics.row_height + 95;
        width += 35;
    } else {
        window_height_ = n * metrics.row_height + 95;
    }
    // On a screen 300 wide, a width of 277 is not below 250, so the window gets 300 - 35 = 265.
    window_width_ = width < metrics.screen_width - 50 ? width + 25 : metrics.screen_width - 35;
    if (selected_position >= 1 && selected_position <= n)
        selected_row_ = selected_position - 1;
    else if (n > 0)
        selected_row_ = 0;
}

void PickList::select_row(int row) {
    if (row >= 0 && row < static_cast<int>(items_.size())) selected_row_ = row;
}

void PickList::type_char(char raw) {
    if (items_.empty()) return;
    const char c = upcase_char(raw);
    auto find = [this](std::string_view prefix) -> std::optional<int> {
        for (std::size_t r = 0; r < items_.size(); ++r) {
            const std::string t = upper_case(trim_blanks(items_[r]));
            if (t.compare(0, prefix.size(), prefix) == 0) return static_cast<int>(r);
        }
        return std::nullopt;
    };
    // "S_" means that one letter has matched and a second may follow. If the pair matches no row,
    // the key falls through and is tried as a new first letter.
    if (hot_key_.size() == 2 && hot_key_[1] == '_') {
        const std::string prefix{first_letter_, c};
        if (auto row = find(prefix)) {
            selected_row_ = *row;
            hot_key_ = prefix;
            return;
        }
    }
    first_letter_ = ' ';
    if (auto row = find(std::string(1, c))) {
        selected_row_ = *row;
        first_letter_ = c;
    }
    hot_key_ = first_letter_ == ' ' ? std::string("  ") : std::string{first_letter_, '_'};
}

bool PickList::row_available(int row) const {
    if (row < 0 || row >= static_cast<int>(items_.size())) return false;
    bool available = true;
    std::string ignored;
    if (callback_) callback_(static_cast<std::uint16_t>(row + 1), ignored, available);
    return available;
}

bool PickList::accept() {
    // A refused row leaves position_ and result_ as they were.
    if (!selected_row_ || !row_available(*selected_row_)) return false;
    position_ = static_cast<std::uint16_t>(*selected_row_ + 1);
    result_ = kPickChosen;
    return true;
}

void PickList::cancel() { result_ = kPickCancelled; }

} // namespace varnok
