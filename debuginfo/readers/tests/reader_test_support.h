#pragma once
// A loader with the readers installed, over a session whose status lines the tests read.
// The temporary folders, file reading and session come from the debuginfo tests' helpers.
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "debuginfo/loader.h"
#include "debuginfo/readers/reader_host.h"
#include "debuginfo/register_map.h"
#include "debuginfo/store.h"
#include "session_fixture.h"
#include "test_support.h"

namespace varnok::debuginfo::testing {

inline std::filesystem::path readers_fixture(const std::string& name) {
    const char* root = std::getenv("VARNOK_SOURCE_DIR");
    return std::filesystem::path(root ? root : ".") / "debuginfo" / "readers" / "tests" / "fixtures" / name;
}

struct LoaderRig : SessionFixture {
    DebugStore store;
    std::unique_ptr<RegisterMap> registers = make_hcs08_register_map();
    DebugInfoLoader loader{context, store, *registers};
    std::vector<std::string> commands;
    int questions = 0;
    LoadAddressAnswer answer{};

    explicit LoaderRig(ElfReaderOptions elf = ElfReaderOptions::hcs08()) {
        ReaderHost host;
        host.context = &context;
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
};

}  // namespace varnok::debuginfo::testing
