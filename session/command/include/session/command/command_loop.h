#pragma once
// The command loop: the one entry every command line goes through, whether typed in the
// command box, issued by a button, menu or window, or read from a macro file. It echoes
// the line, cuts the comment, tokenises and looks it up, records it for a macro
// recording and the history, and dispatches it; it owns the macro files and the status
// window's state panel, command box and history as a model (the window only shows them).
#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "session/command/command_sets.h"
#include "session/command/command_tables.h"
#include "session/command/debugger_messages.h"
#include "shell/dialogs.h"
#include "session/command/file_choice.h"
#include "shell/parameters.h"
#include "shell/parsed_command.h"
#include "session/command/refresh.h"
#include "base/session_state.h"
#include "base/status_output.h"

namespace varnok {

// What the status window shows of the loop; every call means "repaint now".
class CommandView {
public:
    virtual ~CommandView() = default;
    virtual void state_text_changed(std::string_view) {}
    virtual void command_box_changed(std::string_view) {}
    // Make the status window visible and focus its command box.
    virtual void show_status_window() {}
};

inline constexpr int kMacroMaxLevels = 10;
// The status line of a command that a lost link cut short.
inline constexpr std::string_view kLinkLostInCommand =
    "Command failed: the link to the target was lost while it ran (the target was reconnected).";
inline constexpr std::size_t kHistoryMax = 40;     // the edited line and 39 commands
inline constexpr std::size_t kHistoryEvictAt = 20; // position dropped when full

inline constexpr char kKeyEscape = 27;
inline constexpr char kKeyEnter = 13;
inline constexpr char kKeyLineFeed = 10;

// Loads both keyword tables of a program; a damaged table shows its error box and ends the
// session (abort_application), so no table is ever partly usable.
CommandTables load_command_tables(SessionState& state, Dialogs& dialogs, const TargetCommandTable& target_table);

class CommandLoop {
public:
    CommandLoop(SessionState& state, StatusOutput& status, const CommandTables& tables);
    ~CommandLoop();
    CommandLoop(const CommandLoop&) = delete;
    CommandLoop& operator=(const CommandLoop&) = delete;

    // ---- wiring (none is owned; null means "not present") ----
    void set_target_commands(TargetCommandSet* commands) { target_ = commands; }
    void set_gui_commands(GuiCommandSet* commands) { gui_ = commands; }
    void set_dialogs(Dialogs* dialogs);
    void set_window_hub(WindowHub* windows) { windows_ = windows; }
    void set_view(CommandView* view) { view_ = view; }
    void set_symbol_resolver(SymbolResolver* resolver) { parameters_.set_symbol_resolver(resolver); }

    SessionState& state() const { return state_; }
    StatusOutput& status() const { return status_; }
    const CommandTables& tables() const { return tables_; }
    ParameterEvaluator& parameters() { return parameters_; }
    DebuggerMessages& messages() { return messages_; }
    FileChooser& file_chooser() { return chooser_; }
    Dialogs* dialogs() const { return dialogs_; }

    // ---- the entries ----
    // As if typed: shows "Executing" and the line in the command box while it runs.
    void execute_command(std::string_view line);
    // Runs a line without touching the command box (macro playback, start-up).
    void execute_command_line(std::string_view line);
    // The loop proper. While a command runs, a further line only raises key_waiting.
    void execute_command_text(std::string_view line);
    // For a command that issues lines itself while it runs (the load dialog's follow-up
    // lines): runs the line although command_running is set.
    void execute_nested_command_line(std::string_view line);
    // Type a line into the command box and press Enter (runs it, then plays any macro file
    // it opened). The headless console and transcripts use this.
    void type_line(std::string_view line);

