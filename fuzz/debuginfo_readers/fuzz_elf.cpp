/*
 * Loads the input as an in-memory ELF image, lets fuzz::run fill a DebugStore from it, then
 * evaluates the location expressions of the stored symbols and type members against a made-up
 * target. The evaluation follows even when the reader reports an error, working on whatever
 * reached the store.
 */
#include "debuginfo/dwarf_eval.h"
#include "debuginfo/readers/elf_reader.h"
#include "debuginfo/target_access.h"
#include "fuzz_run.h"

namespace {
class ZeroTarget final : public varnok::debuginfo::DebugTarget {
public:
    std::uint32_t register_value(std::string_view) override { return 0x1234; }
    // The value depends on the address, so reads of different addresses differ: 0x100 gives
    // 0x5B5A.
    std::uint32_t read_memory(std::uint32_t address, int) override { return address ^ 0x5A5A; }
    bool running() const override { return false; }
};
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace varnok::debuginfo;
    varnok::SessionState session;
    SessionDebugContext context{session};
    auto registers = make_coldfire_register_map();
    ReaderHost host;
    host.context = &context;
    host.registers = registers.get();
    ElfDwarfReader reader(host, ElfReaderOptions::coldfire());
    reader.use_bytes(std::vector<std::uint8_t>(data, data + size));
    DebugStore store;
    fuzz::run(reader, store);
    // Every stored location expression runs through the evaluator as the debugger would.
    ZeroTarget target;
    for (const auto* s : store.symbols_in_order()) {
        if (!s->more) continue;
        // Stays 0 for a symbol without extra info; otherwise the first evaluation's result feeds
        // the second, so their order matters.
        int32_t fb = 0;
        if (const auto* x = find_symbol_extra_info(0, *s))
            fb = eval_dwarf_location(x->bytes, s->more->address_size, 0, false, 0, *registers, target);
        eval_dwarf_location(s->more->more_bytes, s->more->address_size, 0, false, fb, *registers, target);
    }
    for (const auto& t : store.types())
        for (const auto& loc : t.more.member_locations) {
            std::vector<std::uint8_t> b;
            // Keeps the low eight bits of each element, the form the evaluator takes.
            for (auto v : loc) b.push_back(static_cast<std::uint8_t>(v));
            eval_dwarf_location(b, 4, 0x100, true, 0, *registers, target);
        }
    return 0;
}
