/*
 * Converts a project's member list and editor windows to ini sections and back. Members go under
 * numbered keys in PROJECTFILES, and each window gets a section of its own, FILEA, FILEB and so
 * on. Writer and reader build these names through window_section and member_key, which the import
 * of moved projects uses too, so a change to either affects all three.
 */
#include "editor/project_file.h"

#include <cmath>

#include "base/kstring.h"
#include "editor/project_paths.h"
#include "platform/ini_file.h"

namespace varnok::editor {
namespace fs = std::filesystem;

// k counts from 1: 1 gives FILEA, 2 gives FILEB.
std::string window_section(std::size_t k) { return std::string("FILE") + static_cast<char>('A' + (k - 1)); }

// n counts from 1 and is written in hexadecimal.
std::string member_key(std::size_t n) { return "FILE" + word_to_hex(static_cast<std::uint16_t>(n)); }

// Returns how many members did not fit: 300 members give 45, and 0 means all were stored.
std::size_t write_project_sections(IniFile& ini, const std::string& project_directory, const ProjectFileList& members,
                                   const std::vector<EditorWindowEntry>& windows) {
    ini.write_string("PROJECT", "DEFAULTSOURCEPATH", project_directory);
    // Erased first, so that a list shrinking from five members to three leaves no keys of the
    // fourth and fifth behind.
    ini.erase_section("PROJECTFILES");
    // The count is one byte in the stored format: more members than it holds would come back
    // as a wrapped count and be lost, so only the first 255 are stored.
    const std::size_t stored = std::min(members.size(), kMaxProjectMembers);
    ini.write_int("PROJECTFILES", "NUMFILES", static_cast<std::int32_t>(stored));
    for (std::size_t n = 1; n <= stored; ++n) ini.write_string("PROJECTFILES", member_key(n), members.names()[n - 1]);

    // Runs over every slot, not just the open windows, so sections of windows closed since the
    // last save are erased. Windows beyond the last slot are not stored.
    for (std::size_t k = 1; k <= kMaxDesktopWindows; ++k) {
        const std::string section = window_section(k);
        ini.erase_section(section);
        if (k > windows.size()) continue;
        const EditorWindowEntry& w = windows[k - 1];
        ini.write_string(section, "FILENAME", w.file_name);
        ini.write_int(section, "STATE", w.state);
        // A cursor outside the text, such as row 12 of 10 lines, is not written; the reader then
        // starts at row 1, column 1.
        if (w.editor_row > 0 && w.editor_row <= w.line_count) {
            ini.write_int(section, "EDITORROW", w.editor_row);
            ini.write_int(section, "EDITORCOLUMN", w.editor_column);
        }
        ini.write_int(section, "LEFT", w.left);
        ini.write_int(section, "WIDTH", w.width);
        ini.write_int(section, "TOP", w.top);
        ini.write_int(section, "HEIGHT", w.height);
        ini.write_bool(section, "VISIBLE", w.visible);
        for (std::size_t j = 0; j < w.markers.size(); ++j) {
            // An unset marker gets no keys, which the reader takes as no marker.
            if (!w.markers[j]) continue;
            ini.write_int(section, "MARKER" + std::to_string(j) + "ROW", w.markers[j]->row);
            ini.write_int(section, "MARKER" + std::to_string(j) + "COLUMN", w.markers[j]->column);
        }
    }
    return members.size() - stored;
}

ProjectDesktop read_project_sections(const IniFile& ini, const fs::path& project_path, const FileSearch& search,
                                     const ScreenInfo& screen) {
    ProjectDesktop d;
    const int count = ini.read_int("PROJECTFILES", "NUMFILES", 0);
    // The count comes from the file and is capped at the limit; zero or a negative number reads
    // nothing.
    for (int n = 1; n <= std::min(count, static_cast<int>(kMaxProjectMembers)); ++n) {
        const std::string name = trim_blanks(resolve_project_path(ini.read_string("PROJECTFILES", member_key(n), ""), project_path));
        // add sorts the names and drops duplicates, so fewer members than NUMFILES may result.
        if (!name.empty()) d.members.add(name);
    }
    const bool override = ini.read_bool("MAINWIN", "PROPKGWINDOWOVERRIDE", false);
    const int override_files = override ? ini.read_int("MAINWIN", "PROPKGOVERRIDENUMFILES", 0) : 0;
    // Runs from the last slot down to FILEA, so FILEA ends up last in the list and
    // load_project_desktop opens it last. k is unsigned, but the loop ends when it reaches 0.
    for (std::size_t k = kMaxDesktopWindows; k >= 1; --k) {
        const std::string section = window_section(k);
        EditorWindowEntry w;
        const int ki = static_cast<int>(k);
        w.file_name = trim_blanks(ini.read_string(section, "FILENAME", ""));
        // Without stored positions the windows are staggered: slot 1 at left 30, top 20, slot 2 at
        // left 40, top 30.
        w.left = ini.read_int(section, "LEFT", ki * 10 + 20);
        w.width = ini.read_int(section, "WIDTH", 200);
        w.top = ini.read_int(section, "TOP", ki * 10 + 10);
        w.height = ini.read_int(section, "HEIGHT", 100);
        w.state = ini.read_int(section, "STATE", kWindowNormal);
        // Applies only to slot 1 when the override names exactly one file. On a 1920 by 1080
        // monitor the window becomes 1440 - 250 = 1190 wide and 810 - 250 = 560 high.
        if (override && override_files == 1 && k == 1) {
            w.width = static_cast<int>(std::lround(0.75 * screen.monitor_width)) - 250;
            w.height = static_cast<int>(std::lround(0.75 * screen.monitor_height)) - 250;
            w.left = w.top = 0;
            w.state = kWindowNormal;
        }
        if (w.file_name.empty()) continue;
        // A window whose file cannot be found is left out.
        const auto found = locate_file(resolve_project_path(w.file_name, project_path), search);
        if (!found) continue;
        w.file_name = found->string();
        w.editor_row = ini.read_int(section, "EDITORROW", 1);
        w.editor_column = ini.read_int(section, "EDITORCOLUMN", 1);
        for (std::size_t j = 0; j < w.markers.size(); ++j) {
            // -1 stands for a missing key, so the marker stays unset.
            const int row = ini.read_int(section, "MARKER" + std::to_string(j) + "ROW", -1);
            if (row != -1) w.markers[j] = EditorMarker{row, ini.read_int(section, "MARKER" + std::to_string(j) + "COLUMN", -1)};
        }
        d.windows.push_back(std::move(w));
    }
    return d;
}

}  // namespace varnok::editor
