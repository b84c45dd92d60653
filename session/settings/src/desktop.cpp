/*
 * Makes sure a usable desktop file is on disk for the current screen before anything reads it. A
 * settings file maps the screen's width and pixel density to a default desktop file, and the
 * user's own file is then checked against that default by recorded name and version. If it
 * matches, it stays untouched; otherwise the default's values are written over it and saved.
 * Failures along the way end the program through one helper that shows a message first.
 */
#include "session/settings/desktop.h"

#include <filesystem>
#include <system_error>

#include "platform/ini_file.h"
#include "platform/paths.h"
#include "base/kstring.h"

namespace varnok {

namespace {

// Callers rely on this never returning: they dereference paths and use loaded tables straight
// after their checks.
[[noreturn]] void halt(SessionState& state, Dialogs& dialogs, const std::string& text) {
    dialogs.message_box("Error", text);
    abort_application(state);
}

} // namespace

// Tries the most specific entry first. For a screen 1920 wide at 96 pixels per inch: section 1920
// key 96, then section 1920 key DEFAULT, then section DEFAULT key DEFAULT. A blank value counts as
// missing, and the result is empty when all three are.
std::string default_desktop_name(const IniFile& settings, const ScreenInfo& screen) {
    const std::string width = std::to_string(screen.width);
    std::string name = trim_blanks(
        settings.read_string(width, std::to_string(screen.pixels_per_inch), ""));
    if (name.empty()) name = trim_blanks(settings.read_string(width, "DEFAULT", ""));
    if (name.empty()) name = trim_blanks(settings.read_string("DEFAULT", "DEFAULT", ""));
    return name;
}

// desktop_file is also an output: a bare name comes back prefixed with the program directory.
void load_default_desktop(SessionState& state, Dialogs& dialogs, std::string& desktop_file,
                          const ScreenInfo& screen, const DesktopChoice& choice) {
    IniAccess access(state);
    if (just_path_name(desktop_file).empty())
        desktop_file = (std::filesystem::path(state.program_directory) / desktop_file).string();

    std::string settings_name = choice.settings_file;
    if (!locate_file(state, settings_name))
        halt(state, dialogs, choice.program_title + " Error - Can't find default desktop files. Halting.");
    const IniFile settings = IniFile::load(*resolve_path(settings_name));
    if (settings.load_status() != IniFile::LoadStatus::loaded)
        halt(state, dialogs, "Error in desktop files. Halting.");

    std::string default_name = default_desktop_name(settings, screen);
    if (default_name.empty() || !locate_file(state, default_name))
        halt(state, dialogs, "Can't find default desktop files. Halting.");
    const IniFile defaults = IniFile::load(*resolve_path(default_name));
    if (defaults.load_status() != IniFile::LoadStatus::loaded)
        halt(state, dialogs, "Error in desktop files. Halting.");

    const std::filesystem::path user_path = access.write_path(desktop_file);
    IniFile user = IniFile::load(user_path);
    if (user.load_status() == IniFile::LoadStatus::damaged ||
        user.load_status() == IniFile::LoadStatus::unreadable) {
        // Keep what is left of it for the user, and start again from the defaults.
        std::error_code ec;
        std::filesystem::path bad = user_path;
        bad += ".bad";
        std::filesystem::rename(user_path, bad, ec);
        // Going on would let the save at the end overwrite the file that could not be set aside.
        if (ec) halt(state, dialogs, "Error in desktop files. Halting.");
        state.write_status_line("Desktop file " + user_path.string() +
                                " could not be read - default desktop loaded (old file kept as " +
                                bad.string() + ").");
        user = IniFile::load(user_path);
    }

    if (user.load_status() == IniFile::LoadStatus::loaded) {
        const std::string recorded = upper_case(trim_blanks(user.read_string("SCREENTYPE", "FILENAME", "")));
        const int user_version = user.read_int("SETTINGS", "INIFILEVERSION", 0);
        // Only the file name counts, without regard to case, so a default found in another
        // directory is still a match.
        if (recorded != upper_case(trim_blanks(just_file_name(default_name)))) {
            dialogs.message_box("Information", "Video mode has Changed. Loading default desktop file.");
        } else {
            const int default_version = defaults.read_int("SETTINGS", "INIFILEVERSION", 0);
            // A default without a version never forces a reload. With default 3, a user file at 3
            // is kept, while one at 2, or with no version (read as 0), is overwritten.
            if (default_version == 0 || default_version <= user_version) return;
            dialogs.message_box("Information",
                                "The default desktop files have been upgraded to a newer version. "
                                "Loading default desktop file.");
        }
    }

    // Keys that only the user's file has survive this merge.
    for (const auto& section : defaults.sections())
        for (const auto& key : defaults.keys(section))
            user.write_string(section, key, defaults.read_string(section, key, ""));
    if (!user.save_as(user_path)) halt(state, dialogs, "Error in desktop files. Halting.");
}

} // namespace varnok
