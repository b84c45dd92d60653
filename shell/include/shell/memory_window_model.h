#pragma once
// A memory window (TMemWin) as a model, for the debuggers and the programmers alike: rows of
// hexadecimal byte cells, optionally followed by the same bytes as characters, from a base
// address over a range of addresses. Each cell is read at its address less a read offset (the
// programmers show a module's object addresses over the chip's bytes). The reader and the
// range are parameters, so the HCS08 parts (16-bit addresses), the programmers' 20-bit space
// and the ColdFire parts (the full 32-bit space) use the same window; address arithmetic is
// 64-bit so the top of a 32-bit space neither wraps nor overflows. The Qt views paint the
// stored row texts.
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/status_output.h"
#include "shell/window_actions.h"
#include "shell/window_metrics.h"

namespace varnok::ui {

// What a memory window reads and writes: a byte 0..255, 256 when it could not be read (XX),
// 257 outside the memory there is (UU); the read cache the rows are read through; and
// whether the target may be read at all for display.
class WindowMemory {
public:
    virtual ~WindowMemory() = default;
    virtual std::uint16_t read_byte(std::uint32_t address) = 0;
    virtual void write_byte(std::uint32_t address, std::uint8_t value) = 0;
    virtual void write_word(std::uint32_t address, std::uint16_t value) = 0;
    virtual bool cache_enabled() const = 0;
    virtual void set_cache_enabled(bool on) = 0;
    virtual void invalidate() = 0;
    // The target runs (no reads, cells show "--"; no modify dialog).
    virtual bool running() const { return false; }
    // QUIET: no reads for display either.
    virtual bool quiet() const { return false; }
    // Around the reads of a listing: register areas may be served from the cache's block
    // reads meanwhile.
    virtual void listing(bool /*on*/) {}
};

inline constexpr std::uint16_t kCellOutside = 257;

// Hex digits of addresses under an address mask: 4 up to 0xFFFF, then one per 4 bits, 8 at most.
int address_digits_for(std::uint32_t mask);
// The last `digits` upper-case hex digits of `value`.
std::string address_hex(std::uint32_t value, int digits);

class MemoryWindowModel {
public:
    // A window over addresses 0..`wrap`, the largest address there is: it sets the address
    // digits, and cells read past it are outside. `actions`, when given, hears the window's
    // messages and answers its input box.
    MemoryWindowModel(WindowMemory& memory, std::uint32_t wrap, int number = 1, WindowActions* actions = nullptr,
                      WindowMetrics metrics = {});

    int number() const { return number_; }
    std::string caption() const { return "Memory Window " + std::to_string(number_); }
    int digits() const { return digits_; }
    std::uint32_t wrap() const { return wrap_; }
    WindowMemory& memory() { return memory_; }

    // ---- size and position ----
    void set_metrics(const WindowMetrics& metrics) { metrics_ = metrics; }
    const WindowMetrics& metrics() const { return metrics_; }
    // The list's client size in pixels: rows, columns, the item count and a base pulled back
    // so the last row ends at the range end at the latest; the rows are read again.
    void set_client_size(int width, int height);
    // The same with the font's character width and row height.
    void resize(int width, int height, int char_width, int row_height);
    int visible_rows() const { return rows_; }
    int columns() const { return columns_; }
    // Characters a row holds (the list's width in characters).
    int row_chars() const;
    std::uint32_t base() const { return base_; }
    std::int64_t top_index() const { return top_; }
    // Rows the list offers (the range in rows).
    std::int64_t item_count() const { return items_; }

    // A hidden window reads nothing.
    bool visible() const { return visible_; }
    void set_visible(bool on) { visible_ = on; }
    bool show_ascii() const { return show_ascii_; }

