/*
 * Keeps the current foreground and background of a set of numbered colour roles and lets a colour
 * registry change them. The constructor takes the starting colours from the roles, register_with
 * hands each role to the registry with a callback, and the callback ends in apply, which updates
 * the matching entries and tells the owner through on_changed. The functions at the end supply the
 * default roles of the CPU window, the status window and the pick lists.
 */
#include "windows/color_roles.h"

namespace varnok::ui {

ColorRoleSet::ColorRoleSet(std::vector<ColorRole> roles) : roles_(std::move(roles)) {
    // current_ runs parallel to roles_: apply uses one position for both, so the two must keep the
    // same length and order.
    for (const auto& r : roles_) current_.push_back({r.foreground, r.background});
}

void ColorRoleSet::apply(std::uint16_t index, ColorValue foreground, ColorValue background) {
    for (std::size_t i = 0; i < roles_.size(); ++i) {
        if (roles_[i].index != index) continue;
        // A role of one kind keeps the colour it does not own.
        if (roles_[i].kind != ColorKind::background) current_[i].foreground = foreground;
        if (roles_[i].kind != ColorKind::foreground) current_[i].background = background;
    }
    // Runs on every call, even when no role has this index or the colours are the same as before.
    if (on_changed) on_changed();
}

void ColorRoleSet::register_with(WindowColors& colors) {
    // The callback holds this, so the set must stay alive and at its address as long as the
    // registry can call it.
    for (const auto& r : roles_)
        colors.register_window_color([this](std::uint16_t i, ColorValue f, ColorValue b) { apply(i, f, b); },
                                     r.caption, r.foreground, r.background, r.index, r.kind);
}

std::vector<ColorRole> cpu_window_color_roles() {
    return {
        {"CPU Window - CPU Register Names", kColorBlackValue, kSystemWindow, 0, ColorKind::foreground},
        {"CPU Window - CPU Register Values", kColorNavy, kSystemWindow, 1, ColorKind::foreground},
        {"CPU Window - CPU Window Background", kColorBlackValue, kSystemWindow, 2, ColorKind::background},
    };
}

std::vector<ColorRole> status_window_color_roles() {
    return {
        {"Status Window - Dialog Commands", kColorNavy, kSystemWindow, 0, ColorKind::foreground},
        {"Status Window - Dialog Responses", kColorBlackValue, kSystemWindow, 1, ColorKind::foreground},
        {"Status Window - Dialog Background", kSystemWindowText, kSystemWindow, 2, ColorKind::background},
        // The selection shows in the list's own background.
        {"Status Window - Dialog Selected", kColorBlackValue, kSystemWindow, 3, ColorKind::both},
        {"Status Window - Commandbox Text", kSystemWindowText, kSystemWindow, 4, ColorKind::both},
        {"Status Window - Status Bar", kSystemButtonText, kSystemButtonFace, 5, ColorKind::both},
    };
}

std::vector<ColorRole> pick_list_color_roles() {
    return {
        {"Popup Selection Windows - Normal", kSystemWindowText, kSystemWindow, 0, ColorKind::both},
        {"Popup Selection Windows - Selected", kSystemHighlightText, kSystemHighlight, 1, ColorKind::both},
        {"Popup Selection Windows - Disabled", kColorGreyValue, kColorRedValue, 2, ColorKind::both},
    };
}

} // namespace varnok::ui
