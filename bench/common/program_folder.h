#pragma once
// A private config and runtime folder for the runs of a program a benchmark starts, removed
// with everything in it afterwards.
#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

namespace varnok::bench {

struct ProgramFolder {
    ProgramFolder() {
        char templ[] = "/tmp/varnok_bench_brevik_XXXXXX";
        path = ::mkdtemp(templ);
        std::filesystem::create_directories(path / "cfg");
        std::filesystem::create_directories(path / "run");
        ::chmod((path / "run").c_str(), 0700);
    }
    ~ProgramFolder() {
        std::error_code ec;
        std::filesystem::remove_all(path, ec);
    }
    ProgramFolder(const ProgramFolder&) = delete;
    ProgramFolder& operator=(const ProgramFolder&) = delete;
    std::filesystem::path write(const std::string& name, const std::string& text) const {
        std::ofstream(path / name) << text;
        return path / name;
    }
    std::filesystem::path path;
};

}  // namespace varnok::bench
