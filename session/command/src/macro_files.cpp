// Macro files: playing (nested up to 10 levels), stopping and recording.
#include <cerrno>
#include <cstring>
#include <filesystem>

#include "platform/paths.h"
#include "session/command/command_loop.h"
#include "base/kstring.h"

namespace varnok {

namespace {

constexpr std::string_view kPlayFilter = "Macro/Script File (*.mac) | *.mac;*.brevik;*.scr";
// The same patterns in another order: the first one supplies the extension for a typed name. The
// name "run" is tried as "run.mac" with the first filter and as "run.brevik" with this one.
constexpr std::string_view kPlayFilterRetry = "Macro/Script File (*.mac) | *.brevik;*.mac;*.scr";
constexpr std::string_view kRecordFilter = "Macro/Script File (*.mac) | *.mac";
constexpr std::string_view kTooDeep = "Too many script files nested ... Command ignored";

std::string system_message(int error) { return std::strerror(error); }

// The existing file a user-written name stands for (any case, "\" or "/"), else the name
// with its directory resolved so a new file lands where the user meant.
std::filesystem::path existing_or_new(const std::string& name, const std::string& base) {
    if (auto found = resolve_path(name, base)) return *found;
    const std::string normal = normalize_separators(name);
    std::filesystem::path p(normal);
    if (p.is_relative() && !base.empty()) p = std::filesystem::path(base) / p;
    // Only the folder has to exist at this point. Its real spelling is used, and the file name is
    // kept as the user wrote it.
    if (auto dir = resolve_path(p.parent_path().string())) return *dir / p.filename();
    return p;
}

} // namespace

bool CommandLoop::open_macro_file(std::string_view name) {
    // Every path that opens a level is bounded, not only the MACRO command.
    if (macro_level_count() >= kMacroMaxLevels) {
        status_.write_error_line(kTooDeep);
        return false;
    }
    const std::string n(name);
    const auto found = resolve_path(n, state_.working_directory);
    // ENOENT stands for a name that could not be resolved; the branches below replace it when
    // something was found but cannot be played.
    int error = ENOENT;
    // Directories are sorted out first because fopen can succeed on one in read mode, and the
    // failure would then show up only at the first read.
    if (found && !std::filesystem::is_directory(*found)) {
        errno = 0;
        if (std::FILE* f = std::fopen(found->c_str(), "rb")) {
            macro_files_.push_back(MacroLevel{File(f), n});
            return true;
        }
        error = errno ? errno : EIO;
    } else if (found) {
        error = EISDIR;
    }
    status_.write_error_line("Macro File Error : " + system_message(error) + " (" + n + ")");
    return false;
}

// Closes the innermost file. The playing flag stays set while outer files remain, so playback goes
// on in the file that started this one.
void CommandLoop::close_macro_level() {
    if (macro_files_.empty()) {
        state_.gui_status.SetMacroPlaying(false);
        return;
    }
    macro_files_.pop_back();
    if (macro_files_.empty()) state_.gui_status.SetMacroPlaying(false);
}

void CommandLoop::close_all_macro_levels() {
    while (!macro_files_.empty()) close_macro_level();
}

// Reads one line from the innermost file. An empty result can mean a blank line, the end of the
// file or a read error; at the end or on an error the level is closed too, so callers must look at
// the level count or the playing flag to know which it was.
std::string CommandLoop::read_macro_line() {
    if (macro_files_.empty()) return {};
    std::FILE* f = macro_files_.back().file.get();
    std::string line;
    int c = 0;
    bool got_any = false;
    while ((c = std::fgetc(f)) != EOF) {
        got_any = true;
        if (c == '\n') break;
        // A carriage return ends the line with or without a newline after it. Any other character
        // that follows belongs to the next line and is put back.
        if (c == '\r') {
            const int next = std::fgetc(f);
            if (next != '\n' && next != EOF) std::ungetc(next, f);
            break;
        }
        // Only the first 80 characters count; the rest of the physical line is skipped.
        if (line.size() < ParsedCommand::line_width) line.push_back(static_cast<char>(c));
    }
    // fgetc returns EOF for an error as well as for the end, so this has to be asked before the
    // end is assumed. A partly read line is dropped rather than run as a command.
    if (std::ferror(f)) {
        status_.write_error_line("Macro File Error : " + system_message(errno ? errno : EIO));
        close_macro_level();
        return {};
    }
    // A last line without a newline has set got_any and is still returned. The call after it reads
    // nothing and closes the level.
    if (!got_any) {
        close_macro_level();
        return {};
    }
    return trim_blanks(line);
}

// Plays lines while there are more open levels than the given number. A MACRO command among the
// lines adds a level, and read_macro_line then takes its lines from the new file; when that file
// ends, reading resumes in the outer one after the MACRO line.
void CommandLoop::run_pending_macros(int level) {
    while (macro_level_count() > level) {
        state_.last_key = 0;
        // An abort left over from an earlier playback would otherwise end this one before its
        // first line.
        state_.macro_abort_requested = false;
        set_status_state("MACRO Running (ESC to Abort) ...");
        set_command_box_text("MACRO Run (ESC to Abort)");
        state_.gui_status.SetMacroPlaying(true);
        // Handling messages before the first line and again after each one lets an abort request
        // or a shutdown take effect between lines. A command that is already running is not
        // interrupted by this loop.
        if (!state_.terminating()) state_.process_messages();
        while (state_.gui_status.macro_playing() && !state_.macro_abort_requested &&
               !state_.terminating()) {
            const std::string line = read_macro_line();
            // Lines from a file are never recorded, not even the empty line that ends it
            // (the last level is already closed when that one runs).
            playing_line_ = true;
            execute_command_line(line);
            playing_line_ = false;
            if (!state_.terminating()) state_.process_messages();
        }
        if (state_.macro_abort_requested || state_.terminating()) {
            if (!state_.terminating())
                status_.write_status_line("Macro file execution terminated by user.");
            // An abort ends the whole nest, including levels at or below the one the caller asked
            // to return to.
            close_all_macro_levels();
        }
        // The normal texts come back once no file is left, and the display is not touched during
        // shutdown.
        if (macro_files_.empty() && !state_.terminating()) {
            set_status_state("Ready");
            set_command_box_text("");
            state_.gui_status.SetMacroPlaying(false);
        }
    }
}

std::string CommandLoop::macro_name_token(const ParsedCommand& command) const {
    return std::string(command.token(2));
}

void CommandLoop::cmd_macro(const ParsedCommand& command) {
    std::string name = macro_name_token(command);
    // Without a name the chooser would want to open a dialog, which must not happen in the middle
    // of a running macro.
    if (state_.gui_status.macro_playing() && name.empty()) {
        status_.report_error(ErrorMessage::parameter_needed_in_macro);
        return;
    }
    // open_macro_file tests the depth too, but testing here spares the user a file dialog whose
    // answer could not be used.
    if (macro_level_count() >= kMacroMaxLevels) {
        status_.write_error_line(kTooDeep);
        return;
    }
    bool found = chooser_.resolve_default_file(name, "Specify MACRO File to Execute", kPlayFilter,
                                               0, state_.working_directory, true);
    // Only result 2, not found, gets a second try; after a cancel the dialog would otherwise
    // appear twice. The name is taken from the command again because the first try may have
    // changed it.
    if (!found && chooser_.file_choice_result == 2) {
        name = macro_name_token(command);
        found = chooser_.resolve_default_file(name, "Specify MACRO File to Execute",
                                              kPlayFilterRetry, 0, state_.working_directory, true);
    }
    if (found) {
        // This just adds the level. The lines are read and run by run_pending_macros.
        open_macro_file(name);
    } else if (chooser_.file_choice_result == 2) {
        status_.write_error_line("Macro aborted - File not found.");
    } else {
        status_.write_error_line("Macro aborted - No file specified.");
    }
}

void CommandLoop::cmd_macrostop() {
    close_all_macro_levels();
    // Closing the levels does not touch the flag if none were open, so it is cleared here as well.
    state_.gui_status.SetMacroPlaying(false);
}

// Appending keeps the old contents, while the other mode empties the file as soon as it opens. The
// recording flag is set only after the open succeeded, and a failure clears it.
bool CommandLoop::start_recording(const std::string& name, bool append) {
    const auto path = existing_or_new(name, state_.working_directory);
    errno = 0;
    std::FILE* f = std::fopen(path.c_str(), append ? "ab" : "wb");
    if (!f) {
        status_.write_error_line("File Error : " + system_message(errno ? errno : EIO));
        state_.gui_status.SetMacroRecording(false);
        return false;
    }
    recording_.reset(f);
    state_.gui_status.SetMacroRecording(true);
    return true;
}

void CommandLoop::cmd_macrostart(const ParsedCommand& command) {
    if (macro_level_count() > 0) {
        status_.report_error(ErrorMessage::macrostart_in_macro);
        return;
    }
    if (state_.gui_status.macro_recording()) {
        status_.report_error(ErrorMessage::macro_recording_active);
        return;
    }
    std::string name = macro_name_token(command);
    if (!chooser_.resolve_default_output_file(name, "Specify MACRO File to Record", kRecordFilter,
                                              0, state_.working_directory, true)) {
        status_.write_error_line(chooser_.file_choice_result == 2
                                     ? "Macro recording aborted - Invalid file specified."
                                     : "Macro recording aborted - No file specified.");
        return;
    }
    if (!file_exists(name, state_.working_directory)) {
        if (start_recording(name, false))
            status_.write_status_line("Macro recording started.(" + name + ")");
        return;
    }
    char mode = 0;
    // A single letter after the name answers the question in advance, in either case: "MACROSTART
    // log.mac a" appends and "R" replaces. Any other third word leads to the question.
    if (command.token(3).size() == 1) mode = upcase_char(command.token(3)[0]);
    if (mode != 'A' && mode != 'R') {
        const int answer =
            dialogs_ ? ask_buttons(*dialogs_, "Macro Already Exists!",
                                   "The specified file already exists. Do you want to Overwrite "
                                   "the file, Append to the file, or Cancel the Operation?",
                                   "&Overwrite", "&Append", "&Cancel", 3)
                     : -1;
        // Button 1 replaces and button 2 appends. Cancel, or -1 when there are no dialogs, gives
        // 0, and the existing file is left unopened.
        mode = answer == 1 ? 'R' : answer == 2 ? 'A' : 0;
    }
    if (mode == 'A') {
        if (start_recording(name, true))
            status_.write_status_line("Macro recording started. Appending to file.");
    } else if (mode == 'R') {
        if (start_recording(name, false))
            status_.write_status_line("Macro recording started.(" + name + ")");
    } else {
        status_.write_status_line("Macro recording canceled. File not open.");
    }
}

// Records typed lines only. The playing flag alone would not be enough, because it is already
// cleared when the empty line at the end of the last file runs; playing_line_ covers that one.
void CommandLoop::record_macro_line(std::string_view line) {
    if (!state_.gui_status.macro_recording() || state_.gui_status.macro_playing() || playing_line_ ||
        !recording_)
        return;
    std::FILE* f = recording_.get();
    const std::string text = std::string(line) + "\n";
    // Flushing after every line puts it in the file at once and makes a full disk show up at the
    // line that failed. The recording is then ended, so later lines do not repeat the error.
    if (std::fwrite(text.data(), 1, text.size(), f) != text.size() || std::fflush(f) != 0) {
        status_.write_error_line("I/O Error while writing to MACRO file - Closing File.");
        cmd_macroend();
    }
}

void CommandLoop::cmd_macroend() {
    if (!state_.gui_status.macro_recording()) {
        status_.write_error_line("Error : Macro recording not in progress.");
        return;
    }
    state_.gui_status.SetMacroRecording(false);
    // The handle is taken out of its owner so that the result of fclose can be checked here. From
    // this point the function must close it itself on every path.
    std::FILE* f = recording_.release();
    if (!f) {
        status_.write_status_line("Macro recording ended.");
        return;
    }
    errno = 0;
    // Recorded lines already end with a newline, so this one leaves an empty line at the end of
    // the file.
    const bool wrote = std::fputs("\n", f) >= 0;
    const bool flushed = std::fflush(f) == 0;
    // The error is saved before fclose, which may overwrite errno. The file is closed even if the
    // write or flush failed, and if no error number was left at all, EIO is reported.
    const int error = errno;
    const bool closed = std::fclose(f) == 0;
    if (wrote && flushed && closed)
        status_.write_status_line("Macro recording ended.");
    else
        status_.write_error_line("Error while closing file - " + system_message(error ? error : errno ? errno : EIO));
}

} // namespace varnok
