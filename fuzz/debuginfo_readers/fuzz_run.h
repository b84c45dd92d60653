#pragma once
// Runs one reader module over fuzzer bytes the way the loader does: probe, open, every
// object record, debug information, close; then walks what the store holds.
#include <cstdint>
#include <vector>

#include "debuginfo/reader_module.h"
#include "debuginfo/register_map.h"
#include "debuginfo/store.h"
#include "base/session_state.h"

namespace varnok::debuginfo::fuzz {

template <class Reader>
void run(Reader& reader, DebugStore& store) {
    ReaderState state;
    state.load_name = "fuzz.input";
    reader.probe(state);
    reader.close(state);
    if (state.error_code) return;
    reader.open(state);
    if (state.error_code) return;
    for (int i = 0; i < 1 << 20; ++i) {
        reader.read_object(state);
        if (state.error_code || state.object_data.empty()) break;
        store.PUT_OBJECT_RECORD(state.object_address, state.object_data);
    }
    if (!state.error_code) reader.read_debug(state, store);
    reader.error_text(state);
    reader.close(state);
    store.build_trees();
    volatile std::size_t n = 0;
    for (const auto* l : store.lines_in_order()) n = n + static_cast<std::size_t>(l->line);
    for (const auto* s : store.symbols_in_order()) n = n + s->name.size();
    for (const auto& t : store.types()) n = n + t.more.names.size();
}

}  // namespace varnok::debuginfo::fuzz
