#pragma once
// Writes the fuzz input to the harness's private folder so the reader goes through its real
// file path, then runs the front end's sequence on it.
#include <cstdint>

#include "debuginfo/srec_map_reader.h"
#include "debuginfo/store.h"
#include "scratch_dir.h"

namespace varnok::debuginfo::fuzz {

inline void run_reader(const std::uint8_t* data, std::size_t size, const char* name) {
    static const varnok::fuzz::ScratchDir dir("debuginfo");
    dir.clear();
    dir.write(name, data, size);
    DebugStore store;
    SrecMapReader reader(SrecMapVariant::debugger, dir.path());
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
