/*
 * Finds the folder that holds the programs: bin in the build tree when the running executable lies
 * inside that tree, otherwise the executable's own folder.
 */
#include "platform/tool_set.h"

#include <system_error>

namespace varnok {
namespace fs = std::filesystem;

namespace {

// Compares whole path components, so /a/bc is not inside /a/b.
bool inside(const fs::path& file, const fs::path& folder) {
    auto f = file.begin();
    for (auto d = folder.begin(); d != folder.end(); ++d, ++f) {
        if (d->empty()) continue;  // a trailing separator
        if (f == file.end() || *f != *d) return false;
    }
    return true;
}

}  // namespace

fs::path running_program_file(const char* argv0) {
    std::error_code ec;
    // The link names the running executable however it was started; argv0 serves only when it
    // cannot be read.
    const fs::path exe = fs::read_symlink("/proc/self/exe", ec);
    if (!ec) return exe;
    return argv0 ? fs::absolute(argv0, ec) : fs::path();
}

std::optional<fs::path> running_build_tree() {
#ifdef VARNOK_BUILD_DIR
    std::error_code ec;
    const fs::path build = fs::weakly_canonical(VARNOK_BUILD_DIR, ec);
    if (ec || build.empty()) return std::nullopt;
    const fs::path exe = fs::weakly_canonical(running_program_file(), ec);
    // Both paths have their symbolic links resolved by now, so they can be compared by component.
    if (ec || !inside(exe, build) || !fs::is_directory(build / "bin", ec)) return std::nullopt;
    return build;
#else
    return std::nullopt;
#endif
}

fs::path programs_folder() {
    if (auto build = running_build_tree()) return *build / "bin";
    return running_program_file().parent_path();
}

}  // namespace varnok
