/*
 * Reads and writes whole files as unchanged bytes, in binary mode, and builds the path of the
 * fixtures folder.
 */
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
#include "testing/temp_dir.h"

namespace varnok::debuginfo::testing {

inline std::filesystem::path fixture_dir() {
    // Without the variable the path is relative, so the tests must then start in the source root.
    const char* root = std::getenv("VARNOK_SOURCE_DIR");
    return std::filesystem::path(root ? root : ".") / "debuginfo" / "tests" / "fixtures";
}

inline std::string read_bytes(const std::filesystem::path& p) {
    std::ifstream f(p, std::ios::binary);
    // A file that cannot be opened yields an empty string, just as an empty file does.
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

using test::TempDir;

}  // namespace varnok::debuginfo::testing