    // ---- the status window model ----
    void set_status_state(std::string_view text);
    void set_status_panel(std::string_view text);
    const std::string& status_state_text() const { return state_text_; }
    const std::string& command_box_text() const { return box_text_; }
    void set_command_box_text(std::string_view text);
    // A key typed in the command box; true when the key was swallowed.
    bool key_press(char key);
    // Up/Page Up and Down/Page Down in the command box.
    void history_up();
    void history_down();
    // Entry 0 is the line being edited, then earlier commands, newest first.
    const std::vector<std::string>& history() const { return history_; }
    int history_index() const { return history_index_; }
    // Show the status window, focus the command box and type `key` there (not ESC); keys
    // typed in other windows come here. Without a view it only beeps.
    void focus_command_box(char key);
    // For commands that wait: process pending messages and wait about `ms` on the clock.
    void idle_wait(std::uint32_t ms);
    // The one-shot tick that plays pending macro files from the message loop.
    void post_pending_command_tick() { tick_pending_ = true; }
    bool pending_command_tick_posted() const { return tick_pending_; }
    void pending_command_tick();

    // ---- the status poll timer (a model; the window drives a real timer from it) ----
    std::uint16_t poll_interval = 0;
    bool poll_timer_enabled() const { return poll_enabled_; }
    void start_status_poll() { poll_enabled_ = true; }
    void status_timer_hold();
    void status_timer_release();
    int status_timer_users() const { return timer_users_; }

    // ---- macro files ----
    bool open_macro_file(std::string_view name);
    std::string read_macro_line();
    void close_macro_level();
    void close_all_macro_levels();
    void run_pending_macros(int level);
    void record_macro_line(std::string_view line);
    int macro_level_count() const { return static_cast<int>(macro_files_.size()); }
    void cmd_macro(const ParsedCommand& command);
    void cmd_macrostop();
    void cmd_macrostart(const ParsedCommand& command);
    void cmd_macroend();

    // ---- the GUI commands the loop owns, and the dispatch of the others ----
    void execute_gui_command(CommandContext& context);
    void show_commands();

    // End of the session (the status window's destruction): ends a recording and closes
    // every macro level.
    void shutdown();

private:
    struct FileCloser {
        void operator()(std::FILE* f) const;
    };
    using File = std::unique_ptr<std::FILE, FileCloser>;
    struct MacroLevel {
        File file;
        std::string name;
    };
    class LoopLogfileDialogs;

    // The GUI commands the loop carries out itself.
    void gui_macrostop(CommandContext& context);
    void gui_macro(CommandContext& context);
    void gui_logfile(CommandContext& context);
    void gui_logfile_replace(CommandContext& context);
    void logfile(const ParsedCommand& command, bool always_overwrite);
    void gui_macrostart(CommandContext& context);
    void gui_macroend(CommandContext& context);
    void gui_show_commands(CommandContext& context);
    static const GuiRoutineRow<CommandLoop> loop_routines[];

    void run_line(std::string_view line);
    void dispatch(ParsedCommand& command);
    bool start_recording(const std::string& name, bool append);
    std::string macro_name_token(const ParsedCommand& command) const;

    SessionState& state_;
    StatusOutput& status_;
    const CommandTables& tables_;
    ParameterEvaluator parameters_;
    DebuggerMessages messages_;
    FileChooser chooser_;
    std::unique_ptr<LoopLogfileDialogs> logfile_dialogs_;

    TargetCommandSet* target_ = nullptr;
    GuiCommandSet* gui_ = nullptr;
    Dialogs* dialogs_ = nullptr;
    WindowHub* windows_ = nullptr;
    CommandView* view_ = nullptr;
    std::unique_ptr<NullTargetCommandSet> null_target_;

    std::string state_text_;
    std::string default_state_text_ = "Ready";
    bool showing_default_state_ = true;
    std::string box_text_;
    std::vector<std::string> history_;
    int history_index_ = 0;
    bool tick_pending_ = false;

    bool poll_enabled_ = false;
    std::uint32_t link_losses_reported_ = 0;
    int timer_users_ = 0;

    std::vector<MacroLevel> macro_files_;
    bool playing_line_ = false;  // the line running came from a macro file
    File recording_;
};

} // namespace varnok
