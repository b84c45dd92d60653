#pragma once
// The system folders a utility looks at, all under one root: "/" normally, a test's fake
// tree, or a mounted system image (the programs' --root option).
#include <filesystem>

namespace varnok::utilities {

struct SystemRoot {
    std::filesystem::path root = "/";

    std::filesystem::path under(const std::filesystem::path& absolute) const {
        return root / absolute.relative_path();
    }
    std::filesystem::path proc() const { return under("/proc"); }
    std::filesystem::path dev() const { return under("/dev"); }
    std::filesystem::path sys() const { return under("/sys"); }
    // Where the kernel lists its parallel ports.
    std::filesystem::path parport_proc() const { return under("/proc/sys/dev/parport"); }
};

} // namespace varnok::utilities
