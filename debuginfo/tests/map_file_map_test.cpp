/*
 * Feeds MAP files as byte strings to MapFileMap and checks label and address lookup, source lines,
 * user symbols and the rows handed to the windows. FakeHost plays the window side: a test presets
 * its answers, calls the map and reads back what the map stored there. Entries come from
 * load_map_bytes(), while user symbols are kept beside them and win over them. For damaged input
 * the printed line, the loaded flag and the entry count are compared.
 */
#include "debuginfo/map_file_map.h"

#include <gtest/gtest.h>

#include "debuginfo/map_writer.h"
#include "session_fixture.h"
#include "test_support.h"

namespace varnok::debuginfo {
namespace {

using testing::TempDir;

// Arrays are indexed by window number, 0 to 2. A row of -1 means that nothing is selected, and
// module 0 that no source file is set, as modules count from 1.
struct FakeHost : MapHost {
    int rows[3] = {-1, -1, -1};
    int modules[3] = {0, 0, 0};
    std::uint32_t base[3] = {0, 0, 0};
    std::vector<BreakpointInfo> bps;
    std::vector<std::string> bp_rows, pick_rows, shown_rows, shown_names;
    // Left empty, it acts as a pick list closed without a choice.
    std::optional<std::size_t> pick_answer;
    std::string search_path;
    int selected_row(int w) override { return rows[w]; }
    int source_module(int w) override { return modules[w]; }
    void set_source_module(int w, int m) override { modules[w] = m; }
    void set_base_address(int w, std::uint32_t a) override { base[w] = a; }
    std::optional<std::size_t> pick(std::string_view, const std::vector<std::string>& r) override {
        pick_rows = r;
        return pick_answer;
    }
    std::vector<BreakpointInfo>* breakpoints() override { return &bps; }
    void set_breakpoint_rows(std::vector<std::string> r) override { bp_rows = std::move(r); }
    void show_symbol_pick_list(std::vector<std::string> r, std::vector<std::string> n) override {
        shown_rows = std::move(r);
        shown_names = std::move(n);
    }
    std::string source_path() override { return search_path; }
};

// The map receives the address of host, so host is declared first and also outlives it.
struct Fixture : testing::SessionFixture {
    FakeHost host;
    MapFileMap map{context, &host};
};

// Entries are address, file number, line, name. The list mixes a line with a label, a line alone,
// a label alone at that same address 0x8002, a name of 22 characters and a symbol without a line.
std::string sample() {
    return build_map_file({"main.asm", "sub.inc"},
                          {{0x8000, 1, 1, "START"},
                           {0x8002, 1, 2, ""},
                           {0x8002, 0, 0, "HIDDEN"},
                           {0x8004, 2, 1, "A_LABEL_LONGER_THAN_16"},
                           {0x0080, 0, 0, "RAMVAR"}});
}

TEST(MapFileMap, LoadsEntriesInFileOrderWithProgress) {
    Fixture f;
    f.map.load_map_bytes("t.map", sample());
    ASSERT_TRUE(f.map.map_loaded());
    EXPECT_EQ(f.map.entries().size(), 5u);
    EXPECT_EQ(f.lines().back(), "Loading map file with 5 entries ... MAP file Loaded.");
    EXPECT_EQ(f.context.source_files().entry(2).name, "sub.inc");
    EXPECT_EQ(f.map.label_to_address("START"), 0x8000u);
    EXPECT_EQ(f.map.address_to_label(0x8002), "8002") << "a line-only entry hides the later label";
    EXPECT_EQ(f.map.address_to_label(0x80), "RAMVAR");
    // The query begins with a stored name but is longer; a common start is not a match.
    EXPECT_EQ(f.map.label_to_address("A_LABEL_LONGER_THAN_16_AND_MORE"), std::nullopt);
    EXPECT_EQ(f.map.label_to_address("nothing"), std::nullopt);
}

TEST(MapFileMap, DamagedAndSpecialFiles) {
    std::string bad_magic = sample();
    bad_magic[0] = 'X';
    std::string zero = sample();
    // Bytes 27 and 28 hold the entry count, high byte first, and byte 29 the file count. Changing
    // byte 28 alone to 2 or 9 therefore gives counts below and above the five entries present.
    zero[27] = zero[28] = 0;
    std::string fewer = sample();
    fewer[28] = 2;
    std::string more = sample();
    more[28] = 9;
    struct Case {
        const char* what;
        std::string bytes;
        bool loaded;
        std::size_t entries;
        std::string last_line;
    };
    // A header cut before byte 30 is invalid, but later damage is tolerated: with a cut entry or
    // too high a count, the complete entries stay and the map counts as loaded. A count of 0
    // leaves it not loaded, although the header is valid.
    const std::vector<Case> cases = {
        {"27 bytes", sample().substr(0, 27), false, 0, "Invalid map file : t.map"},
        // Magic text, end-of-text mark and half the entry count: nothing past byte 27 to read.
        {"28 bytes", std::string(kMapMagic) + std::string("\x1A\x00", 2), false, 0, "Invalid map file : t.map"},
        {"header without its file count", sample().substr(0, 29), false, 0, "Invalid map file : t.map"},
        {"header only", sample().substr(0, 30), true, 0, " MAP file Loaded."},
        {"wrong magic", bad_magic, false, 0, "Invalid map file : t.map"},
        {"count 0", zero, false, 0, "Loading map file with 0 entries ...Empty."},
        {"count smaller", fewer, true, 2, "Loading map file with 2 entries ... MAP file Loaded."},
        {"count larger", more, true, 5, "Loading map file with 9 entries ... MAP file Loaded."},
        {"cut inside an entry", sample().substr(0, sample().size() - 3), true, 4, " MAP file Loaded."},
        {"file name of 81 characters", build_map_file({std::string(81, 'F')}, {{1, 1, 1, "X"}}), true, 0,
         " MAP file Loaded."},
        {"file name of 80 characters", build_map_file({std::string(80, 'F')}, {{1, 1, 1, "X"}}), true, 1,
         "Loading map file with 1 entries ... MAP file Loaded."},
        {"older variant, unknown type", std::string("Ixxx debug file\x1A", 16) + std::string(20, ' '), false, 0,
         "Invalid File : MAP Load aborted"},
    };
    for (const auto& c : cases) {
        Fixture f;
        std::string bytes = c.bytes;
        if (std::string(c.what) == "file name of 81 characters") {
            // The writer never writes such a name; make the file by hand.
            bytes = std::string(kMapMagic) + "\x1A" + std::string("\x00\x01\x01", 3) + std::string(81, 'F') +
                    std::string("\0\1\0\0\0\1\0\1X\0", 10);
        }
        f.map.load_map_bytes("t.map", bytes);
        EXPECT_EQ(f.map.map_loaded(), c.loaded) << c.what;
        EXPECT_EQ(f.map.entries().size(), c.entries) << c.what;
        EXPECT_EQ(f.lines().back(), c.last_line) << c.what;
        if (std::string(c.what).starts_with("file name of 81")) {
            // The abort message is a line of its own before the final one, and the map still
            // counts as loaded, with no entries.
            EXPECT_TRUE(f.has_line("Loading map file with 1 entries ...BAD MAP FILE, LOADMAP ABORTED"));
        }
    }
}

TEST(MapFileMap, OlderVariantWrittenByOurAssemblerLoads) {
    Fixture f;
    auto w = MapFileWriter::in_memory(MapVariant::older, "");
    w.write_older_symbol("ALPHA", 0x1234);
    w.write_older_symbol("BETA", 0xFFFF);
    // Completes the output, so it comes before bytes() is handed to the map.
    w.finish();
    f.map.load_map_bytes("o.map", w.bytes());
    ASSERT_TRUE(f.map.map_loaded());
    EXPECT_EQ(f.lines().back(), "MAP file Loaded.");
    EXPECT_EQ(f.map.label_to_address("BETA"), 0xFFFFu);
}

TEST(MapFileMap, UserSymbolsWinAndNewestFirst) {
    Fixture f;
    f.map.load_map_bytes("t.map", sample());
    f.map.add_user_symbol("START", 0x9000);
    f.map.add_user_symbol("START", 0x9100);
    // The newest definition wins over the older user symbol and over START at 0x8000 in the file.
    EXPECT_EQ(f.map.label_to_address("START"), 0x9100u);
    f.map.add_user_symbol("MINE", 0x8000);
    EXPECT_EQ(f.map.address_to_label(0x8000), "MINE");
    // A mask of 20 bits makes addresses print with five hex digits, here and in the listing below.
    f.session.set_parameter_mask(0xFFFFF);
    EXPECT_EQ(f.map.address_to_label(0x1234), "01234");
    f.map.add_user_symbol("A_VERY_LONG_USER_NAME", 0x42);
    ASSERT_TRUE(f.map.list_user_symbols());
    auto lines = f.lines();
    // The listing runs from newest to oldest, two symbols to a line. A name is cut to 16
    // characters, and a \x04 marks the cut.
    EXPECT_EQ(lines[lines.size() - 2], "A_VERY_LONG_USER\x04 $00042             MINE  $08000");
    EXPECT_EQ(lines.back(), "           START  $09100            START  $09000");
    EXPECT_TRUE(f.map.clear_user_symbols());
    // With no user symbols left, both clearing and listing report false.
    EXPECT_FALSE(f.map.clear_user_symbols());
    EXPECT_FALSE(f.map.list_user_symbols());
}

TEST(MapFileMap, SourceLinesNeedTheSourceFileOnDisk) {
    Fixture f;
    TempDir src, other;
    // The map says main.asm; the lookup below still finds this file, so case does not matter.
    src.write("MAIN.ASM", "x");
    other.write("sub.inc", "x");
    f.map.load_map_bytes("t.map", sample());
    f.map.set_source_directory(src.path().string());
    MapQueryResult r;
    EXPECT_TRUE(f.map.find_source_line(0x8000, r));
    EXPECT_EQ(r.line, 1);
    EXPECT_FALSE(f.map.find_source_line(0x8004, r)) << "sub.inc is elsewhere";
    EXPECT_EQ(r.address, 0x8004u) << "the entry stays in the result";
    // The host's search path is asked at query time, so sub.inc is found without loading the map
    // again.
    f.host.search_path = other.path().string();
    EXPECT_TRUE(f.map.find_source_line(0x8004, r));
    EXPECT_FALSE(f.map.find_source_line(0x80, r)) << "symbol-only entry";
}

TEST(MapFileMap, WindowsModulesAndBreakpoints) {
    Fixture f;
    f.map.load_map_bytes("t.map", sample());
    f.host.modules[1] = 1;
    f.host.rows[1] = 1;
    MapQueryResult r;
    ASSERT_TRUE(f.map.query_selected_line(r));
    EXPECT_EQ(r.address, 0x8002u);
    EXPECT_TRUE(f.map.goto_module_line(1, 0));
    EXPECT_EQ(f.host.base[1], 0x8000u);
    EXPECT_FALSE(f.map.goto_module_line(1, -1));
    // The pick list counts from 0 and modules from 1, so answer 1 selects module 2, sub.inc.
    f.host.pick_answer = 1;
    ASSERT_TRUE(f.map.select_source_module(2));
    EXPECT_EQ(f.host.pick_rows, (std::vector<std::string>{"main.asm", "sub.inc"}));
    EXPECT_EQ(f.host.modules[2], 2);
    TempDir src;
    src.write("main.asm", "x");
    f.map.set_source_directory(src.path().string());
    f.host.bps = {{0x8000, 0, 0, 3}, {0x80, 0, 0, 0}};
    f.map.refresh_breakpoints();
    ASSERT_EQ(f.host.bp_rows.size(), 2u);
    EXPECT_EQ(f.host.bp_rows[0], "START          3T       1T       main.asm");
    EXPECT_EQ(f.host.bp_rows[1], "RAMVAR         0T       ");
    ASSERT_TRUE(f.map.fill_symbol_pick_list());
    EXPECT_EQ(f.host.shown_rows[0], "START              $8000");
    // Four names from five entries: the line without a label is left out.
    EXPECT_EQ(f.host.shown_names.size(), 4u);
    // After clear(), module selection and symbol listing have to refuse and not work on old
    // entries.
    f.map.clear();
    EXPECT_FALSE(f.map.select_source_module(1));
    EXPECT_EQ(f.lines().back(), "Code Window : MAP not loaded. Cannot select source module.");
    EXPECT_FALSE(f.map.list_symbols());
}

}  // namespace
}  // namespace varnok::debuginfo
