/*
 * Turns file names as written in project files into paths usable here, accepting either kind of
 * separator. When nothing can be resolved the functions return usable text rather than an error,
 * so callers need no failure branch.
 */
#include "editor/project_paths.h"

#include <system_error>

#include "base/kstring.h"
#include "editor/files.h"
#include "platform/paths.h"

namespace varnok::editor {
namespace fs = std::filesystem;

namespace {

// A drive letter such as "C:" makes a name absolute through its colon; an empty name counts as
// relative.
bool is_relative_name(std::string_view name) {
    if (name.empty()) return true;
    if (name.front() == '/' || name.front() == '\\') return false;
    return name.find(':') == std::string_view::npos;
}

// The candidate with "..", "." and doubled separators folded away.
std::string expanded(const fs::path& p) { return p.lexically_normal().string(); }

}  // namespace

// In project folder /work/proj, "../src/a.c" becomes /work/src/a.c if that path resolves.
// Otherwise the name comes back exactly as written, with its own separators.
std::string resolve_project_path(std::string_view written, const fs::path& project_path) {
    if (trim_blanks(written).empty()) return std::string(written);
    const std::string name = normalize_separators(written);
    if (is_relative_name(written)) {
        const std::string candidate = expanded(project_path / name);
        if (auto found = resolve_output_path(candidate)) return found->string();
        return std::string(written);
    }
    // An absolute name is touched only when it contains "..".
    if (name.find("..") != std::string::npos) {
        const std::string candidate = expanded(fs::path(name));
        if (auto found = resolve_output_path(candidate)) return found->string();
    }
    return std::string(written);
}

// The fallback lets the name of a file that does not exist yet pass through with just its
// separators normalized.
std::string native_path(std::string_view name) {
    if (auto found = resolve_path(name)) return found->string();
    return normalize_separators(name);
}

// The separator goes inside a closing quote, so "/my dir" in quotes becomes "/my dir/" in quotes.
// Empty text stays empty, so that it does not turn into the root folder.
std::string add_backslash_keep_quote(std::string_view folder) {
    std::string text(folder);
    if (text.empty()) return text;
    const bool quoted = text.back() == '"';
    if (quoted) text.pop_back();
    if (text.empty() || (text.back() != '/' && text.back() != '\\')) text.push_back('/');
    if (quoted) text.push_back('"');
    return text;
}

}  // namespace varnok::editor
