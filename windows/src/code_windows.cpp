/*
 * Manages the two code windows as a pair and carries out the SHOWCODE and SHOWPC commands. Both
 * windows work on one shared state, so a forced refresh raised for one can be used up by the
 * other. A command picks its windows from the last character of its keyword and refreshes them
 * inside one shared read of the target. A click keeps the selection in one window at a time, and a
 * module chosen from the map waits in a slot until its window takes it.
 */
#include "windows/code_windows.h"

#include "base/kstring.h"
#include "session/command/command_loop.h"
#include "session/command/command_numbers.h"

namespace varnok::ui {

// Windows are numbered from 1 and stored from 0. Both get the same shared_ by reference.
CodeWindows::CodeWindows(CodeWindowHost& host, WindowActions& actions, WindowMetrics metrics) : host_(host) {
    for (int n = 1; n <= 2; ++n)
        windows_[static_cast<std::size_t>(n - 1)] = std::make_unique<CodeWindowModel>(n, host, actions, shared_, metrics);
}

void CodeWindows::clear_selections() {
    for (auto& w : windows_) w->clear_selection();
}

void CodeWindows::invalidate_code_windows() {
    for (int n = 1; n <= 2; ++n) invalidate_source(n);
}

void CodeWindows::invalidate_source(int n) {
    if (window(n).source_shown()) window(n).code_window_invalidate();
    // Raised even when the window shows disassembly: the next stopped refresh then goes to the PC
    // and releases a held base.
    shared_.force_refresh = true;
    if (on_source_invalidated) on_source_invalidated();
}

void CodeWindows::code_windows_snapshot(StatusOutput& status) {
    for (auto& w : windows_) {
        status.write_log_banner(std::string(78, '*'));
        for (const auto& line : w->snapshot_lines()) status.write_log_banner(line);
    }
}

// The other window loses its selection first, even when the row turns out to be out of range and
// select_row ignores it.
void CodeWindows::row_clicked(int n, std::int64_t row) {
    for (auto& w : windows_)
        if (w->number() != n) w->clear_selection();
    window(n).select_row(row);
}

int CodeWindows::selected_source_row(int n) {
    CodeWindowModel& w = window(n);
    if (!w.source_shown() || !w.selected_row()) return -1;
    return static_cast<int>(*w.selected_row());
}

void CodeWindowsMapHost::set_source_module(int window, int module) {
    if (window >= 1 && window <= 2) chosen_[static_cast<std::size_t>(window - 1)] = module;
}

// Taking a choice empties the slot, so each choice is used once; a second call gives nothing until
// a new module is set.
std::optional<int> CodeWindowsMapHost::take_chosen_module(int window) {
    if (window < 1 || window > 2) return std::nullopt;
    auto& slot = chosen_[static_cast<std::size_t>(window - 1)];
    const auto module = slot;
    slot.reset();
    return module;
}

// ---- SHOWCODE and SHOWPC ----

namespace {

const GuiRoutineRow<CodeWindowCommands> code_routines[] = {
    {gui_cmd::kShowCode, &CodeWindowCommands::cmd_showcode},
    {gui_cmd::kShowPc, &CodeWindowCommands::cmd_showpc},
};

// The windows a keyword names by its last character: none or 0 both, 1 or 2 that one, 3 to
// 9 none (there are two).
// Both windows listed inside one shared read of the target.
class SharedReads {
public:
    explicit SharedReads(CodeWindows& windows) : windows_(windows) { windows_.begin_shared_reads(); }
    // Runs on every way out of the scope, also when a refresh throws, so the begin call is
    // matched.
    ~SharedReads() { windows_.end_shared_reads(); }
    // A copy would end the shared reads twice.
    SharedReads(const SharedReads&) = delete;
    SharedReads& operator=(const SharedReads&) = delete;

private:
    CodeWindows& windows_;
};

std::vector<int> named_windows(std::string_view keyword) {
    // back() must not be called on an empty keyword; the blank stands in for it and selects both
    // windows.
    const char last = keyword.empty() ? ' ' : keyword.back();
    if (last < '0' || last > '9' || last == '0') return {1, 2};
    if (last == '1' || last == '2') return {last - '0'};
    return {};
}

}  // namespace

const std::span<const GuiRoutineRow<CodeWindowCommands>> CodeWindowCommands::routines{code_routines};

void CodeWindowCommands::cmd_showcode(CommandContext& context) {
    StatusOutput& status = context.loop.status();
    const ParsedCommand& command = context.command;
    bool shown = false;
    // Without an address the command brings up hidden windows. If none was shown, it ends in the
    // improper parameter error, as does an address that could not be evaluated.
    if (command.token_count == 1 && windows_.show_hidden_windows) shown = windows_.show_hidden_windows();
    if (command.token_count > 2) {
        status.report_error(ErrorMessage::too_many_parameters);
        return;
    }
    const ParameterResult& p = context.parameters.result;
    if (command.token_count == 2 && !p.not_evaluated) {
        // The mask cuts the value to the range of addresses that the session accepts.
        const std::uint32_t address = static_cast<std::uint32_t>(p.value) & context.loop.state().parameter_mask();
        SharedReads reads(windows_);
        for (int n : named_windows(trim_blanks(command.token(1)))) windows_.window(n).ShowAddress(address);
        return;
    }
    if (!shown) status.report_error(ErrorMessage::improper_parameter);
}

void CodeWindowCommands::cmd_showpc(CommandContext& context) {
    if (context.command.token_count > 1) {
        context.loop.status().report_error(ErrorMessage::too_many_parameters);
        return;
    }
    SharedReads reads(windows_);
    // Each window is forced by its own call, because the refresh of the first one resets the
    // shared flag.
    for (int n : named_windows(trim_blanks(context.command.token(1)))) windows_.window(n).RefreshForced();
}

} // namespace varnok::ui
