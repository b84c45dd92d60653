#pragma once
// File names as users and old settings files write them: "\" or "/" separators, drive
// letters, any letter case. Everything that opens an existing file goes through here.
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace varnok {

// ---- the parts of a written name: "\" and "/" separate folders, ":" ends a drive prefix ----
// True for "\", "/" and ":".
constexpr bool is_name_delimiter(char c) { return c == ':' || c == '\\' || c == '/'; }
// The part after the last delimiter; the whole name when there is none.
std::string_view file_name_part(std::string_view name);
// Position of the "." that starts the extension of the file-name part (its last "."); npos
// when the file-name part has none.
std::size_t extension_dot(std::string_view name);
// The characters after that "."; empty when there is none.
std::string_view extension_part(std::string_view name);

// "\" becomes "/", a leading drive prefix ("C:") is dropped. No file-system access.
std::string normalize_separators(std::string_view path);

// The existing file or folder the written path names: an exact match wins, else one
// case-insensitive match per path element. Relative paths start at `base` (default: the
// current folder). Empty when nothing matches or when the match is ambiguous.
std::optional<std::filesystem::path> resolve_path(std::string_view path,
                                                  const std::filesystem::path& base = {});

// Where to create or overwrite the file the written path names: an existing file found by
// `resolve_path` keeps its spelling; otherwise the folder is resolved case-insensitively and
// the last element is kept as written. Empty when the folder does not exist (or is ambiguous)
// or the path names no file (empty, or ends in a separator).
std::optional<std::filesystem::path> resolve_output_path(std::string_view path,
                                                         const std::filesystem::path& base = {});

// True when `path` names an existing device, pipe or socket (after links): a name to write
// as it is, never to give an extension or to replace with a new file.
bool names_device_or_pipe(std::string_view path, const std::filesystem::path& base = {});

// Where programs read their shipped defaults and write their own files.
class AppPaths {
public:
    AppPaths(std::filesystem::path config_dir, std::filesystem::path data_dir);
    // $VARNOK_CONFIG_DIR, else $XDG_CONFIG_HOME/varnok, else ~/.config/varnok; data from
    // $VARNOK_DATA_DIR, else the installed share folder, else the source tree's data/.
    static AppPaths from_environment();

    const std::filesystem::path& config_dir() const { return config_dir_; }
    const std::filesystem::path& data_dir() const { return data_dir_; }

    // A file "beside the program": the user's config folder first, then the shipped data.
    std::optional<std::filesystem::path> find_readable(std::string_view name) const;
    // Where a program writes such a file (the config folder, created on demand).
    std::filesystem::path writable(std::string_view name) const;

private:
    std::filesystem::path config_dir_;
    std::filesystem::path data_dir_;
};

} // namespace varnok
