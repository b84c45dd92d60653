#pragma once
// The main window's logic: every tool button and menu item becomes a command line through
// the command loop (so buttons, menus, typed lines and macro files behave and record
// alike), the few that act on windows call hooks, and closing asks first unless told not
// to. The Qt window only shows buttons and menus and calls in here.
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "session/command/command_loop.h"
#include "windows/hover_hint.h"
#include "session/target_commands/session_ui.h"

namespace varnok::ui {

enum class WindowId { code1, code2, memory1, memory2, variables, status, cpu, mcu_status, breakpoints, stack };

// Tags of the tool buttons and menu items that code outside their rows names.
namespace button_tag {
inline constexpr int kReset = 3;
inline constexpr int kStep = 4;
inline constexpr int kStepForever = 5;
inline constexpr int kGo = 6;
inline constexpr int kPlayMacro = 8;
inline constexpr int kRecordMacro = 9;
inline constexpr int kLogfile = 10;  // the start and the stop button share it
inline constexpr int kStopMacro = 14;
inline constexpr int kSourceStep = 81;
inline constexpr int kSourceStepForever = 82;
inline constexpr int kSourceGo = 83;
inline constexpr int kHighLevelLoad = 80;
// Hidden at start; BETA (and DEBUG1) shows them.
inline constexpr int kSourceLevel[] = {kHighLevelLoad, kSourceStep, kSourceStepForever, kSourceGo};
}  // namespace button_tag

// The enabled state of the main window's controls that mirror the session's public flags.
struct GuiControlState {
    bool record_logfile = true;   // "Record Logfile" button, "&Open Logfile" item
    bool stop_logfile = false;    // "Stop Recording Logfile" button, "&Close Logfile" item
    bool record_macro = true;     // "Record Macro" button, "Record &Macro" item
    bool play_macro = true;       // "Play Macro" button, "&Play Macro" item
    bool stop_macro = false;      // "Stop Macro Function" button, "&Stop Macro" item
    bool operator==(const GuiControlState&) const = default;
};

// The control state for the flags as they are. "Stop Macro Function" stays enabled while a
// recording or a playback is on, so either can always be stopped.
GuiControlState gui_control_state(const Tgui_status& flags);

// The tool button a run command disables while it runs.
int run_button_tag(RunButton button);

namespace menu_tag {
inline constexpr int kPlayMacro = 13;
inline constexpr int kRecordMacro = 14;
inline constexpr int kStopMacro = 15;
inline constexpr int kOpenLogfile = 16;
inline constexpr int kCloseLogfile = 17;
inline constexpr int kHintsEnabled = 121;
inline constexpr int kHintPopup = 122;
inline constexpr int kHintStatusWindow = 123;
inline constexpr int kHintCaption = 124;
}  // namespace menu_tag

// What a button or menu item does when clicked.
enum class UiAction {
    none,                       // a separator or an item shown only
    command,                    // issues its command line
    reload_loadv,               // "loadv " + the last loaded file
    reload_hload,               // "HLoad " + the last loaded file
    stop,                       // a running command stops (the break flag); idle: nothing
    play_macro,
    stop_macro,
    back_to_editor,
    exit_without_confirmation,
    repeat_last_command,
    about,
    toggle_window,
    toggle_hint,
};

struct HintSwitches {
    bool enabled = false;
    bool popup = false;
    bool status_window = false;
    bool caption = false;
};

// One tool button or menu item: its tag, caption or hint, shortcut and visibility, what it
// does, and whether it starts a target command (then it is disabled while the session is
// busy: a click there would only interrupt the running command).
struct ActionInfo {
    int tag;
    std::string_view text{};      // menu caption, or the button's hint
    std::string_view label{};     // the button's face (buttons only)
    std::string_view shortcut{};  // key sequence text ("Ctrl+S"), empty for none
    bool visible = true;
    UiAction action = UiAction::none;
    std::string_view line{};    // the command line of UiAction::command
    bool run_control = false;
    WindowId window = WindowId::status;    // of UiAction::toggle_window
    bool HintSwitches::*hint = nullptr;    // of UiAction::toggle_hint
    // Issued instead of `line` by a program whose keyword tables have no row for the line's
    // command (the HLoad button of a build without the load dialog asks for the file).
    std::string_view fallback{};
};

// The tool buttons in bar order, and the menus in menu-bar order.
const std::vector<ActionInfo>& tool_buttons();
struct MenuInfo {
    std::string_view title;
    std::vector<ActionInfo> items;  // tag 0: separator
    bool visible = true;
};
const std::vector<MenuInfo>& main_menus();

// The plain command line a button or menu tag issues; nothing for tags with their own
// handling (windows, hints, about, special cases) or unknown tags.
std::optional<std::string_view> button_command(int tag);
std::optional<std::string_view> menu_command(int tag);

// The buttons and menu items that start a target command (load, reset, step, go, the
// register and trace views). While the session is busy they are disabled: a click there
// would only interrupt the running command. Stop, Back to Editor, the macro, log, window
// and hint controls stay as they are.
const std::vector<int>& run_control_buttons();
const std::vector<int>& run_control_items();

// Which window a Windows-menu tag shows or hides.
std::optional<WindowId> menu_window(int tag);

struct HintItemState {
    bool enabled_checked = false;
    bool show_items_enabled = false;  // the three "Show hint ..." items
    bool popup_checked = false;
    bool status_window_checked = false;
    bool caption_checked = false;
};

struct MainWindowHooks {
    // Sends a named message to the other programs of the set.
    std::function<void(std::string_view)> post_message;
    std::function<void(WindowId)> toggle_window;
    // Whether a window of the Windows menu is shown now (empty: the program has no such window).
    std::function<std::optional<bool>(WindowId)> window_shown;
    std::function<void()> show_about;
    // The last object or debug file loaded (for the Reload items).
    std::function<std::string()> last_loaded_file;
    // "Exit Application?" with Yes and No; true for Yes.
    std::function<bool()> ask_exit;
    // The hint items changed (the window updates its checks).
    std::function<void()> hints_changed;
    // The enabled state of the run controls changed (the window updates them).
    std::function<void()> run_controls_changed;
};

class MainWindowModel {
public:
    MainWindowModel(CommandLoop& loop, MainWindowHooks hooks);

