#pragma once
// The variables window (TVarWatch1) as a model: the watch list with its sentinel row, adding,
// deleting and clearing, the refresh after every stop, the snapshot, the desktop records of
// the watched variables, and what a double click or a key does. Beside it the modify-variable
// dialog (TVarMod1), the examine window's tree (Texamine_variable_form) and the GUI commands
// of the variables (VAR and its sizes, CLEARVAR, FINDVAR, GUIMAP, _TR).
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "session/command/command_sets.h"
#include "shell/ini_access.h"
#include "windows/color_roles.h"
#include "windows/variable_format.h"
#include "windows/window_actions.h"

namespace varnok::ui {

inline constexpr std::string_view kVariablesCaption = "Variables Window";
inline constexpr int kDefaultStringLength = 10;
inline constexpr int kMaxStringLength = 30;

std::vector<ColorRole> variables_window_color_roles();

struct WatchEntry {
    std::string text;  // the row as last shown (a first character below 10 is a marker)
    WatchVariable variable;
};

// Where the symbol lists of the variables window come from: "List Variables" serves a MAP
// file, the drop-down list the structured debug formats; without symbols the button shows
// disabled.
enum class SymbolSource { none, map_file, debug_info };
struct SymbolListControls {
    bool button_visible = true, button_enabled = false, combo_visible = false;
    bool operator==(const SymbolListControls&) const = default;
};
SymbolListControls symbol_list_controls(SymbolSource source);

// What a double click on a row, or Enter, opens.
enum class VariableAction { none, add_dialog, examine, modify };

struct VariableMenuState {
    bool add = true, modify = true, remove = true, examine = false;
};

class VariablesWindowModel {
public:
    VariablesWindowModel(VariableFormatter& formatter, SessionState& state, WindowActions& actions);

    // ---- the watch list ----
    const std::vector<WatchEntry>& entries() const { return entries_; }
    int variable_count() const { return static_cast<int>(entries_.size()) - 1; }
    int selected() const { return selected_; }
    void select(int row) { selected_ = row >= 0 && row < static_cast<int>(entries_.size()) ? row : -1; }
    int default_string_length() const { return default_length_; }

    // TVarWatch1.AddVariable: before the selected row (the end when none), then refresh.
    void add_variable(WatchVariable v);
    // The add dialog's OK: a blank text adds nothing; false while running (status line).
    bool add_from_dialog(const std::string& text, int type, int base, bool real_time);
    // TVarWatch1.DeleteVariable / DeleteSelected.
    void delete_variable(int n);
    void delete_selected() { delete_variable(selected_); }
    // clear_watch_variables (CLEARVAR, "&Clear All"): allowed while running.
    void clear();

    // refresh_variables_window: the rows whose text changed.
    std::vector<int> refresh();
    bool some_real_time() const { return some_real_time_; }
    // variables_window_snapshot.
    std::vector<std::string> snapshot_lines() const;
    void snapshot(StatusOutput& status) const;

    // ---- the user ----
    VariableAction double_click(int row);
    // Enter/Insert: the add dialog; Delete/Backspace: delete (true when handled).
    VariableAction key_add() const { return VariableAction::add_dialog; }
    void key_delete();
    VariableMenuState menu_state() const;

    // ---- desktop ----
    void load_variables(IniAccess& ini, const std::string& desktop);
    void save_variables(IniAccess& ini, const std::string& desktop) const;

    // After a row changed or rows moved (the view repaints).
    std::function<void()> on_changed;
    // Whether the window is visible (VAR shows a hidden one).
    bool visible = false;
    // ELF/DWARF debug information is loaded (the examine window needs it).
    std::function<bool()> structured_debug_info;

private:
    std::string update_row(int i);
    void changed() const {
        if (on_changed) on_changed();
    }

