/*
 * Keeps the foreground and background colours of registered windows, stores them in the COLORS
 * section of a desktop file, and holds the logic of the editor that changes them. Each entry
 * carries default, current and last applied colours: the editor changes the current ones, ok
 * passes differences to the apply callbacks, and cancel goes back to the applied ones. The grid
 * and default handlers work on the selected entry, so show or select comes first.
 */
#include "shell/colors.h"

#include "base/kstring.h"

namespace varnok {

std::string color_key(std::string_view caption, std::uint16_t index, char which) {
    std::string key(caption);
    for (char& c : key)
        if (c == ' ') c = '_';
    return key + word_to_hex(index) + which;
}

// Nothing means the default colour or one outside the palette. The default is tested first, so it
// has no cell even when the palette holds it. The search runs downward: a colour at both 3 and 12
// would give 12.
std::optional<int> palette_position(ColorValue color, ColorValue default_color) {
    if (color == default_color) return std::nullopt;
    for (int i = 15; i >= 0; --i)
        if (kColorPalette[static_cast<std::size_t>(i)] == color) return i;
    return std::nullopt;
}

void WindowColors::register_window_color(ColorApply apply, std::string_view caption,
                                         ColorValue default_foreground, ColorValue default_background,
                                         std::uint16_t index, ColorKind kind) {
    if (!list_exists_) {
        for (int i = 0; i < 50; ++i)
            if (beep_) beep_();
        return;
    }
    TColorInfo info;
    info.caption = std::string(caption);
    info.apply = std::move(apply);
    info.default_foreground = default_foreground;
    info.default_background = default_background;
    const std::string& file = state_.desktop_file_name;
    info.foreground = static_cast<ColorValue>(access_.ini_read_integer(
        file, "COLORS", color_key(caption, index, 'F'), static_cast<std::int32_t>(default_foreground), true));
    info.background = static_cast<ColorValue>(access_.ini_read_integer(
        file, "COLORS", color_key(caption, index, 'B'), static_cast<std::int32_t>(default_background), true));
    // The callback is skipped when both colours are the defaults, so the window must already use
    // its defaults when it registers.
    if ((info.foreground != default_foreground || info.background != default_background) && info.apply)
        info.apply(index, info.foreground, info.background);
    info.applied_foreground = info.foreground;
    info.applied_background = info.background;
    info.index = index;
    info.kind = kind;
    entries_.push_back(std::move(info));
}

// Writes the current colours, not the applied ones.
void WindowColors::write_window_colors(std::string_view desktop_file) {
    for (const auto& e : entries_) {
        access_.ini_write_integer(desktop_file, "COLORS", color_key(e.caption, e.index, 'F'),
                                  static_cast<std::int32_t>(e.foreground));
        access_.ini_write_integer(desktop_file, "COLORS", color_key(e.caption, e.index, 'B'),
                                  static_cast<std::int32_t>(e.background));
    }
}

// The current colour serves as the read default, so a key missing from the file leaves it
// unchanged.
void WindowColors::read_window_colors(std::string_view desktop_file) {
    for (auto& e : entries_) {
        e.foreground = static_cast<ColorValue>(access_.ini_read_integer(
            desktop_file, "COLORS", color_key(e.caption, e.index, 'F'), static_cast<std::int32_t>(e.foreground)));
        e.background = static_cast<ColorValue>(access_.ini_read_integer(
            desktop_file, "COLORS", color_key(e.caption, e.index, 'B'), static_cast<std::int32_t>(e.background)));
        if ((e.foreground != e.applied_foreground || e.background != e.applied_background) && e.apply)
            e.apply(e.index, e.foreground, e.background);
        e.applied_foreground = e.foreground;
        e.applied_background = e.background;
    }
}

// ---- the editor ----

TColorInfo* ColorEditor::current() {
    // show sets the selection to 0 even without entries; this range check keeps an empty list from
    // being indexed.
    if (!selected_ || *selected_ < 0 || *selected_ >= static_cast<int>(colors_.entries().size()))
        return nullptr;
    return &colors_.entries()[static_cast<std::size_t>(*selected_)];
}

void ColorEditor::show() {
    colors_.changed = false;
    selected_ = 0;
    if (!colors_.entries().empty()) select(0);
}

std::string ColorEditor::item_text(int item, std::size_t chars_per_line) const {
    if (item < 0 || item >= static_cast<int>(colors_.entries().size())) return std::string(chars_per_line, ' ');
    return pad_right(colors_.entries()[static_cast<std::size_t>(item)].caption, chars_per_line);
}

void ColorEditor::select(int item) {
    selected_ = item;
    TColorInfo* e = current();
    if (!e) return;
    fg_enabled_ = e->kind != ColorKind::background;
    bg_enabled_ = e->kind != ColorKind::foreground;
    if (!fg_enabled_) fg_checked_ = false;
    if (!bg_enabled_) bg_checked_ = false;
    // grid_changed returns at once while suppress_ is set. It must run after both cells are
    // loaded, since it copies them into the entry: a cell left from the previous selection would
    // overwrite this entry's colour.
    suppress_ = true;
    fg_cell_ = palette_position(e->foreground, e->default_foreground);
    bg_cell_ = palette_position(e->background, e->default_background);
    suppress_ = false;
    grid_changed();
}

void ColorEditor::grid_changed() {
    if (suppress_) return;
    TColorInfo* e = current();
    if (!e) return;
    if (fg_enabled_) {
        if (fg_cell_) e->foreground = kColorPalette[static_cast<std::size_t>(*fg_cell_)];
        // An empty cell stands for the default: the call then ticks the box and writes the default
        // colour into the entry.
        set_foreground_default(!fg_cell_);
    } else {
        fg_checked_ = false;
    }
    if (bg_enabled_) {
        if (bg_cell_) e->background = kColorPalette[static_cast<std::size_t>(*bg_cell_)];
        set_background_default(!bg_cell_);
    } else {
        bg_checked_ = false;
    }
    update_preview();
}

// Clearing the box only records the flag; the colour stays as it is.
void ColorEditor::set_foreground_default(bool checked) {
    fg_checked_ = checked;
    TColorInfo* e = current();
    if (!checked || !e) return;
    suppress_ = true;
    e->foreground = e->default_foreground;
    fg_cell_.reset();
    suppress_ = false;
    update_preview();
}

void ColorEditor::set_background_default(bool checked) {
    bg_checked_ = checked;
    TColorInfo* e = current();
    if (!checked || !e) return;
    suppress_ = true;
    e->background = e->default_background;
    bg_cell_.reset();
    suppress_ = false;
    update_preview();
}

void ColorEditor::update_preview() {
    const TColorInfo* e = current();
    if (!e) return;
    // The pair is background, then foreground. A background-only entry gets its colour twice,
    // giving a plain swatch.
    switch (e->kind) {
    case ColorKind::foreground: preview_ = {kButtonFaceColor, e->foreground}; break;
    case ColorKind::background: preview_ = {e->background, e->background}; break;
    case ColorKind::both: preview_ = {e->background, e->foreground}; break;
    }
}

// No timer clears the message; error_text compares the clock with this deadline. Set at 1000 ms,
// the text reads as empty from 2500 ms on.
void ColorEditor::show_error(std::string text) {
    error_ = std::move(text);
    error_until_ = clock_.now() + std::chrono::milliseconds(1500);
    if (beep) beep();
}

std::string ColorEditor::error_text() const { return clock_.now() < error_until_ ? error_ : std::string(); }

void ColorEditor::grid_left_click(int cell) {
    if (!fg_enabled_) {
        show_error("Use the RIGHT mouse button to set the BACKGROUND Color");
        return;
    }
    // Keeps the palette index used by grid_changed within 0 to 15.
    if (cell < 0 || cell > 15) return;
    fg_cell_ = cell;
    grid_changed();
}

void ColorEditor::grid_right_click(int cell) {
    if (!bg_enabled_) {
        show_error("Use the LEFT mouse button to set the FOREGROUND Color");
        return;
    }
    if (cell < 0 || cell > 15) return;
    bg_cell_ = cell;
    grid_changed();
}

// Updating the applied colours makes a second ok send nothing and a later cancel keep these
// colours.
void ColorEditor::ok() {
    for (auto& e : colors_.entries()) {
        if (e.foreground != e.applied_foreground || e.background != e.applied_background) {
            if (e.apply) e.apply(e.index, e.foreground, e.background);
            colors_.changed = true;
        }
        e.applied_foreground = e.foreground;
        e.applied_background = e.background;
    }
}

// No callback is needed, because the editor's changes stay in the entries until ok.
void ColorEditor::cancel() {
    for (auto& e : colors_.entries()) {
        e.foreground = e.applied_foreground;
        e.background = e.applied_background;
    }
}

} // namespace varnok
