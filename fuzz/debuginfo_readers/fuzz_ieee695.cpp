#include "debuginfo/readers/ieee695_reader.h"
#include "fuzz_run.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace varnok::debuginfo;
    varnok::SessionState session;
    SessionDebugContext context{session};
    ReaderHost host;
    host.context = &context;
    Ieee695Reader reader(host);
    reader.use_bytes(std::vector<std::uint8_t>(data, data + size));
    DebugStore store;
    // The probe of this module is its open; run() covers both.
    fuzz::run(reader, store);
    return 0;
}
