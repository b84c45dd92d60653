/*
 * Finds files by their written names and reads them into memory as text. locate_file turns a name
 * into a path, read_text_file loads a path up to a size limit and reports failures through a
 * status and a message, and split_text_lines cuts text into lines. They share no state, so each
 * can be called alone.
 */
#include "editor/files.h"

#include <cerrno>
#include <cstring>
#include <fstream>
#include <system_error>

#include "base/kstring.h"
#include "platform/paths.h"

namespace varnok::editor {
namespace fs = std::filesystem;

bool has_directory_part(std::string_view name) { return name.find_first_of("\\/:") != std::string_view::npos; }

// A name with a folder or drive part is tried against search.base alone; a bare name is tried in
// source_path, then in program_dir, and the first hit wins. Blank names and wildcards find
// nothing.
std::optional<fs::path> locate_file(std::string_view written, const FileSearch& search) {
    const std::string name = trim_blanks(written);
    if (name.empty() || name.find_first_of("*?") != std::string::npos) return std::nullopt;
    std::error_code ec;
    // A folder of the same name does not count, so the search goes on to the next directory.
    auto is_file = [&ec](const fs::path& p) { return !fs::is_directory(p, ec); };
    if (has_directory_part(name)) {
        auto found = resolve_path(name, search.base);
        if (found && is_file(*found)) return found;
        return std::nullopt;
    }
    for (const fs::path& dir : {search.source_path, search.program_dir}) {
        if (dir.empty()) continue;
        if (auto found = resolve_path(name, dir); found && is_file(*found)) return found;
    }
    return std::nullopt;
}

std::vector<std::string> split_text_lines(std::string_view text) {
    std::vector<std::string> lines;
    std::size_t start = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '\r' && text[i] != '\n') continue;
        lines.emplace_back(text.substr(start, i - start));
        if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
        start = i + 1;
    }
    // Only a rest after the last line end is added: "a\r\n\nb" gives "a", "" and "b", while "a\n"
    // gives just "a".
    if (start < text.size()) lines.emplace_back(text.substr(start));
    return lines;
}

TextFile read_text_file(const fs::path& file, std::uintmax_t max_size) {
    TextFile out;
    std::error_code ec;
    const auto status = fs::status(file, ec);
    if (!fs::exists(status)) {
        out.status = TextFile::Status::missing;
        out.error = file.string() + " does not exist";
        return out;
    }
    if (!fs::is_regular_file(status)) {
        out.status = TextFile::Status::unreadable;
        out.error = file.string() + " is not a file";
        return out;
    }
    const auto size = fs::file_size(file, ec);
    if (!ec && size > max_size) {
        out.status = TextFile::Status::too_large;
        out.error = file.string() + " is too large (" + std::to_string(size) + " bytes)";
        return out;
    }
    std::ifstream in(file, std::ios::binary);
    if (!in) {
        out.status = TextFile::Status::unreadable;
        out.error = "Cannot read " + file.string() + ": " + std::strerror(errno);
        return out;
    }
    std::string text;
    char buffer[65536];
    // The last, short read sets the fail state but still delivers bytes, so gcount() decides:
    // 70000 bytes arrive as 65536 and then 4464.
    while (in.read(buffer, sizeof buffer) || in.gcount() > 0) {
        text.append(buffer, static_cast<std::size_t>(in.gcount()));
        // The file may grow while it is read (a tool still writing it).
        if (text.size() > max_size) {
            out.status = TextFile::Status::too_large;
            out.error = file.string() + " is too large";
            return out;
        }
    }
    if (in.bad()) {
        out.status = TextFile::Status::unreadable;
        out.error = "Cannot read " + file.string();
        return out;
    }
    out.status = TextFile::Status::ok;
    out.text = std::move(text);
    return out;
}

}  // namespace varnok::editor
