/*
 * Ties a scratch folder on disk to one object's lifetime: the constructor makes it, write() and
 * operator/ give paths under it, and the destructor deletes the whole tree. Copying is off because
 * two owners would delete the same folder.
 */
#pragma once
// A fresh temporary folder per test, removed afterwards.
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>

namespace varnok::test {

class TempDir {
public:
    TempDir() {
        std::string templ = (std::filesystem::temp_directory_path() / "varnok-test-XXXXXX").string();
        // mkdtemp fills in the six X's inside the buffer itself, so path_ can be taken from it
        // only afterwards.
        if (!::mkdtemp(templ.data())) std::abort();
        path_ = templ;
    }
    ~TempDir() {
        std::error_code ec;
        // A test may have removed its own rights to the folder, and remove_all could then not
        // empty it.
        std::filesystem::permissions(path_, std::filesystem::perms::owner_all,
                                     std::filesystem::perm_options::add, ec);
        std::filesystem::remove_all(path_, ec);
    }
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    const std::filesystem::path& path() const { return path_; }
    std::filesystem::path operator/(std::string_view name) const { return path_ / name; }

    // Create a file (and its folders) with the given content.
    std::filesystem::path write(std::string_view name, std::string_view content = {}) const {
        const auto p = path_ / name;
        std::filesystem::create_directories(p.parent_path());
        std::ofstream(p, std::ios::binary) << content;
        return p;
    }

private:
    std::filesystem::path path_;
};

inline std::string read_file(const std::filesystem::path& p) {
    std::ifstream in(p, std::ios::binary);
    // A file that cannot be opened reads as an empty string.
    return std::string(std::istreambuf_iterator<char>(in), {});
}

} // namespace varnok::test
