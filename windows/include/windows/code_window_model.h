#pragma once
// One code window: the disassembly of target memory from a start address or, where the
// debug information has a source line for the address, the source file with line markers.
// The model keeps the listing state, builds and refreshes the rows, formats every row text
// (5-character marker and visible slice), the glyph and colour of each row, the caption,
// the pop-up menu and what its items, the mouse and the keys do. Every change of the target
// leaves as a command line (WindowActions). The Qt view only paints what it is told.
//
// The same model serves 16-bit (HCS08) and 32-bit (ColdFire) targets: addresses are 32-bit
// everywhere and the host disassembles.
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "windows/code_window_host.h"
#include "windows/color_roles.h"
#include "windows/row_scroll.h"
#include "windows/window_actions.h"
#include "shell/window_metrics.h"

namespace varnok::ui {

// The colour roles of a code window, by k of the registry index window * 10 + k.
enum class CodeColor : std::uint8_t { normal = 0, program_counter = 1, breakpoint = 2, selected = 3 };
std::vector<ColorRole> code_window_color_roles(int window);

// Glyph pictures: left half (x 0-19) and right half (x 20-39) of the gutter.
enum class GlyphHalf : std::uint8_t { empty, pc_arrow, breakpoint_mark, run_plus, breakpoint_plus, source_box };
struct GlyphPicture {
    GlyphHalf left;
    GlyphHalf right;
};
GlyphPicture glyph_picture(int glyph);
inline constexpr int kGlyphCount = 10;

enum class CodeMenuItem {
    toggle_breakpoint,
    set_pc,
    gotil,
    set_base_address,
    base_to_pc,
    base_to_cursor,
    select_module,
    show_disassembly,
    show_source,
    help,
};
std::string_view code_menu_caption(CodeMenuItem item);

struct CodeMenuEntry {
    CodeMenuItem item;
    bool enabled = true;
    bool checked = false;
    bool in_mode_menu = false;  // in the sub-menu captioned mode_menu_caption()
};

// The two code windows share these.
struct CodeWindowShared {
    // Makes the next refresh follow the PC and unlock the base (start-up, SHOWPC, the line
    // assembler, loads and memory changes, debug information cleared).
    bool force_refresh = true;
};

struct CodeRowDraw {
    int glyph = 3;
    CodeColor color = CodeColor::normal;
    std::string text;  // after the marker, with the profile prefix where counts exist
};

enum class CodeKey { home, end, left, right, up, down, page_up, page_down };

inline constexpr int kDisassemblyRowCount = 200;

class CodeWindowModel {
public:
    CodeWindowModel(int number, CodeWindowHost& host, WindowActions& actions, CodeWindowShared& shared,
                    WindowMetrics metrics = {});

    int number() const { return number_; }

    // ---- size, scrolling and selection (the view calls these) ----
    void set_metrics(const WindowMetrics& metrics);
    const WindowMetrics& metrics() const { return metrics_; }
    void set_client_size(int width, int height);
    int visible_rows() const { return scroll_.visible_rows(); }
    int visible_columns() const { return columns_; }
    const RowScroll& scroll() const { return scroll_; }
    std::int64_t top_row() const { return scroll_.top_row(); }
    // Scrolling: a disassembly grows by the rows that come into view.
    void set_top_row(std::int64_t row);
    std::optional<std::int64_t> selected_row() const { return selected_; }
    void select_row(std::int64_t row);
    void clear_selection();
    int first_column() const { return first_column_; }

    // ---- listing state ----
    int display_mode() const { return display_mode_; }  // 0 disassembly, 1 source/disassembly
    bool source_shown() const { return source_shown_; }
    bool base_locked() const { return base_locked_; }
    std::uint32_t base_address() const { return base_address_; }
    std::uint32_t start_address() const { return start_address_; }
    int loaded_module() const { return loaded_module_; }
    int pc_line() const { return pc_line_; }
    const std::string& caption() const { return caption_; }
    // The line texts of the listing (disassembly lines or source lines).
    std::size_t listing_size() const { return rows_.size(); }
    // A refresh has listed the window once (before that, nothing is read for it: at start
    // the target is not connected yet).
    bool listed() const { return last_pc_.has_value(); }

