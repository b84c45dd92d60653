#pragma once
// A memory window (TMemWin) as a model: rows of hexadecimal byte cells, optionally followed by
// the same bytes as characters, from a base address over a memory range. The range and the
// reader are parameters, so the HCS08 debugger (16-bit addresses) and the ColdFire debuggers
// (the full 32-bit space) use the same window; address arithmetic is 64-bit so the top of a
// 32-bit space neither wraps nor overflows. The Qt view paints the stored row texts.
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/session_state.h"
#include "base/status_output.h"
#include "session/target_commands/target_session.h"
#include "session/ui/color_roles.h"
#include "session/ui/window_actions.h"
#include "session/ui/window_metrics.h"

namespace varnok::ui {

// What a memory window reads and how far: the family's memory access, the session (running
// and quiet flags), the address range, and the whole-block switch under which register areas
// are served from the cache's block reads while a window lists.
struct MemoryWindowTarget {
    TargetMemoryAccess* memory = nullptr;
    SessionState* state = nullptr;
    std::uint32_t memory_start = 0;
    std::uint32_t memory_end = 0xFFFF;  // the address mask
    std::function<void(bool)> whole_block;
};

// Hex digits of addresses under an address mask: 4 up to 0xFFFF, then one per 4 bits, 8 at most.
int address_digits_for(std::uint32_t mask);
// The last `digits` upper-case hex digits of `value`.
std::string address_hex(std::uint32_t value, int digits);

std::vector<ColorRole> memory_window_color_roles(int window);

class MemoryWindowModel {
public:
    MemoryWindowModel(int number, MemoryWindowTarget target, WindowActions& actions, WindowMetrics metrics = {});

    int number() const { return number_; }
    std::string caption() const { return "Memory Window " + std::to_string(number_); }
    int digits() const { return digits_; }
    const MemoryWindowTarget& target() const { return target_; }

    // ---- size and position ----
    void set_metrics(const WindowMetrics& metrics) { metrics_ = metrics; }
    const WindowMetrics& metrics() const { return metrics_; }
    // The list's client size in pixels: rows, columns, the item count and a base pulled back
    // so the last row ends at memory end at the latest.
    void set_client_size(int width, int height);
    int visible_rows() const { return rows_; }
    int columns() const { return columns_; }
    // Characters a row holds (the list's width in characters).
    int row_chars() const;
    std::uint32_t base() const { return base_; }
    std::int64_t top_index() const { return top_; }
    std::int64_t item_count() const { return items_; }

    bool visible() const { return visible_; }
    void set_visible(bool on) { visible_ = on; }
    bool show_ascii() const { return show_ascii_; }

    // ---- base address ----
    // TMemWin.SetBaseAddress: clamped so the last row ends at memory end, not below start.
    void set_base_address(std::uint32_t address);
    // TMemWin.GotoAddress: outside the range "Memory Window : Parameter out of range".
    bool goto_address(std::uint32_t address);
    // "&Set Base Address": the input box, then the text evaluated as a command parameter.
    void set_base_from_input(const std::function<std::optional<std::int64_t>(std::string_view)>& evaluate);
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
    void build_rows();
    const std::vector<std::string>& rows() const { return rows_text_; }
    // The stored text of visible row `r`, empty beyond the stored rows.
    std::string row_text(int r) const;
    // Row texts of a freshly read row (also for tests).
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
    // TMemWin.getaddressofclick at list coordinates.
    Hit address_of_click(int x, int y) const;
    // FormDblClick: error 35 while running; the address the modify dialog opens at, after
    // the "MM" echo line and macro line; nothing without a hit.
    std::optional<std::uint32_t> begin_modify(int x, int y, CommandLoop& loop);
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
    void changed() const {
        if (on_changed) on_changed();
    }
    std::uint64_t span() const { return static_cast<std::uint64_t>(rows_) * static_cast<std::uint64_t>(columns_); }

    int number_;
    MemoryWindowTarget target_;
    WindowActions& actions_;
    WindowMetrics metrics_;
    int digits_;
    std::uint32_t base_ = 0;
    std::int64_t top_ = 0;
    std::int64_t items_ = 0;
    int rows_ = 1;
    int columns_ = 16;
    int width_ = 0;
    int height_ = 0;
    bool show_ascii_ = true;
    bool visible_ = false;
    std::vector<std::string> rows_text_;
};

}  // namespace varnok::ui
