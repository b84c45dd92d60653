/*
 * Keeps a character grid and a cursor, and updates them from a byte stream that may contain
 * terminal escape sequences. put is a state machine: text goes straight to the grid, while an
 * escape sequence is collected in params_ and carried out by csi when its final character arrives.
 * The state lives between calls, so a sequence may be split anywhere in the stream. screen_ holds
 * rows_ strings of columns_ characters, and the cursor stays inside them; indexing relies on both.
 */
#include "grapher/terminal_model.h"

#include <algorithm>

namespace varnok::grapher {

namespace {
constexpr char kEsc = 0x1B;
constexpr int kParamLimit = 9999;      // larger counts all mean "to the edge"
constexpr std::size_t kMaxParams = 16;  // further parameters of a sequence are dropped
}  // namespace

// At least one row and column are kept, so that the last row and column are valid positions for
// every clamp below.
TerminalModel::TerminalModel(int columns, int rows)
    : columns_(std::max(columns, 1)), rows_(std::max(rows, 1)),
      screen_(static_cast<std::size_t>(rows_), std::string(static_cast<std::size_t>(columns_), ' ')) {}

void TerminalModel::clear() {
    for (auto& r : screen_) r.assign(static_cast<std::size_t>(columns_), ' ');
    row_ = column_ = 0;
    wrap_pending_ = false;
    // put relies on this when a reset sequence calls clear, since it does not leave the escape
    // state itself.
    state_ = State::text;
    ++generation_;
}

void TerminalModel::resize(int columns, int rows) {
    columns = std::max(columns, 1);
    rows = std::max(rows, 1);
    if (columns == columns_ && rows == rows_) return;
    // Rows go from the top only as far as needed to keep the cursor's row. With the cursor on row
    // 20 and a new height of 10, 11 rows are dropped and the cursor lands on row 9.
    const int drop = std::max(row_ + 1 - rows, 0);
    screen_.erase(screen_.begin(), screen_.begin() + drop);
    row_ -= drop;
    screen_.resize(static_cast<std::size_t>(rows), std::string());
    // Also fills the rows just added, which start empty. Text beyond a narrower width is cut off,
    // not wrapped.
    for (auto& r : screen_) r.resize(static_cast<std::size_t>(columns), ' ');
    columns_ = columns;
    rows_ = rows;
    column_ = std::min(column_, columns_ - 1);
    wrap_pending_ = false;
    ++generation_;
}

// Moves down without touching the column, so a sender must add a carriage return to reach the left
// edge. On the last row the top row is discarded and the rest move up.
void TerminalModel::line_feed() {
    if (row_ + 1 < rows_) {
        ++row_;
        return;
    }
    screen_.erase(screen_.begin());
    screen_.emplace_back(static_cast<std::size_t>(columns_), ' ');
}

// Both ends are included and columns are clamped, but row must already be valid.
void TerminalModel::erase(int row, int from, int to) {
    auto& r = screen_[static_cast<std::size_t>(row)];
    for (int c = std::max(from, 0); c <= std::min(to, columns_ - 1); ++c) r[static_cast<std::size_t>(c)] = ' ';
}

int TerminalModel::param(std::size_t k, int fallback) const {
    // An explicit zero counts as missing, so a move by 0 goes one step, like a move with no
    // number.
    if (k >= params_.size() || params_[k] == 0) return fallback;
    return params_[k];
}

void TerminalModel::csi(char final) {
    const int n = param(0, 1);
    switch (final) {
    case 'A': row_ = std::max(row_ - n, 0); break;
    case 'B': row_ = std::min(row_ + n, rows_ - 1); break;
    case 'C': column_ = std::min(column_ + n, columns_ - 1); break;
    case 'D': column_ = std::max(column_ - n, 0); break;
    case 'H':
    case 'f':
        // Positions arrive counted from one: "5;10" gives row_ 4 and column_ 9, and no parameters
        // give the top left corner.
        row_ = std::clamp(param(0, 1) - 1, 0, rows_ - 1);
        column_ = std::clamp(param(1, 1) - 1, 0, columns_ - 1);
        break;
    case 'J': {
        const int mode = params_.empty() ? 0 : params_[0];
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
        const int mode = params_.empty() ? 0 : params_[0];
        if (mode == 0) erase(row_, column_, columns_ - 1);
        else if (mode == 1) erase(row_, 0, column_);
        else if (mode == 2) erase(row_, 0, columns_ - 1);
        break;
    }
    default: break;  // attributes, modes and reports: nothing to show
    }
    // Without this, a character sent after a cursor move could wrap to the next row instead of
    // landing where the cursor was put.
    wrap_pending_ = false;
}

void TerminalModel::put(char c) {
    ++generation_;
    // Where char is signed, bytes from 0x80 up would be negative and be taken for control
    // characters by the test against 0x20.
    const auto u = static_cast<unsigned char>(c);
    switch (state_) {
    case State::escape:
        if (c == '[') {
            state_ = State::csi;
            params_.clear();
            param_started_ = false;
        } else if (c == 'c') {
            clear();
        } else {
            state_ = State::text;  // a two-character sequence we do not act on
        }
        return;
    case State::csi:
        if (c >= '0' && c <= '9') {
            if (!param_started_) {
                if (params_.size() < kMaxParams) params_.push_back(0);
                param_started_ = true;
            }
            int& p = params_.back();
            // Capping at each digit keeps a long run of digits from overflowing: 99999 ends as
            // 9999.
            p = std::min(p * 10 + (c - '0'), kParamLimit);
        } else if (c == ';') {
            // An empty parameter is stored as 0 to keep the later ones in place, so ";5" still
            // means column 5.
            if (!param_started_ && params_.size() < kMaxParams) params_.push_back(0);
            param_started_ = false;
        } else if (u >= 0x40 && u <= 0x7E) {
            csi(c);
            state_ = State::text;
        } else if (u == 0x18 || u == 0x1A) {
            state_ = State::text;  // CAN and SUB abandon a sequence
        } else if (c == kEsc) {
            state_ = State::escape;
        }
        // intermediate characters ('?', ' ', ...) are skipped
        return;
    case State::text: break;
    }
    switch (c) {
    case kEsc: state_ = State::escape; return;
    case '\r': column_ = 0; wrap_pending_ = false; return;
    case '\n':
    case '\v':
    case '\f': line_feed(); wrap_pending_ = false; return;
    case '\b':
        if (column_ > 0) --column_;
        wrap_pending_ = false;
        return;
    case '\t':
        // Goes to the next multiple of 8, so column 7 gives 8 and column 8 gives 16; in 80
        // columns, 75 stops at 79.
        column_ = std::min((column_ / 8 + 1) * 8, columns_ - 1);
        return;
    default: break;
    }
    if (u < 0x20 || u == 0x7F) return;  // other control characters show nothing
    // The wrap waits for the next printable character. A full row followed by a carriage return
    // and line feed thus moves down one row, not two.
    if (wrap_pending_) {
        column_ = 0;
        line_feed();
        wrap_pending_ = false;
    }
    screen_[static_cast<std::size_t>(row_)][static_cast<std::size_t>(column_)] = c;
    if (column_ + 1 < columns_) ++column_;
    else wrap_pending_ = true;
}

}  // namespace varnok::grapher
