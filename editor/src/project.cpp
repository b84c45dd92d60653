/*
 * Opens, saves and closes a project and keeps the editor's settings in step with it, using ini
 * files that share a PROJECT section. Opening runs through open_settings_or_project, which reads
 * that section and either loads plain settings or restores the project's members and windows first
 * and its settings after. Saving runs through save_project, which writes to the known file or
 * hands over to save_project_as, which calls it back with the chosen name. The steps share state_:
 * its directory and project_path have to be set before load_project_desktop runs, because stored
 * names are resolved against them.
 */
#include "editor/project.h"

#include <system_error>
#include <unistd.h>

#include "base/kstring.h"
#include "editor/project_paths.h"
#include "platform/ini_file.h"
#include "platform/paths.h"

namespace varnok::editor {
namespace fs = std::filesystem;

namespace {

constexpr std::string_view kErrorWritingProject = "Error writing to IDE project file.";
constexpr std::string_view kErrorReadingProject = "Error reading from IDE project file.";

// Folders compared the way stored project paths are: trailing separators dropped, any case.
bool same_folder(std::string a, std::string b) {
    // Stops at one character, so the root folder "/" is not trimmed to nothing.
    auto trim = [](std::string& s) {
        while (s.size() > 1 && (s.back() == '/' || s.back() == '\\')) s.pop_back();
    };
    trim(a);
    trim(b);
    return upper_case(a) == upper_case(b);
}

MessageBox error_box(std::string_view text) { return {MessageBox::Kind::error, std::string(text)}; }

// Write a few keys into a file, keeping the rest of it.
bool update_keys(const fs::path& file, const std::vector<std::pair<std::string, std::string>>& project_keys) {
    IniFile ini = IniFile::load(file);
    for (const auto& [key, value] : project_keys) ini.write_string("PROJECT", key, value);
    return ini.save_as(file);
}

}  // namespace

ProjectSession::ProjectSession(EditorSettings& settings, ProjectUi& ui, EditorPaths paths, ScreenInfo screen)
    : settings_(settings), ui_(ui), paths_(std::move(paths)), screen_(screen) {
    // A starting value: opening a project replaces it with the project's folder, and falling back
    // to plain settings clears it.
    state_.directory = paths_.config_dir;
}

// Called with the bare settings file name as well as with full project file paths, so both kinds
// pass through the same lookup.
fs::path ProjectSession::in_config(std::string_view name) const { return settings_file_path(name, paths_.config_dir); }

// Built anew on each call, so the folders searched follow the source path and project path set at
// that moment.
FileSearch ProjectSession::file_search() const { return {state_.source_path, paths_.config_dir, state_.project_path}; }

SaveOptions ProjectSession::save_options() const {
    SaveOptions o;
    // The folder is dropped from the name here because it travels separately in project_path.
    o.project.name = just_file_name(state_.file_name);
    o.project.open = state_.open;
    o.project.source_path = state_.source_path.string();
    o.project.project_path = state_.project_path.string();
    o.screen = screen_;
    o.editor_window_open = !ui_.editor_windows().empty();
    return o;
}

LoadOptions ProjectSession::load_options() const { return {paths_.config_dir, screen_, settings_.font}; }

// A failed load is reported but does not stop the caller; source_path is taken from the result
// either way and replaces the previous one.
void ProjectSession::load_settings_from(const fs::path& file) {
    const LoadResult r = load_settings(file, settings_, load_options());
    if (!r.ok) ui_.show_message(error_box(r.error));
    state_.source_path = r.source_path;
}

bool ProjectSession::check_moved(const fs::path& file) {
    const IniFile ini = IniFile::load(file);
    const std::string stored = ini.read_string("PROJECT", "PROJECTPATH", "");
    // A file that records no folder yet (a new project) has not moved.
    if (stored.empty() || same_folder(stored, file.parent_path().string())) return false;
    state_.moved = true;
    state_.old_project_path = stored;
    return true;
}

// Returns false only when restoring the settings ends in a halt. Later trouble is shown to the
// user and the editor still starts.
bool ProjectSession::start(const std::vector<std::string>& args) {
    const fs::path settings_file = in_config(kSettingsFileName);
    std::optional<fs::path> templ;
    // The configuration folder is tried before the data folder, and the first template found is
    // kept.
    for (const fs::path& dir : {paths_.config_dir, paths_.data_dir})
        if (auto found = resolve_path(kSettingsTemplateName, dir); found && !templ) templ = found;
    const RestoreResult restored = restore_default_settings(settings_file, templ, paths_.program_dir);
    if (restored.kind == RestoreResult::Kind::halt) {
        ui_.show_message(error_box(restored.message));
        return false;
    }
    if (restored.kind == RestoreResult::Kind::restored)
        ui_.show_message({MessageBox::Kind::information, restored.message});

    // Only the first argument can name a project. When it does, the remaining arguments are not
    // opened as files.
    if (!args.empty() && upper_case(just_extension(args[0])) == "YPF") {
        std::error_code ec;
        const fs::path file = fs::absolute(native_path(args[0]), ec);
        // A project moved since it was last saved is found out before its folder is written.
        check_moved(file);
        // OPEN has to be set here, because open_settings_or_project treats a file without it as
        // plain settings. If the write fails, the user is told and opening is still tried.
        if (!update_keys(file, {{"NAME", file.filename().string()}, {"PROJECTPATH", file.parent_path().string()}, {"OPEN", "1"}}))
            ui_.show_message(error_box(kErrorWritingProject));
        open_settings_or_project(file.string());
        return true;
    }
    // The settings file decides whether the last project comes back. This precedes the file
    // arguments, because file_search uses the source and project paths it sets.
    open_settings_or_project(kSettingsFileName);
    for (const auto& arg : args) {
        if (auto found = locate_file(arg, file_search())) ui_.open_file_window(found->string());
    }
    return true;
}

// Accepts the settings file or a project file, since both carry NAME, OPEN and PROJECTPATH. It
// ends in one of three ways: the recorded project is opened, the user locates it in a dialog, or
// the file is loaded as settings with no project open.
void ProjectSession::open_settings_or_project(std::string_view name_in) {
    const fs::path f = in_config(name_in);
    const IniFile ini = IniFile::load(f);
    if (ini.load_status() == IniFile::LoadStatus::damaged || ini.load_status() == IniFile::LoadStatus::unreadable)
        ui_.show_message(error_box(kErrorReadingSettings));
    const std::string name = ini.read_string("PROJECT", "NAME", std::string(kNoProject));
    const bool open = ini.read_bool("PROJECT", "OPEN", false);
    const std::string project_path = ini.read_string("PROJECT", "PROJECTPATH", "");

    // The common fallback, which also removes any project folder left in the state by a failed
    // attempt to locate the project.
    auto settings_only = [&] {
        load_settings_from(f);
        state_.open = false;
        state_.directory.clear();
        state_.project_path.clear();
    };
    if (!open || name == kNoProject) return settings_only();

    // A name with its own folder is used as it stands; a bare one is joined to PROJECTPATH, so
    // /work/p and a.ypf give /work/p/a.ypf. With neither folder there is no candidate and the user
    // is asked.
    std::optional<std::string> candidate;
    bool from_project_path = false;
    if (has_directory_part(name)) {
        candidate = name;
    } else if (!project_path.empty()) {
        candidate = add_backslash_keep_quote(project_path) + name;
        from_project_path = true;
    }
    std::string locate_name = name;
    if (candidate) {
        std::error_code ec;
        if (auto found = resolve_path(*candidate); found && fs::is_regular_file(*found, ec)) {
            // Brought to a canonical form so that the comparison with f below does not depend on
            // how the path was spelled.
            const fs::path file = fs::weakly_canonical(fs::absolute(*found, ec), ec);
            state_.open = true;
            // When f is the settings file it is pointed at the project's actual place. When f is
            // the project file itself, load_project_desktop writes these two keys.
            if (f != file &&
                !update_keys(f, {{"NAME", file.filename().string()}, {"PROJECTPATH", file.parent_path().string()}}))
                ui_.show_message(error_box(kErrorWritingSettings));
            state_.file_name = file.filename().string();
            // Has to precede load_project_desktop, which resolves member and window names against
            // project_path.
            state_.directory = state_.project_path = file.parent_path();
            load_project_desktop(file);
            load_settings_from(file);
            // Comes after load_settings_from, which sets source_path from the file. For a project
            // found through PROJECTPATH, that folder takes over.
            if (from_project_path) state_.source_path = native_path(project_path);
            return;
        }
        locate_name = just_file_name(name);
    }
    if (locate_project_file(locate_name)) return;
    settings_only();
}

// Asks the user for a project file that is not at its recorded place. It returns false on cancel,
// on something other than a regular file, when a project is already open, or when there is no
// settings file to record the choice in. The caller then falls back to plain settings, which also
// clears the project_path set here.
bool ProjectSession::locate_project_file(std::string_view name) {
    const auto chosen = ui_.choose_open_file(
        {"Locate project file: " + just_file_name(name), std::string(kProjectFilter), state_.project_path, {}});
    std::error_code ec;
    if (!chosen) return false;
    const auto file = resolve_path(*chosen);
    if (file) state_.project_path = file->parent_path();
    if (!file || !fs::is_regular_file(*file, ec) || state_.open) return false;
    const fs::path settings_file = in_config(kSettingsFileName);
    if (!fs::exists(settings_file, ec)) return false;
    // NAME and PROJECTPATH in the settings file are what open_settings_or_project reads at start,
    // so the chosen place is recorded there.
    update_keys(settings_file, {{"NAME", file->filename().string()}, {"PROJECTPATH", file->parent_path().string()}});
    state_.open = true;
    state_.file_name = file->filename().string();
    state_.directory = state_.project_path = file->parent_path();
    load_project_desktop(*file);
    load_settings_from(*file);
    return true;
}

// Opens the chosen project file, or offers to create it when there is no such file.
void ProjectSession::open_project() {
    const auto chosen = ui_.choose_open_file(
        {"Specify project file to open", std::string(kProjectFilter), state_.project_path, {}});
    if (!chosen) return;
    std::error_code ec;
    // A name with * or ? is a pattern, not a file, so it is not looked up.
    const auto file = chosen->find_first_of("*?") == std::string::npos ? resolve_path(*chosen) : std::nullopt;
    if (file && fs::is_regular_file(*file, ec)) {
        const fs::path full = fs::absolute(*file, ec);
        state_.project_path = full.parent_path();
        // A file that is no project file is left exactly as it is.
        if (IniFile::load(full).load_status() != IniFile::LoadStatus::loaded) {
            ui_.show_message(error_box(kErrorReadingProject));
            return;
        }
        // A cancelled close keeps the open project and opens nothing.
        if (state_.is_open() && !close_project()) return;
        // The order matters: update_keys makes the recorded folder equal the actual one, after
        // which check_moved could no longer notice the move.
        check_moved(full);
        if (!update_keys(full, {{"NAME", full.filename().string()}, {"PROJECTPATH", full.parent_path().string()}, {"OPEN", "1"}}))
            ui_.show_message(error_box(kErrorWritingProject));
        open_settings_or_project(full.string());
        return;
    }
    if (ui_.ask_yes_no("The project " + *chosen + " does not exist. Do you wish to create it?") != Answer::yes) return;
    if (state_.is_open() && !close_project()) return;
    // A new project has no file yet. Filling in the state and saving creates it, and save_project
    // asks for another place if the folder does not exist.
    state_.open = true;
    state_.file_name = native_path(*chosen);
    state_.project_path = fs::path(state_.file_name).parent_path();
    save_project();
}

// A file_name with a folder is used as it is, a bare one is joined to state_.directory. When that
// folder is missing or the existing file cannot be written, save_project_as asks for another place
// and calls back here, so the two alternate until a usable place is given or the user cancels.
void ProjectSession::save_project() {
    std::error_code ec;
    const bool has_dir = has_directory_part(state_.file_name);
    const fs::path file = has_dir ? fs::path(state_.file_name) : state_.directory / state_.file_name;
    // Write access is tested only on an existing file, since the test would also fail for one yet
    // to be created.
    if (fs::exists(file, ec) && ::access(file.c_str(), W_OK) != 0) {
        ui_.show_message({MessageBox::Kind::information, "Error saving file: " + state_.file_name + " - File is read-only."});
        return save_project_as();
    }
    if (!has_dir && !state_.directory.empty() && fs::is_directory(state_.directory, ec)) return save_project_desktop(file);
    if (has_dir && fs::is_directory(file.parent_path(), ec)) return save_project_desktop(file);
    save_project_as();
}

// A cancel leaves the state untouched.
void ProjectSession::save_project_as() {
    const auto chosen = ui_.choose_save_file({"Specify project file to save", std::string(kProjectFilter),
                                              state_.project_path, just_file_name(state_.file_name)});
    if (!chosen) return;
    const fs::path file = native_path(*chosen);
    state_.open = true;
    // Name and folder are stored apart, so save_project takes its bare-name branch with
    // state_.directory.
    state_.file_name = file.filename().string();
    state_.directory = state_.project_path = file.parent_path();
    save_project();
}

// Returns false only when the user cancels, leaving the project open; callers must then give up
// what they were about to do.
bool ProjectSession::close_project() {
    const Answer a = ui_.ask_yes_no_cancel("Do you wish to save project " + just_file_name(state_.file_name) + "?");
    if (a == Answer::cancel) return false;
    // Saving comes before the windows are closed, because save_project_desktop asks ui_ for the
    // open windows in order to store them.
    if (a == Answer::yes) save_project();
    ui_.close_all_windows();
    state_.open = false;
    state_.file_name = std::string(kNoProject);
    state_.members.clear();
    state_.project_path.clear();
    return true;
}

// Duplicates are tested before the limit, so a file that is already a member passes without a
// message even when the project is full. Each file refused for lack of room gets its own message,
// and the loop goes on.
void ProjectSession::add_files(const std::vector<std::string>& files) {
    for (const auto& f : files) {
        if (state_.members.find(f)) continue;
        if (state_.members.full()) {
            ui_.show_message({MessageBox::Kind::information,
                              "A project holds at most 255 files: " + f + " was not added to the project."});
            continue;
        }
        state_.members.add(f);
    }
}

// An index past the end changes nothing, as remove_at checks the range.
void ProjectSession::remove_member(std::size_t index) { state_.members.remove_at(index); }

void ProjectSession::save_project_desktop(const fs::path& name) {
    // Placed before the open check, so with this setting on the editor's files are saved even when
    // no project is open.
    if (settings_.general.save_project_saves_files) ui_.save_all_files();
    if (!state_.is_open()) return;
    const fs::path file = in_config(name.string());
    IniFile ini = IniFile::load(file);
    // A damaged a.ypf is moved aside as a.ypf.damaged and the content is built from an empty file.
    // Otherwise the file is loaded and updated, so sections not written here stay.
    if (ini.load_status() == IniFile::LoadStatus::damaged) {
        std::error_code ec;
        fs::rename(file, fs::path(file).concat(".damaged"), ec);
        ini = IniFile();
    }
    std::vector<EditorWindowEntry> windows = ui_.editor_windows();
    for (auto& w : windows) w.file_name = native_path(resolve_project_path(w.file_name, state_.project_path));
    // Both writers fill the same in-memory file, which is then saved once.
    write_project_sections(ini, state_.directory.string(), state_.members, windows);
    write_settings(ini, settings_, save_options());
    if (!ini.save_as(file)) ui_.show_message(error_box(kErrorWritingProject));
}

// Restores members and windows from the project file, importing old paths first if the project has
// moved. A file that cannot be loaded is reported, and the members and windows stay as they are.
void ProjectSession::load_project_desktop(const fs::path& name) {
    const fs::path file = in_config(name.string());
    IniFile ini = IniFile::load(file);
    if (ini.load_status() != IniFile::LoadStatus::loaded) {
        ui_.show_message(error_box(kErrorReadingProject));
        return;
    }
    // start and open_project may already have found the move; this check covers projects reached
    // through the settings file or the locate dialog.
    if (!state_.moved) check_moved(file);
    ini.write_string("PROJECT", "NAME", file.filename().string());
    ini.write_string("PROJECT", "PROJECTPATH", file.parent_path().string());
    // Saved before the import, because import_moved_project reads the file from disk and its
    // rewritten text should carry the current NAME and PROJECTPATH.
    if (!ini.save()) ui_.show_message(error_box(kErrorWritingProject));
    if (state_.moved) {
        const ImportResult imported =
            import_moved_project(state_.old_project_path.string(), file.parent_path(), file.filename().string(), ui_);
        if (!imported.error.empty()) ui_.show_message(error_box(imported.error));
        // Cleared whatever the user answered, so a later project is not taken for a moved one.
        state_.moved = false;
        // The import may have replaced the file on disk, while the copy in memory still holds the
        // old paths.
        ini = IniFile::load(file);
    }
    ProjectDesktop desktop = read_project_sections(ini, state_.project_path, file_search(), screen_);
    state_.members = std::move(desktop.members);
    for (const auto& w : desktop.windows) ui_.open_window(w);
}

// Stores the settings together with the project's name, folder and open flag. False means they
// were not stored and the user has been told why.
bool ProjectSession::save_on_close() {
    std::string error;
    if (save_settings(in_config(kSettingsFileName), settings_, save_options(), &error)) return true;
    ui_.show_message(error_box(error));
    return false;
}

// A name with a folder needs only that folder to exist for the caption, so /work/a.ypf shows as
// [a.ypf]; a bare name needs the file itself in state_.directory. The project commands depend on
// the open flag alone, not on the caption.
ProjectView ProjectSession::view() const {
    ProjectView v;
    std::error_code ec;
    const std::string& name = state_.file_name;
    if (state_.open && has_directory_part(name) && fs::is_directory(fs::path(name).parent_path(), ec))
        v.caption = "Scrivel - [" + just_file_name(name) + "]";
    else if (state_.open && !state_.directory.empty() && fs::exists(state_.directory / name, ec))
        v.caption = "Scrivel - [" + name + "]";
    else
        v.caption = "Scrivel - [No Project]";
    v.project_commands_enabled = state_.open;
    v.save_hint = settings_.general.save_project_saves_files ? "Save Project (All Files+Setup)" : "Save Project";
    return v;
}

}  // namespace varnok::editor
