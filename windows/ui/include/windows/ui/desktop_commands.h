#pragma once
// SAVEDESK, LOADDESK, SNAPSHOT and COLORS over the windows that take part: each window
// registers its layout record (name and place in the desktop's order) and its snapshot (place
// in the snapshot's order); the colours are those registered with the window colours.
#include <QWidget>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "session/command/command_loop.h"
#include "shell/colors.h"
#include "shell/ini_access.h"

namespace varnok::ui {

struct DesktopWindow {
    int order = 0;      // place in SAVEDESK and LOADDESK
    std::string name;   // its layout record ("MAINWIN")
    QWidget* widget = nullptr;
    // Extra keys or data words of the window (display modes, switches); may be empty.
    std::function<void(IniAccess&, const std::string& desktop, WindowLayout&)> save_extra;
    std::function<void(IniAccess&, const std::string& desktop, const WindowLayout&)> load_extra;
};

struct DesktopSnapshot {
    int order = 0;  // place in SNAPSHOT
    std::function<void(StatusOutput&)> write;
};

class DesktopCommands final : public ChainedGuiCommands<DesktopCommands> {
public:
    // `edit_colors` shows the colour editor modally and answers whether colours changed.
    DesktopCommands(CommandLoop& loop, WindowColors& colors, std::function<bool()> edit_colors,
                    GuiCommandSet* next = nullptr);
    static const std::span<const GuiRoutineRow<DesktopCommands>> routines;

    void add_window(DesktopWindow window);
    // LOADDESK redraws every window afterwards (the target layer's refresh).
    std::function<void()> refresh_all_windows;
    // Without a display the windows' offscreen places are no layout: SAVEDESK then keeps the
    // user's layout (and screen) and writes only what the windows hold.
    bool keep_layout = false;
    void add_snapshot(DesktopSnapshot snapshot);

    void cmd_savedesk(CommandContext& context);
    void cmd_loaddesk(CommandContext& context);
    void cmd_snapshot(CommandContext& context);
    void cmd_colors(CommandContext& context);

private:
    CommandLoop& loop_;
    WindowColors& colors_;
    std::function<bool()> edit_colors_;
    std::vector<DesktopWindow> windows_;
    std::vector<DesktopSnapshot> snapshots_;
};

}  // namespace varnok::ui
