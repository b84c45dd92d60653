#pragma once
// The terminal window's screen: a VT100 subset over a grid of character cells, enough for
// what target programs print on a serial line (text, cursor movement, erasing, scrolling,
// colours and the cursor-position report a menu program asks for).
//
// Understood: BEL BS HT LF VT FF CR; ESC 7/8 (save, restore), ESC D/E/M (index, next line,
// reverse index), ESC c (reset), ESC ( X and ESC ) X (character sets, ignored), ESC = / >;
// CSI A B C D E F G H f d (moves), J K (erase display, line), L M (insert, delete lines),
// @ P X (insert, delete, erase characters), m (bold, underline, reverse, 8 and 16 colours),
// r (scroll region), s u (save, restore), n (status and cursor reports), c (identify),
// h l with ?7 (auto-wrap) and ?25 (cursor shown). Anything else is read and dropped.
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace varnok {

struct TerminalCell {
    static constexpr std::uint8_t kDefaultColor = 0xFF;
    char ch = ' ';
    std::uint8_t fg = kDefaultColor;  // 0..15, or the window's default
    std::uint8_t bg = kDefaultColor;
    bool bold = false;
    bool underline = false;
    bool reverse = false;
    bool operator==(const TerminalCell&) const = default;
};

class TerminalScreen {
public:
    explicit TerminalScreen(int rows = 24, int columns = 80);

    // Bytes from the line, in order; a sequence split over calls goes on where it stopped.
    void feed(std::span<const std::uint8_t> bytes);
    void feed(std::string_view text);
    // Power-on state: blank, cursor home, default attributes, no scroll region.
    void reset();

    int rows() const { return rows_; }
    int columns() const { return columns_; }
    const TerminalCell& cell(int row, int column) const;
    // Row `row` (from 0) as text without its trailing blanks.
    std::string row_text(int row) const;
    int cursor_row() const { return row_; }
    int cursor_column() const { return column_; }
    bool cursor_visible() const { return cursor_visible_; }
    // BEL characters received so far.
    unsigned bells() const { return bells_; }
    // What the screen answers to the line (status and position reports); taken once.
    std::string take_replies();
    // Changes with everything that alters what is shown.
    std::uint64_t revision() const { return revision_; }

private:
    enum class State : std::uint8_t { ground, escape, charset, csi };

    void put(char c);
    void control(std::uint8_t c);
    void escape(char c);
    void csi(char final);
    void sgr();
    void line_feed();
    void reverse_index();
    void scroll_up(int top, int bottom, int n);
    void scroll_down(int top, int bottom, int n);
    void erase(int row, int from, int to);  // columns from..to inclusive, current background
    void move_to(int row, int column);
    int param(std::size_t i, int fallback) const;
    TerminalCell& at(int row, int column) { return cells_[static_cast<std::size_t>(row * columns_ + column)]; }
    TerminalCell blank() const;

    int rows_;
    int columns_;
    std::vector<TerminalCell> cells_;
    int row_ = 0;
    int column_ = 0;
    bool wrap_pending_ = false;
    bool auto_wrap_ = true;
    bool cursor_visible_ = true;
    int top_ = 0;
    int bottom_ = 0;
    TerminalCell pen_;
    struct Saved {
        int row = 0;
        int column = 0;
        TerminalCell pen;
    } saved_;
    State state_ = State::ground;
    std::vector<int> params_;
    bool private_ = false;
    unsigned bells_ = 0;
    std::string replies_;
    std::uint64_t revision_ = 0;
};

// Keys the terminal window sends as sequences.
enum class TerminalKey : std::uint8_t { up, down, right, left, home, end, insert, del, page_up, page_down };
std::string_view terminal_key_sequence(TerminalKey key);

}  // namespace varnok
