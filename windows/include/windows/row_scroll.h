#pragma once
// Scroll arithmetic of a list with a 64-bit row space. A scroll bar holds an int, and the
// ColdFire debugger's memory windows have more rows than that (2^32 bytes in rows of 1 to 16),
// so the bar is scaled when the rows do not fit it; the top row itself is always exact.
#include <cstdint>

namespace varnok::ui {

class RowScroll {
public:
    // The largest bar maximum used; a row space with more possible top rows is scaled.
    static constexpr int kBarLimit = 1 << 30;

    void set_row_count(std::int64_t rows);
    void set_visible_rows(int rows);
    std::int64_t row_count() const { return rows_; }
    int visible_rows() const { return visible_; }

    // The top row, 0 .. max_top(); set_top_row clamps.
    std::int64_t top_row() const { return top_; }
    void set_top_row(std::int64_t row);
    // The highest top row: rows past it would leave blank rows at the bottom.
    std::int64_t max_top() const;
    void scroll_by(std::int64_t rows) { set_top_row(top_ + rows); }
    // Scroll the least that shows `row`; false when it was visible already.
    bool make_visible(std::int64_t row);
    bool row_visible(std::int64_t row) const { return row >= top_ && row < top_ + visible_; }

    // ---- the scroll bar ----
    int bar_maximum() const;
    int bar_value() const;
    int bar_page_step() const;
    // The top row a bar position stands for (the bar's ends reach the first and last top).
    void set_from_bar(int value);

private:
    std::int64_t rows_ = 0;
    int visible_ = 0;
    std::int64_t top_ = 0;
};

} // namespace varnok::ui
