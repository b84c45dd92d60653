#pragma once
// The start-up steps every family's command set takes alike around its own command-line
// switches: the session as the switches find it, the connection dialog until a port opens,
// and the object file the command line named, loaded once the target is connected.
#include <functional>
#include <string>

namespace varnok {

class BreakpointTables;
class CommandLoop;
class DownloadCommands;

// What the command line sets that every family reads alike (a family's options add theirs).
struct CommandLineStartup {
    int selected_port = 1;
    bool running = false;          // RUNNING: connect without resetting a running target
    bool started_running = false;  // RUNNING was given (kept after the first connection)
    bool divider_given = false;    // IO_DELAY_CNT on the command line
    bool command_line_file = false;
    std::string command_line_file_name;
    std::string script_file;
};

// Before the switches are read: error messages on, no breakpoints and no hardware breakpoints
// yet, neither RUNNING nor an object file.
void reset_for_command_line(CommandLoop& loop, BreakpointTables& tables, CommandLineStartup& startup);

// Until `open` opens the chosen port, the connection dialog comes back (at once when
// `ask_first`). `ask` shows it and answers whether the user chose to open a port; when not
// (Cancel, Abort), the program ends.
void open_startup_port(CommandLoop& loop, bool ask_first, const std::function<bool()>& ask,
                       const std::function<bool()>& open);

// The object file the command line named, once: an S-record file is loaded (LOADV); a MAP
// file is verified against its S-records, when there are any, and loaded if they match.
void run_command_line_file(CommandLoop& loop, DownloadCommands& download, CommandLineStartup& startup);

}  // namespace varnok
