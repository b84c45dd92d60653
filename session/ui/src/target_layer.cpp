/*
 * Turns the program's start arguments into flags, an opened macro file or the name of a file to
 * load. Loading is put off: startup_connect only notes the name, and run_command_line_file later
 * issues the load command once.
 */
#include "session/ui/target_layer.h"

#include "base/kstring.h"

namespace varnok::ui {

// startup_connect counts on abort_application not returning; otherwise a name that was not found
// would still be stored in file_.
void invalid_command_line_parameter(StartupContext& context, std::string_view word) {
    context.loop.messages().show_debugger_message(67);
    context.dialogs.message_box("Error", "Error - invalid command line parameter.(" + upper_case(word) + ")");
    abort_application(context.state);
}

void BasicTargetLayer::startup_connect(StartupContext& context) {
    context.loop.messages().output_enabled = true;
    const auto& args = context.arguments;
    for (std::size_t i = 0; i < args.size(); ++i) {
        // Upper case serves the table lookup only; file names are taken from args[i] with their
        // case kept.
        const std::string word = upper_case(args[i]);
        // The HCS08 keyword table has no row for -scriptfile; without this the switch the
        // command line documents would end the start as an invalid parameter.
        const int n = word == "-SCRIPTFILE" ? 900 : context.loop.tables().main.find_first(word);
        switch (n) {
        case 192: running_ = true; break;
        case 208: context.state.quiet = true; break;
        case 900: {
            // Moving i on keeps the script name from being read as a file to load. As the last
            // argument, the switch yields an empty name and ends in the error.
            const std::string file = i + 1 < args.size() ? args[++i] : std::string();
            if (file.empty() || !file_exists(file, context.state.working_directory) ||
                !context.loop.open_macro_file(file)) {
                context.status.write_status_line("Error in -scriptfile parameter.");
                context.dialogs.message_box("Error", "Error in -scriptfile parameter.");
                abort_application(context.state);
            }
            break;
        }
        // A word missing from the table counts as a file name: "demo" becomes "demo.s19". If
        // several are given, the last one wins.
        case no_command: {
            std::string name = args[i];
            if (just_extension(name).empty()) name = force_extension(name, "s19");
            if (!locate_file(context.state, name)) invalid_command_line_parameter(context, args[i]);
            file_ = name;
            file_pending_ = true;
            break;
        }
        default: invalid_command_line_parameter(context, args[i]);
        }
    }
}

void BasicTargetLayer::run_command_line_file(CommandLoop& loop) {
    if (!file_pending_) return;
    // Cleared before the command runs, so a further call does nothing.
    file_pending_ = false;
    loop.execute_command("Loadv " + file_ + " ; Commandline Parameter");
}

} // namespace varnok::ui
