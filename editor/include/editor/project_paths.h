#pragma once
// Names stored in settings and project files are resolved against the project's folder.
#include <filesystem>
#include <string>
#include <string_view>

namespace varnok::editor {

// A relative name made into a path under `project_path` when that folder holds it (its folder
// exists, found in any letter case); a name with ".." is expanded. A blank name, or one whose
// folder does not exist, is returned as it was written.
std::string resolve_project_path(std::string_view name, const std::filesystem::path& project_path);

// The name as this system writes it: an existing file or folder as found on disk (any letter
// case, "\" or "/"), otherwise with "/" separators and without a drive prefix.
std::string native_path(std::string_view name);

// A folder text with a separator added at its end: "/" unless it already ends in "/" or "\";
// a closing double quote stays last. The empty text stays empty.
std::string add_backslash_keep_quote(std::string_view folder);

}  // namespace varnok::editor
