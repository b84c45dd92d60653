#pragma once
// A project opened from another folder than the one it records has been moved: every stored
// path that names the old location is shown to the user, who may have them rewritten to the
// new location.
#include <array>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace varnok {
class IniFile;
}

namespace varnok::editor {

struct ImportRow {
    std::string description;  // grid 4 only: what the setting is
    std::string original;
    std::string replaced;
    bool operator==(const ImportRow&) const = default;
};

// What the import dialog shows: the two locations and four grids (members, editor windows,
// build files, toolchain settings). An empty grid shows "none".
struct ImportPreview {
    std::string old_location;
    std::string new_location;
    std::array<std::vector<ImportRow>, 4> grids;
};

// "Open Project with New Path Information" or "Open Project with Original Path Information".
enum class ImportChoice : std::uint8_t { new_paths, original_paths };

class ImportDialog {
public:
    virtual ~ImportDialog() = default;
    virtual ImportChoice confirm_import(const ImportPreview& preview) = 0;
};

inline constexpr std::string_view kImportError = "Error importing project.  Original settings restored.";

// The rewritten project and what changed; the project file itself is not touched.
struct ImportPlan {
    ImportPreview preview;
    std::string rewritten;  // the whole project file text with the new paths
    bool applies = false;   // false: nothing to do (same place, or no project file there)
};

// Replace `old_location` by `new_location` in the values of the project file `ini`.
ImportPlan plan_import(const IniFile& ini, std::string_view old_location, std::string_view new_location);

struct ImportResult {
    bool imported = false;  // the project file now holds the new paths
    std::string error;      // kImportError when the rewrite failed (the file is as it was)
};

// The whole import of the project file `project_name` in `new_location`: plan, ask, and on
// "new paths" keep the old file as "<name>.~pf" and write the new one in its place.
ImportResult import_moved_project(std::string_view old_location, const std::filesystem::path& new_location,
                                  std::string_view project_name, ImportDialog& dialog);

}  // namespace varnok::editor
