#pragma once
// Test support: the committed reference programs of this folder, an image and its manifest.
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <vector>

#include "workload.h"

namespace varnok::sim::coldfire::testing {

struct ReferenceProgram {
    std::vector<std::uint8_t> image;
    std::map<std::string, std::uint32_t> symbols; // load, entry, stack and the result variables
    std::uint32_t at(const std::string& name) const { return symbols.at(name); }
};

inline std::filesystem::path reference_folder() {
    const char* source = std::getenv("VARNOK_SOURCE_DIR");
    return std::filesystem::path(source ? source : ".") / "sim" / "coldfire" / "reference";
}

inline ReferenceProgram load_reference(const std::string& name) {
    ReferenceProgram p;
    std::ifstream bin(reference_folder() / (name + ".bin"), std::ios::binary);
    p.image.assign(std::istreambuf_iterator<char>(bin), {});
    std::ifstream txt(reference_folder() / (name + ".txt"));
    std::string line;
    while (std::getline(txt, line)) {
        const auto eq = line.find('=');
        if (eq != std::string::npos)
            p.symbols[line.substr(0, eq)] = static_cast<std::uint32_t>(std::stoul(line.substr(eq + 1), nullptr, 16));
    }
    return p;
}

// What the workload leaves in memory, computed by the host from the same C code.
inline std::vector<std::uint32_t> host_workload_results() {
    std::vector<std::uint32_t> r(WORKLOAD_RESULTS);
    workload_run(r.data());
    return r;
}

} // namespace varnok::sim::coldfire::testing
