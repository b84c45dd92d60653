/*
 * Shows status messages, keeps the latest ones in a bounded list and copies them to an optional
 * log file. write_status_line and write_status_text both return at once when silenced, log the
 * text before editing it, then store it and tell the sink. Text leaves its line open, and later
 * writes join it until a line write closes it. log_ and the logging flag in gui_status are
 * switched together, and log_write_busy_ keeps nested writes out of the log.
 */
#include "base/status_output.h"

#include <cerrno>
#include <cstring>
#include <filesystem>

#include "platform/paths.h"
#include "base/kstring.h"

namespace varnok {
namespace {

// Entry n - 1 holds the text for code n, so the order must match ErrorMessage. Inserting a text in
// the middle shifts the messages of later codes, and too few texts would still compile, leaving
// empty entries at the end.
constexpr std::array<std::string_view, kErrorMessageCount> kErrorMessageTable = {
    "Unrecognizable or improper parameter value.",
    "UNDEFINED opcode encountered.",
    "Too many parameters. See HELP.",
    "Preset breakpoint encountered. ",
    "Operator interrupt.",
    "Gotil address encountered.",
    "No mapfile currently loaded.",
    "Invalid error call - consult system programmer.",
    "RAM address too large.",
    "Can't set counter in unimplemented (UU) memory.",
    "Attempt to skip next unspecified instruction.",
    "Can't set breakpoint in unimplemented (UU) memory.",
    "ERROR - data does not fit in a word.",
    "An illegal or unidentified operand was encountered.",
    "Can't access memory while running.",
    "Invalid command or parameter.",
    "Command or Parameter Invalid.",
    "MAP file also loaded.",
    "Missing file name. ",
    "No MAP file loaded.",
    "Must open capture/log file first.",
    "Second address must be greater than first.",
    "ERROR - data does not fit in a byte.",
    "ERROR - data must be in the range 1 to 8.",
    "Instructions allowed only on even byte boundaries.",
    "Assembly terminated - opcode form not valid.",
    "First parameter unrecognizable or invalid.",
    "Second parameter unrecognizable or invalid.",
    "Warning: input value is being masked to proper size.",
    "Must specify filename to capture too.",
    "Macro recording already in progress.",
    "Macrostart not allowed in a macro file.",
    "Symbol name illegal - may be interpreted as a hex number.",
    "No symbols currently defined.",
    "Command invalid while in \"running\" mode.",
    "Parameter invalid (required during MACRO playback).",
    "ERROR - data must be in the range 0 to 7.",
    "Error : Can't find macro file.",
    "Can not set both Z and N to 1.",
    "Ignoring extra parameters.",
    "Error writing to CPU register.",
    "Warning - Breakpoints set before load. Use NOBR to clear.",
    "Third parameter unrecognizable or invalid.",
    "Debug information not currently loaded.",
    "No breakpoints currently defined.",
    "Cannot access register while processor is running.",
    "Attempt to use invalid or uninitialized memory.",
    "SNAPSHOT Aborted : A logfile is not currently open.",
    "ERROR - opcode size not allowed.",
    "Command not allowed during MACRO playback.",
    "ERROR - relative address does not fit in a word.",
    "ERROR - displacement does not fit in a word.",
    "UNKNOWN INPUT -- \".\" to exit",
    "Command not allowed while RUNNING.",
    "Command aborted by user.",
    "No Help available - .HLP file not found",
    "Could not find source line.",
    "Error Opening Window - Aborting.",
    "Error loading S19 file - Aborting!!",
    "User Abort.",
    "Code Window : No object code for this source line.",
    "Out of Memory!!!",
    "Error in starting address.",
    "Error in ending address.",
    "Division by 0 not allowed.",
    "Invalid key response in transmit routine. Test Error.",
};

constexpr char kBackspace = 8;
constexpr char kBell = 7;
constexpr std::string_view kLineEnd = "\r\n";
constexpr std::string_view kLogfileCanceled = "Logfile command canceled. File not open.";

// strerror may reuse its buffer, so the text is copied at once.
std::string system_message(int error) { return std::strerror(error); }

} // namespace

std::string_view error_message(int n) {
    if (n < 1 || n > kErrorMessageCount) return {};
    return kErrorMessageTable[static_cast<std::size_t>(n - 1)];
}

std::string byte_hex_or_unknown(std::uint16_t value) {
    if (value <= 0xFF) return byte_to_hex(static_cast<std::uint8_t>(value));
    // Values above 0xFF are marks, not bytes: 257 gives UU, others such as 256 give XX.
    return value == 257 ? "UU" : "XX";
}

std::string word_hex_or_unknown(std::uint32_t value) {
    if (value < 0x10000u) return word_to_hex(static_cast<std::uint16_t>(value));
    return "XXXX";
}

std::string word_hex_or_mask(std::uint16_t value, bool masked) { return masked ? "XXXX" : word_to_hex(value); }

// Drops characters 1 to 3 and keeps the rest, including 0. The log gets the result, while stored
// lines keep their markers.
std::string strip_color_markers(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (char c : text)
        if (c < 1 || c > 3) out.push_back(c);
    return out;
}

// Each backspace removes the character before it, or nothing at the start: "AB\bC" becomes "AC".
std::string apply_backspaces(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (char c : text) {
        if (c == kBackspace) {
            if (!out.empty()) out.pop_back();
        } else {
            out.push_back(c);
        }
    }
    return out;
}

std::optional<std::string> PlainLogfileDialogs::complete_output_file(std::string_view name, std::string_view,
                                                                     std::string_view, const std::string& directory) {
    const std::string trimmed = trim_blanks(name);
    // Wildcards cannot name a file to write, so like an empty name they give no result, which
    // cmd_logfile takes as a cancel.
    if (trimmed.empty() || trimmed.find_first_of("*?") != std::string::npos) return std::nullopt;
    if (just_path_name(trimmed).empty() && !directory.empty()) return add_backslash(directory) + trimmed;
    return trimmed;
}

// ---- StatusOutput ----

StatusOutput::StatusOutput(SessionState& state, StatusSink* sink, StatusOptions options)
    : state_(state), sink_(sink), options_(options) {
    // The state must outlive this object, as the destructor still uses it.
    state_.attach_status(this);
}

StatusOutput::~StatusOutput() {
    if (log_) {
        std::fclose(log_);
        log_ = nullptr;
        state_.gui_status.SetLogging(false);
    }
    // Another output may have attached since, and its registration must stay.
    if (state_.status() == this) state_.attach_status(nullptr);
}

bool StatusOutput::silenced() const {
    // Without a sink, lines and text are neither stored nor logged.
    return state_.status_output_stopped || sink_ == nullptr || state_.terminating();
}

void StatusOutput::log_failed(bool from_text) {
    // The store never fails, so the user learns about the lost log there; the file is
    // dropped first so that the message cannot fail again.
    state_.gui_status.SetLogging(false);
    log_write_busy_ = false;
    // Closes an open line first, so the error stands on a line of its own.
    end_status_text();
    write_error_line("Error in Logfile - Closing");
    if (from_text) end_status_text();
    if (log_) std::fclose(log_);
    log_ = nullptr;
}

void StatusOutput::log_line(std::string_view text) {
    // Backspaces and bells reach the log unedited. After open text only the tail arrives here:
    // log_text has already written "Load", so " ok" completes "Load ok" in the file.
    const std::string copy = strip_color_markers(text) + std::string(kLineEnd);
    // Flushing after each write brings a failure to light now, not at closing.
    if (!log_ || std::fwrite(copy.data(), 1, copy.size(), log_) != copy.size() || std::fflush(log_) != 0)
        log_failed(false);
}

void StatusOutput::log_text(std::string_view text) {
    const std::string copy = strip_color_markers(text);
    // A progress mark ("\b" + one character) is for the eye only.
    if (copy.size() == 2 && copy[0] == kBackspace) return;
    if (copy.empty()) return;
    if (!log_ || std::fwrite(copy.data(), 1, copy.size(), log_) != copy.size() || std::fflush(log_) != 0)
        log_failed(true);
}

void StatusOutput::append_line(std::string text, bool open) {
    // The oldest lines beyond max_lines are dropped next; the limit must be at least 1 so that the
    // new line survives to reach the sink.
    lines_.push_back(std::move(text));
    while (lines_.size() > options_.max_lines) lines_.pop_front();
    if (sink_) sink_->line_added(lines_.back(), open);
}

void StatusOutput::write_status_line(std::string_view text) {
    if (silenced()) return;
    // Logging comes first: if it fails, log_failed has already closed the open line and shown the
    // error, so this text starts a new line below it.
    if (logging() && !log_write_busy_) log_line(text);
    // While this is set, a write made from within a sink callback stays out of the log.
    log_write_busy_ = true;
    if (partial_line_open_ && !lines_.empty()) {
        // Joining before editing lets a backspace reach text written earlier: open "Busy |" plus
        // "\b/" gives "Busy /".
        std::string joined = apply_backspaces(lines_.back() + std::string(text));
        std::string kept;
        kept.reserve(joined.size());
        for (char c : joined) {
            if (c == kBell) {
                if (sink_) sink_->beep();
            } else {
                kept.push_back(c);
            }
        }
        lines_.back() = std::move(kept);
        partial_line_open_ = false;
        if (sink_) sink_->last_line_changed(lines_.back(), false);
    } else {
        partial_line_open_ = false;
        // Backspaces are applied while bells are still in the text, so in "A\a\b" the backspace
        // removes the bell and A stays.
        std::string edited = apply_backspaces(text);
        std::string kept;
        kept.reserve(edited.size());
        for (char c : edited) {
            if (c == kBell) {
                // For a fresh line the beep depends on an option; the bell is dropped from the
                // text either way.
                if (options_.bell_beeps_in_lines && sink_) sink_->beep();
            } else {
                kept.push_back(c);
            }
        }
        append_line(std::move(kept), false);
    }
    log_write_busy_ = false;
}

void StatusOutput::write_status_text(std::string_view text) {
    if (silenced()) return;
    if (logging() && !log_write_busy_) log_text(text);
    log_write_busy_ = true;
    std::string joined = partial_line_open_ && !lines_.empty() ? lines_.back() + std::string(text) : std::string(text);
    joined = apply_backspaces(joined);
    std::string kept;
    kept.reserve(joined.size());
    for (char c : joined) {
        if (c == kBell) {
            if (sink_) sink_->beep();
        } else {
            kept.push_back(c);
        }
    }
    if (partial_line_open_ && !lines_.empty()) {
        lines_.back() = std::move(kept);
        if (sink_) sink_->last_line_changed(lines_.back(), true);
    } else {
        // From here the line is open, and later text extends it until write_status_line closes it.
        partial_line_open_ = true;
        append_line(std::move(kept), true);
    }
    log_write_busy_ = false;
}

void StatusOutput::end_status_text() {
    // The empty write closes the open line and ends it in the log; without the test, each call
    // with no open line would add a blank one.
    if (partial_line_open_) write_status_line("");
}

void StatusOutput::write_log_banner(std::string_view text) {
    if (!logging() || !log_) return;
    std::string line = "*" + std::string(text);
    // The row is 79 characters wide: a star, at most 77 of text, padding and a closing star.
    // Longer text is cut.
    line = pad_right(line.substr(0, std::min<std::size_t>(line.size(), 78)), 78) + "*";
    line.append(kLineEnd);
    if (std::fwrite(line.data(), 1, line.size(), log_) != line.size() || std::fflush(log_) != 0) {
        // Drops the log without a message, unlike log_failed.
        state_.gui_status.SetLogging(false);
        std::fclose(log_);
        log_ = nullptr;
    }
}

namespace {

// Messages that report how a run stopped, what the user chose or a warning: the command
// itself did what it was asked.
bool is_error(ErrorMessage message) {
    switch (message) {
    case ErrorMessage::preset_breakpoint:
    case ErrorMessage::operator_interrupt:
    case ErrorMessage::gotil_address:
    case ErrorMessage::value_masked:
    case ErrorMessage::extra_parameters:
    case ErrorMessage::breakpoints_before_load:
    case ErrorMessage::unknown_input:
    case ErrorMessage::aborted_by_user:
    case ErrorMessage::user_abort:
    case ErrorMessage::at_location:
    case ErrorMessage::at_location_too:
        return false;
    // Codes not listed count as errors, so a new notice or warning has to be added above.
    default:
        return true;
    }
}

}  // namespace

void StatusOutput::write_error_line(std::string_view text) {
    write_status_line(text);
    note_error();
}

void StatusOutput::report_error(ErrorMessage message) {
    // Once output has stopped, nothing is noted. When only the sink is missing or the host is
    // terminating, the error is still noted though no text appears.
    if (state_.status_output_stopped) return;
    if (is_error(message)) note_error();
    const int n = static_cast<int>(message);
    if (n >= 1 && n <= kErrorMessageCount) {
        write_status_line(error_message(n));
    } else if (message == ErrorMessage::at_location || message == ErrorMessage::at_location_too) {
        const std::string digits = long_to_hex(state_.error_address);
        const auto d = static_cast<std::size_t>(state_.address_digits());
        // Keeps the last d digits, so with d = 4 address 0x1234 reads 1234. It is written as open
        // text, so the next message finishes the same line.
        write_status_text("At location " + digits.substr(digits.size() - d) + " - ");
    } else {
        write_status_line(error_message(ErrorMessage::invalid_error_call));
    }
}

void StatusOutput::beep() {
    if (sink_) sink_->beep();
}

void StatusOutput::clear_lines() {
    lines_.clear();
    partial_line_open_ = false;
}

bool StatusOutput::open_log_file(const std::string& name, bool append) {
    if (log_) close_log_file(true);
    const auto path = resolve_output_path(name, std::filesystem::path(state_.working_directory));
    // This is the error reported when the name cannot be resolved, as fopen is then not tried.
    int error = ENOENT;
    std::FILE* file = nullptr;
    if (path) {
        errno = 0;
        // Binary mode keeps the line ends exactly as log_line writes them.
        file = std::fopen(path->c_str(), append ? "ab" : "wb");
        error = errno;
    }
    if (!file) {
        state_.gui_status.SetLogging(false);
        write_error_line("File Error : " + system_message(error ? error : EIO) + " (" + name + ")");
        return false;
    }
    log_ = file;
    log_name_ = name;
    state_.gui_status.SetLogging(true);
    // Shown before it is logged: a log that cannot take even this line says so after it.
    const std::string opening = (append ? "Appending to log file " : "Opening log file ") + name;
    const bool busy = log_write_busy_;
    // Keeps write_status_line from logging this line itself. That call clears the flag on its way
    // out, so the old value is put back after it.
    log_write_busy_ = true;
    write_status_line(opening);
    log_write_busy_ = busy;
    if (!silenced() && !busy) log_line(opening);
    // False if the opening line could not be logged, since log_failed has switched logging off by
    // then.
    return logging();
}

bool StatusOutput::close_log_file(bool quiet) {
    // Switched off before the messages below, so they are shown but not logged.
    state_.gui_status.SetLogging(false);
    if (!log_) return true;
    errno = 0;
    const bool ok = std::fclose(log_) == 0;
    const int error = errno;
    log_ = nullptr;
    if (!quiet) {
        if (ok)
            write_status_line("Log file closed.");
        else
            write_status_line("Error while closing file - " + system_message(error ? error : EIO));
    }
    return ok;
}

void StatusOutput::cmd_logfile(const LogfileCommand& command, LogfileDialogs& dialogs) {
    if (logging()) {
        // The command is a toggle: with a log open it closes it and ignores the name given,
        // quietly once status output has stopped.
        close_log_file(state_.status_output_stopped);
        return;
    }
    const bool macro_playing = state_.gui_status.macro_playing();
    const std::string typed = trim_blanks(command.file_name);
    // During playback the name must come with the command; without one it is refused before the
    // dialog is asked.
    if (macro_playing && typed.empty()) {
        report_error(ErrorMessage::parameter_needed_in_macro);
        return;
    }
    const auto chosen = dialogs.complete_output_file(typed, "Specify output LOG file!",
                                                     "VNK Logfile (*.log) | *.log", state_.working_directory);
    if (!chosen || chosen->empty()) {
        write_status_line(kLogfileCanceled);
        return;
    }
    bool append = false;
    if (!command.always_overwrite && file_exists(*chosen, state_.working_directory)) {
        const std::string mode = upper_case(trim_blanks(command.mode));
        if (mode == "A" || mode == "R") {
            append = mode == "A";
        } else if (mode.size() != 1 && macro_playing) {
            // During playback a missing or longer mode overwrites without asking, but a single
            // other letter, such as X, still brings up the question.
            append = false;
        } else {
            const int answer = dialogs.ask_three_buttons(
                "Logfile Already Exists!",
                "The specified file already exists. Do you want to Overwrite the file, Append to the file, "
                "or Cancel the Operation?",
                "&Overwrite", "&Append", "&Cancel");
            // Button 1 overwrites and 2 appends; other answers cancel.
            if (answer != 1 && answer != 2) {
                write_status_line(kLogfileCanceled);
                return;
            }
            append = answer == 2;
        }
    }
    open_log_file(*chosen, append);
}

} // namespace varnok
