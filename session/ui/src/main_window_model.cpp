/*
 * Turns clicks on the main window's buttons and menu items into command lines, window toggles or
 * hook calls. A click is first checked against the enabled state; then the tags that need special
 * handling are taken by a switch and the others are looked up in a table of command lines.
 * sync_busy copies the loop's running state into busy_, which the enabled checks read, so it has
 * to be called after that state changes. Closing the window and the hint settings are decided here
 * too.
 */
#include "session/ui/main_window_model.h"

#include <algorithm>

#include "session/ui/program_identity.h"

namespace varnok::ui {

// Button tags and menu tags are separate number ranges: 14 stops a macro here but records one in
// main_menus. Tag 10 is on two buttons, and both issue the same line. Tags 2, 7, 8, 14 and 17 have
// no row in kButtonLines because button_clicked handles them itself.
const std::vector<ActionInfo>& tool_buttons() {
    static const std::vector<ActionInfo> buttons = {
        {1, "Load S19 File", "Load", "", false},
        {2, "Reload Current S19", "Reload", "", false},
        {80, "High Level Load (ELF/S19/MAP)", "HLoad", ""},
        {84, "High Level Mapfile Load (ELF/S19/MAP)", "Map", ""},
        {3, "Reset", "Reset", ""},
        {4, "Assembly Level Step", "Step", ""},
        {5, "Assembly Level Multiple Step", "Steps", ""},
        {6, "Assembly Level GO", "Go", ""},
        {7, "Stop", "Stop", ""},
        {81, "Source Step", "HStep", ""},
        {82, "Source Multi-step", "HSteps", ""},
        {83, "Source GO", "HGo", ""},
        {16, "View/Edit Register", "Reg", ""},
        {8, "Play Macro", "Macro", ""},
        {9, "Record Macro", "Rec", ""},
        {14, "Stop Macro Function", "End", ""},
        {10, "Record Logfile", "Log", ""},
        {10, "Stop Recording Logfile", "EndLog", ""},
        {13, "Help", "Help", ""},
        {17, "Back to Editor", "Editor", ""},
        {71, "Trigger Setup", "Trig", "", false},
        {72, "Arm/Disarm Trace", "Arm", "", false},
        {73, "View Trace Data", "Data", "", false},
        {91, "SPR Display", "SPR", "", false},
        {92, "MMU Display", "MMU", "", false},
    };
    return buttons;
}

// Tag 0 is used by the separators and by Variables 2. It matches no window, no case and no command
// line, so menu_clicked does nothing for it.
const std::vector<MenuInfo>& main_menus() {
    static const std::vector<MenuInfo> menus = {
        {"&File",
         {{11, "&Load Object/Debug File", "", "F2"},
          {12, "&Reload Last Object/Debug File", "", "F3"},
          {0, "", "", ""},
          {13, "&Play Macro", "", "Ctrl+P"},
          {14, "Record &Macro", "", "Ctrl+M"},
          {15, "&Stop Macro", "", ""},
          {0, "", "", ""},
          {16, "&Open Logfile", "", "Ctrl+L"},
          {17, "&Close Logfile", "", "Ctrl+C"},
          {0, "", "", ""},
          {18, "E&xit", "", "Ctrl+X"},
          {118, "Exit without Confirmation", "", "Alt+X"}}},
        {"&Run",
         {{21, "&Reset Processor", "", ""},
          {22, "&Step", "", "Ctrl+S"},
          {23, "&Multiple Step", "", ""},
          {24, "&Go", "", ""},
          {25, "&Stop", "", ""},
          {0, "", "", ""},
          {19, "Repeat Last Command", "", "F9"},
          {27, "Show Trace Buffer", "", "F7"}}},
        {"&Windows",
         {{41, "Code &1", "", ""},
          {42, "Code &2", "", ""},
          {43, "Memory 1", "", ""},
          {141, "Memory 2", "", ""},
          {44, "Variables 1", "", ""},
          {0, "Variables 2", "", "", false},
          {46, "Status", "", ""},
          {47, "CPU", "", ""},
          {67, "MCU Status", "", "", false},
          {68, "Breakpoints", "", ""},
          {142, "Stack", "", "", false},
          {0, "", "", ""},
          {48, "&Reload Desktop", "", ""},
          {49, "&Save Desktop", "", ""},
          {69, "&Change Colors ...", "", ""}}},
        {"&Debug Module",
         {{71, "&Trigger Setup", "", "F5"},
          {72, "&Arm/Disarm Trace", "", "Ctrl+A"},
          {73, "&Display Trace Data", "", "F4"},
          {81, "&Debug Options ...", "", "", false},
          {91, "SPR Display", "", "", false},
          {92, "MMU Display", "", "", false}},
         false},
        {"&Hints",
         {{121, "Debug Hints Enabled", "", ""},
          {122, "Show hint as popup", "", ""},
          {123, "Show hint in Status Window", "", ""},
          {124, "Show hint as Window Caption", "", ""}}},
        {"&Help", {{51, "&Contents", "", "F1"}, {53, "&About", "", ""}}},
    };
    return menus;
}

namespace {

struct TagLine {
    int tag;
    std::string_view line;
};

constexpr TagLine kButtonLines[] = {
    {1, "loadv"},       {3, "reset"},       {4, "step"},         {5, "stepfor"},
    {6, "go"},          {9, "macrostart"},  {10, "Logfile"},     {13, "Help"},
    {16, "R"},          {71, "TRIGGER"},    {72, "ARM"},         {73, "SHOWDATA"},
    {80, "HLOADDIALOG"}, {81, "HST"},       {82, "HSTEPFOR"},    {83, "HGO"},
    {84, "HLOADMAP"},   {91, "SHOWSPR"},    {92, "SHOWMMU"},
};

// Tags 16 and 17 give the same line, so the command is not told whether the open or the close item
// was clicked.
constexpr TagLine kMenuLines[] = {
    {11, "HLoad"},    {14, "macrostart"}, {16, "Logfile"},  {17, "Logfile"},
    {18, "Quit"},     {21, "Reset"},      {22, "Step"},     {23, "Stepfor"},
    {24, "Go"},       {25, "Stop"},       {27, "ShowTrace"}, {48, "Loaddesk"},
    {49, "Savedesk"}, {51, "Help"},       {69, "Colors"},   {71, "TRIGGER"},
    {72, "ARM"},      {73, "SHOWDATA"},   {81, "SETUP"},    {91, "SHOWSPR"},
    {92, "SHOWMMU"},
};

// The returned view points into a string literal, so it stays valid after the call. A tag without
// a row gives nullopt, and the click handlers then issue nothing.
template <std::size_t N>
std::optional<std::string_view> find_line(const TagLine (&table)[N], int tag) {
    for (const auto& row : table)
        if (row.tag == tag) return row.line;
    return std::nullopt;
}

constexpr std::string_view kHintsChanged =
    "Hint: settings have changed. Use the SAVEDESK command to save changes.";

} // namespace

// The buttons refused while a command or macro runs. Stop (7) and Stop Macro (14) are left out,
// since they are needed just then.
const std::vector<int>& run_control_buttons() {
    static const std::vector<int> tags = {1, 2, 80, 84, 3, 4, 5, 6, 81, 82, 83, 16, 71, 72, 73, 91, 92};
    return tags;
}

// The same rule in menu tags: Stop (25) and Stop Macro (15) stay usable, while Repeat Last Command
// (19) is held back because it would start another command.
const std::vector<int>& run_control_items() {
    static const std::vector<int> tags = {11, 12, 19, 21, 22, 23, 24, 27, 71, 72, 73, 81, 91, 92};
    return tags;
}

std::optional<std::string_view> button_command(int tag) { return find_line(kButtonLines, tag); }
std::optional<std::string_view> menu_command(int tag) { return find_line(kMenuLines, tag); }

std::optional<WindowId> menu_window(int tag) {
    switch (tag) {
    case 41: return WindowId::code1;
    case 42: return WindowId::code2;
    case 43: return WindowId::memory1;
    case 141: return WindowId::memory2;
    case 44: return WindowId::variables;
    case 46: return WindowId::status;
    case 47: return WindowId::cpu;
    case 67: return WindowId::mcu_status;
    case 68: return WindowId::breakpoints;
    case 142: return WindowId::stack;
    default: return std::nullopt;
    }
}

MainWindowModel::MainWindowModel(CommandLoop& loop, MainWindowHooks hooks)
    : loop_(loop), hooks_(std::move(hooks)) {}

void MainWindowModel::issue(std::string_view line) { loop_.execute_command(line); }

void MainWindowModel::play_macro() {
    issue("macro");
    // The line feed typed into the command box starts the playback from there.
    loop_.key_press(kKeyLineFeed);
}

void MainWindowModel::stop_macro() {
    // With no macro playing, the same control ends a recording instead, so one button serves both
    // cases.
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

// Busy covers a macro as a whole: between two of its commands command_running may be false, but
// macro_playing() still holds the controls back. The hook is called only when the combined value
// changes.
void MainWindowModel::sync_busy() {
    const SessionState& state = loop_.state();
    const bool busy = state.command_running || state.gui_status.macro_playing();
    if (busy == busy_) return;
    busy_ = busy;
    run_controls_changed();
}

void MainWindowModel::set_button_enabled(int tag, bool enabled) {
    const auto it = std::find(disabled_buttons_.begin(), disabled_buttons_.end(), tag);
    // True when the button already is in the wanted state. This keeps each tag in the list at most
    // once and spares the hook a call without a change.
    if (enabled == (it == disabled_buttons_.end())) return;
    if (enabled)
        disabled_buttons_.erase(it);
    else
        disabled_buttons_.push_back(tag);
    run_controls_changed();
}

bool MainWindowModel::button_enabled(int tag) const {
    // Tags outside the run controls are enabled whatever disabled_buttons_ holds, so
    // set_button_enabled has an effect only on tags in run_control_buttons().
    if (!listed(run_control_buttons(), tag)) return true;
    return !busy_ && !listed(disabled_buttons_, tag);
}

// Buttons disabled one by one do not count here: with button 4 (Step) disabled, menu item 22
// (Step) still works while nothing runs.
bool MainWindowModel::menu_enabled(int tag) const { return !busy_ || !listed(run_control_items(), tag); }

void MainWindowModel::run_controls_changed() {
    if (hooks_.run_controls_changed) hooks_.run_controls_changed();
}

void MainWindowModel::button_clicked(int tag) {
    // A disabled control does nothing, however its click arrived.
    if (!button_enabled(tag)) return;
    switch (tag) {
    case 2: {
        // Without the hook the name is empty and the line issued is "loadv" and a blank.
        const std::string last = hooks_.last_loaded_file ? hooks_.last_loaded_file() : std::string();
        issue("loadv " + last);
        return;
    }
    case 7: issue(" "); return;
    case 8: play_macro(); return;
    case 14: stop_macro(); return;
    case 17:
        // While a command runs the button only sets key_waiting for it; the window message is
        // posted when the loop is idle.
        if (loop_.state().command_running) {
            loop_.state().key_waiting = true;
        } else if (hooks_.post_message) {
            hooks_.post_message(kMaximizeIde);
        }
        return;
    default:
        if (auto line = button_command(tag)) issue(*line);
        return;
    }
}

void MainWindowModel::menu_clicked(int tag) {
    if (!menu_enabled(tag)) return;
    // Windows are looked up before the switch and the command table, so their tags issue no
    // command line.
    if (auto window = menu_window(tag)) {
        if (hooks_.toggle_window) hooks_.toggle_window(*window);
        return;
    }
    switch (tag) {
    case 12: {
        const std::string last = hooks_.last_loaded_file ? hooks_.last_loaded_file() : std::string();
        issue("HLoad " + last);
        return;
    }
    case 13: play_macro(); return;
    case 15: stop_macro(); return;
    case 118:
        // Cleared before the command is issued, so a close_requested() that follows from it does
        // not ask. It is not set again here.
        confirm_exit = false;
        issue("Quit");
        return;
    case 19:
        // Entry 0 is the line being edited; entry 1 the newest command.
        if (loop_.history().size() > 1) issue(loop_.history()[1]);
        return;
    case 53:
        if (hooks_.show_about) hooks_.show_about();
        return;
    case 121: case 122: case 123: case 124: toggle_hint(tag); return;
    default:
        if (auto line = menu_command(tag)) issue(*line);
        return;
    }
}

// Any tag other than 121 to 123 changes the caption setting, so callers must pass one of the four
// hint tags. The settings are already changed when the hook runs.
void MainWindowModel::toggle_hint(int tag) {
    switch (tag) {
    case 121: hints.enabled = !hints.enabled; break;
    case 122: hints.popup = !hints.popup; break;
    case 123: hints.status_window = !hints.status_window; break;
    default: hints.caption = !hints.caption; break;
    }
    loop_.status().write_status_line(kHintsChanged);
    if (hooks_.hints_changed) hooks_.hints_changed();
}

HintItemState MainWindowModel::hint_items() const {
    HintItemState s;
    s.enabled_checked = hints.enabled;
    // The three ways of showing a hint can be chosen only while hints are on, but their check
    // marks keep their values when hints are off.
    s.show_items_enabled = hints.enabled;
    s.popup_checked = hints.popup;
    s.status_window_checked = hints.status_window;
    s.caption_checked = hints.caption;
    return s;
}

bool MainWindowModel::close_requested() {
    // The exit question may let further events in while it is open. A second close request is
    // refused then, so the question is not asked twice.
    if (closing_) return false;
    closing_ = true;
    bool allow = true;
    if (loop_.state().gui_status.macro_playing()) {
        // While a macro plays the exit question is skipped: key_waiting is set and the close is
        // allowed.
        loop_.state().key_waiting = true;
    } else if (confirm_exit) {
        allow = hooks_.ask_exit ? hooks_.ask_exit() : true;
    }
    closing_ = false;
    return allow;
}

} // namespace varnok::ui
