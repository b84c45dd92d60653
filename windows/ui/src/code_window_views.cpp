/*
 * Owns the two code windows with their colour roles and ties them to their models. The constructor
 * connects model changes, row clicks and the busy test; create_windows() then restores geometry
 * and display mode from the desktop file, and add_desktop_windows() registers the same windows for
 * later desktop saves and loads. Window numbers run from 1 to 2, the arrays from 0 to 1.
 */
#include "windows/ui/code_window_views.h"

#include "shell/ini_access.h"
#include "windows/ui/desktop_commands.h"
#include "windows/ui/status_window.h"

namespace varnok::ui {

CodeWindowViews::CodeWindowViews(CodeWindows& models, WindowColors& colors, std::function<bool()> busy)
    : models_(models) {
    for (int n = 1; n <= 2; ++n) {
        const auto i = static_cast<std::size_t>(n - 1);
        colors_[i] = std::make_unique<ColorRoleSet>(code_window_color_roles(n));
        views_[i] = std::make_unique<CodeWindow>(models.window(n), *colors_[i]);
        CodeWindow* view = views_[i].get();
        models.window(n).on_changed = [view] { view->model_changed(); };
        // Clicks go to the set of both models rather than to the clicked window's own.
        view->on_row_clicked = [this](int window, std::int64_t row) { models_.row_clicked(window, row); };
        view->busy = busy;
        // Colours stored in the desktop file are applied as the roles register.
        if (colors.list_exists()) colors_[i]->register_with(colors);
    }
}

// The models are held by reference and their callbacks keep raw view pointers, so these are
// cleared before the views are destroyed.
CodeWindowViews::~CodeWindowViews() {
    for (int n = 1; n <= 2; ++n) models_.window(n).on_changed = nullptr;
}

void CodeWindowViews::create_windows(SessionState& state) {
    IniAccess ini(state);
    for (int n = 1; n <= 2; ++n) {
        CodeWindow& view = *window(n);
        WindowLayout layout = capture_layout(view);
        // Starting values for a desktop file without an entry: the present geometry, with window 1
        // shown and window 2 hidden.
        layout.visible = n == 1;
        ini.read_window_layout(state.desktop_file_name, "CODE" + std::to_string(n), layout);
        apply_layout(view, layout);
        // The model needs the size from the new layout, so this follows apply_layout().
        view.sync_client_size();
        models_.window(n).set_display_mode(layout.data3);
    }
}

void CodeWindowViews::add_desktop_windows(DesktopCommands& desktop) {
    for (int n = 1; n <= 2; ++n) {
        CodeWindow* view = window(n);
        auto& model = models_.window(n);
        desktop.add_window({90, "CODE" + std::to_string(n), view,
                            [&model](IniAccess&, const std::string&, WindowLayout& layout) {
                                // data3 of the layout carries the display mode, here and in
                                // create_windows().
                                layout.data3 = model.display_mode();
                            },
                            [&model, view](IniAccess&, const std::string&, const WindowLayout& layout) {
                                view->sync_client_size();
                                model.set_display_mode(layout.data3);
                            }});
    }
}

void CodeWindowViews::toggle(int n) {
    CodeWindow& view = *window(n);
    view.setVisible(!view.isVisible());
}

// Returns true when at least one window had been hidden.
bool CodeWindowViews::show_hidden() {
    bool shown = false;
    for (auto& view : views_)
        if (!view->isVisible()) {
            view->show();
            shown = true;
        }
    return shown;
}

}  // namespace varnok::ui