    // ---- what other parts call ----
    // Rebuild the listing around the PC or the base address (after a stop, a resize, a mode
    // change).
    void RefreshView();
    // SHOWCODE: lock the base at `address` and rebuild.
    void ShowAddress(std::uint32_t address);
    // SHOWPC: back to the PC, base unlocked.
    void RefreshForced();
    // The next refresh reloads the source text.
    void code_window_invalidate();
    // The listed instructions are stale (memory was written): the next refresh lists them
    // again from memory.
    void discard_listing();

    // The row text: marker and visible slice, blank-padded to the visible columns.
    std::string get_discode_Listbox_string(std::int64_t row);
    std::optional<std::uint32_t> code_window_line_address(std::int64_t row);
    std::optional<std::uint32_t> code_window_cursor_address();
    // Caption + " - SNAPSHOT" and the visible rows (the caller frames them in the log).
    std::vector<std::string> snapshot_lines();

    // ---- drawing ----
    CodeRowDraw row_draw(std::int64_t row);

    // ---- menu, mouse and keys ----
    std::vector<CodeMenuEntry> menu_entries() const;
    std::string_view mode_menu_caption() const;
    void menu(CodeMenuItem item);
    // Display mode from the desktop layout at creation (through the menu handler).
    void set_display_mode(int mode);
    // A double-click; `x` is the last mouse-down position in the row.
    void double_click(int x);
    void key(CodeKey key);
    void typed(char c) { actions_.focus_command_box(c); }
    // The mouse hint at x over `row` (nothing over a row: empty).
    std::string hint_text(int x, std::optional<std::int64_t> row);

    // Called after anything the view shows changed (rows, caption, scroll position).
    std::function<void()> on_changed;

private:
    enum class SourceCommand { goto_line, goto_pc_line, repaint };
    struct Row {
        std::string text;
        std::uint32_t address = 0;  // disassembly rows only
        bool has_source = false;    // disassembly rows: a source line starts here
    };

    bool stopped_view() const { return !host_.target_running() && !host_.quiet(); }
    void changed();
    void repaint_once_while_running();
    void clear_listing();
    void fill_rows();
    void fill_disassembly();
    bool pc_in_view(std::uint32_t pc) const;
    void leave_source();
    void run_source_command(SourceCommand command);
    void load_source();
    void bring_into_view(int line);
    void set_source_caption();
    std::string marker(std::int64_t row);
    std::optional<std::uint32_t> row_address(std::int64_t row);
    void cursor_command(std::string_view prefix);
    void select_source_module();
    void show_mode(int mode);
    std::int64_t row_count_now() const;

    int number_;
    CodeWindowHost& host_;
    WindowActions& actions_;
    CodeWindowShared& shared_;
    WindowMetrics metrics_;

    int display_mode_ = 0;
    bool source_shown_ = false;
    bool base_locked_ = false;
    std::uint32_t base_address_ = 0;
    std::uint32_t start_address_ = 0;
    std::uint32_t next_address_ = 0;
    std::vector<Row> rows_;
    // Source rows' addresses, looked up once per row: -2 not yet, -1 none.
    std::vector<std::int64_t> source_addresses_;
    int wanted_module_ = kNoModule;
    int loaded_module_ = kNoModule;
    bool source_not_found_ = false;
    int pc_line_ = 0;
    int goto_line_ = 0;
    int first_column_ = 1;
    int columns_ = 0;
    RowScroll scroll_;
    std::optional<std::int64_t> selected_;
    bool repainted_while_running_ = false;
    std::optional<std::uint32_t> last_pc_;
    std::string caption_ = "\\";
};

// The word under a text column (1-based) of a row text: words end at blanks and at
// ! " # ' ( ) + , - / : ; < = > \ ^ { }, except that "->" stays inside a word.
std::string code_hint_word(std::string_view text, int column);

} // namespace varnok::ui
