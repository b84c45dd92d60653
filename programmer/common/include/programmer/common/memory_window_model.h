#pragma once
// The programmers' memory window and modify-memory dialog without a toolkit. The window shows
// rows of hexadecimal byte cells (and their ASCII characters) over a range start..end of
// addresses, each cell read at its address less a read offset (after SM: the object
// addresses of the module over the chip's bytes); bytes outside the module show "UU". The
// dialog changes one byte or word at a time, reading straight from the target while open.
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/session_state.h"

namespace varnok::programmer {

// The read layer the windows use: chip addresses; bytes 0..255, 256 unreadable, 257 outside
// the module; and the read cache's switch.
class WindowMemory {
public:
    virtual ~WindowMemory() = default;
    virtual std::uint16_t read_byte(std::uint32_t address) = 0;
    virtual void write_byte(std::uint32_t address, std::uint8_t value) = 0;
    virtual void write_word(std::uint32_t address, std::uint16_t value) = 0;
    virtual bool cache_enabled() const = 0;
    virtual void set_cache_enabled(bool on) = 0;
    virtual void invalidate() = 0;
};

class MemoryWindowModel {
public:
    // `wrap`: the largest address (0xFFFFF); it is the initial range end and sets the digits.
    MemoryWindowModel(WindowMemory& memory, std::uint32_t wrap = 0xFFFFF);

    // ---- geometry (pixels) ----
    // FormResize: visible rows and columns from the list's client size; the base is pulled
    // back so the last row stays inside the range.
    void resize(int client_width, int client_height, int char_width, int row_height);
    int rows() const { return rows_; }
    int columns() const { return columns_; }
    // Characters of a row.
    int row_width() const;
    // Rows the list offers (the range in rows).
    std::uint64_t item_count() const;
    std::int64_t top_index() const { return top_index_; }

    // ---- range and position ----
    // memory_window_set_range: false (and nothing changes) when end < start.
    bool set_range(std::uint32_t base, std::uint32_t start, std::uint32_t end, std::int64_t offset);
    void set_base_address(std::uint32_t address);
    // The list scrolled to row `new_top`.
    void scroll_to(std::int64_t new_top);
    std::uint32_t base() const { return base_; }
    std::uint32_t range_start() const { return start_; }
    std::uint32_t range_end() const { return end_; }
    std::int64_t offset() const { return offset_; }
    int digits() const { return digits_; }
    std::uint32_t wrap() const { return wrap_; }
    bool show_ascii() const { return show_ascii_; }
    void set_show_ascii(bool on) { show_ascii_ = on; }

    // ---- rows ----
    // memory_window_build_rows: the visible rows through the read cache.
    const std::vector<std::string>& build_rows();
    const std::vector<std::string>& row_texts() const { return rows_text_; }
    std::string row_text(int row);

    // Hit test of a click at x, y (list coordinates).
    std::optional<std::uint32_t> hit(int x, int y, int char_width, int row_height) const;
    // "Set Base Address": the text evaluated as a number; the status line of a refusal.
    std::optional<std::string> set_address_text(std::string_view text);

    WindowMemory& memory() { return memory_; }

private:
    std::uint16_t cell(std::uint32_t address);

    WindowMemory& memory_;
    std::uint32_t wrap_;
    int digits_;
    std::uint32_t start_ = 0;
    std::uint32_t end_;
    std::int64_t offset_ = 0;
    std::uint32_t base_ = 0;
    std::int64_t top_index_ = 0;
    int rows_ = 16;
    int columns_ = 16;
    bool show_ascii_ = true;
    std::vector<std::string> rows_text_;
};

class ModifyMemoryModel {
public:
    enum class Size : std::uint8_t { byte = 1, word = 2 };
    enum class Apply : std::uint8_t { written, refused, close };

    ModifyMemoryModel(MemoryWindowModel& window, SessionState& state) : window_(window), state_(state) {}

    // FormShow: the read cache is off while the dialog is open (every value is read from
    // the target); FormHide puts it back.
    void show(std::uint32_t address);
    void hide();

    std::uint32_t address() const { return address_; }
    std::string address_text() const;
    Size size() const { return size_; }
    void set_size(Size size);
    // The present value ("XX", "UU" or the digits) and whether the new value may be typed.
    const std::string& present() const { return present_; }
    bool editable() const { return editable_; }
    std::size_t value_length() const { return size_ == Size::byte ? 2 : 4; }
    char last_action() const { return last_action_; }

    // The new value typed: "." closes the dialog; a value that parses and fits is written
    // at the address the cell shows (dialog address less the window's read offset) and the
    // rows showing it are redrawn; anything else is refused ("UNKNOWN INPUT").
    Apply apply(std::string_view text);
    // "=", "<<" and ">>": write, then move one step (not past the range; at its ends the
    // button acts as "=").
    Apply equals(std::string_view text);
    Apply back(std::string_view text);
    Apply forward(std::string_view text);
    // An address typed in the address field: taken when it lies in the range, else the old
    // one stays.
    void address_typed(std::string_view text);

    // Redraw the rows that show an address (memory_windows_refresh_address).
    std::function<void(std::uint32_t)> refresh_address;

private:
    void show_value();
    std::uint32_t step() const { return static_cast<std::uint32_t>(size_); }

    MemoryWindowModel& window_;
    SessionState& state_;
    std::uint32_t address_ = 0;
    std::uint32_t last_written_ = 0;
    Size size_ = Size::byte;
    std::string present_ = "XX";
    bool editable_ = true;
    char last_action_ = ' ';
    bool saved_cache_ = false;
    bool shown_ = false;
};

} // namespace varnok::programmer
