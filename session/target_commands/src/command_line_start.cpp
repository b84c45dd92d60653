/*
 * Sets the session's starting state, opens the port with repeated tries, and turns a file named on
 * the command line into command text for the loop to execute.
 */
#include "session/target_commands/command_line_start.h"

#include "base/kstring.h"
#include "base/session_state.h"
#include "session/command/command_loop.h"
#include "session/target_commands/breakpoint_tables.h"
#include "session/target_commands/download_commands.h"

namespace varnok {

void reset_for_command_line(CommandLoop& loop, BreakpointTables& tables, CommandLineStartup& startup) {
    loop.messages().output_enabled = true;
    tables.clear_breakpoints();
    tables.hardware_mode = false;
    startup.running = false;
    startup.command_line_file = false;
    startup.command_line_file_name.clear();
}

void open_startup_port(CommandLoop& loop, bool ask_first, const std::function<bool()>& ask,
                       const std::function<bool()>& open) {
    // The dialog is optional for the first try alone: the loop step turns it on, so a failed open
    // is not repeated without asking.
    for (bool show_dialog = ask_first;; show_dialog = true) {
        if (show_dialog && !ask()) {
            loop.state().abort_requested = true;
            abort_application(loop.state());
        }
        if (open()) return;
    }
}

void run_command_line_file(CommandLoop& loop, DownloadCommands& download, CommandLineStartup& startup) {
    if (!startup.command_line_file) return;
    // Cleared before a command is executed, so a second call does nothing.
    startup.command_line_file = false;
    const std::string& name = startup.command_line_file_name;
    if (upper_case(just_extension(name)) != "MAP") {
        loop.execute_command("Loadv " + name + " ; Commandline Parameter");
        return;
    }
    // For PROG.MAP, PROG.S19 is verified first and a failed verify keeps the map from loading. If
    // no S19 is found, the map loads without that check.
    std::string s19 = force_extension(name, "S19");
    if (locate_file(loop.state(), s19)) {
        loop.execute_command("Verify " + s19 + " ; Commandline Parameter");
        if (!download.last_verify_ok()) return;
    }
    loop.execute_command("Loadmap " + name + " ; Commandline Parameter");
}

}  // namespace varnok
