/*
 * Settles which file a command means, from a typed name, a default directory and a dialog filter.
 * Both resolve functions first repair an unusable default directory, then open a dialog if the
 * name is empty or has a wildcard, and otherwise check and complete the name themselves. They
 * leave the outcome in file_choice_result: 0 for a file, 1 for none specified, 2 for a bad path or
 * a file not found. The folder of the last dialog choice is kept in shared state and is where the
 * next dialog starts.
 */
#include "session/command/file_choice.h"

#include "base/kstring.h"
#include "platform/paths.h"

namespace varnok {

namespace {

bool ends_with_separator(std::string_view s) {
    return !s.empty() && (s.back() == '\\' || s.back() == '/');
}

bool is_bare_drive(std::string_view s) { return s.size() == 2 && s[1] == ':'; }

// An empty directory adds no separator, since "\name" would mean the root instead of a relative
// file.
std::string join(std::string_view dir, std::string_view file) {
    if (dir.empty()) return std::string(file);
    return add_backslash(dir) + std::string(file);
}

// The second "|" field of a filter: its first pattern.
std::string first_pattern(std::string_view filter) {
    const std::size_t bar = filter.find('|');
    if (bar == std::string_view::npos) return {};
    std::string_view rest = filter.substr(bar + 1);
    const std::size_t end = rest.find('|');
    return trim_blanks(rest.substr(0, end));
}

bool has_wildcard(std::string_view s) { return s.find('*') != std::string_view::npos; }

} // namespace

// Filters are pairs of description and pattern split by bars, so pattern n starts after 2 * n + 1
// bars. With "Macro/Script File (*.mac) | *.mac;*.scr" and n = 0, one bar is skipped, the next dot
// is the one in "*.mac", and copying stops at the semicolon, which gives "mac". For n = 1 a third
// bar would be needed, so the result is empty.
std::string filter_extension(std::string_view filter, int n) {
    if (n < 0) return {};
    std::size_t pos = 0;
    for (int skipped = 0; skipped < 2 * n + 1; ++skipped) {
        const std::size_t bar = filter.find('|', pos);
        if (bar == std::string_view::npos) return {};
        pos = bar + 1;
    }
    const std::size_t dot = filter.find('.', pos);
    if (dot == std::string_view::npos) return {};
    std::string ext;
    for (std::size_t i = dot + 1; i < filter.size(); ++i) {
        const char c = filter[i];
        if (c == ' ' || c == '*' || c == ':' || c == ';' || c == '?' || c == '\\' || c == '|')
            break;
        ext.push_back(c);
    }
    return ext;
}

std::string apply_filter_extension(std::string_view name, std::string_view filter, int n) {
    std::string result(name.substr(0, name.find("..")));
    // The dialogs get kPlaceholderExtension as their default extension, so a name that carries it
    // was typed without one. The dot is kept and the rest is replaced by the extension of the
    // filter pair.
    const std::size_t mark = result.find(std::string(".") + std::string(kPlaceholderExtension));
    if (mark != std::string::npos) result = result.substr(0, mark + 1) + filter_extension(filter, n);
    return result;
}

std::string FileChooser::dialog_start(const std::string& directory) const {
    return state_.dialog_directory.empty() ? directory : state_.dialog_directory;
}

bool FileChooser::check_directory(std::string& name, std::string& directory, bool output) {
    // The file name is only a probe that lets path_valid judge the directory; nothing is opened
    // here.
    if (path_valid(state_, join(directory, "test.tst"), false)) return true;
    if (output) {
        state_.write_status_line("Default directory path is invalid. Switching to working directory.");
    } else {
        state_.write_status_line("Default directory path is invalid.(" + directory + ")");
        state_.write_status_line("Switching to working directory.");
    }
    directory = state_.program_directory;
    // The process's current folder is left alone: every open here is relative to an
    // explicit directory, so other parts of the program are not disturbed.
    const std::string trimmed = trim_blanks(name);
    // A name without a folder is moved to the replacement directory, while one with its own folder
    // stays as typed. The caller's name may therefore differ after this call even though no file
    // was chosen.
    if (just_path_name(trimmed).empty()) name = join(directory, just_file_name(trimmed));
    return false;
}

bool FileChooser::resolve_default_file(std::string& name, std::string_view title,
                                       std::string_view filter, int pair,
                                       std::string& directory, bool update_directory) {
    check_directory(name, directory, false);
    std::string wanted = trim_blanks(name);
    // A drive or folder alone is completed with a pattern such as "*.mac;*.brevik;*.scr". Its
    // wildcard then leads into the dialog, which opens in that folder.
    if (is_bare_drive(wanted) || ends_with_separator(wanted)) wanted += first_pattern(filter);

    if (wanted.empty() || has_wildcard(wanted)) {
        FileDialogRequest request;
        request.title = std::string(title);
        request.filter = std::string(filter);
        request.default_extension = std::string(kPlaceholderExtension);
        if (!just_path_name(wanted).empty()) {
            request.initial_directory = just_path_name(wanted);
            wanted = just_file_name(wanted);
        } else {
            request.initial_directory = dialog_start(directory);
        }
        request.file_name = wanted;
        while (true) {
            std::optional<std::string> answer =
                dialogs_ ? dialogs_->choose_file(request) : std::nullopt;
            // Without dialogs the answer is empty as well, so the loop ends here instead of asking
            // forever.
            if (!answer) {
                file_choice_result = 1;
                return false;
            }
            const std::string chosen = apply_filter_extension(*answer, filter, pair);
            if (!file_exists(chosen, directory)) {
                if (dialogs_) dialogs_->message_box("Error", "Error - File " + chosen + " does not exist.");
                // The next round offers the original name or pattern again, not the one that was
                // missing. The loop ends with an existing file or a cancelled dialog.
                request.file_name = wanted;
                continue;
            }
            // The chosen name may be relative to the old directory, so it is resolved here before
            // that directory is replaced.
            state_.dialog_directory = just_path_name(full_path_name(chosen, directory));
            if (update_directory)
                directory = just_path_name(full_path_name(chosen, directory));
            file_choice_result = 0;
            name = chosen;
            return true;
        }
    }

    // A failed path check is fatal only if the name has a folder. A bare name goes on, since it
    // can still be found by the searches below.
    if (!path_valid(state_, wanted, true) && !just_path_name(wanted).empty()) {
        file_choice_result = 2;
        return false;
    }
    wanted = default_extension(wanted, filter_extension(filter, pair));
    // The search works on a copy because it may change the name, and the last attempt below needs
    // the wanted name unchanged.
    std::string located = wanted;
    if (locate_file(state_, located)) {
        file_choice_result = 0;
        if (update_directory)
            directory = just_path_name(full_path_name(located, state_.working_directory));
        name = located;
        return true;
    }
    // The last attempt drops any folder that was typed and looks for the bare file name in the
    // default directory. That directory needs no update on success.
    const std::string in_default = join(directory, just_file_name(wanted));
    if (file_exists(in_default)) {
        file_choice_result = 0;
        name = in_default;
        return true;
    }
    file_choice_result = 2;
    return false;
}

bool FileChooser::resolve_default_output_file(std::string& name, std::string_view title,
                                              std::string_view filter, int pair,
                                              std::string& directory, bool update_directory) {
    check_directory(name, directory, true);
    std::string wanted = trim_blanks(name);
    if (is_bare_drive(wanted) || ends_with_separator(wanted)) wanted += "*";

    // A playing macro must not stop at a dialog. An empty or wildcard name falls through during
    // playback and is refused further down with result 1.
    if ((wanted.empty() || has_wildcard(wanted)) && !state_.gui_status.macro_playing()) {
        FileDialogRequest request;
        request.title = std::string(title);
        request.filter = std::string(filter);
        request.default_extension = std::string(kPlaceholderExtension);
        request.save = true;
        if (!just_path_name(wanted).empty()) {
            request.initial_directory = just_path_name(wanted);
            wanted = just_file_name(wanted);
        } else {
            request.initial_directory = dialog_start(directory);
        }
        request.file_name = wanted;
        std::optional<std::string> answer = dialogs_ ? dialogs_->choose_file(request) : std::nullopt;
        if (!answer) {
            file_choice_result = 1;
            return false;
        }
        // Unlike the version for input files, there is no test that the file exists, because an
        // output file may be new. Asking about an overwrite is left to the caller.
        const std::string chosen = apply_filter_extension(*answer, filter, pair);
        state_.dialog_directory = just_path_name(full_path_name(chosen, directory));
        if (update_directory) directory = just_path_name(full_path_name(chosen, directory));
        file_choice_result = 0;
        name = chosen;
        return true;
    }

    if (!path_valid(state_, wanted, true) && !just_path_name(wanted).empty()) {
        file_choice_result = 2;
        return false;
    }
    if (wanted.empty() || has_wildcard(wanted)) {
        file_choice_result = 1;
        return false;
    }
    // A device or pipe is written as named: "/dev/full" must not become a new "/dev/full.log".
    if (!names_device_or_pipe(wanted, directory)) wanted = default_extension(wanted, filter_extension(filter, pair));
    // A bare name is tied to the default directory here, so the caller receives the folder in
    // which the file is to be written.
    if (just_path_name(wanted).empty()) wanted = join(directory, just_file_name(wanted));
    file_choice_result = 0;
    if (update_directory) directory = just_path_name(full_path_name(wanted, directory));
    name = wanted;
    return true;
}

} // namespace varnok
