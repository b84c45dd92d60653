#pragma once
// A loader with the readers installed, over a session whose status lines the tests read.
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "debuginfo/loader.h"
#include "debuginfo/readers/reader_host.h"
#include "debuginfo/register_map.h"
#include "debuginfo/store.h"
#include "session/core/session_state.h"
#include "session/core/status_output.h"

namespace varnok::debuginfo::testing {

inline std::filesystem::path readers_fixture(const std::string& name) {
    const char* root = std::getenv("VARNOK_SOURCE_DIR");
    return std::filesystem::path(root ? root : ".") / "debuginfo" / "readers" / "tests" / "fixtures" / name;
}

inline std::vector<std::uint8_t> file_bytes(const std::filesystem::path& p) {
    std::ifstream f(p, std::ios::binary);
    return {std::istreambuf_iterator<char>(f), {}};
}

class TempFolder {
public:
    TempFolder() {
        std::random_device rd;
        path_ = std::filesystem::temp_directory_path() / ("varnok_readers_" + std::to_string(rd()) + std::to_string(rd()));
        std::filesystem::create_directories(path_);
    }
    ~TempFolder() {
        std::error_code ec;
        std::filesystem::remove_all(path_, ec);
    }
    std::string write(const std::string& name, const std::string& bytes) const {
        std::ofstream f(path_ / name, std::ios::binary);
        f << bytes;
        return (path_ / name).string();
    }
    std::string write(const std::string& name, const std::vector<std::uint8_t>& bytes) const {
        return write(name, std::string(bytes.begin(), bytes.end()));
    }
    const std::filesystem::path& path() const { return path_; }

private:
    std::filesystem::path path_;
};

struct LoaderRig {
    SessionState session;
    NullStatusSink sink;
    StatusOutput status{session, &sink};
    DebugStore store;
    std::unique_ptr<RegisterMap> registers = make_hcs08_register_map();
    DebugInfoLoader loader{session, store, *registers};
    std::vector<std::string> commands;
    int questions = 0;
    LoadAddressAnswer answer{};

    explicit LoaderRig(ElfReaderOptions elf = ElfReaderOptions::hcs08()) {
        ReaderHost host;
        host.session = &session;
        host.registers = registers.get();
        host.execute_command_line = [this](std::string_view l) { commands.emplace_back(l); };
        host.ask_load_address_field = [this] {
            ++questions;
            return answer;
        };
        install_reader_modules(loader, host, std::move(elf));
        loader.load_dialog_init();
    }
    bool load(const std::string& path) { return loader.load_object_file(path, LoadMode::objects_and_debug); }
    std::vector<std::string> lines() const { return {status.lines().begin(), status.lines().end()}; }
    bool has_line(const std::string& l) const {
        for (const auto& x : status.lines())
            if (x == l) return true;
        return false;
    }
};

}  // namespace varnok::debuginfo::testing
