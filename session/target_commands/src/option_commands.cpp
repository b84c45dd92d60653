/*
 * Handles the commands that set session options, print version and trace information, and manage
 * the log file, the terminal window's serial port and the UDP port. Most handlers change one flag
 * or pass the request on to the session, and report a failure as a status line. The serial
 * commands share the stored setup: cmd_serial checks and stores it, and cmd_serial_on opens the
 * port with it. A port can therefore only be opened after a SERIAL command was accepted.
 */
#include "session/target_commands/option_commands.h"

#include "base/kstring.h"

#include <optional>
#include <string>
#include "session/target_commands/session_ui.h"

namespace varnok {

void OptionCommands::select_lpt(int lpt) {
    if (!session_.select_port(lpt)) line("LPT" + std::to_string(lpt) + " does not exist, try again");
}

void OptionCommands::cmd_capture(CommandContext& context) { logfile(context); }

// With no log open this does nothing and prints nothing. Otherwise it sends the same kind of
// request as cmd_capture, built from this command's own tokens.
void OptionCommands::cmd_capture_off(CommandContext& context) {
    if (status().logging()) logfile(context);
}

void OptionCommands::logfile(CommandContext& context) {
    LogfileCommand lf;
    lf.file_name = std::string(context.command.token(2));
    lf.mode = std::string(context.command.token(3));
    // Takes the place of the loop's dialogs when there are none. It is declared outside the
    // conditional because the call below holds a reference to it.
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
    // The limit of 67 characters includes the ten of the label, which leaves 57 for the software
    // name.
    line(("SOFTWARE  " + session_.software_name()).substr(0, 67));
    const std::optional<CableVersion> cable = session_.cable_version();
    if (!cable) return;
    // The minor number is padded to two digits, so major 2 and minor 5 read as v2.05.
    line("HARDWARE  " + cable->name + "Firmware v" + std::to_string(cable->major) + "." +
         pad_left_with(std::to_string(cable->minor), '0', 2));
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
    // A missing result means that the trace is not available; a present but empty one prints
    // nothing.
    if (!lines) {
        error_line(kCommandNotAvailable);
        return;
    }
    for (const std::string& l : *lines) line(l);
}
void OptionCommands::cmd_show_trace(CommandContext&) { session_.ui().trace_window_refresh(); }
void OptionCommands::cmd_stack(CommandContext&) { session_.ui().show_stack_window_modal(); }

void OptionCommands::cmd_not_available(CommandContext&) { error_line(kCommandNotAvailable); }

void OptionCommands::cmd_load_dialog(CommandContext& context) {
    if (!session_.windows().open_load_dialog()) cmd_not_available(context);
}

// ---- the terminal window's serial port ----

namespace {

constexpr std::uint32_t kSerialBauds[] = {110, 150, 300, 600, 1200, 2400, 4800, 9600, 14400, 28800, 57600, 115200};

// Accepts an empty value, so an evaluation result can be passed straight in. A negative number
// becomes a large unsigned one and matches no rate.
bool known_baud(std::optional<std::int32_t> b) {
    if (!b) return false;
    for (std::uint32_t known : kSerialBauds)
        if (static_cast<std::uint32_t>(*b) == known) return true;
    return false;
}

}  // namespace

// The common answer to a malformed SERIAL command. An earlier valid setup is dropped as well, so
// SERIAL has to be given again before the port can be opened.
void OptionCommands::serial_usage() {
    serial_ = SerialSetup{};
    line("Proper use : SERIAL (1 or 2) (baud) (parity) (data bits) (stop bits) ");
    line("example : SERIAL 1 9600 n 8 1");
    line("SERIAL mode disabled.");
    flags().serial_terminal_mode = false;
}

void OptionCommands::cmd_serial(CommandContext& context) {
    const ParsedCommand& c = context.command;
    // The command word and exactly five parameters; there are no defaults for parameters left out.
    if (c.token_count != 6) {
        serial_usage();
        return;
    }
    const ParameterEvaluator& p = context.parameters;
    const int radix = p.default_radix;
    const auto com = p.evaluate_word(c.token(2), radix);
    // A baud rate is read in the default radix first, so 9600 is 9600 hex; the rates the
    // port knows are then tried as decimal.
    auto baud = p.evaluate_word(c.token(3), radix);
    // The T suffix has the word read as decimal. With a hex default radix, 9600 first gives 38400,
    // which is not in the table, and the second try gives 9600; 2580 already matches as hex 9600.
    if (!known_baud(baud)) baud = p.evaluate_word(std::string(c.token(3)) + "T", radix);
    const std::string_view parity_word = c.token(4);
    // Only the first letter counts, so "none" and "n" are the same. An empty word becomes a blank,
    // which fails the check below.
    const char parity = parity_word.empty() ? ' ' : upcase_char(parity_word.front());
    const auto data = p.evaluate_word(c.token(5), radix);
    const auto stop = p.evaluate_word(c.token(6), radix);
    // Each optional is tested before it is read. The same check makes the dereferences in the
    // assignment to serial_ legal.
    const bool valid = com && (*com == 1 || *com == 2) && known_baud(baud) &&
                       (parity == 'E' || parity == 'N' || parity == 'O') && data && (*data == 7 || *data == 8) &&
                       stop && (*stop == 1 || *stop == 2);
    if (!valid) {
        serial_usage();
        return;
    }
    serial_ = SerialSetup{*com, static_cast<std::uint32_t>(*baud), parity, *data, *stop};
}

void OptionCommands::cmd_serial_on(CommandContext& context) {
    TerminalPort* port = session_.ui().terminal_port();
    if (!port) {
        cmd_not_available(context);
        return;
    }
    if (port->is_open()) {
        line("COM port is already open.");
        return;
    }
    // An accepted setup has com 1 or 2, so 0 means that none is stored.
    if (serial_.com == 0) {
        line("You must use the SERIAL command to set up parameters.");
        return;
    }
    const TerminalPort::Result r = port->open(serial_);
    if (!r.ok) {
        line((r.open_error ? "Failure (" : "COM Error (") + r.message + ").");
        return;
    }
    // Set only once the port is open, because cmd_go uses this flag to choose the terminal window
    // for its wait.
    flags().serial_terminal_mode = true;
}

void OptionCommands::cmd_serial_off(CommandContext& context) {
    TerminalPort* port = session_.ui().terminal_port();
    if (!port) {
        cmd_not_available(context);
        return;
    }
    // Cleared before the close, so terminal mode is off even when closing the port fails.
    flags().serial_terminal_mode = false;
    const TerminalPort::Result r = port->close();
    if (!r.ok) line("COM Error (" + r.message + ").");
}

// ---- UDP remote control ----

void OptionCommands::cmd_synch(CommandContext& context) {
    RemoteControl* remote = session_.ui().remote_control();
    if (!remote) {
        cmd_not_available(context);
        return;
    }
    const ParsedCommand& c = context.command;
    std::uint16_t port = remote->default_port();
    if (!trim_blanks(c.token(2)).empty()) {
        // The port is a decimal number whatever the default radix.
        const auto given = context.parameters.evaluate_word(c.token(2), 10);
        // The range is checked before the value is narrowed to 16 bits; otherwise 70000 would turn
        // into port 4464.
        if (!given || *given < 1 || *given > 0xFFFF) {
            status().report_error(ErrorMessage::improper_parameter);
            return;
        }
        port = static_cast<std::uint16_t>(*given);
    }
    const bool show = upper_case(trim_blanks(c.token(3))) == "SHOW";
    std::string error;
    if (!remote->open_udp_test_port(port, show, error))
        line("UDP port " + std::to_string(port) + " could not be opened (" + error + ").");
}

}  // namespace varnok
