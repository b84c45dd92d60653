/*
 * Carries a typed, scripted or macro line through to the routine that does its work. The entries
 * meet in execute_command_text, which refuses re-entry, pauses polling and turns exceptions into
 * status lines; run_line then cuts, parses and remembers the line, and dispatch picks the target
 * set or the GUI side by command number. Status text, command box and history are kept here as
 * plain data and pushed to the view when there is one. The flags in the session state
 * (command_running, key_waiting, macro playing) tie key presses to running commands, so a path
 * that changes them must put them back.
 */
#include "session/command/command_loop.h"

#include <chrono>
#include <exception>

#include "base/kstring.h"
#include "session/command/command_numbers.h"

namespace varnok {

// The LOGFILE command asks its questions through the loop's file chooser and dialogs.
class CommandLoop::LoopLogfileDialogs final : public LogfileDialogs {
public:
    explicit LoopLogfileDialogs(CommandLoop& loop) : loop_(loop) {}

    // The directory argument is ignored: the session's working directory is used instead and
    // follows the chosen file. A cancelled or failed choice gives nullopt.
    std::optional<std::string> complete_output_file(std::string_view name, std::string_view title,
                                                    std::string_view filter,
                                                    const std::string&) override {
        std::string file(name);
        if (!loop_.chooser_.resolve_default_output_file(file, title, filter, 0,
                                                        loop_.state_.working_directory, true))
            return std::nullopt;
        return file;
    }
    int ask_three_buttons(std::string_view caption, std::string_view message,
                          std::string_view b1, std::string_view b2, std::string_view b3) override {
        // -1 stands for no answer, since without dialogs no button can be pressed.
        if (!loop_.dialogs_) return -1;
        return ask_buttons(*loop_.dialogs_, caption, message, b1, b2, b3, 3);
    }

private:
    CommandLoop& loop_;
};

// fclose on a null pointer is undefined, hence the test.
void CommandLoop::FileCloser::operator()(std::FILE* f) const {
    if (f) std::fclose(f);
}

// The chooser starts without dialogs until set_dialogs supplies them. tables.target must not be
// null, as the fallback target set is built over it and serves whenever no real one is attached.
CommandLoop::CommandLoop(SessionState& state, StatusOutput& status, const CommandTables& tables)
    : state_(state),
      status_(status),
      tables_(tables),
      messages_(status, state.clock()),
      chooser_(state, nullptr),
      logfile_dialogs_(std::make_unique<LoopLogfileDialogs>(*this)),
      null_target_(std::make_unique<NullTargetCommandSet>(*tables.target)) {
    state_text_ = default_state_text_;
    // Slot 0 is not a past command: it holds the text being typed while the user browses, so real
    // entries start at 1.
    history_.push_back(" ");
}

CommandLoop::~CommandLoop() = default;

void CommandLoop::set_dialogs(Dialogs* dialogs) {
    dialogs_ = dialogs;
    chooser_.set_dialogs(dialogs);
}

// ---- the entries ----

void CommandLoop::execute_command(std::string_view line) {
    // State and box text are saved because the command overwrites both for its duration. The full
    // line is run, not the box text, which may have been cut to the box's width.
    const std::string saved_state = state_text_;
    set_status_state("Executing");
    const std::string saved_box = box_text_;
    set_command_box_text(line);
    if (view_) view_->show_status_window();
    execute_command_line(line);
    set_status_state(saved_state);
    set_command_box_text(saved_box);
}

void CommandLoop::execute_command_line(std::string_view line) { execute_command_text(line); }

// Clears command_running for the time of the call, as execute_command_text would otherwise drop
// the line. The flag is put back on both ways out, so the outer command still counts as running.
void CommandLoop::execute_nested_command_line(std::string_view line) {
    const bool was_running = state_.command_running;
    state_.command_running = false;
    try {
        execute_command_text(line);
    } catch (...) {
        state_.command_running = was_running;
        throw;
    }
    state_.command_running = was_running;
}

// Goes through the Enter key, so the key rules apply: while a macro plays or a command runs, the
// box text changes but the line is not executed.
void CommandLoop::type_line(std::string_view line) {
    set_command_box_text(line);
    key_press(kKeyEnter);
}

void CommandLoop::execute_command_text(std::string_view line) {
    // A line arriving during a command is dropped, not queued; only key_waiting records that
    // something came in.
    if (state_.command_running) {
        state_.key_waiting = true;
        return;
    }
    state_.key_waiting = false;
    const bool saved_running = state_.command_running;
    state_.command_running = true;
    const bool saved_timer = poll_enabled_;
    poll_enabled_ = false;
    // Remembered so that a loss during this command shows as a changed count.
    const std::uint32_t losses = state_.link_losses;

    try {
        run_line(line);
    } catch (const CommandException& e) {
        // Ends any partial text first, so that the message gets a line of its own.
        status_.end_status_text();
        status_.write_status_line(e.what());
        // Leaving the program also arrives as a CommandException but is not counted as an error.
        if (std::string_view(e.what()) != kExitingApplication) status_.note_error();
    } catch (const std::exception& e) {
        status_.end_status_text();
        status_.write_error_line(std::string("WARNING!!!! = ") + e.what());
    } catch (...) {
        status_.end_status_text();
        status_.write_error_line("WARNING!!!! = unknown error");
    }
    // A command cut by a lost link did not do its work, whatever the target shows now (it
    // may have been reset on the way back). A command run inside this one said so already.
    if (state_.link_losses != losses && state_.link_losses != link_losses_reported_ && !state_.terminating()) {
        // Example: the count is 3 at the start and a nested command raises it to 4 and reports it.
        // The outer command sees 4 against 3, but 4 is already reported, so the message appears
        // once.
        link_losses_reported_ = state_.link_losses;
        status_.end_status_text();
        status_.write_error_line(kLinkLostInCommand);
    }

    poll_enabled_ = saved_timer;
    state_.command_running = saved_running;
}

void CommandLoop::run_line(std::string_view line) {
    status_.write_status_line(std::string(">\x01") + std::string(line));

    // Text from the first ";" on is a comment: "GO 100 ; start" runs as "GO 100". The echo above
    // shows the whole line, while history and macro recording get the cut one.
    const std::string cut = trim_blanks(line.substr(0, line.find(';')));
    ParsedCommand command;
    if (set_command_line(command, cut, tables_)) status_.report_error(ErrorMessage::extra_parameters);

    // The command that ends a recording must not become part of it.
    if (command.command_code != gui_cmd::kMacroEnd) record_macro_line(cut);

    // An empty line goes straight to the target set as empty_command, leaving the history and its
    // position untouched.
    if (cut.empty()) {
        command.command_code = empty_command;
        CommandContext context{command, parameters_, *this};
        (target_ ? *target_ : *null_target_).execute_target_command(context);
        return;
    }

    history_index_ = 0;
    if (!state_.gui_status.macro_playing()) {
        // Newest first, right behind slot 0. Lines played from a macro are left out.
        history_.insert(history_.begin() + 1, cut);
        while (history_.size() > kHistoryMax) history_.erase(history_.begin() + kHistoryEvictAt);
    }

    parameters_.eval_command_parameter(command, 2);
    dispatch(command);
    // Not reached when the command throws, so the selections then stay.
    if (command.command_code != gui_cmd::kShowMemory1 && windows_) windows_->clear_code_window_selections();
}

void CommandLoop::dispatch(ParsedCommand& command) {
    if (command.command_code == no_command) {
        status_.report_error(ErrorMessage::invalid_command);
        return;
    }
    TargetCommandSet& target = target_ ? *target_ : *null_target_;
    // Must come before the command runs, or it could read target values cached by an earlier one.
    target.invalidate_read_cache();
    CommandContext context{command, parameters_, *this};
    // With the base at 1180, number 1179 still goes to the target set and 1180 to the GUI side.
    if (command.command_code < gui_command_base)
        target.execute_target_command(context);
    else
        execute_gui_command(context);
}

// ---- GUI dispatch ----

const GuiRoutineRow<CommandLoop> CommandLoop::loop_routines[] = {
    {gui_cmd::kMacroStop, &CommandLoop::gui_macrostop},
    {gui_cmd::kMacro, &CommandLoop::gui_macro},
    {gui_cmd::kLogfile, &CommandLoop::gui_logfile},
    {gui_cmd::kLogfileReplace, &CommandLoop::gui_logfile_replace},
    {gui_cmd::kMacroStart, &CommandLoop::gui_macrostart},
    {gui_cmd::kMacroEnd, &CommandLoop::gui_macroend},
    {gui_cmd::kShowCommands, &CommandLoop::gui_show_commands},
};

// A number without a routine is accepted silently; a window command that no GUI set takes gets an
// error line.
void CommandLoop::execute_gui_command(CommandContext& context) {
    switch (gui_routine(context.command.command_code)) {
    case GuiRoutine::loop: run_gui_routine<CommandLoop>(*this, loop_routines, context); return;
    case GuiRoutine::windows:
        if (gui_ && gui_->execute_gui_command(context)) return;
        status_.write_error_line(kCommandNotAvailable);
        return;
    case GuiRoutine::none: return;
    }
}

void CommandLoop::gui_macrostop(CommandContext&) { cmd_macrostop(); }
void CommandLoop::gui_macro(CommandContext& context) { cmd_macro(context.command); }
void CommandLoop::gui_macrostart(CommandContext& context) { cmd_macrostart(context.command); }
void CommandLoop::gui_macroend(CommandContext&) { cmd_macroend(); }
void CommandLoop::gui_show_commands(CommandContext&) { show_commands(); }

void CommandLoop::gui_logfile(CommandContext& context) { logfile(context.command, false); }
void CommandLoop::gui_logfile_replace(CommandContext& context) { logfile(context.command, true); }

void CommandLoop::logfile(const ParsedCommand& command, bool always_overwrite) {
    LogfileCommand lf;
    lf.always_overwrite = always_overwrite;
    lf.file_name = std::string(command.token(2));
    lf.mode = std::string(command.token(3));
    status_.cmd_logfile(lf, *logfile_dialogs_);
}

void CommandLoop::show_commands() {
    status_.write_status_line("General Commands:");
    status_.write_status_line(std::string(24, '-'));
    auto list = [this](const CommandTable& table) {
        // Table rows count from 1.
        for (int row = 1; row <= table.row_count(); ++row)
            status_.write_status_line(pad_right(trim_blanks(table.keyword(row)), 20) +
                                      std::to_string(table.code(row)));
    };
    list(tables_.ext);
    status_.write_status_line("");
    status_.write_status_line("Specific Commands:");
    list(tables_.main);
}

// ---- the status window model ----

void CommandLoop::set_status_state(std::string_view text) {
    const std::string t = upper_case(trim_blanks(text));
    // Blank or "ready" in any case means the default text, which set_status_panel may have changed
    // to something other than "Ready".
    if (!t.empty() && t != "READY") {
        state_text_ = std::string(text);
        showing_default_state_ = false;
    } else {
        state_text_ = default_state_text_;
        showing_default_state_ = true;
    }
    if (view_) view_->state_text_changed(state_text_);
}

void CommandLoop::set_status_panel(std::string_view text) {
    default_state_text_ = trim_blanks(text).empty() ? std::string("Ready") : std::string(text);
    // While another state such as "Executing" shows, the new default only waits for the next
    // return to ready.
    if (showing_default_state_) {
        state_text_ = default_state_text_;
        if (view_) view_->state_text_changed(state_text_);
    }
}

void CommandLoop::set_command_box_text(std::string_view text) {
    box_text_ = std::string(text.substr(0, ParsedCommand::line_width));
    if (view_) view_->command_box_changed(box_text_);
}

// Returns true when the key is used up here. Ordinary keys return false when idle, but still give
// pending macros their chance to run.
bool CommandLoop::key_press(char key) {
    state_.last_key = key;
    if (key != kKeyEscape && !state_.gui_status.macro_playing() && !state_.command_running) {
        bool swallowed = false;
        if (key == kKeyEnter) {
            set_status_state("Executing");
            // A copy, because the command may change box_text_ while its line is in use.
            const std::string line = box_text_;
            execute_command_line(line);
            set_command_box_text("");
            set_status_state("Ready");
            swallowed = true;
        } else if (key == kKeyLineFeed) {
            set_status_state("Ready");
            swallowed = true;
        }
        run_pending_macros(0);
        return swallowed;
    }
    // Escape only requests the abort; the macro code has to notice the flag.
    if (key == kKeyEscape && state_.gui_status.macro_playing()) state_.macro_abort_requested = true;
    if (state_.command_running) state_.key_waiting = true;
    return true;
}

void CommandLoop::history_up() {
    if (history_index_ + 1 >= static_cast<int>(history_.size())) return;
    // Saves the unfinished line on leaving slot 0, so that history_down can bring it back.
    if (history_index_ == 0) history_[0] = box_text_;
    ++history_index_;
    set_command_box_text(history_[static_cast<std::size_t>(history_index_)]);
}

void CommandLoop::history_down() {
    if (history_index_ <= 0) return;
    --history_index_;
    set_command_box_text(history_[static_cast<std::size_t>(history_index_)]);
}

void CommandLoop::pending_command_tick() {
    // Cleared before the key press, which may run macros; clearing it afterwards would wipe out a
    // tick requested meanwhile.
    tick_pending_ = false;
    key_press(kKeyLineFeed);
}

void CommandLoop::status_timer_hold() {
    ++timer_users_;
    poll_enabled_ = true;
}

// Polling stops with the last user: two holds need two releases. A surplus release is ignored, so
// the count stays at zero or above.
void CommandLoop::status_timer_release() {
    if (timer_users_ > 0) --timer_users_;
    if (timer_users_ == 0) poll_enabled_ = false;
}

void CommandLoop::focus_command_box(char key) {
    if (state_.terminating()) return;
    if (!view_) {
        status_.beep();
        return;
    }
    view_->show_status_window();
    // Escape and 0 only bring the window up; other keys are appended to the box.
    if (key != kKeyEscape && key != 0) set_command_box_text(box_text_ + key);
}

// Messages are handled before and after the sleep but not during it, so a long wait freezes the
// windows for that time.
void CommandLoop::idle_wait(std::uint32_t ms) {
    state_.process_messages();
    state_.clock().sleep_for(std::chrono::milliseconds(ms));
    state_.process_messages();
}

CommandTables load_command_tables(SessionState& state, Dialogs& dialogs, const TargetCommandTable& target_table) {
    try {
        return CommandTables(target_table);
    } catch (const ConstantArrayError& e) {
        // The program cannot run without its keyword tables, so a damaged one is shown to the user
        // before the abort.
        dialogs.message_box("Error", e.what());
        abort_application(state);
    }
}

void CommandLoop::shutdown() {
    // An open recording is ended first, through the normal command, before the macro levels are
    // closed.
    if (state_.gui_status.macro_recording()) cmd_macroend();
    close_all_macro_levels();
    state_.gui_status.SetMacroPlaying(false);
}

} // namespace varnok
