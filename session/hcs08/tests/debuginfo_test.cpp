// HLOAD through the real debug-information loader and map facade.
#include "debuginfo/loader.h"
#include "debuginfo/map_facade.h"
#include "debuginfo/map_file_map.h"
#include "debuginfo/register_map.h"
#include "debuginfo/store.h"
#include "debuginfo/symbol_lookup.h"
#include "session_fixture.h"

namespace varnok::hcs08::testing {
namespace {

// Connects the real loader, symbol lookup and map facade to the command set through an adapter,
// then runs HLOAD on small S-record files written to the test directory. One file is valid and
// must reach target memory; the other has a bad checksum and must leave both memory and debug
// information empty.
class WithLoader : public Hcs08Fixture {
protected:
    WithLoader() {
        // The reader modules have to be registered before the first HLOAD asks the loader to read
        // a file.
        loader.register_reader_modules();
        loader.load_dialog_init();
        cmds.set_debug_info(&adapter);
    }
    // The adapter goes before the command set: the set lets go of it first.
    ~WithLoader() override { cmds.set_debug_info(nullptr); }
    // Members are built in the order declared, and later ones hold references to earlier ones:
    // registers needs register_map, the loader needs the store and context, and the adapter comes
    // last.
    debuginfo::DebugStore store;
    std::unique_ptr<debuginfo::RegisterMap> register_map = debuginfo::make_hcs08_register_map();
    debuginfo::RegisterMap& registers = *register_map;
    debuginfo::SessionDebugContext context{state};
    debuginfo::DebugInfoLoader loader{context, store, registers, debuginfo::LoaderOptions{.diagnostics_dir = dir.path()}};
    debuginfo::MapFileMap map_file{context};
    debuginfo::SymbolLookup lookup{debuginfo::LookupContext{
        store, registers, nullptr, nullptr, [] { return debuginfo::LoadFileType::srec_map; }, {}, {}, {}}};
    debuginfo::MapFacade facade{context, loader, map_file, lookup};
    MapFacadeDebugInfo adapter{facade, loader, store};
};

TEST_F(WithLoader, HloadLoadsAndDownloads) {
    // The checksum is the complement of the byte sum: 06 + 01 + 00 + A6 + 05 + 4C = 1FE, whose low
    // byte FE gives 01.
    dir.write("app.s19", "S1060100A6054C01\nS9030000FC\n");
    const auto out = run("HLOAD app.s19");
    bool loaded = false, downloaded = false;
    for (const auto& l : out) {
        loaded = loaded || l == "File loaded properly.";
        downloaded = downloaded || l == "Downloading object data ... Done.";
    }
    EXPECT_TRUE(loaded);
    EXPECT_TRUE(downloaded);
    EXPECT_EQ(target.peek(0x100), 0xA6);
    EXPECT_EQ(target.peek(0x102), 0x4C);
    EXPECT_TRUE(adapter.debug_info_loaded());
}

TEST_F(WithLoader, FailedLoadLeavesNoDebugInformation) {
    // Same record as the valid file, but ending in 09 where the sum gives 01.
    dir.write("bad.s19", "S1060100A6054C09\n");
    const auto out = run("HLOAD bad.s19");
    // Still zero: a download of the rejected record would have left 0xA6 here.
    EXPECT_EQ(target.peek(0x100), 0);
    EXPECT_FALSE(adapter.debug_info_loaded());
    for (const auto& l : out) EXPECT_NE(l, "File loaded properly.");
}

}  // namespace
}  // namespace varnok::hcs08::testing
