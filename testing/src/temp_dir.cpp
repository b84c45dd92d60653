/*
 * Makes a uniquely named folder for each object and deletes the tree in the destructor. The member
 * functions add the folder's path and pass the work to the free read_file() and write_file(),
 * which use binary mode and report no failure. ProgramFolder only adds subfolders, which go with
 * its base's cleanup.
 */
#include "testing/program_folder.h"
#include "testing/temp_dir.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <system_error>

namespace varnok::test {
namespace fs = std::filesystem;

TempDir::TempDir() {
    std::string pattern = (fs::temp_directory_path() / "varnok-test-XXXXXX").string();
    // mkdtemp() replaces the X's in place, so it needs a writable buffer, which then holds the
    // real path.
    if (!::mkdtemp(pattern.data())) std::abort();
    path_ = pattern;
}

// Each subfolder gets its rights back before the iterator steps into it. Errors go into ec instead
// of being thrown from a destructor.
TempDir::~TempDir() {
    std::error_code ec;
    // A test that made a folder read-only to see a write fail would otherwise leave it behind.
    for (auto it = fs::recursive_directory_iterator(path_, ec); !ec && it != fs::recursive_directory_iterator();
         it.increment(ec))
        if (it->is_directory(ec)) fs::permissions(it->path(), fs::perms::owner_all, fs::perm_options::add, ec);
    fs::permissions(path_, fs::perms::owner_all, fs::perm_options::add, ec);
    fs::remove_all(path_, ec);
}

fs::path TempDir::write(std::string_view name, std::string_view content) const {
    const fs::path p = path_ / name;
    std::error_code ec;
    fs::create_directories(p.parent_path(), ec);
    write_file(p, content);
    return p;
}

fs::path TempDir::write(std::string_view name, const std::vector<std::uint8_t>& bytes) const {
    return write(name, std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
}

std::string TempDir::read(std::string_view name) const { return read_file(path_ / name); }

std::string read_file(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

std::vector<std::uint8_t> file_bytes(const fs::path& path) {
    const std::string bytes = read_file(path);
    return {bytes.begin(), bytes.end()};
}

void write_file(const fs::path& path, std::string_view bytes) {
    std::ofstream(path, std::ios::binary | std::ios::trunc).write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

bool publish_file(const fs::path& from, const fs::path& to) {
    // The partial file sits beside the target because a rename replaces in one step only within
    // one file system; the process id keeps concurrent suites apart.
    const fs::path part = to.string() + "." + std::to_string(::getpid()) + ".part";
    std::error_code ec;
    if (!fs::copy_file(from, part, fs::copy_options::overwrite_existing, ec)) return false;
    fs::rename(part, to, ec);  // replaces the file in one step
    if (!ec) return true;
    fs::remove(part, ec);
    return false;
}

// The base has already made path(). The chmod sets run/ to 0700 whatever the umask left.
ProgramFolder::ProgramFolder() {
    fs::create_directories(path() / "cfg");
    fs::create_directories(path() / "run");
    ::chmod((path() / "run").c_str(), 0700);
}

fs::path source_dir() {
    const char* dir = std::getenv("VARNOK_SOURCE_DIR");
    return dir ? fs::path(dir) : fs::path(".");
}

} // namespace varnok::test
