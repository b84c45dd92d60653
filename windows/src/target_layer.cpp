/*
 * Works through the command line at start-up: each word is looked up as a switch or taken as a
 * file name, and its handler is called through switch_rows. Handlers get the argument index by
 * reference so that one can use up the next word. A file to load is only remembered at first;
 * run_command_line_file loads it later.
 */
#include "windows/target_layer.h"

#include "base/kstring.h"
#include "session/command/command_numbers.h"

namespace varnok::ui {

void invalid_command_line_parameter(StartupContext& context, std::string_view word) {
    context.loop.messages().show_debugger_message(DebuggerMessage::invalid_command_line);
    context.dialogs.message_box("Error", "Error - invalid command line parameter.(" + upper_case(word) + ")");
    abort_application(context.state);
}

struct BasicTargetLayer::SwitchRow {
    int number;
    void (BasicTargetLayer::*apply)(StartupContext& context, std::size_t& i);
};

// The no_command row sends words without a command number to switch_file_name; a word whose number
// has no row is refused as invalid.
const BasicTargetLayer::SwitchRow BasicTargetLayer::switch_rows[] = {
    {target_cmd::kRunning, &BasicTargetLayer::switch_running},
    {target_cmd::kQuiet, &BasicTargetLayer::switch_quiet},
    {target_cmd::kScriptFile, &BasicTargetLayer::switch_script_file},
    {no_command, &BasicTargetLayer::switch_file_name},
};

void BasicTargetLayer::startup_connect(StartupContext& context) {
    context.loop.messages().output_enabled = true;
    const auto& args = context.arguments;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string word = upper_case(args[i]);
        // Keyword tables have no row for -scriptfile; without this the switch the command
        // line documents would end the start as an invalid parameter.
        const int n = word == "-SCRIPTFILE" ? target_cmd::kScriptFile : context.loop.tables().main.find_first(word);
        const SwitchRow* row = nullptr;
        for (const auto& r : switch_rows)
            if (r.number == n) row = &r;
        // row is null here, so the call below relies on abort_application not returning.
        if (!row) invalid_command_line_parameter(context, args[i]);
        (this->*row->apply)(context, i);
    }
}

void BasicTargetLayer::switch_running(StartupContext&, std::size_t&) { running_ = true; }
void BasicTargetLayer::switch_quiet(StartupContext& context, std::size_t&) { context.state.quiet = true; }

void BasicTargetLayer::switch_script_file(StartupContext& context, std::size_t& i) {
    const auto& args = context.arguments;
    // Advancing i keeps startup_connect from treating the script name as a word of its own; a
    // missing name becomes an empty string and fails the next test.
    const std::string file = i + 1 < args.size() ? args[++i] : std::string();
    if (file.empty() || !file_exists(file, context.state.working_directory) || !context.loop.open_macro_file(file)) {
        context.status.write_status_line("Error in -scriptfile parameter.");
        context.dialogs.message_box("Error", "Error in -scriptfile parameter.");
        abort_application(context.state);
    }
}

void BasicTargetLayer::switch_file_name(StartupContext& context, std::size_t& i) {
    std::string name = context.arguments[i];
    // A plain "demo" becomes "demo.s19", while a name that has an extension is kept.
    if (just_extension(name).empty()) name = force_extension(name, "s19");
    if (!locate_file(context.state, name)) invalid_command_line_parameter(context, context.arguments[i]);
    file_ = name;
    file_pending_ = true;
}

void BasicTargetLayer::run_command_line_file(CommandLoop& loop) {
    if (!file_pending_) return;
    // Cleared before the command runs, so a further call does not load the file again.
    file_pending_ = false;
    loop.execute_command("Loadv " + file_ + " ; Commandline Parameter");
}

} // namespace varnok::ui
