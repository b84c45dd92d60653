// ColdFire assembler sources: the input up to its first 0 byte is the main file a.asm, the
// next two pieces the files b.inc and c.inc it may include. The option letters change with
// the input's length so listings with expanded macros and includes, MAP files, S-records
// and Intel hex all run. Whatever the source, the run ends; when it succeeds with S-records,
// they and the MAP file read without an error in the debugger's reader.
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "assembler/coldfire/assembler.h"
#include "debuginfo/srec_map_reader.h"
#include "debuginfo/store.h"
#include "fuzz_input.h"
#include "scratch_dir.h"

namespace {

void check_output_reads(const std::filesystem::path& dir) {
    using namespace varnok::debuginfo;
    DebugStore store;
    SrecMapReader reader(SrecMapVariant::debugger, dir);
    ReaderState st;
    st.load_name = "a";
    reader.open(st);
    if (st.error_code) return;  // nothing written (no code, or only an error file)
    for (int guard = 0; guard < 1000000; ++guard) {
        reader.read_object(st);
        if (st.error_code) std::abort();
        if (st.object_data.empty()) break;
        store.PUT_OBJECT_RECORD(st.object_address, st.object_data);
    }
    reader.read_debug(st, store);
    if (st.error_code) std::abort();
    reader.close(st);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace varnok::asmcf;
    static const varnok::fuzz::ScratchDir dir("assembler_cf");
    // INCLUDE names resolve against the current folder, as from a shell.
    static const bool here = ::chdir(dir.path().c_str()) == 0;
    if (!here) std::abort();
    dir.clear();
    const auto pieces = varnok::fuzz::split_input(varnok::fuzz::as_text(data, size), '\0', 3);
    const char* names[] = {"a.asm", "b.inc", "c.inc"};
    for (std::size_t i = 0; i < pieces.size(); ++i) dir.write(names[i], pieces[i]);

    // The third variant writes Intel hex, which the debugger's S-record reader does not take.
    static const std::vector<std::vector<std::string>> variants = {
        {"L", "S", "D", "M", "I"},
        {"S", "D"},
        {"L", "H", "D", "M"},
    };
    const std::size_t variant = size % variants.size();
    std::vector<std::string> args = {(dir.path() / "a.asm").string()};
    for (const auto& o : variants[variant]) args.push_back(o);
    args.push_back("Q");
    args.push_back("^");
    ProgressView view;
    RunHooks hooks;
    hooks.clock = [] { return DateTime{2024, 2, 29, 23, 59, 58}; };
    const RunResult r = run_assembly(args, view, hooks);
    if (r.outcome == RunResult::Outcome::success && variant != 2) check_output_reads(dir.path());
    return 0;
}
