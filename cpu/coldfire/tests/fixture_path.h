#pragma once
// Where the committed fixtures of these tests live in the source tree.
#include <cstdlib>
#include <filesystem>
#include <string>

namespace varnok::coldfire::test {

inline std::filesystem::path fixture_path(const std::string& relative) {
    const char* root = std::getenv("VARNOK_SOURCE_DIR");
    return std::filesystem::path(root ? root : ".") / "cpu/coldfire/tests/fixtures" / relative;
}

} // namespace varnok::coldfire::test
