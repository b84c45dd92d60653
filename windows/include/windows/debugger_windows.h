#pragma once
// The windows a debugger program adds to the shell's own (status, main, MCU status and
// breakpoint windows): code, CPU, memory, stack and variables windows and their dialogs. The
// refresh fan-out reaches them through the WindowHub side; the shell shows them after its own
// windows, toggles them from the Windows menu and asks them for their SNAPSHOT parts.
#include <functional>

#include "base/status_output.h"
#include "session/command/refresh.h"
#include "windows/main_window_model.h"

namespace varnok::ui {

class DesktopCommands;

class DebuggerWindows : public WindowHub {
public:
    // The shell's windows exist: read the layouts, show what the desktop shows.
    virtual void create_windows() {}
    // The windows' records in SAVEDESK and LOADDESK (layouts and their extra keys).
    virtual void add_desktop_windows(DesktopCommands&) {}
    // Show or hide a window of the Windows menu; false when this program has no such window.
    virtual bool toggle_window(WindowId) { return false; }
    // Whether such a window is shown (empty: this program has no such window).
    virtual std::optional<bool> window_shown(WindowId) { return std::nullopt; }
    // Whether someone can see it: shown and not minimized (empty: no such window).
    virtual std::optional<bool> window_seen(WindowId id) { return window_shown(id); }
    // SNAPSHOT parts in the order the command writes them (CPU first, code windows after the
    // MCU status, memory and variables windows last).
    virtual void snapshot_cpu_window(StatusOutput&) {}
    virtual void snapshot_stack_window(StatusOutput&) {}
    virtual void snapshot_code_windows(StatusOutput&) {}
    virtual void snapshot_memory_windows(StatusOutput&) {}
    virtual void snapshot_variables_window(StatusOutput&) {}
    // Runs `work` with the target's reads going through one filling of the read cache, as a
    // refresh of the windows does.
    virtual void with_read_cache(const std::function<void()>& work) { work(); }
    // The program ends: windows save nothing more and close.
    virtual void close_windows() {}
    // The hover hints' settings the Hints menu shows and changes (null: no hints).
    virtual HintSettings* hint_settings() { return nullptr; }
};

} // namespace varnok::ui
