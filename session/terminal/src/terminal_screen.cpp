/*
 * Turns a stream of bytes into a grid of cells, a cursor and queued replies. A small state machine
 * sends printable bytes to the grid, control bytes to their handler and finished sequences to the
 * escape or CSI handler; its state and parameters are members, so a sequence may span several
 * calls. The handlers share the cursor, the pen whose attributes new cells copy, the scroll region
 * and wrap_pending_, which marks a cursor resting on a last column already written. Rows and
 * columns count from 0 inside and from 1 in sequences and reports.
 */
#include "session/terminal/terminal_screen.h"

#include <algorithm>

namespace varnok {

namespace {

// Parameters beyond these are read and dropped: a line full of noise cannot grow the state
// or ask for a move of a billion rows.
constexpr std::size_t kMaxParams = 16;
constexpr int kMaxParamValue = 9999;

}  // namespace

// At least one row and one column, because the clamps to rows_ - 1 and columns_ - 1 need an upper
// bound that is not below 0.
TerminalScreen::TerminalScreen(int rows, int columns)
    : rows_(std::max(rows, 1)), columns_(std::max(columns, 1)) {
    reset();
}

// Also sizes the grid for the constructor. The bell count and untaken replies are kept, and
// revision_ goes up instead of back to 0 so that a reset shows as a change.
void TerminalScreen::reset() {
    pen_ = TerminalCell{};
    cells_.assign(static_cast<std::size_t>(rows_ * columns_), TerminalCell{});
    row_ = column_ = 0;
    wrap_pending_ = false;
    auto_wrap_ = true;
    cursor_visible_ = true;
    top_ = 0;
    bottom_ = rows_ - 1;
    saved_ = Saved{};
    state_ = State::ground;
    params_.clear();
    private_ = false;
    ++revision_;
}

const TerminalCell& TerminalScreen::cell(int row, int column) const {
    row = std::clamp(row, 0, rows_ - 1);
    column = std::clamp(column, 0, columns_ - 1);
    return cells_[static_cast<std::size_t>(row * columns_ + column)];
}

std::string TerminalScreen::row_text(int row) const {
    std::string text;
    if (row < 0 || row >= rows_) return text;
    for (int c = 0; c < columns_; ++c) text.push_back(cell(row, c).ch);
    // On a blank row the search gives npos, and npos + 1 wraps to 0, so the whole text is erased.
    text.erase(text.find_last_not_of(' ') + 1);
    return text;
}

std::string TerminalScreen::take_replies() {
    std::string r;
    r.swap(replies_);
    return r;
}

// Takes just the background from the pen: bold, underline, reverse and the foreground do not carry
// over into erased cells.
TerminalCell TerminalScreen::blank() const {
    TerminalCell b;
    b.bg = pen_.bg;
    return b;
}

void TerminalScreen::feed(std::string_view text) {
    feed(std::span(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()));
}

void TerminalScreen::feed(std::span<const std::uint8_t> bytes) {
    for (std::uint8_t b : bytes) {
        // Controls act inside sequences too (as on the VT100); ESC starts over, CAN and SUB
        // abandon the sequence.
        if (b == 0x1B) {
            state_ = State::escape;
            continue;
        }
        if (b == 0x18 || b == 0x1A) {
            state_ = State::ground;
            continue;
        }
        if (b < 0x20) {
            control(b);
            continue;
        }
        const char c = static_cast<char>(b);
        switch (state_) {
        case State::ground:
            // DEL is ignored here, while each byte from 0x80 up fills a cell of its own; no
            // multi-byte decoding takes place.
            if (b != 0x7F) put(c);
            break;
        case State::escape: escape(c); break;
        case State::charset: state_ = State::ground; break;
        case State::csi:
            if (c >= '0' && c <= '9') {
                if (params_.empty()) params_.push_back(0);
                int& p = params_.back();
                // Capping at each digit keeps p * 10 + 9 at 99999 or less, so the int cannot
                // overflow however many digits arrive.
                p = std::min(p * 10 + (c - '0'), kMaxParamValue);
            } else if (c == ';') {
                // An empty first parameter is stored as 0: "[;5H" gives {0, 5}, and param() later
                // turns the 0 into the command's default.
                if (params_.empty()) params_.push_back(0);
                if (params_.size() < kMaxParams) params_.push_back(0);
            } else if (c == '?') {
                private_ = true;
            } else if (c >= 0x40 && c <= 0x7E) {
                state_ = State::ground;
                csi(c);
            }
            break;
        }
    }
}

void TerminalScreen::control(std::uint8_t c) {
    switch (c) {
    case 7: ++bells_; break;
    case 8:
        if (column_ > 0) --column_;
        wrap_pending_ = false;
        break;
    case 9:
        // Next multiple of 8, held at the last column: with 10 columns, column 1 goes to 8 and
        // column 8 goes to 9, not 16.
        column_ = std::min((column_ / 8 + 1) * 8, columns_ - 1);
        wrap_pending_ = false;
        break;
    case 10:
    case 11:
    case 12: line_feed(); break;
    case 13:
        column_ = 0;
        wrap_pending_ = false;
        break;
    default: return;
    }
    ++revision_;
}

// Wrapping is put off until another character comes. With 10 columns the tenth character leaves
// the cursor on column 9 with wrap_pending_ set, and the eleventh moves to column 0 of the next
// line first. A CR LF in between clears the flag, so a full line gives no extra blank one. With
// auto-wrap off the last cell is overwritten instead.
void TerminalScreen::put(char c) {
    if (wrap_pending_ && auto_wrap_) {
        column_ = 0;
        line_feed();
    }
    wrap_pending_ = false;
    TerminalCell cell = pen_;
    cell.ch = c;
    at(row_, column_) = cell;
    if (column_ + 1 < columns_) ++column_;
    else wrap_pending_ = true;
    ++revision_;
}

// Keeps the column. Scrolling happens just on the region's bottom row; a cursor below the region
// moves down and then stays on the last row.
void TerminalScreen::line_feed() {
    wrap_pending_ = false;
    if (row_ == bottom_) scroll_up(top_, bottom_, 1);
    else if (row_ + 1 < rows_) ++row_;
}

void TerminalScreen::reverse_index() {
    wrap_pending_ = false;
    if (row_ == top_) scroll_down(top_, bottom_, 1);
    else if (row_ > 0) --row_;
}

// Copies from the top downwards so that row r + n is read before it is overwritten. An n of the
// region's height or more blanks all of it.
void TerminalScreen::scroll_up(int top, int bottom, int n) {
    n = std::clamp(n, 0, bottom - top + 1);
    for (int r = top; r <= bottom; ++r)
        for (int c = 0; c < columns_; ++c) at(r, c) = r + n <= bottom ? at(r + n, c) : blank();
    ++revision_;
}

// Runs from the bottom up for the same reason: row r - n must be read before it is written.
void TerminalScreen::scroll_down(int top, int bottom, int n) {
    n = std::clamp(n, 0, bottom - top + 1);
    for (int r = bottom; r >= top; --r)
        for (int c = 0; c < columns_; ++c) at(r, c) = r - n >= top ? at(r - n, c) : blank();
    ++revision_;
}

// Columns are cut to the grid, so callers may pass a range that runs past the edge, and an empty
// range erases nothing. The row is not checked and must be valid.
void TerminalScreen::erase(int row, int from, int to) {
    from = std::max(from, 0);
    to = std::min(to, columns_ - 1);
    for (int c = from; c <= to; ++c) at(row, c) = blank();
    ++revision_;
}

void TerminalScreen::move_to(int row, int column) {
    row_ = std::clamp(row, 0, rows_ - 1);
    column_ = std::clamp(column, 0, columns_ - 1);
    wrap_pending_ = false;
    ++revision_;
}

// A parameter of 0 counts as absent, so "[0A" moves up one row just like "[A".
int TerminalScreen::param(std::size_t i, int fallback) const {
    if (i >= params_.size() || params_[i] == 0) return fallback;
    return params_[i];
}

void TerminalScreen::escape(char c) {
    // Back to ground first; just '[', '(' and ')' set a state that waits for more bytes.
    state_ = State::ground;
    switch (c) {
    case '[':
        state_ = State::csi;
        params_.clear();
        private_ = false;
        break;
    case '(':
    case ')': state_ = State::charset; break;
    case '7': saved_ = Saved{row_, column_, pen_}; break;
    case '8':
        // Without an earlier save this gives the default pen and the home position, as reset()
        // left them in saved_.
        pen_ = saved_.pen;
        move_to(saved_.row, saved_.column);
        break;
    case 'D': line_feed(); break;
    case 'E':
        column_ = 0;
        line_feed();
        break;
    case 'M': reverse_index(); break;
    case 'c': reset(); break;
    default: break;  // ESC = and ESC > (keypad modes) and the unknown
    }
    ++revision_;
}

void TerminalScreen::csi(char final) {
    const int n = param(0, 1);
    switch (final) {
    // A cursor at or below the top margin stops there, one above it stops at row 0. With a region
    // of rows 1 to 2, five up from row 2 is max(-3, 1) = 1. 'B' mirrors this at the bottom margin.
    case 'A': move_to(std::max(row_ - n, row_ >= top_ ? top_ : 0), column_); break;
    case 'B': move_to(std::min(row_ + n, row_ <= bottom_ ? bottom_ : rows_ - 1), column_); break;
    case 'C': move_to(row_, column_ + n); break;
    case 'D': move_to(row_, column_ - n); break;
    case 'E': move_to(row_ + n, 0); break;
    case 'F': move_to(row_ - n, 0); break;
    case 'G': move_to(row_, n - 1); break;
    case 'd': move_to(n - 1, column_); break;
    case 'H':
    case 'f': move_to(param(0, 1) - 1, param(1, 1) - 1); break;
    case 'J': {
        const int mode = param(0, 0);
        if (mode == 0) {
            erase(row_, column_, columns_ - 1);
            for (int r = row_ + 1; r < rows_; ++r) erase(r, 0, columns_ - 1);
        } else if (mode == 1) {
            for (int r = 0; r < row_; ++r) erase(r, 0, columns_ - 1);
            erase(row_, 0, column_);
        } else if (mode == 2) {
            for (int r = 0; r < rows_; ++r) erase(r, 0, columns_ - 1);
        }
        break;
    }
    case 'K': {
        const int mode = param(0, 0);
        if (mode == 0) erase(row_, column_, columns_ - 1);
        else if (mode == 1) erase(row_, 0, column_);
        else if (mode == 2) erase(row_, 0, columns_ - 1);
        break;
    }
    case 'L':
        // Scrolls just the part from the cursor row to the bottom margin, so lines above stay and
        // lines pushed past the margin are lost. Outside the region nothing moves.
        if (row_ >= top_ && row_ <= bottom_) scroll_down(row_, bottom_, n);
        break;
    case 'M':
        if (row_ >= top_ && row_ <= bottom_) scroll_up(row_, bottom_, n);
        break;
    case '@': {
        const int k = std::min(n, columns_ - column_);
        // Goes from right to left so that each cell is read before it is overwritten; 'P' shifts
        // the other way and so runs left to right.
        for (int c = columns_ - 1; c >= column_ + k; --c) at(row_, c) = at(row_, c - k);
        erase(row_, column_, column_ + k - 1);
        break;
    }
    case 'P': {
        const int k = std::min(n, columns_ - column_);
        for (int c = column_; c + k < columns_; ++c) at(row_, c) = at(row_, c + k);
        erase(row_, columns_ - k, columns_ - 1);
        break;
    }
    case 'X': erase(row_, column_, column_ + n - 1); break;
    case 'm': sgr(); break;
    case 'r': {
        const int t = param(0, 1) - 1;
        const int b = param(1, rows_) - 1;
        // A region needs at least two rows and must fit the screen; otherwise the old one stays.
        // Without parameters it becomes the whole screen.
        if (t < b && b < rows_) {
            top_ = t;
            bottom_ = b;
            move_to(0, 0);
        }
        break;
    }
    case 's': saved_ = Saved{row_, column_, pen_}; break;
    case 'u':
        pen_ = saved_.pen;
        move_to(saved_.row, saved_.column);
        break;
    case 'n':
        if (param(0, 0) == 5) replies_ += "\x1b[0n";
        // Reports count from 1: row 2, column 6 is answered as "3;7". The text waits in replies_
        // until take_replies().
        if (param(0, 0) == 6) replies_ += "\x1b[" + std::to_string(row_ + 1) + ";" + std::to_string(column_ + 1) + "R";
        break;
    case 'c':
        if (!private_ && param(0, 0) == 0) replies_ += "\x1b[?1;0c";
        break;
    case 'h':
    case 'l':
        if (private_) {
            const bool on = final == 'h';
            // One sequence may switch several modes, as "[?7;25l" does. Without parameters the
            // single pass reads mode 0, which matches nothing.
            for (std::size_t i = 0; i < std::max<std::size_t>(params_.size(), 1); ++i) {
                const int mode = param(i, 0);
                if (mode == 7) auto_wrap_ = on;
                if (mode == 25) cursor_visible_ = on;
            }
        }
        break;
    default: break;
    }
    ++revision_;
}

void TerminalScreen::sgr() {
    // A bare "[m" means the same as "[0m". The loop below reads the raw values, since 0 is a
    // command here and not a missing parameter.
    if (params_.empty()) params_.push_back(0);
    // Codes apply from left to right, so a 0 clears what came before it but not what follows. The
    // bright colours land on 8 to 15: 92 gives 92 - 90 + 8 = 10.
    for (int p : params_) {
        if (p == 0) pen_ = TerminalCell{};
        else if (p == 1) pen_.bold = true;
        else if (p == 4) pen_.underline = true;
        else if (p == 7) pen_.reverse = true;
        else if (p == 22) pen_.bold = false;
        else if (p == 24) pen_.underline = false;
        else if (p == 27) pen_.reverse = false;
        else if (p >= 30 && p <= 37) pen_.fg = static_cast<std::uint8_t>(p - 30);
        else if (p == 39) pen_.fg = TerminalCell::kDefaultColor;
        else if (p >= 40 && p <= 47) pen_.bg = static_cast<std::uint8_t>(p - 40);
        else if (p == 49) pen_.bg = TerminalCell::kDefaultColor;
        else if (p >= 90 && p <= 97) pen_.fg = static_cast<std::uint8_t>(p - 90 + 8);
        else if (p >= 100 && p <= 107) pen_.bg = static_cast<std::uint8_t>(p - 100 + 8);
    }
}

std::string_view terminal_key_sequence(TerminalKey key) {
    switch (key) {
    case TerminalKey::up: return "\x1b[A";
    case TerminalKey::down: return "\x1b[B";
    case TerminalKey::right: return "\x1b[C";
    case TerminalKey::left: return "\x1b[D";
    case TerminalKey::home: return "\x1b[H";
    case TerminalKey::end: return "\x1b[F";
    case TerminalKey::insert: return "\x1b[2~";
    case TerminalKey::del: return "\x1b[3~";
    case TerminalKey::page_up: return "\x1b[5~";
    case TerminalKey::page_down: return "\x1b[6~";
    }
    return {};
}

}  // namespace varnok
