#include "debuginfo/map_file_map.h"
#include "fuzz_common.h"
#include "base/session_state.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // Reader module 1 (LOAD/HLOADMAP) and the LOADMAP path read the same bytes.
    varnok::debuginfo::fuzz::run_reader(data, size, "f.map");
    varnok::SessionState session;
    varnok::debuginfo::SessionDebugContext context{session};
    varnok::debuginfo::MapFileMap map(context);
    map.load_map_bytes("f.map", std::string_view(reinterpret_cast<const char*>(data), size));
    map.label_to_address("L");
    return 0;
}
