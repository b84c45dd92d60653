/*
 * Passes readers' status text, command lines and pointer-size questions to whatever the host has
 * set, with a fallback otherwise, and finds load files on disk.
 */
#include "debuginfo/readers/reader_host.h"

#include "debuginfo/register_map.h"
#include "platform/paths.h"
#include "base/kstring.h"

namespace varnok::debuginfo {

void ReaderHost::status(std::string_view text) const {
    if (context) context->status_line(text);
}

void ReaderHost::run_command(std::string_view line) const {
    if (execute_command_line) execute_command_line(line);
}

int ReaderHost::small_pointer_size() const { return registers ? registers->small_pointer_size() : 2; }
int ReaderHost::large_pointer_size() const { return registers ? registers->large_pointer_size() : 4; }

std::optional<std::filesystem::path> find_load_file(std::string_view name) {
    // A name with a wildcard never counts as a file, nor does an empty one.
    if (name.empty() || name.find_first_of("*?") != std::string_view::npos) return std::nullopt;
    auto p = resolve_path(name);
    // The error_code overload reports a failed check as false instead of throwing.
    std::error_code ec;
    if (!p || !std::filesystem::is_regular_file(*p, ec)) return std::nullopt;
    return p;
}

// file_name keeps the last name tried, so it holds the forced-extension name even when nothing is
// found.
std::optional<std::filesystem::path> locate_load_file(std::string_view load_name, std::string_view extension,
                                                      std::string& file_name) {
    file_name = std::string(load_name);
    if (auto p = find_load_file(load_name)) return p;
    file_name = force_extension(load_name, extension);
    return find_load_file(file_name);
}

}  // namespace varnok::debuginfo