    void button_clicked(int tag);
    void menu_clicked(int tag);

    // The close handler: whether the window may close now. Refuses a close that arrives
    // while one is being decided; while a macro plays it closes without asking and raises
    // the break flag.
    bool close_requested();

    bool confirm_exit = true;
    HintSwitches hints;
    // The hover hints' own settings, which the Hints menu then shows and changes (null: only
    // the switches above).
    HintSettings* hint_settings = nullptr;
    HintItemState hint_items() const;
    // The tick of a Windows menu item: whether its window is shown (empty: not a window item).
    std::optional<bool> window_item_checked(int tag) const;

    // ---- the run controls ----
    // Re-reads whether the session is busy: a command runs (the command loop's "Executing"
    // state, command_running) or a macro file plays. The program calls this whenever the
    // loop's state changes and before it handles window events inside a running command.
    void sync_busy();
    bool busy() const { return busy_; }
    // A run command disables its own button while it runs (GO the Go button, STEP the Step
    // button, ...) and enables it again at its end.
    void set_button_enabled(int tag, bool enabled);
    // Whether a button or menu item is enabled now, as far as the run state decides (the
    // macro and log controls follow the session flags instead).
    bool button_enabled(int tag) const;
    bool menu_enabled(int tag) const;

private:
    void act(const ActionInfo& row);
    void issue(std::string_view line);
    void play_macro();
    void stop_macro();
    void toggle_hint(bool HintSwitches::*hint);

    void run_controls_changed();

    CommandLoop& loop_;
    MainWindowHooks hooks_;
    bool closing_ = false;
    bool busy_ = false;
    std::vector<int> disabled_buttons_;  // held off by their own commands
};

} // namespace varnok::ui
