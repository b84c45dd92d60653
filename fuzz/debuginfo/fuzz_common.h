#pragma once
// Writes the fuzz input to a private temporary file so the reader goes through its real
// file path, then runs the front end's sequence on it.
#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>

#include "debuginfo/srec_map_reader.h"
#include "debuginfo/store.h"

namespace varnok::debuginfo::fuzz {

inline void run_reader(const std::uint8_t* data, std::size_t size, const char* name) {
    static const std::filesystem::path dir = [] {
        auto d = std::filesystem::temp_directory_path() / ("varnok_fuzz_" + std::to_string(::getpid()));
        std::filesystem::create_directories(d);
        return d;
    }();
    {
        std::ofstream f(dir / name, std::ios::binary | std::ios::trunc);
        f.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    }
    DebugStore store;
    SrecMapReader reader(SrecMapVariant::debugger, dir);
    ReaderState st;
    st.load_name = name;
    reader.open(st);
    if (st.error_code == 0) {
        for (int guard = 0; guard < 1000000; ++guard) {
            reader.read_object(st);
            if (st.error_code || st.object_data.empty()) break;
            store.PUT_OBJECT_RECORD(st.object_address, st.object_data);
        }
        if (st.error_code == 0) reader.read_debug(st, store);
        reader.error_text(st);
        reader.close(st);
        store.build_trees();
        bool oos;
        store.find_symbol_in_scope("L", 0, LoadFileType::srec_map, oos);
    }
}

}  // namespace varnok::debuginfo::fuzz
