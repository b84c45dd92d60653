#pragma once
// Turning a typed or omitted file name into a usable path: a missing name or a wildcard
// opens the shared file dialog; a plain name gets the filter's default extension and is
// looked for in the working directory, then the program's folders.
#include <string>
#include <string_view>

#include "shell/dialogs.h"
#include "base/session_state.h"

namespace varnok {

// The extension of the n-th pattern of a filter: "Macro/Script File (*.mac) | *.mac" and
// n = 0 give "mac". Empty when the filter has no such pattern.
std::string filter_extension(std::string_view filter, int n);
// A name the dialog returned with the placeholder extension "$_~" gets the filter's
// default extension instead ("RUN.$_~" gives "RUN.mac"); the name is first cut before
// a "..".
std::string apply_filter_extension(std::string_view name, std::string_view filter, int n);

inline constexpr std::string_view kPlaceholderExtension = "$_~";

class FileChooser {
public:
    // `dialogs` may be null (no dialog can be shown: every dialog answers Cancel).
    FileChooser(SessionState& state, Dialogs* dialogs) : state_(state), dialogs_(dialogs) {}

    void set_dialogs(Dialogs* dialogs) { dialogs_ = dialogs; }

    // 0 a file was chosen or found, 1 cancelled (or no name without a dialog), 2 the file
    // or its directory was not found.
    int file_choice_result = 0;

    // For a file to read: true when `name` now names an existing file. `directory` is the
    // default directory (callers pass the session's working directory); it is checked,
    // may fall back to the program directory and, with update_directory, follows the
    // chosen file.
    bool resolve_default_file(std::string& name, std::string_view title,
                              std::string_view filter, int pair, std::string& directory,
                              bool update_directory);
    // For a file to write (need not exist). No dialog while a macro file plays.
    bool resolve_default_output_file(std::string& name, std::string_view title,
                                     std::string_view filter, int pair,
                                     std::string& directory, bool update_directory);

private:
    bool check_directory(std::string& name, std::string& directory, bool output);
    // Where a dialog opens for a name without a folder: the dialogs' own folder, else `directory`.
    std::string dialog_start(const std::string& directory) const;
    SessionState& state_;
    Dialogs* dialogs_;
};

} // namespace varnok
