#pragma once
// The sections a project file holds besides the settings key set: its member files
// (PROJECTFILES) and the desktop of editor windows (FILEA to FILEZ).
#include <array>
#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "editor/files.h"
#include "editor/project_members.h"
#include "editor/settings.h"

namespace varnok {
class IniFile;
}

namespace varnok::editor {

// Only the first 26 editor windows (one letter each) are recorded.
inline constexpr std::size_t kMaxDesktopWindows = 26;

struct EditorMarker {
    int row = 0;
    int column = 0;
    bool operator==(const EditorMarker&) const = default;
};

// One editor window of the desktop.
struct EditorWindowEntry {
    std::string file_name;
    int state = kWindowNormal;
    int editor_row = 1;      // cursor line, from 1
    int editor_column = 1;
    int line_count = 0;      // lines in the window's text; a cursor beyond it is not stored
    int left = 0;
    int width = 200;
    int top = 0;
    int height = 100;
    bool visible = true;
    std::array<std::optional<EditorMarker>, 10> markers;
    bool operator==(const EditorWindowEntry&) const = default;
};

// Section name of window k (1 = A).
std::string window_section(std::size_t k);
// Key of member n (1-based): "FILE" and four upper-case hexadecimal digits.
std::string member_key(std::size_t n);

// Write PROJECT's DEFAULTSOURCEPATH, PROJECTFILES and the window sections (windows in window
// order, the active one first). Members beyond the 255 a project file can count are not
// written; the result says how many were left out.
std::size_t write_project_sections(IniFile& ini, const std::string& project_directory, const ProjectFileList& members,
                                   const std::vector<EditorWindowEntry>& windows);

struct ProjectDesktop {
    ProjectFileList members;
    // The windows to open, in opening order: the last one ends up active. Entries whose file
    // cannot be found are left out.
    std::vector<EditorWindowEntry> windows;
};

// Read the members (resolved against `project_path`) and the windows (files looked up with
// `search`). `screen` serves the placement-override rule of the first window.
ProjectDesktop read_project_sections(const IniFile& ini, const std::filesystem::path& project_path,
                                     const FileSearch& search, const ScreenInfo& screen);

}  // namespace varnok::editor
