#pragma once
// The terminal pane's screen: a fixed grid of characters written by a small VT100 subset
// (printable characters with wrap, CR, LF, BS, TAB, cursor moves, erase in line and
// display). No scroll-back: lines that scroll off the top are gone. Escape sequences it
// does not know are read to their end and dropped, so binary noise never leaves it stuck.
#include <cstdint>
#include <string>
#include <vector>

namespace varnok::grapher {

class TerminalModel {
public:
    explicit TerminalModel(int columns = 80, int rows = 24);

    void put(char c);
    void clear();
    // A new size (the pane was resized): rows are dropped from the top so the cursor's row
    // stays, or added empty at the bottom; each row is cut or padded.
    void resize(int columns, int rows);

    int columns() const { return columns_; }
    int rows() const { return rows_; }
    int cursor_row() const { return row_; }
    int cursor_column() const { return column_; }
    // One screen row, blanks to its full width.
    const std::string& row_text(int row) const { return screen_[static_cast<std::size_t>(row)]; }
    // Moves whenever the screen changed.
    std::uint64_t generation() const { return generation_; }

private:
    enum class State { text, escape, csi };
    void line_feed();
    void csi(char final);
    int param(std::size_t k, int fallback) const;
    void erase(int row, int from, int to);

    int columns_, rows_;
    std::vector<std::string> screen_;
    int row_ = 0, column_ = 0;
    bool wrap_pending_ = false;
    State state_ = State::text;
    std::vector<int> params_;
    bool param_started_ = false;
    std::uint64_t generation_ = 0;
};

}  // namespace varnok::grapher
