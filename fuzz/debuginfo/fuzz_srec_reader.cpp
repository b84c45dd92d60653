/*
 * Passes each input to run_reader under the load name f.s19.
 */
#include "fuzz_common.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    varnok::debuginfo::fuzz::run_reader(data, size, "f.s19");
    return 0;
}
