#pragma once
// The open project and the project commands: start-up with the project the settings file
// names, Open, Save, Save As, Close, the search for a project file that has moved, and the
// caption and command state that show whether a project is open. One project at a time.
//
// ProjectSession holds the state and does the work; the editor's main window implements
// ProjectUi (file dialogs, questions, messages, its editor windows) and shows ProjectView.
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "editor/error_file.h"
#include "editor/project_file.h"
#include "editor/project_import.h"
#include "editor/project_members.h"
#include "editor/settings.h"

namespace varnok::editor {

struct ProjectState {
    std::string file_name = std::string(kNoProject);  // file-name part (a full name for a new project)
    std::filesystem::path directory;
    bool open = false;
    std::filesystem::path project_path;  // relative member names are resolved against it
    std::filesystem::path source_path;   // where file dialogs start
    bool moved = false;
    std::filesystem::path old_project_path;
    ProjectFileList members;

    bool is_open() const { return open && file_name != kNoProject; }
};

// The project dialogs' filter.
inline constexpr std::string_view kProjectFilter = "Project File (*.YPF) | *.ypf";

struct FileDialogRequest {
    std::string title;
    std::string filter;
    std::filesystem::path start_dir;
    std::string proposed_name;
};

enum class Answer : std::uint8_t { yes, no, cancel };

class ProjectUi : public ImportDialog {
public:
    // A chosen full name, or nothing for Cancel.
    virtual std::optional<std::string> choose_open_file(const FileDialogRequest& request) = 0;
    virtual std::optional<std::string> choose_save_file(const FileDialogRequest& request) = 0;
    virtual Answer ask_yes_no(std::string_view question) = 0;
    virtual Answer ask_yes_no_cancel(std::string_view question) = 0;
    virtual void show_message(const MessageBox& message) = 0;
    // The open editor windows in window order (the active one first).
    virtual std::vector<EditorWindowEntry> editor_windows() = 0;
    // Open (or bring to the front) a file in an editor window placed as the entry says.
    virtual void open_window(const EditorWindowEntry& window) = 0;
    // Open a file named on the command line the way File > Open does (the usual window size,
    // not a desktop entry's defaults).
    virtual void open_file_window(const std::string& file_name) {
        EditorWindowEntry w;
        w.file_name = file_name;
        open_window(w);
    }
    virtual void close_all_windows() = 0;
    virtual void save_all_files() = 0;
};

// What the main window shows of the project.
struct ProjectView {
    std::string caption;
    bool project_commands_enabled = false;  // Save/Close Project, Add/Remove Files
    std::string save_hint;
};

struct EditorPaths {
    std::filesystem::path config_dir;   // Scrivel.ini and the editor's own files
    std::filesystem::path data_dir;     // the shipped SCRIVEL.DEF
    std::filesystem::path program_dir;  // the Varnok programs
};

class ProjectSession {
public:
    ProjectSession(EditorSettings& settings, ProjectUi& ui, EditorPaths paths, ScreenInfo screen = {});

    // Start-up with the command-line arguments: false when the editor cannot start (the
    // message has been shown).
    bool start(const std::vector<std::string>& args);

    void open_settings_or_project(std::string_view file);
    bool locate_project_file(std::string_view name);
    void open_project();
    void save_project();
    void save_project_as();
    // False when the user cancelled.
    bool close_project();
    // Add files chosen by the user (kept sorted, each once).
    void add_files(const std::vector<std::string>& files);
    void remove_member(std::size_t index);

    void save_project_desktop(const std::filesystem::path& file);
    void load_project_desktop(const std::filesystem::path& file);

    // Save the settings on closing: "Scrivel.ini" with the project's name.
    bool save_on_close();

    ProjectView view() const;
    const ProjectState& state() const { return state_; }
    ProjectState& state() { return state_; }
    FileSearch file_search() const;
    SaveOptions save_options() const;
    LoadOptions load_options() const;

private:
    std::filesystem::path in_config(std::string_view name) const;
    void load_settings_from(const std::filesystem::path& file);
    bool check_moved(const std::filesystem::path& file);

    EditorSettings& settings_;
    ProjectUi& ui_;
    EditorPaths paths_;
    ScreenInfo screen_;
    ProjectState state_;
};

}  // namespace varnok::editor
