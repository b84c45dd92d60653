#include "session/target_commands/option_commands.h"

#include "base/kstring.h"
#include "session/target_commands/session_ui.h"

namespace varnok {

void OptionCommands::select_lpt(int lpt) {
    if (!session_.select_port(lpt)) line("LPT" + std::to_string(lpt) + " does not exist, try again");
}

void OptionCommands::cmd_capture(CommandContext& context) { logfile(context); }

void OptionCommands::cmd_capture_off(CommandContext& context) {
    if (status().logging()) logfile(context);
}

void OptionCommands::logfile(CommandContext& context) {
    LogfileCommand lf;
    lf.file_name = std::string(context.command.token(2));
    lf.mode = std::string(context.command.token(3));
    PlainLogfileDialogs plain;
    Dialogs* dialogs = session_.loop().dialogs();
    status().cmd_logfile(lf, dialogs ? static_cast<LogfileDialogs&>(*dialogs) : plain);
}

void OptionCommands::cmd_quiet(CommandContext& context) {
    const std::string word = upper_case(trim_blanks(context.command.token(2)));
    if (word == "ON") state().quiet = true;
    else if (word == "OFF") state().quiet = false;
    else state().quiet = !state().quiet;
    refresh_all();
}

void OptionCommands::cmd_version(CommandContext&) {
    line(("SOFTWARE  " + session_.software_name()).substr(0, 67));
    const CableVersion cable = session_.cable_version();
    line("HARDWARE  " + cable.name + "Firmware v" + std::to_string(cable.major) + "." +
         pad_left_with(std::to_string(cable.minor), '0', 2));
}

void OptionCommands::cmd_no_poll(CommandContext&) {
    flags().polling = false;
    line("Polling and Synchronization turned off.");
}

void OptionCommands::cmd_ascii_f3(CommandContext&) { session_.ui().memory_window_apply_format(1); }
void OptionCommands::cmd_ascii_f6(CommandContext&) { session_.ui().memory_window_apply_format(2); }
void OptionCommands::cmd_dump_trace(CommandContext&) {
    // To the status lines, and so to the log while one is open.
    const auto lines = session_.trace_dump_lines();
    if (!lines) {
        error_line(kCommandNotAvailable);
        return;
    }
    for (const std::string& l : *lines) line(l);
}
void OptionCommands::cmd_show_trace(CommandContext&) { session_.ui().trace_window_refresh(); }
void OptionCommands::cmd_stack(CommandContext&) { session_.ui().show_stack_window_modal(); }

void OptionCommands::cmd_not_available(CommandContext&) { error_line(kCommandNotAvailable); }

}  // namespace varnok
