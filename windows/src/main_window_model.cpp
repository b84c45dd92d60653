/*
 * Describes the main window's buttons and menus as tables and carries out their clicks. A click
 * passes the enabled check, finds its row by tag and reaches act, which issues a command line to
 * the loop, changes session state or calls a hook of the screen side. The tables are built once,
 * on first use, and the lists of run controls are drawn from them. sync_busy follows the session's
 * state into busy_, which disables the run controls while a command or macro is under way.
 */
#include "windows/main_window_model.h"

#include <algorithm>

#include "shell/program_identity.h"

namespace varnok::ui {

// Each flag is turned into what the user may do next. While a macro plays and none is being
// recorded, play_macro is false, stop_macro is true and record_macro stays true.
GuiControlState gui_control_state(const Tgui_status& flags) {
    GuiControlState s;
    s.record_logfile = !flags.logging();
    s.stop_logfile = flags.logging();
    s.record_macro = !flags.macro_recording();
    s.play_macro = !flags.macro_playing();
    s.stop_macro = flags.macro_recording() || flags.macro_playing();
    return s;
}

int run_button_tag(RunButton button) {
    switch (button) {
    case RunButton::go: return button_tag::kGo;
    case RunButton::source_go: return button_tag::kSourceGo;
    case RunButton::step: return button_tag::kStep;
    case RunButton::source_step: return button_tag::kSourceStep;
    case RunButton::step_forever: return button_tag::kStepForever;
    case RunButton::source_step_forever: return button_tag::kSourceStepForever;
    case RunButton::reset: return button_tag::kReset;
    }
    // Reached only by a value outside the enumeration; 0 is the tag that separator rows carry.
    return 0;
}

namespace {

// The buttons and items that start a target command.
ActionInfo run(ActionInfo row) {
    // The mark is what run_control_buttons and run_control_items collect, and so what disables the
    // row while the session is busy.
    row.run_control = true;
    return row;
}
ActionInfo issues(int tag, std::string_view text, std::string_view label, std::string_view shortcut,
                   std::string_view line, bool visible = true) {
    return {tag, text, label, shortcut, visible, UiAction::command, line};
}
// Adds a second command line for a session whose command table does not know the first.
ActionInfo with_fallback(ActionInfo row, std::string_view line) {
    row.fallback = line;
    return row;
}
ActionInfo window_item(int tag, std::string_view text, WindowId window, bool visible = true) {
    return {.tag = tag, .text = text, .visible = visible, .action = UiAction::toggle_window, .window = window};
}
ActionInfo hint_item(int tag, std::string_view text, bool HintSwitches::*hint) {
    return {.tag = tag, .text = text, .action = UiAction::toggle_hint, .hint = hint};
}
const ActionInfo separator{0, "", "", ""};

// Returns the first row with the tag. The two logfile buttons share one tag, which does no harm
// because both issue the same command. The pointer refers into the rows, so it is valid only as
// long as they are.
template <class Rows>
const ActionInfo* find_row(const Rows& rows, int tag) {
    for (const ActionInfo& row : rows)
        if (row.tag == tag) return &row;
    return nullptr;
}

// Goes through every menu, including rows marked not visible, so a tag is found whether or not its
// item is shown.
const ActionInfo* find_menu_item(int tag) {
    for (const MenuInfo& menu : main_menus())
        if (const ActionInfo* row = find_row(menu.items, tag)) return row;
    return nullptr;
}

} // namespace

const std::vector<ActionInfo>& tool_buttons() {
    // Stop and the macro buttons carry no run mark, because they have to work while a command or
    // macro is running. A button that starts a target command needs the mark, or it could be
    // clicked in the middle of another command. The vector is never changed after this, which
    // keeps pointers to its rows valid.
    static const std::vector<ActionInfo> buttons = {
        run(issues(1, "Load S19 File", "Load", "", "loadv", false)),
        run({2, "Reload Current S19", "Reload", "", false, UiAction::reload_loadv}),
        run(with_fallback(issues(button_tag::kHighLevelLoad, "High Level Load (ELF/S19/MAP)", "HLoad", "", "HLOADDIALOG", false), "HLoad")),
        run(issues(84, "High Level Mapfile Load (ELF/S19/MAP)", "Map", "", "HLOADMAP")),
        run(issues(button_tag::kReset, "Reset", "Reset", "", "reset")),
        run(issues(button_tag::kStep, "Assembly Level Step", "Step", "", "step")),
        run(issues(button_tag::kStepForever, "Assembly Level Multiple Step", "Steps", "", "stepfor")),
        run(issues(button_tag::kGo, "Assembly Level GO", "Go", "", "go")),
        {7, "Stop", "Stop", "", true, UiAction::stop},
        run(issues(button_tag::kSourceStep, "Source Step", "HStep", "", "HST", false)),
        run(issues(button_tag::kSourceStepForever, "Source Multi-step", "HSteps", "", "HSTEPFOR", false)),
        run(issues(button_tag::kSourceGo, "Source GO", "HGo", "", "HGO", false)),
        run(issues(16, "View/Edit Register", "Reg", "", "R")),
        {button_tag::kPlayMacro, "Play Macro", "Macro", "", true, UiAction::play_macro},
        issues(button_tag::kRecordMacro, "Record Macro", "Rec", "", "macrostart"),
        {button_tag::kStopMacro, "Stop Macro Function", "End", "", true, UiAction::stop_macro},
        issues(button_tag::kLogfile, "Record Logfile", "Log", "", "Logfile"),
        issues(button_tag::kLogfile, "Stop Recording Logfile", "EndLog", "", "Logfile"),
        issues(13, "Help", "Help", "", "Help"),
        {17, "Back to Editor", "Editor", "", true, UiAction::back_to_editor},
        run(issues(71, "Trigger Setup", "Trig", "", "TRIGGER", false)),
        run(issues(72, "Arm/Disarm Trace", "Arm", "", "ARM", false)),
        run(issues(73, "View Trace Data", "Data", "", "SHOWDATA", false)),
        run(issues(91, "SPR Display", "SPR", "", "SHOWSPR", false)),
        run(issues(92, "MMU Display", "MMU", "", "SHOWMMU", false)),
    };
    return buttons;
}

const std::vector<MenuInfo>& main_menus() {
    // Menu tags are looked up apart from button tags, so the same action can have another number
    // here: Reset is 21. As with the buttons, Stop has no run mark and stays usable during a
    // command.
    static const std::vector<MenuInfo> menus = {
        {"&File",
         {run(issues(11, "&Load Object/Debug File", "", "F2", "HLoad")),
          run({12, "&Reload Last Object/Debug File", "", "F3", true, UiAction::reload_hload}),
          separator,
          {menu_tag::kPlayMacro, "&Play Macro", "", "Ctrl+P", true, UiAction::play_macro},
          issues(menu_tag::kRecordMacro, "Record &Macro", "", "Ctrl+M", "macrostart"),
          {menu_tag::kStopMacro, "&Stop Macro", "", "", true, UiAction::stop_macro},
          separator,
          issues(menu_tag::kOpenLogfile, "&Open Logfile", "", "Ctrl+L", "Logfile"),
          issues(menu_tag::kCloseLogfile, "&Close Logfile", "", "Ctrl+C", "Logfile"),
          separator,
          issues(18, "E&xit", "", "Ctrl+X", "Quit"),
          {118, "Exit without Confirmation", "", "Alt+X", true, UiAction::exit_without_confirmation}}},
        {"&Run",
         {run(issues(21, "&Reset Processor", "", "", "Reset")),
          run(issues(22, "&Step", "", "Ctrl+S", "Step")),
          run(issues(23, "&Multiple Step", "", "", "Stepfor")),
          run(issues(24, "&Go", "", "", "Go")),
          {25, "&Stop", "", "", true, UiAction::stop},
          separator,
          run({19, "Repeat Last Command", "", "F9", true, UiAction::repeat_last_command}),
          run(issues(27, "Show Trace Buffer", "", "F7", "ShowTrace"))}},
        {"&Windows",
         {window_item(41, "Code &1", WindowId::code1),
          window_item(42, "Code &2", WindowId::code2),
          window_item(43, "Memory 1", WindowId::memory1),
          window_item(141, "Memory 2", WindowId::memory2),
          window_item(44, "Variables 1", WindowId::variables),
          {0, "Variables 2", "", "", false},
          window_item(46, "Status", WindowId::status),
          window_item(47, "CPU", WindowId::cpu),
          window_item(67, "MCU Status", WindowId::mcu_status, false),
          window_item(68, "Breakpoints", WindowId::breakpoints),
          window_item(142, "Stack", WindowId::stack, false),
          separator,
          issues(48, "&Reload Desktop", "", "", "Loaddesk"),
          issues(49, "&Save Desktop", "", "", "Savedesk"),
          issues(69, "&Change Colors ...", "", "", "Colors")}},
        {"&Debug Module",
         {run(issues(71, "&Trigger Setup", "", "F5", "TRIGGER")),
          run(issues(72, "&Arm/Disarm Trace", "", "Ctrl+A", "ARM")),
          run(issues(73, "&Display Trace Data", "", "F4", "SHOWDATA")),
          run(issues(81, "&Debug Options ...", "", "", "SETUP", false)),
          run(issues(91, "SPR Display", "", "", "SHOWSPR", false)),
          run(issues(92, "MMU Display", "", "", "SHOWMMU", false))},
         false},
        {"&Hints",
         {hint_item(menu_tag::kHintsEnabled, "Debug Hints Enabled", &HintSwitches::enabled),
          hint_item(menu_tag::kHintPopup, "Show hint as popup", &HintSwitches::popup),
          hint_item(menu_tag::kHintStatusWindow, "Show hint in Status Window", &HintSwitches::status_window),
          hint_item(menu_tag::kHintCaption, "Show hint as Window Caption", &HintSwitches::caption)}},
        {"&Help", {issues(51, "&Contents", "", "F1", "Help"), {53, "&About", "", "", true, UiAction::about}}},
    };
    return menus;
}

namespace {

constexpr std::string_view kHintsChanged =
    "Hint: settings have changed. Use the SAVEDESK command to save changes.";

// Gives a line only for rows that issue a fixed command. Item 22 gives "Step"; item 25, Stop, is
// handled by act without a command line and gives nothing, as does an unknown tag. A row's
// fallback is not considered.
std::optional<std::string_view> line_of(const ActionInfo* row) {
    if (!row || row->action != UiAction::command) return std::nullopt;
    return row->line;
}

} // namespace

// Collected once from the marks in the table, hidden buttons included, so a new button needs only
// its mark there.
const std::vector<int>& run_control_buttons() {
    static const std::vector<int> tags = [] {
        std::vector<int> t;
        for (const ActionInfo& row : tool_buttons())
            if (row.run_control) t.push_back(row.tag);
        return t;
    }();
    return tags;
}

// The same collection for the menus, kept separate because menu_enabled looks up menu tags.
const std::vector<int>& run_control_items() {
    static const std::vector<int> tags = [] {
        std::vector<int> t;
        for (const MenuInfo& menu : main_menus())
            for (const ActionInfo& row : menu.items)
                if (row.run_control) t.push_back(row.tag);
        return t;
    }();
    return tags;
}

std::optional<std::string_view> button_command(int tag) { return line_of(find_row(tool_buttons(), tag)); }
std::optional<std::string_view> menu_command(int tag) { return line_of(find_menu_item(tag)); }

// Answers only for items that toggle a window: 41 gives code1, while 48 issues a command and gives
// nothing.
std::optional<WindowId> menu_window(int tag) {
    const ActionInfo* row = find_menu_item(tag);
    if (!row || row->action != UiAction::toggle_window) return std::nullopt;
    return row->window;
}

MainWindowModel::MainWindowModel(CommandLoop& loop, MainWindowHooks hooks)
    : loop_(loop), hooks_(std::move(hooks)) {}

void MainWindowModel::issue(std::string_view line) { loop_.execute_command(line); }

void MainWindowModel::play_macro() {
    issue("macro");
    // The line feed typed into the command box starts the playback from there.
    loop_.key_press(kKeyLineFeed);
}

// A playing macro is stopped with a message to the user. In every other case macroend is issued,
// without a check that a recording is in progress.
void MainWindowModel::stop_macro() {
    if (loop_.state().gui_status.macro_playing()) {
        issue("macrostop");
        loop_.status().write_status_line("Macro aborted by user.");
    } else {
        issue("macroend");
    }
}

namespace {
bool listed(const std::vector<int>& tags, int tag) { return std::find(tags.begin(), tags.end(), tag) != tags.end(); }
} // namespace

void MainWindowModel::sync_busy() {
    const SessionState& state = loop_.state();
    // A playing macro counts as busy between its commands too, so the controls do not switch on
    // and off with each line.
    const bool busy = state.command_running || state.gui_status.macro_playing();
    // The hook is told of real changes only, which lets the caller run this as often as it likes.
    if (busy == busy_) return;
    busy_ = busy;
    run_controls_changed();
}

// Keeps a list of the tags that are switched off. A tag is in it at most once, so a single erase
// is enough to enable the button again.
void MainWindowModel::set_button_enabled(int tag, bool enabled) {
    const auto it = std::find(disabled_buttons_.begin(), disabled_buttons_.end(), tag);
    // Not being in the list means enabled, so equality here means that the button already has the
    // wanted state: enabling a tag that is not listed is true == true and returns.
    if (enabled == (it == disabled_buttons_.end())) return;
    if (enabled)
        disabled_buttons_.erase(it);
    else
        disabled_buttons_.push_back(tag);
    run_controls_changed();
}

// A button without the run mark is enabled whatever else holds, so set_button_enabled has no
// visible effect on it. A run control must be both idle and not switched off.
bool MainWindowModel::button_enabled(int tag) const {
    if (!listed(run_control_buttons(), tag)) return true;
    return !busy_ && !listed(disabled_buttons_, tag);
}

// Menu items depend on busy_ alone. A button switched off by set_button_enabled does not disable
// the menu item for the same command.
bool MainWindowModel::menu_enabled(int tag) const { return !busy_ || !listed(run_control_items(), tag); }

void MainWindowModel::run_controls_changed() {
    if (hooks_.run_controls_changed) hooks_.run_controls_changed();
}

void MainWindowModel::button_clicked(int tag) {
    // A disabled control does nothing, however its click arrived.
    if (!button_enabled(tag)) return;
    if (const ActionInfo* row = find_row(tool_buttons(), tag)) act(*row);
}

void MainWindowModel::menu_clicked(int tag) {
    // The same check as for buttons; a shortcut that ends up here cannot start a target command
    // during another one.
    if (!menu_enabled(tag)) return;
    if (const ActionInfo* row = find_menu_item(tag)) act(*row);
}

void MainWindowModel::act(const ActionInfo& row) {
    switch (row.action) {
    case UiAction::none: return;
    case UiAction::command:
        // Only the first word is looked up, since the line may have parameters. "HLOADDIALOG" has
        // no blank, so find gives npos and substr takes the whole line; if the command tables do
        // not know it, "HLoad" is issued instead.
        if (!row.fallback.empty() && loop_.tables().lookup(row.line.substr(0, row.line.find(' '))) == no_command)
            issue(row.fallback);
        else
            issue(row.line);
        return;
    case UiAction::reload_loadv:
    case UiAction::reload_hload: {
        // Without the hook the name is empty, and the command goes out with no file after it.
        const std::string last = hooks_.last_loaded_file ? hooks_.last_loaded_file() : std::string();
        issue((row.action == UiAction::reload_loadv ? "loadv " : "HLoad ") + last);
        return;
    }
    // key_waiting is the flag that long commands such as BELL test in their loops, so the break
    // takes effect at their next test.
    case UiAction::stop:
        // Stop breaks into the running command; with none running there is nothing to stop,
        // and nothing goes to the status window or the command history.
        if (loop_.state().command_running) loop_.state().key_waiting = true;
        return;
    case UiAction::play_macro: play_macro(); return;
    case UiAction::stop_macro: stop_macro(); return;
    case UiAction::back_to_editor:
        // While a command runs this acts like Stop and posts no message; the message goes out on a
        // click made when nothing is running.
        if (loop_.state().command_running) {
            loop_.state().key_waiting = true;
        } else if (hooks_.post_message) {
            hooks_.post_message(kMaximizeIde);
        }
        return;
    case UiAction::exit_without_confirmation:
        // Cleared before the command is issued, because close_requested reads it to decide whether
        // to ask. It is not set again here.
        confirm_exit = false;
        issue("Quit");
        return;
    case UiAction::repeat_last_command:
        // Entry 0 is the line being edited; entry 1 the newest command.
        if (loop_.history().size() > 1) issue(loop_.history()[1]);
        return;
    case UiAction::about:
        if (hooks_.show_about) hooks_.show_about();
        return;
    case UiAction::toggle_window:
        if (hooks_.toggle_window) hooks_.toggle_window(row.window);
        return;
    case UiAction::toggle_hint: toggle_hint(row.hint); return;
    }
}

namespace {

// The settings store the main switch as disabled and the menu shows it as enabled, so it is
// inverted here and inverted back in toggle_hint.
HintSwitches switches_of(const HintSettings& s) {
    return {.enabled = !s.disabled, .popup = s.as_popup, .status_window = s.in_status, .caption = s.in_caption};
}

}  // namespace

void MainWindowModel::toggle_hint(bool HintSwitches::*hint) {
    // With settings attached, they are the master copy. Reading them first keeps a change made
    // elsewhere from being overwritten when all four values are written back below.
    if (hint_settings) hints = switches_of(*hint_settings);
    // The member pointer from the table row selects the switch. For the enabled item, disabled ==
    // false is read as enabled == true, flipped to false and stored as disabled == true.
    hints.*hint = !(hints.*hint);
    if (hint_settings) {
        hint_settings->disabled = !hints.enabled;
        hint_settings->as_popup = hints.popup;
        hint_settings->in_status = hints.status_window;
        hint_settings->in_caption = hints.caption;
    }
    loop_.status().write_status_line(kHintsChanged);
    if (hooks_.hints_changed) hooks_.hints_changed();
}

std::optional<bool> MainWindowModel::window_item_checked(int tag) const {
    const auto window = menu_window(tag);
    // No value means that the item has no check state, because it is not a window item or no hook
    // can tell; false means that the window is not shown.
    if (!window || !hooks_.window_shown) return std::nullopt;
    return hooks_.window_shown(*window);
}

HintItemState MainWindowModel::hint_items() const {
    // The local variable hides the member of the same name, which is why the member is reached
    // through this. The switches are read from the settings at each call, so the check marks
    // follow changes made outside the menu.
    const HintSwitches hints = hint_settings ? switches_of(*hint_settings) : this->hints;
    HintItemState s;
    s.enabled_checked = hints.enabled;
    // With hints off the other items are disabled, but their check marks keep showing the stored
    // choices.
    s.show_items_enabled = hints.enabled;
    s.popup_checked = hints.popup;
    s.status_window_checked = hints.status_window;
    s.caption_checked = hints.caption;
    return s;
}

bool MainWindowModel::close_requested() {
    // ask_exit can show a dialog that handles messages, and a second close request may arrive
    // during it. That one is refused, so the question is not asked twice.
    if (closing_) return false;
    closing_ = true;
    bool allow = true;
    if (loop_.state().gui_status.macro_playing()) {
        // A playing macro is told to stop through the key flag, and the close is allowed without a
        // question.
        loop_.state().key_waiting = true;
    } else if (confirm_exit) {
        // Without the hook there is nobody to ask, so the close is allowed.
        allow = hooks_.ask_exit ? hooks_.ask_exit() : true;
    }
    closing_ = false;
    return allow;
}

} // namespace varnok::ui
