#pragma once
// The data windows of a debugger on the screen, over its DebuggerWindowSet: the two memory
// windows with the modify dialog, the stack list, the register window's dialogs, the
// variables window with its add, modify and examine dialogs, and the hover hints over the
// memory and code windows; their colour roles, layouts and settings in the desktop file
// ("MEMORY1", "MEMORY2", "VARIABLES", "STACKBREVIKWIN"), the Windows menu's toggles. Every
// family's window set holds one beside its CodeWindowViews.
#include <QDialog>
#include <array>
#include <functional>
#include <memory>
#include <optional>

#include "base/session_state.h"
#include "shell/colors.h"
#include "windows/ui/code_window_views.h"
#include "windows/debugger_window_set.h"
#include "windows/ui/memory_window.h"
#include "windows/ui/variables_window.h"

namespace varnok::ui {

class DesktopCommands;

class DataWindowViews {
public:
    // `on_dialog_shown` is the family's hook for modal dialogs (tests answer them from there);
    // it is read at each dialog, so it may be set later. `headless`: no display, so dialogs
    // nobody could answer are not shown.
    DataWindowViews(DebuggerWindowSet& set, CodeWindowViews& code_views, WindowColors& colors, bool headless,
                    const std::function<void(QDialog&)>& on_dialog_shown);
    ~DataWindowViews();
    DataWindowViews(const DataWindowViews&) = delete;
    DataWindowViews& operator=(const DataWindowViews&) = delete;

    MemoryWindow* memory_window(int n) const { return memory_views_.at(static_cast<std::size_t>(n - 1)).get(); }
    // Made at its first use: a session that never modifies memory does not build it.
    ModifyMemoryDialog* modify_dialog() const;
    StackListWindow* stack_window() const { return stack_view_.get(); }
    QtRegisterWindowUi& register_ui() { return *register_qt_; }
    VariablesWindow* variables_window() const { return variables_view_.get(); }
    HintPopup& hint_popup() { return *hint_popup_; }
    // Every pick list's colours ("Popup Selection Windows").
    const ColorRoleSet& pick_list_colors() const { return pick_colors_; }

    // The layouts, memory window bases and watched variables of the desktop file.
    void create_windows(SessionState& state);
    // The records of VARIABLES, MEMORY1, MEMORY2 and STACKBREVIKWIN in SAVEDESK and LOADDESK.
    void add_desktop_windows(DesktopCommands& desktop);
    // The program ends: the memory windows' bases and the watched variables are kept.
    void close_windows(SessionState& state);
    // Shows or hides a memory, stack or variables window; false for other windows.
    bool toggle(WindowId id);
    // The memory, stack or variables window of the Windows menu (null: another window).
    QWidget* window_of(WindowId id) const;
    // Whether a window of the Windows menu is shown: these, the code windows and `cpu` (the
    // family's CPU window); empty for the shell's own windows.
    std::optional<bool> window_shown(WindowId id, const QWidget* cpu) const;
    // The same, and not minimized.
    std::optional<bool> window_seen(WindowId id, const QWidget* cpu) const;

    // ---- the set's screen side ----
    void variables_changed();
    void show_variables_window();
    void show_add_variable_dialog(int type);
    void show_examine_window(ExamineModel& model);

private:
    void modify_variable_row(int row);
    void install_hints();
    bool running() const;

    DebuggerWindowSet& set_;
    CodeWindowViews& code_views_;
    bool headless_;
    const std::function<void(QDialog&)>& on_dialog_shown_;
    std::array<std::unique_ptr<ColorRoleSet>, 2> memory_colors_;
    std::array<std::unique_ptr<MemoryWindow>, 2> memory_views_;
    ColorRoleSet stack_colors_;
    std::unique_ptr<StackListWindow> stack_view_;
    MemoryWindows& memory_model_;
    mutable std::unique_ptr<ModifyMemoryDialog> modify_view_;
    std::unique_ptr<QtRegisterWindowUi> register_qt_;
    ColorRoleSet variables_colors_;
    std::unique_ptr<VariablesWindow> variables_view_;
    std::unique_ptr<HintPopup> hint_popup_;
    ColorRoleSet pick_colors_;
    bool closed_ = false;
};

}  // namespace varnok::ui
