/*
 * Builds the texts and default names behind file prompts: a pattern filter supplies the extension
 * for a name typed without one, and the other functions put a file name or caption into a fixed
 * message.
 */
#include "editor/file_commands.h"

#include <filesystem>

namespace varnok::editor {

// With the filter "Asm|*.asm;*.inc|C|*.c", index 1 skips three fields and yields "c"; index 0
// yields "asm", since ";" ends it. Too few fields give an empty string.
std::string filter_extension(std::string_view filter, std::size_t index) {
    // Skip 2i + 1 fields: what remains starts with the pattern of entry i.
    std::size_t pos = 0;
    for (std::size_t skipped = 0; skipped < 2 * index + 1; ++skipped) {
        const std::size_t bar = filter.find('|', pos);
        if (bar == std::string_view::npos) return {};
        pos = bar + 1;
    }
    const std::size_t dot = filter.find('.', pos);
    if (dot == std::string_view::npos) return {};
    // For "*.*" the search stops right after the dot, so the result is empty and
    // complete_file_name adds nothing.
    const std::size_t end = filter.find_first_of(" *,:;?\\|", dot + 1);
    return std::string(filter.substr(dot + 1, end == std::string_view::npos ? std::string_view::npos : end - dot - 1));
}

std::string complete_file_name(std::string_view name, std::string_view filter) {
    std::string out(name);
    if (std::filesystem::path(out).has_extension()) return out;
    const std::string ext = filter_extension(filter, 0);
    if (!ext.empty()) out += "." + ext;
    return out;
}

std::string create_file_question(std::string_view name) {
    return "The file " + std::string(name) + " does not exist. Do you wish to create it?";
}

std::string read_only_save_message(std::string_view name) {
    return "Error saving file: " + std::string(name) + " - File is read-only.";
}

std::string save_changes_question(std::string_view caption) { return std::string(caption) + " has changed, do you wish to save?"; }

std::string save_as_title(std::string_view name) {
    return "Save " + std::filesystem::path(std::string(name)).filename().string() + " As";
}

}  // namespace varnok::editor
