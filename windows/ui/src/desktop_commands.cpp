/*
 * Carries out the GUI commands that save and restore the desktop, copy window contents to the log
 * and edit colours. Windows and snapshot writers are registered beforehand through add_window and
 * add_snapshot, which keep both lists sorted by their order field, and the commands walk those
 * lists in that order. The routines table ties command numbers to member functions, and the ini
 * file named in the session state is where layouts and colours go and come from.
 */
#include "windows/ui/desktop_commands.h"

#include <algorithm>

#include "session/command/command_numbers.h"
#include "shell/ui/qt_platform.h"
#include "windows/ui/status_window.h"

namespace varnok::ui {

namespace {
const GuiRoutineRow<DesktopCommands> desktop_routines[] = {
    {gui_cmd::kSaveDesk, &DesktopCommands::cmd_savedesk},
    {gui_cmd::kLoadDesk, &DesktopCommands::cmd_loaddesk},
    {gui_cmd::kSnapshot, &DesktopCommands::cmd_snapshot},
    {gui_cmd::kColors, &DesktopCommands::cmd_colors},
};
}  // namespace

const std::span<const GuiRoutineRow<DesktopCommands>> DesktopCommands::routines{desktop_routines};

DesktopCommands::DesktopCommands(CommandLoop& loop, WindowColors& colors, std::function<bool()> edit_colors,
                                 GuiCommandSet* next)
    : ChainedGuiCommands(next), loop_(loop), colors_(colors), edit_colors_(std::move(edit_colors)) {}

void DesktopCommands::add_window(DesktopWindow window) {
    windows_.push_back(std::move(window));
    // The stable sort keeps windows with equal order in the sequence they were added: orders 2, 1,
    // 2 become 1, then the first 2, then the second.
    std::stable_sort(windows_.begin(), windows_.end(), [](const auto& a, const auto& b) { return a.order < b.order; });
}

void DesktopCommands::add_snapshot(DesktopSnapshot snapshot) {
    snapshots_.push_back(std::move(snapshot));
    std::stable_sort(snapshots_.begin(), snapshots_.end(), [](const auto& a, const auto& b) { return a.order < b.order; });
}

void DesktopCommands::cmd_savedesk(CommandContext&) {
    SessionState& state = loop_.state();
    IniAccess ini(state);
    const std::string& desk = state.desktop_file_name;
    const ScreenInfo screen = primary_screen_info();
    for (const DesktopWindow& w : windows_) {
        if (!w.widget) continue;
        WindowLayout layout = capture_layout(*w.widget);
        // Runs before the layout is written in either form below.
        if (w.save_extra) w.save_extra(ini, desk, layout);
        // Here only the three data values are written and write_window_layout is skipped. A window
        // named MEM gets the keys MEM_DATA1, MEM_DATA2 and MEM_DATA3.
        if (keep_layout) {
            const std::string n(w.name);
            for (const auto& [key, value] : {std::pair{"_DATA1", layout.data1}, {"_DATA2", layout.data2},
                                             {"_DATA3", layout.data3}})
                ini.ini_write_integer(desk, n, n + key, value);
            continue;
        }
        ini.write_window_layout(desk, w.name, layout, screen);
    }
    colors_.write_window_colors(desk);
}

void DesktopCommands::cmd_loaddesk(CommandContext&) {
    SessionState& state = loop_.state();
    IniAccess ini(state);
    const std::string& desk = state.desktop_file_name;
    colors_.read_window_colors(desk);
    for (const DesktopWindow& w : windows_) {
        if (!w.widget) continue;
        // Starts from the layout on screen, so a field that the read leaves untouched is applied
        // back unchanged.
        WindowLayout layout = capture_layout(*w.widget);
        ini.read_window_layout(desk, w.name, layout);
        apply_layout(*w.widget, layout);
        if (w.load_extra) w.load_extra(ini, desk, layout);
    }
    if (refresh_all_windows) refresh_all_windows();
}

void DesktopCommands::cmd_snapshot(CommandContext&) {
    StatusOutput& status = loop_.status();
    // Snapshots go to the log, so without one the command reports an error before any writer runs.
    if (!status.logging()) {
        status.report_error(ErrorMessage::snapshot_without_log);
        return;
    }
    for (const DesktopSnapshot& s : snapshots_)
        if (s.write) s.write(status);
    status.write_log_banner(std::string(78, '*'));
}

void DesktopCommands::cmd_colors(CommandContext&) {
    // An unset callback, or one that returns false, ends the command without a message.
    if (edit_colors_ && edit_colors_())
        loop_.status().write_status_line("Colors have changed. Use the SAVEDESK command to save change.");
}

}  // namespace varnok::ui
