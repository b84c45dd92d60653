#pragma once
// The programmers' desktop file made ready before any window reads it: created from, or
// refreshed with, the default desktop file that the chooser file names for the screen. A
// failure is a start-up failure with its own exit code, in the windowed build as in the
// script build (which shows no boxes, only status lines).
#include <string>
#include <string_view>

#include "base/session_state.h"
#include "shell/dialogs.h"
#include "shell/ini_access.h"

namespace varnok::programmer {

namespace desktop_code {
inline constexpr int file_error = 97;        // "Error in desktop files. Halting."
inline constexpr int default_missing = 98;   // the default desktop file the chooser names
inline constexpr int chooser_missing = 99;   // the chooser file itself
} // namespace desktop_code

struct DesktopResult {
    int code = 0;          // 0: the desktop file is ready
    std::string message;   // the status line of a failure
    std::string detail;    // which file, and what is wrong with it (may be empty)
};

// `desktop_file` is completed with the program folder. `dialogs` shows the boxes of the
// windowed build; null: no boxes (the script build), and the failure's status line names
// the program for a missing default desktop file too.
DesktopResult prepare_desktop(SessionState& state, Dialogs* dialogs, std::string& desktop_file,
                              const ScreenInfo& screen, std::string_view program_title, std::string_view chooser);

} // namespace varnok::programmer
