#pragma once
// The colourable elements of one window (Part of the session's colour registry): each role
// has a caption, default colours, an index and a kind. The window registers them, the
// registry applies stored or edited colours back here, and the view paints with the current
// ones. Colours are 0x00BBGGRR values or system-colour values, which the view resolves.
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "shell/colors.h"

namespace varnok::ui {

// System colours among colour values (what the view takes from its palette).
inline constexpr ColorValue kSystemActiveCaption = 0x80000002;
inline constexpr ColorValue kSystemWindow = 0x80000005;
inline constexpr ColorValue kSystemWindowText = 0x80000008;
inline constexpr ColorValue kSystemHighlight = 0x8000000D;
inline constexpr ColorValue kSystemHighlightText = 0x8000000E;
inline constexpr ColorValue kSystemButtonFace = kButtonFaceColor;
inline constexpr ColorValue kSystemButtonText = 0x80000012;
inline constexpr ColorValue kColorGreyValue = 0x808080;
inline constexpr ColorValue kColorNavy = 0x800000;
inline constexpr ColorValue kColorWhite = 0xFFFFFF;
inline constexpr ColorValue kColorRedValue = 0x0000FF;
inline constexpr ColorValue kColorBlackValue = 0x000000;

inline bool is_system_color(ColorValue c) { return (c & 0xFF000000u) == 0x80000000u; }

struct ColorRole {
    std::string caption;
    ColorValue foreground = 0;  // the defaults
    ColorValue background = 0;
    std::uint16_t index = 0;
    ColorKind kind = ColorKind::both;
};

class ColorRoleSet {
public:
    explicit ColorRoleSet(std::vector<ColorRole> roles);

    const std::vector<ColorRole>& roles() const { return roles_; }
    ColorValue foreground(std::size_t role) const { return current_.at(role).foreground; }
    ColorValue background(std::size_t role) const { return current_.at(role).background; }

    // The registry's apply callback: the role with this index takes the colours.
    void apply(std::uint16_t index, ColorValue foreground, ColorValue background);
    // Registers every role (stored colours are applied at once).
    void register_with(WindowColors& colors);

    // Called after colours changed (the view repaints).
    std::function<void()> on_changed;

private:
    struct Pair {
        ColorValue foreground;
        ColorValue background;
    };
    std::vector<ColorRole> roles_;
    std::vector<Pair> current_;
};

// The CPU window's roles (every debugger's): register names, values and the background.
enum class CpuColor : std::uint8_t { names = 0, values = 1, background = 2 };
std::vector<ColorRole> cpu_window_color_roles();

// The status window's roles: the echoed commands, the responses, the list's background, the
// selected line, the command box and the state panel (the status bar).
enum class StatusColor : std::uint8_t { commands = 0, responses, background, selected, command_box, status_bar };
std::vector<ColorRole> status_window_color_roles();

// Every pick list's roles: its rows, the selected row and the rows that may not be chosen.
enum class PickColor : std::uint8_t { normal = 0, selected, disabled };
std::vector<ColorRole> pick_list_color_roles();

} // namespace varnok::ui