    VariableFormatter& formatter_;
    SessionState& state_;
    WindowActions& actions_;
    std::vector<WatchEntry> entries_;
    int selected_ = 0;
    int default_length_ = kDefaultStringLength;
    bool some_real_time_ = false;
};

// ---- modify-variable dialog ----

struct ModifyVariableForm {
    std::string expression;
    bool modify_display = false;
    int type = kDefault;
    std::string length_text;
    int base = kHex;
    bool real_time = true;
    bool modify_value = false;
    bool value_allowed = false;  // whether "Modify value" may be checked
    std::string value_text;
};

struct ModifyResult {
    bool done = false;
    std::string error;  // the error box text
    enum class Focus { none, length, value } focus = Focus::none;
};

class ModifyVariableModel {
public:
    ModifyVariableModel(VariablesWindowModel& window, VariableFormatter& formatter, TargetMemoryAccess& memory,
                        WindowActions& actions);
    // TVarWatch1.ModifyVariable: the form for row n; nothing while running (status line) or
    // for the sentinel.
    std::optional<ModifyVariableForm> begin(int n);
    // TVarWatch1.ApplyModification.
    ModifyResult apply(const ModifyVariableForm& form);
    // A register variable is set by a command line; the family names the command for a
    // debug register number (nothing: that register cannot be set).
    std::function<std::optional<std::string>(std::uint32_t)> register_command;
    // After a change: every window redraws.
    std::function<void()> refresh_all;

private:
    ModifyResult write_integer(const WatchVariable& v, std::int64_t value);
    ModifyResult write_bytes(const std::vector<std::uint8_t>& bytes);

    VariablesWindowModel& window_;
    VariableFormatter& formatter_;
    TargetMemoryAccess& memory_;
    WindowActions& actions_;
    int row_ = -1;
};

// ---- examine window ----

inline constexpr std::size_t kExamineNodeLimit = 100000;
// Pointers followed below one another before a chain counts as endless (a linked list that
// leads back to itself).
inline constexpr int kExaminePointerDepth = 32;
inline constexpr std::string_view kStructureLimitMessage = "Structure size exceeds maximum number of members";
inline constexpr std::string_view kArrayLimitMessage = "Array size exceeds maximum number of elements";

struct ExamineNode {
    std::string text;
    std::string expression;
    int parent = -1;
    std::vector<int> children;
};

class ExamineModel {
public:
    explicit ExamineModel(VariableFormatter& formatter) : formatter_(formatter) {}
    // examine_variable_show's tree; false when nothing is shown (an evaluation failed or a
    // limit was reached: `message` then holds the limit box's text, if any).
    bool build(const std::string& expression, const VariableEvaluation& evaluation);
    const std::vector<ExamineNode>& nodes() const { return nodes_; }
    const std::string& message() const { return message_; }
    // examine_add_selected: the node's expression as a watch record.
    WatchVariable watch_record(int node) const;

private:
    bool expand(int node, const VariableEvaluation& ev, int pointer_depth, int depth);
    bool expand_array(int node, const std::string& expression, const VariableType& type, std::size_t level,
                      int pointer_depth, int depth);
    bool add_child(int parent, const std::string& expression, int pointer_depth, int depth, std::string_view limit);

    VariableFormatter& formatter_;
    std::vector<ExamineNode> nodes_;
    std::string message_;
};

// ---- GUI commands ----

struct VariableCommandHooks {
    // Shows the window (VAR on a hidden window).
    std::function<void()> show_window;
    // The add dialog with the type preset (VAR without a name).
    std::function<void(int type)> add_dialog;
    // FINDVAR: evaluates with the symbol evaluator's trace written as status lines.
    std::function<bool(std::string_view)> traced_evaluate;
    // GUIMAP: the variable list form with every symbol of the active map.
    std::function<void()> symbol_list;
    // _TR: the register display; true when it added register fields.
    std::function<bool()> register_display;
    std::function<void()> refresh_all;
};

class VariableCommands final : public ChainedGuiCommands<VariableCommands> {
public:
    VariableCommands(VariablesWindowModel& window, VariableCommandHooks hooks, GuiCommandSet* next = nullptr)
        : ChainedGuiCommands(next), window_(window), hooks_(std::move(hooks)) {}
    static const std::span<const GuiRoutineRow<VariableCommands>> routines;

    void cmd_var(CommandContext& context);
    void cmd_clearvar(CommandContext& context);
    void cmd_findvar(CommandContext& context);
    void cmd_guimap(CommandContext& context);
    void cmd_register_file(CommandContext& context);

private:
    VariablesWindowModel& window_;
    VariableCommandHooks hooks_;
};

}  // namespace varnok::ui
