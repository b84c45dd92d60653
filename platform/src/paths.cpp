/*
 * Turns path names as users and settings spell them, with backslashes, a drive letter or the wrong
 * letter case, into paths of entries on this system. Names are first normalized and split into
 * elements; resolve_path() then looks for what exists, while resolve_output_path() also accepts a
 * last element that is not there yet. AppPaths builds on both: reading looks in the config folder
 * before the data folder, writing goes to the config folder. Lookups report failure as an empty
 * optional, not by throwing on a missing entry.
 */
#include "platform/paths.h"

#include "platform/text.h"
#include "platform/tool_set.h"

#include <cstdlib>
#include <pwd.h>
#include <system_error>
#include <unistd.h>
#include <vector>

namespace varnok {
namespace fs = std::filesystem;

// Scans from the end, so the part after the last delimiter is returned. A name that ends in a
// delimiter gives an empty part, and one without a delimiter comes back whole.
std::string_view file_name_part(std::string_view name) {
    for (std::size_t i = name.size(); i > 0; --i)
        if (is_name_delimiter(name[i - 1])) return name.substr(i);
    return name;
}

// A dot counts only inside the file name: in "a.b/c", with '/' as a delimiter, the name starts at
// 4 and the last dot is at 1, so there is no extension. A leading dot does count, so ".profile"
// gives 0.
std::size_t extension_dot(std::string_view name) {
    const std::size_t start = name.size() - file_name_part(name).size();
    const std::size_t dot = name.rfind('.');
    return dot != std::string_view::npos && dot >= start ? dot : std::string_view::npos;
}

// "name" and "name." both give an empty view; call extension_dot() to tell them apart.
std::string_view extension_part(std::string_view name) {
    const std::size_t dot = extension_dot(name);
    return dot == std::string_view::npos ? std::string_view() : name.substr(dot + 1);
}

namespace {

bool entry_exists(const fs::path& p) {
    std::error_code ec;
    // A dangling symbolic link still names an entry; opening it will report the problem.
    return fs::exists(fs::symlink_status(p, ec));
}

// Empty elements are dropped: "/a//b/" gives "a" and "b". The leading slash is lost here too,
// which is why start_folder() looks at the normalized text instead.
std::vector<std::string> split_elements(std::string_view normalized) {
    std::vector<std::string> parts;
    std::size_t start = 0;
    while (start <= normalized.size()) {
        std::size_t slash = normalized.find('/', start);
        if (slash == std::string_view::npos) slash = normalized.size();
        if (slash > start) parts.emplace_back(normalized.substr(start, slash - start));
        start = slash + 1;
    }
    return parts;
}

// `dir` followed by `name` as the walk below spells it.
fs::path joined(const fs::path& dir, const std::string& name) {
    if (name == ".") return dir;
    // ".." stays in the path instead of cancelling the element before it, because after a symbolic
    // link the system takes it from the link's target.
    if (name == "..") return dir.empty() ? fs::path("..") : dir / "..";
    return dir / name;
}

// The entry of `dir` named `name`: exact, else the single case-insensitive match.
std::optional<fs::path> find_element(const fs::path& dir, const std::string& name) {
    // Returned without a look at the disk; the callers check the finished path or folder
    // themselves.
    if (name == "." || name == "..") return joined(dir, name);
    const fs::path exact = dir / name;
    if (entry_exists(exact)) return exact;
    std::error_code ec;
    // An empty `dir` stands for the current folder. Only the listing needs "."; the result is
    // built from `dir` again and so gets no "./" in front.
    fs::directory_iterator it(dir.empty() ? fs::path(".") : dir, ec);
    if (ec) return std::nullopt;
    std::optional<fs::path> found;
    for (; it != fs::directory_iterator(); it.increment(ec)) {
        if (ec) return std::nullopt;
        const std::string entry = it->path().filename().string();
        if (!text::iequals(entry, name)) continue;
        if (found) return std::nullopt; // ambiguous: "readme" and "README" and asked "ReadMe"
        found = dir / entry;
    }
    return found;
}

// A leading slash makes `base` irrelevant.
fs::path start_folder(std::string_view normalized, const fs::path& base) {
    if (!normalized.empty() && normalized.front() == '/') return fs::path("/");
    return base;
}

} // namespace

// Drops a drive letter and turns backslashes round: "C:\Data\x.ini" becomes "/Data/x.ini", and
// "c:x.ini" becomes the relative "x.ini".
std::string normalize_separators(std::string_view path) {
    if (path.size() >= 2 && path[1] == ':' &&
        ((path[0] >= 'A' && path[0] <= 'Z') || (path[0] >= 'a' && path[0] <= 'z')))
        path.remove_prefix(2);
    std::string out(path);
    for (char& c : out)
        if (c == '\\') c = '/';
    return out;
}

std::optional<fs::path> resolve_path(std::string_view path, const fs::path& base) {
    const std::string normalized = normalize_separators(path);
    if (normalized.empty()) return std::nullopt;
    const std::vector<std::string> elements = split_elements(normalized);
    // A path spelled as it is on disk (the usual case: settings read key by key) takes one
    // look: when the whole path exists, every folder on the way exists under its exact name,
    // which the walk below takes before any case-insensitive match.
    fs::path exact = start_folder(normalized, base);
    for (const std::string& element : elements) exact = joined(exact, element);
    // `exact` is empty when `base` is empty and the elements are all "."; the end of the walk
    // answers that case with ".".
    if (!exact.empty() && entry_exists(exact)) return exact;
    fs::path current = start_folder(normalized, base);
    for (const std::string& element : elements) {
        auto next = find_element(current, element);
        if (!next) return std::nullopt;
        current = std::move(*next);
    }
    if (current.empty()) return fs::path(".");
    // Still needed after the walk, since find_element() passes "." and ".." through unchecked.
    if (!entry_exists(current)) return std::nullopt;
    return current;
}

std::optional<fs::path> resolve_output_path(std::string_view path, const fs::path& base) {
    const std::string normalized = normalize_separators(path);
    // A trailing slash names a folder, not a file. Past this test there is at least one element,
    // which elements.back() below relies on.
    if (normalized.empty() || normalized.back() == '/') return std::nullopt;
    // An existing entry keeps its spelling on disk: writing "Setup.INI" beside "setup.ini" reuses
    // the latter instead of adding a second file.
    if (auto existing = resolve_path(path, base)) return existing;
    std::vector<std::string> elements = split_elements(normalized);
    const std::string last = elements.back();
    if (last == "." || last == "..") return std::nullopt;
    elements.pop_back();
    fs::path folder = start_folder(normalized, base);
    // Only the last element may be missing. The folders before it must be found, and none is
    // created.
    for (const std::string& element : elements) {
        auto next = find_element(folder, element);
        if (!next) return std::nullopt;
        folder = std::move(*next);
    }
    std::error_code ec;
    if (!folder.empty() && !fs::is_directory(folder, ec)) return std::nullopt;
    return folder / last;
}

bool names_device_or_pipe(std::string_view path, const fs::path& base) {
    const auto found = resolve_path(path, base);
    if (!found) return false;
    std::error_code ec;
    // status() follows symbolic links, so a link to a device counts as the device.
    const auto type = fs::status(*found, ec).type();
    return !ec && (type == fs::file_type::character || type == fs::file_type::block || type == fs::file_type::fifo ||
                   type == fs::file_type::socket);
}

AppPaths::AppPaths(fs::path config_dir, fs::path data_dir)
    : config_dir_(std::move(config_dir)), data_dir_(std::move(data_dir)) {}

namespace {

// An unset variable and an empty one look the same to the callers.
std::string env(const char* name) {
    const char* v = std::getenv(name);
    return v ? std::string(v) : std::string();
}

fs::path home_folder() {
    std::string home = env("HOME");
    if (!home.empty()) return home;
    if (const passwd* pw = ::getpwuid(::getuid()); pw && pw->pw_dir) return pw->pw_dir;
    return fs::temp_directory_path();
}

bool is_folder(const fs::path& p) {
    std::error_code ec;
    return !p.empty() && fs::is_directory(p, ec);
}

} // namespace

// The override variables are taken as they stand, without "varnok" added. For the config folder
// XDG_CONFIG_HOME comes next, then ".config" in the home folder.
AppPaths AppPaths::from_environment() {
    fs::path config;
    if (std::string v = env("VARNOK_CONFIG_DIR"); !v.empty()) {
        config = v;
    } else if (std::string x = env("XDG_CONFIG_HOME"); !x.empty() && x.front() == '/') {
        config = fs::path(x) / "varnok"; // relative values are invalid by the XDG rules
    } else {
        config = home_folder() / ".config" / "varnok";
    }

    fs::path data;
    if (std::string v = env("VARNOK_DATA_DIR"); !v.empty()) {
        data = v;
    } else {
        // A program run from its build folder reads the source tree's data, never an older
        // install's. An installed program finds its share folder beside its bin folder,
        // wherever the prefix was moved; then the configured prefix; then the source tree.
        std::error_code ec;
        const fs::path exe = running_program_file();
        // Two levels up from the program file: "/opt/v/bin/tool" gives "/opt/v/share/varnok".
        const fs::path beside = exe.empty() ? fs::path() : exe.parent_path().parent_path() / "share" / "varnok";
        const bool in_build_tree = running_build_tree().has_value();
        if (!in_build_tree && is_folder(beside)) {
            data = beside;
#ifdef VARNOK_INSTALL_DATA_DIR
        } else if (!in_build_tree && is_folder(VARNOK_INSTALL_DATA_DIR)) {
            data = VARNOK_INSTALL_DATA_DIR;
#endif
        } else {
#ifdef VARNOK_SOURCE_DATA_DIR
            data = VARNOK_SOURCE_DATA_DIR;
#else
            data = fs::current_path(ec) / "data";
#endif
        }
    }
    return AppPaths(std::move(config), std::move(data));
}

// The config folder is asked first, so a file there hides one of the same name in the data folder.
// An absolute name skips both.
std::optional<fs::path> AppPaths::find_readable(std::string_view name) const {
    const std::string normalized = normalize_separators(name);
    if (normalized.empty()) return std::nullopt;
    if (normalized.front() == '/') return resolve_path(name);
    if (auto p = resolve_path(name, config_dir_)) return p;
    return resolve_path(name, data_dir_);
}

// Creates the config folder first, because resolve_output_path() refuses a folder that is missing.
// A name it cannot resolve is joined as spelled, so the caller gets a path either way.
fs::path AppPaths::writable(std::string_view name) const {
    std::error_code ec;
    fs::create_directories(config_dir_, ec);
    if (auto p = resolve_output_path(name, config_dir_)) return *p;
    return config_dir_ / normalize_separators(name);
}

} // namespace varnok
