/*
 * Brings a user's desktop file in line with the default desktop for the current screen. The
 * settings file names a default by screen width and pixel density, and that default is compared
 * with the user's file by recorded name and version. On a mismatch, or when the user has no
 * readable file, the default's keys are copied over and the result is saved. Failures on the way
 * end in halt(), which shows a message and does not return.
 */
#include "shell/desktop.h"

#include <filesystem>
#include <system_error>

#include "platform/ini_file.h"
#include "platform/paths.h"
#include "base/kstring.h"

namespace varnok {

namespace {

// The message the user knows, and on a second line which file and what the system said.
[[noreturn]] void halt(SessionState& state, Dialogs& dialogs, const std::string& text, const std::string& detail) {
    dialogs.message_box("Error", detail.empty() ? text : text + "\n" + detail);
    abort_application(state);
}

// "<file>: not found in <folder>, <folder>" for a name the session looked for.
std::string not_found_detail(const SessionState& state, const std::string& name) {
    std::string folders;
    for (const std::string* dir : {&state.working_directory, &state.program_directory, &state.data_directory}) {
        if (dir->empty() || folders.find(*dir) != std::string::npos) continue;
        folders += (folders.empty() ? "" : ", ") + *dir;
    }
    return name + ": not found in " + (folders.empty() ? std::string("any folder") : folders);
}

} // namespace

// Tries the most specific entry first: a 1920-pixel screen at 96 per inch asks [1920] 96, then
// [1920] DEFAULT, then [DEFAULT] DEFAULT. A blank value counts as missing, and an empty result
// means that no entry gave a name.
std::string default_desktop_name(const IniFile& settings, const ScreenInfo& screen) {
    const std::string width = std::to_string(screen.width);
    std::string name = trim_blanks(
        settings.read_string(width, std::to_string(screen.pixels_per_inch), ""));
    if (name.empty()) name = trim_blanks(settings.read_string(width, "DEFAULT", ""));
    if (name.empty()) name = trim_blanks(settings.read_string("DEFAULT", "DEFAULT", ""));
    return name;
}

void load_default_desktop(SessionState& state, Dialogs& dialogs, std::string& desktop_file,
                          const ScreenInfo& screen, const DesktopChoice& choice) {
    IniAccess access(state);
    // desktop_file is the caller's string: a bare name is replaced by its path in the program
    // directory.
    if (just_path_name(desktop_file).empty())
        desktop_file = (std::filesystem::path(state.program_directory) / desktop_file).string();

    std::string settings_name = choice.settings_file;
    if (!locate_file(state, settings_name))
        halt(state, dialogs, choice.program_title + " Error - Can't find default desktop files. Halting.",
             not_found_detail(state, settings_name));
    // The shipped files are parsed once however often the desktop is loaded.
    const auto settings_file = load_parsed_ini(*resolve_path(settings_name));
    const IniFile& settings = *settings_file;
    if (settings.load_status() != IniFile::LoadStatus::loaded)
        halt(state, dialogs, "Error in desktop files. Halting.", settings.load_error());

    std::string default_name = default_desktop_name(settings, screen);
    if (default_name.empty())
        halt(state, dialogs, "Can't find default desktop files. Halting.",
             settings_name + ": names no default desktop file for a screen " + std::to_string(screen.width) +
                 " pixels wide (sections [" + std::to_string(screen.width) + "] and [DEFAULT])");
    const std::string wanted_default = default_name;
    if (!locate_file(state, default_name))
        halt(state, dialogs, "Can't find default desktop files. Halting.",
             settings_name + " names " + not_found_detail(state, wanted_default));
    const auto defaults_file = load_parsed_ini(*resolve_path(default_name));
    const IniFile& defaults = *defaults_file;
    if (defaults.load_status() != IniFile::LoadStatus::loaded)
        halt(state, dialogs, "Error in desktop files. Halting.", defaults.load_error());

    const std::filesystem::path user_path = access.write_path(desktop_file);
    IniFile user = IniFile::load(user_path);
    if (user.load_status() == IniFile::LoadStatus::damaged ||
        user.load_status() == IniFile::LoadStatus::unreadable) {
        // Keep what is left of it for the user, and start again from the defaults.
        std::error_code ec;
        std::filesystem::path bad = user_path;
        bad += ".bad";
        // Moved aside before anything is written; if that fails the run stops, as the save at the
        // end would overwrite the damaged file.
        std::filesystem::rename(user_path, bad, ec);
        if (ec)
            halt(state, dialogs, "Error in desktop files. Halting.",
                 user.load_error() + "; it cannot be set aside as " + bad.string() + ": " + ec.message());
        state.write_status_line("Desktop file " + user_path.string() +
                                " could not be read - default desktop loaded (old file kept as " +
                                bad.string() + ").");
        // Nothing is left at user_path after the rename, so the checks for a loaded file are
        // passed over and the defaults are copied in.
        user = IniFile::load(user_path);
    }

    // A run without a display keeps the layout the user's desktop was made for: the
    // offscreen screen's size says nothing about the user's screen.
    if (user.load_status() == IniFile::LoadStatus::loaded && choice.keep_user_desktop) return;

    if (user.load_status() == IniFile::LoadStatus::loaded) {
        // The recorded name is compared without regard to case or outer blanks, and against the
        // bare file name of the default, so a different default, as after a change of screen
        // width, counts as a changed video mode.
        const std::string recorded = upper_case(trim_blanks(user.read_string("SCREENTYPE", "FILENAME", "")));
        const int user_version = user.read_int("SETTINGS", "INIFILEVERSION", 0);
        auto inform = [&](const std::string& text) {
            if (choice.inform_in_status) state.write_status_line(text);
            else dialogs.message_box("Information", text);
        };
        if (recorded != upper_case(trim_blanks(just_file_name(default_name)))) {
            inform("Video mode has Changed. Loading default desktop file.");
        } else {
            const int default_version = defaults.read_int("SETTINGS", "INIFILEVERSION", 0);
            // A default without a version, or with 0, does not force an upgrade. With user version
            // 3, a default of 3 returns here and a default of 4 goes on to the copy.
            if (default_version == 0 || default_version <= user_version) return;
            inform("The default desktop files have been upgraded to a newer version. "
                   "Loading default desktop file.");
        }
    }

    // Default values replace the user's under the same section and key, while keys the default
    // lacks keep their value. A mismatch thus resets what the default defines, not the whole file.
    for (const auto& section : defaults.sections())
        for (const auto& key : defaults.keys(section))
            user.write_string(section, key, defaults.read_string(section, key, ""));
    std::string error;
    if (!user.save_as(user_path, &error)) halt(state, dialogs, "Error in desktop files. Halting.", error);
}

} // namespace varnok
