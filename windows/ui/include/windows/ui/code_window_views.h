#pragma once
// The two code windows of a debugger on the screen, over its CodeWindows: their colour roles,
// the views with their clicks and busy check, the layouts and display modes read from the
// desktop file ("CODE1", "CODE2"), the Windows menu's toggles and SHOWCODE's showing of hidden
// windows. Every family's window set holds one.
#include <array>
#include <functional>
#include <memory>

#include "base/session_state.h"
#include "shell/colors.h"
#include "windows/ui/code_window.h"
#include "windows/code_windows.h"

namespace varnok::ui {

class DesktopCommands;

class CodeWindowViews {
public:
    // `busy`: a command runs, so the views read nothing of the target.
    CodeWindowViews(CodeWindows& models, WindowColors& colors, std::function<bool()> busy);
    ~CodeWindowViews();
    CodeWindowViews(const CodeWindowViews&) = delete;
    CodeWindowViews& operator=(const CodeWindowViews&) = delete;

    CodeWindow* window(int n) const { return views_.at(static_cast<std::size_t>(n - 1)).get(); }
    // The layouts of the desktop file; window 1 shows by default. The display mode is kept
    // in the layout's third data word.
    void create_windows(SessionState& state);
    // Shows or hides window 1 or 2.
    void toggle(int n);
    // Shows the hidden windows; true when one was hidden.
    bool show_hidden();
    // The records of CODE1 and CODE2 in SAVEDESK and LOADDESK (with the display mode).
    void add_desktop_windows(DesktopCommands& desktop);

private:
    CodeWindows& models_;
    std::array<std::unique_ptr<ColorRoleSet>, 2> colors_;
    std::array<std::unique_ptr<CodeWindow>, 2> views_;
};

}  // namespace varnok::ui
