#pragma once
// Window colours: every window registers its colourable elements; their colours live in the
// COLORS section of the desktop file and are edited in the colour editor, whose logic is
// the ColorEditor presenter below (the dialog only shows it).
#include <array>
#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/clock.h"
#include "shell/ini_access.h"

namespace varnok {

using ColorValue = std::uint32_t;  // 0x00BBGGRR, or a system-colour value
inline constexpr ColorValue kButtonFaceColor = 0x8000000F;

// The colour grid, position 0 to 15.
inline constexpr std::array<ColorValue, 16> kColorPalette = {
    0x000000, 0x000080, 0x008000, 0x008080, 0x800000, 0x800080, 0x808000, 0xC0C0C0,
    0x808080, 0x0000FF, 0x00FF00, 0x00FFFF, 0xFF0000, 0xFF00FF, 0xFFFF00, 0xFFFFFF,
};

enum class ColorKind : std::uint8_t { foreground = 0, background = 1, both = 2 };

using ColorApply = std::function<void(std::uint16_t index, ColorValue foreground, ColorValue background)>;

struct TColorInfo {
    std::string caption;
    ColorApply apply;
    ColorValue foreground = 0;
    ColorValue background = 0;
    ColorValue default_foreground = 0;
    ColorValue default_background = 0;
    ColorValue applied_foreground = 0;
    ColorValue applied_background = 0;
    std::uint16_t index = 0;
    ColorKind kind = ColorKind::both;
};

// "Popup Selection Windows - Normal", 0, 'F' gives "POPUP_SELECTION_WINDOWS_-_NORMAL0000F".
std::string color_key(std::string_view caption, std::uint16_t index, char which);
// Grid position of a colour (searched from 15 down); none when it equals the default or is
// not in the palette.
std::optional<int> palette_position(ColorValue color, ColorValue default_color);

class WindowColors {
public:
    // `beep` sounds the default beep (registration before the editor exists beeps 50 times).
    WindowColors(SessionState& state, std::function<void()> beep = {})
        : state_(state), access_(state), beep_(std::move(beep)) {}

    // The colour editor creates the list at program start; registrations need it.
    void create_list() { list_exists_ = true; }
    void destroy_list() {
        entries_.clear();
        list_exists_ = false;
    }
    bool list_exists() const { return list_exists_; }

    void register_window_color(ColorApply apply, std::string_view caption, ColorValue default_foreground,
                               ColorValue default_background, std::uint16_t index, ColorKind kind);
    // SAVEDESK and LOADDESK.
    void write_window_colors(std::string_view desktop_file);
    void read_window_colors(std::string_view desktop_file);

    std::vector<TColorInfo>& entries() { return entries_; }
    const std::vector<TColorInfo>& entries() const { return entries_; }
    bool changed = false;  // set when the editor's OK applied a change

private:
    SessionState& state_;
    IniAccess access_;
    std::function<void()> beep_;
    bool list_exists_ = false;
    std::vector<TColorInfo> entries_;
};

// The colour editor's logic.
class ColorEditor {
public:
    ColorEditor(WindowColors& colors, Clock& clock) : colors_(colors), clock_(clock) {}

    std::function<void()> beep;  // sounded with the wrong-button messages

    struct Preview {
        ColorValue panel = 0;
        ColorValue text = 0;
    };

    void show();                     // FormShow
    void select(int item);           // list click
    std::optional<int> selected() const { return selected_; }
    // Item text padded to the characters per line (blanks past the last element).
    std::string item_text(int item, std::size_t chars_per_line) const;

    bool foreground_enabled() const { return fg_enabled_; }
    bool background_enabled() const { return bg_enabled_; }
    bool foreground_default_checked() const { return fg_checked_; }
    bool background_default_checked() const { return bg_checked_; }
    std::optional<int> foreground_cell() const { return fg_cell_; }
    std::optional<int> background_cell() const { return bg_cell_; }
    Preview preview() const { return preview_; }

    // Mouse on the grid: the left button picks the foreground, the right the background.
    // A button whose choice is disabled shows the error text for 1500 ms instead.
    void grid_left_click(int cell);
    void grid_right_click(int cell);
    // The grid's current text for the error label (empty when hidden).
    std::string error_text() const;

    // "Use Defaults For:" boxes.
    void set_foreground_default(bool checked);
    void set_background_default(bool checked);

    void ok();
    void cancel();

private:
    void grid_changed();
    void update_preview();
    void show_error(std::string text);
    TColorInfo* current();

    WindowColors& colors_;
    Clock& clock_;
    std::optional<int> selected_;
    bool fg_enabled_ = false, bg_enabled_ = false;
    bool fg_checked_ = false, bg_checked_ = false;
    std::optional<int> fg_cell_, bg_cell_;
    bool suppress_ = false;
    Preview preview_;
    std::string error_;
    std::chrono::nanoseconds error_until_{0};
};

} // namespace varnok
