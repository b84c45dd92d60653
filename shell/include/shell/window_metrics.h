#pragma once
// The logical sizes the window models compute with: the width of the character "1" in the
// list font, the row height, the glyph gutter and the hint strip. The Qt views measure their
// fonts into one of these; model tests use fixed values, so rows and columns are exact.
#include <algorithm>

namespace varnok::ui {

struct WindowMetrics {
    int char_width = 8;    // width of "1" in the list font
    int row_height = 15;   // the glyph height, or the font height + 1 when that is larger
    int glyph_width = 40;  // the gutter left of a code row (two halves of 20)
    int hint_strip = 20;   // the caption strip a hint may use

    // Rows that fit a client area `height` high (whole rows only).
    int rows_for(int height) const { return row_height > 0 ? std::max(0, height / row_height) : 0; }
    // Text columns right of the gutter in a client area `width` wide.
    int columns_for(int width) const {
        return char_width > 0 ? std::max(0, (width - glyph_width - 1) / char_width) : 0;
    }
    // The 1-based text column under x (right of the gutter); 0 left of the text.
    int column_at(int x) const {
        if (x < glyph_width || char_width <= 0) return 0;
        return (x - (glyph_width - 1) - 1) / char_width + 1;
    }
};

} // namespace varnok::ui
