#pragma once
// Making sure the user's desktop file exists and suits the screen: it is created from, or
// refreshed with, the default desktop file that the default settings file (*.DEF) names for
// the screen width and font resolution.
#include <string>
#include <string_view>

#include "shell/dialogs.h"
#include "shell/ini_access.h"

namespace varnok {

// The program's title (in the error boxes) and its default settings file.
struct DesktopChoice {
    std::string program_title;
    std::string settings_file;
    // A run without a display: a readable user desktop is used as it is, never replaced
    // with a default for another screen or version.
    bool keep_user_desktop = false;
    // A script runs (-scriptfile): nobody may be there to close an information box, so the
    // news that the default desktop was loaded goes to the status window instead.
    bool inform_in_status = false;
};

// The default desktop file the settings file names for the screen: section = width, key =
// pixels per inch; then key DEFAULT; then section and key DEFAULT. Empty when none.
std::string default_desktop_name(const IniFile& settings, const ScreenInfo& screen);

// Completes `desktop_file` with the program folder when it has none, then creates or
// refreshes it. The three fatal cases show their error box (the message, then a line naming
// the file and the system's reason) and end the session through abort_application
// (CommandException "Exiting Application..."). A user desktop file that
// is damaged is kept beside as "<name>.bad" and replaced, with a status line.
void load_default_desktop(SessionState& state, Dialogs& dialogs, std::string& desktop_file,
                          const ScreenInfo& screen, const DesktopChoice& choice);

} // namespace varnok
