#pragma once
// Helpers the debug-information tests (and the readers' tests) share: temporary folders
// and fixture paths.
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <vector>

namespace varnok::debuginfo::testing {

inline std::filesystem::path fixture_dir() {
    const char* root = std::getenv("VARNOK_SOURCE_DIR");
    return std::filesystem::path(root ? root : ".") / "debuginfo" / "tests" / "fixtures";
}

inline std::string read_bytes(const std::filesystem::path& p) {
    std::ifstream f(p, std::ios::binary);
    return {std::istreambuf_iterator<char>(f), {}};
}

inline std::vector<std::uint8_t> file_bytes(const std::filesystem::path& p) {
    const std::string b = read_bytes(p);
    return {b.begin(), b.end()};
}

inline void write_bytes(const std::filesystem::path& p, const std::string& b) {
    std::ofstream f(p, std::ios::binary);
    f << b;
}

// A fresh folder removed again at the end of the test.
class TempDir {
public:
    TempDir() {
        std::random_device rd;
        path_ = std::filesystem::temp_directory_path() /
                ("varnok_dbginfo_" + std::to_string(rd()) + std::to_string(rd()));
        std::filesystem::create_directories(path_);
    }
    ~TempDir() {
        std::error_code ec;
        std::filesystem::remove_all(path_, ec);
    }
    const std::filesystem::path& path() const { return path_; }
    std::filesystem::path operator/(const std::string& n) const { return path_ / n; }
    std::string write(const std::string& name, const std::string& bytes) const {
        write_bytes(path_ / name, bytes);
        return (path_ / name).string();
    }
    std::string write(const std::string& name, const std::vector<std::uint8_t>& bytes) const {
        return write(name, std::string(bytes.begin(), bytes.end()));
    }

private:
    std::filesystem::path path_;
};

}  // namespace varnok::debuginfo::testing
