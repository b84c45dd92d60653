#pragma once
// A fresh temporary folder per test, removed afterwards with everything in it, and the file
// helpers the tests read and write their files with.
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace varnok::test {

class TempDir {
public:
    // A new, empty folder under the system's temporary folder; aborts when none can be made.
    TempDir();
    // Removes the folder, first giving back the owner's rights a test may have taken away.
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    const std::filesystem::path& path() const { return path_; }
    std::string str() const { return path_.string(); }
    std::filesystem::path operator/(std::string_view name) const { return path_ / name; }

    // Writes `content` (bytes as they are) to a file of the folder, making its folders; the
    // file's path.
    std::filesystem::path write(std::string_view name, std::string_view content = {}) const;
    std::filesystem::path write(std::string_view name, const std::vector<std::uint8_t>& bytes) const;
    // The whole of a file of the folder; empty when it cannot be read.
    std::string read(std::string_view name) const;

private:
    std::filesystem::path path_;
};

// The whole of a file as bytes; empty when it cannot be read.
std::string read_file(const std::filesystem::path& path);
std::vector<std::uint8_t> file_bytes(const std::filesystem::path& path);
// Writes the bytes as they are, replacing the file.
void write_file(const std::filesystem::path& path, std::string_view bytes);
// Copies a file a test made to where people look at it (a screenshot in the build folder),
// whole or not at all: two suites running at once each leave a complete file there and never
// read each other's. False when it could not be copied.
bool publish_file(const std::filesystem::path& from, const std::filesystem::path& to);

// The source tree the tests run from ($VARNOK_SOURCE_DIR, which every test gets; else the
// current folder).
std::filesystem::path source_dir();

} // namespace varnok::test
