#include <string>

#include "debuginfo/readers/imagecraft_reader.h"
#include "fuzz_run.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace varnok::debuginfo;
    varnok::SessionState session;
    SessionDebugContext context{session};
    ReaderHost host;
    host.context = &context;
    int commands = 0;
    host.execute_command_line = [&](std::string_view) { ++commands; };
    ImageCraftReader reader(host);
    // Most inputs would fail the header; give most of them a valid one so the records run.
    std::string text(reinterpret_cast<const char*>(data), size);
    if (size > 0 && (data[0] & 1)) text = "IMAGECRAFT DEBUG FORMAT\nVERSION 1.1\nCPU HC08\n" + text.substr(1);
    reader.use_bytes(text);
    DebugStore store;
    fuzz::run(reader, store);
    return 0;
}