    // ---- range and base address ----
    // memory_window_set_range: the window shows start..end, each cell read at its address
    // less `offset`, from `base` on; false (and nothing changes) when end < start.
    bool set_range(std::uint32_t base, std::uint32_t start, std::uint32_t end, std::int64_t offset = 0);
    std::uint32_t range_start() const { return start_; }
    std::uint32_t range_end() const { return end_; }
    std::int64_t offset() const { return offset_; }
    // TMemWin.SetBaseAddress: kept inside the range, pulled back so the last row ends at the
    // range end; the rows are read again.
    void set_base_address(std::uint32_t address);
    // TMemWin.GotoAddress: outside the range "Memory Window : Parameter out of range".
    bool goto_address(std::uint32_t address);
    // A typed base address: the text evaluated (by the number rules when no evaluator is
    // given) and, when it lies in the range, the new base; else the status line that refuses it.
    using Evaluator = std::function<std::optional<std::int64_t>(std::string_view)>;
    std::optional<std::string> set_address_text(std::string_view text, const Evaluator& evaluate = {});
    // "&Set Base Address": the input box, then set_address_text; a refusal is a status line.
    void set_base_from_input(const Evaluator& evaluate = {});
    // The list scrolled to `top` (bar or wheel).
    void scroll_to(std::int64_t top);

    // ---- format ----
    // "Show as HEX and &ASCII" (true) or "Show as &HEX Only" (false).
    void set_show_ascii(bool on);
    // ASCIIF3 / ASCIIF6: the other format.
    void apply_format() { set_show_ascii(!show_ascii_); }

    // ---- rows ----
    // memory_window_build_rows: reads the visible rows through the read cache (only while
    // the window is visible).
    const std::vector<std::string>& build_rows();
    const std::vector<std::string>& rows() const { return rows_text_; }
    // The stored text of visible row `r`, empty beyond the stored rows.
    std::string row_text(int r) const;
    // Row texts of a freshly read row.
    std::string make_row(int r);
    // The visible rows that show `address` (after a write): none when it is not shown.
    std::optional<int> row_of(std::uint32_t address) const;
    // SNAPSHOT: asterisks, caption, one line per row that fits `fit_rows`.
    std::vector<std::string> snapshot_lines(int fit_rows) const;
    void snapshot(StatusOutput& status, int fit_rows) const;

    // ---- mouse ----
    struct Hit {
        bool hit = false;
        std::uint32_t address = 0;
    };
    // TMemWin.getaddressofclick at list coordinates: nothing over the address column or
    // below the rows; right of the cells, the base.
    Hit address_of_click(int x, int y) const;
    // FormDblClick: error 35 while running; the address the modify dialog opens at, after
    // `echo` was given its "MM" command line; nothing without a hit.
    std::optional<std::uint32_t> begin_modify(int x, int y, const std::function<void(const std::string&)>& echo);
    // After the dialog closed at `address`: scroll there when it left the window.
    void end_modify(std::uint32_t address);
    // Hover hint: "Address=$..." and, with a label, "  Label='...'".
    std::string hint_text(int x, int y, const std::function<std::string(std::uint32_t)>& label_of) const;

    // ---- desktop ----
    // MEMORYSTART<n> and SHOWASCII<n> of section SETTINGS.
    std::string base_key() const { return "MEMORYSTART" + std::to_string(number_); }
    std::string ascii_key() const { return "SHOWASCII" + std::to_string(number_); }
    void load_settings(std::uint32_t base, bool show_ascii);

    std::function<void()> on_changed;

private:
    void resized();
    std::uint16_t cell(std::uint64_t address);
    void status_line(std::string_view text) const {
        if (actions_) actions_->status_line(text);
    }
    void changed() const {
        if (on_changed) on_changed();
    }
    std::uint64_t span() const { return static_cast<std::uint64_t>(rows_) * static_cast<std::uint64_t>(columns_); }
    // The first address of the last page (the range start when the range is smaller).
    std::uint32_t last_page() const;

    WindowMemory& memory_;
    std::uint32_t wrap_;
    int number_;
    WindowActions* actions_;
    WindowMetrics metrics_;
    int digits_;
    std::uint32_t start_ = 0;
    std::uint32_t end_;
    std::int64_t offset_ = 0;
    std::uint32_t base_ = 0;
    std::int64_t top_ = 0;
    std::int64_t items_ = 0;
    int rows_ = 1;
    int columns_ = 16;
    int width_ = 0;
    int height_ = 0;
    bool show_ascii_ = true;
    bool visible_ = true;
    std::vector<std::string> rows_text_;
};

}  // namespace varnok::ui
