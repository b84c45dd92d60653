/*
 * Keeps the first visible row of a list within 0 to max_top() and maps it to an integer scroll
 * bar. Up to kBarLimit a bar position is the row number itself; beyond that, positions are scaled
 * down to 0 to kBarLimit.
 */
#include "windows/row_scroll.h"

#include <algorithm>

namespace varnok::ui {

void RowScroll::set_row_count(std::int64_t rows) {
    rows_ = std::max<std::int64_t>(0, rows);
    // Clamps the old position again, as a shorter list lowers the last possible top row.
    set_top_row(top_);
}

void RowScroll::set_visible_rows(int rows) {
    visible_ = std::max(0, rows);
    set_top_row(top_);
}

std::int64_t RowScroll::max_top() const { return std::max<std::int64_t>(0, rows_ - visible_); }

void RowScroll::set_top_row(std::int64_t row) { top_ = std::clamp<std::int64_t>(row, 0, max_top()); }

bool RowScroll::make_visible(std::int64_t row) {
    if (row_visible(row) || visible_ <= 0) return false;
    const std::int64_t before = top_;
    // Scrolls as little as possible: with 10 rows visible from 0, row 50 gives 50 - 10 + 1 = 41
    // and becomes the bottom row.
    set_top_row(row < top_ ? row : row - visible_ + 1);
    return top_ != before;
}

int RowScroll::bar_maximum() const {
    const std::int64_t m = max_top();
    return m > kBarLimit ? kBarLimit : static_cast<int>(m);
}

int RowScroll::bar_value() const {
    const std::int64_t m = max_top();
    if (m <= kBarLimit) return static_cast<int>(top_);
    // Scaled: 128-bit products keep the ends exact for any 64-bit row count.
    return static_cast<int>(static_cast<__int128>(top_) * kBarLimit / m);
}

int RowScroll::bar_page_step() const {
    const std::int64_t m = max_top();
    if (m <= kBarLimit) return std::max(1, visible_);
    const auto step = static_cast<__int128>(std::max(1, visible_)) * kBarLimit / m;
    return step < 1 ? 1 : static_cast<int>(step);
}

// Reverses bar_value, but both divisions truncate, so a scaled position may come back as a
// slightly smaller row.
void RowScroll::set_from_bar(int value) {
    const std::int64_t m = max_top();
    if (m <= kBarLimit) {
        set_top_row(value);
        return;
    }
    const int v = std::clamp(value, 0, kBarLimit);
    set_top_row(static_cast<std::int64_t>(static_cast<__int128>(v) * m / kBarLimit));
}

} // namespace varnok::ui
