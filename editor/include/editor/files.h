#pragma once
// File lookups and whole-file reads shared by the editor's readers.
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace varnok::editor {

// Where the editor looks for a file named without a folder: the source path (the folder most
// recently chosen in a file dialog), then the program's folder. Relative names with a folder
// start at `base` (empty: the current folder).
struct FileSearch {
    std::filesystem::path source_path;
    std::filesystem::path program_dir;
    std::filesystem::path base;
};

// The existing file the written name means ("\" or "/", any letter case), found as above.
std::optional<std::filesystem::path> locate_file(std::string_view name, const FileSearch& search);

// True when the written name has a folder part ("\", "/" or a drive).
bool has_directory_part(std::string_view name);

// Split text into lines at LF, CR LF or CR; a last line without a line end counts.
std::vector<std::string> split_text_lines(std::string_view text);

struct TextFile {
    enum class Status : std::uint8_t { ok, missing, unreadable, too_large };
    Status status = Status::missing;
    std::string text;
    std::string error;  // why it could not be read, for the user
};

// Read a whole file of at most `max_size` bytes.
TextFile read_text_file(const std::filesystem::path& file, std::uintmax_t max_size);

}  // namespace varnok::editor
