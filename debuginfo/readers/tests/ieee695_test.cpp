/*
 * Assembles IEEE-695 modules in memory and checks what the reader makes of them, by two routes.
 * LoaderRig takes a file written to a temporary folder through the whole loader, and the test then
 * looks at the store and the status lines. Ieee695Reader is also driven directly: open must come
 * before read_object, and ReaderState carries the error code, the address and the data from one
 * call to the next. Damaged input comes from bending a small module in one place, so that the
 * expected error can be tied to that change.
 */
#include <gtest/gtest.h>

#include "debuginfo/readers/ieee695_reader.h"
#include "ieee695_writer.h"
#include "reader_test_support.h"

namespace varnok::debuginfo {
namespace {

using testing::Ieee695Bytes;
using testing::Ieee695Parts;
using testing::LoaderRig;
using testing::TempDir;

using Records = std::vector<std::pair<std::uint32_t, std::vector<std::uint8_t>>>;

// Keeps the store's own order and record boundaries, so one comparison checks addresses, data and
// how the bytes were split. Merging two neighbouring records would fail the test even with the
// same bytes in memory.
Records objects(const DebugStore& s) {
    Records r;
    for (const auto& o : s.object_records()) r.emplace_back(o.address, o.data);
    return r;
}

TEST(Ieee695Data, LoadGroupsRepeatsLoadPointerAndExecutionStart) {
    Ieee695Parts p;
    p.data.sb(1).asp(0x8000).ld({{1, 2, 3}, {4, 5}})  // two groups: two records
        .re(3).ld({{0xA, 0xB, 0xC, 0xD}})              // four copies at a, a+4, a+8, a+12
        .asp(0x9000).ld({{0x77}})                      // the load pointer moves
        .ld({{}, {0x55}})                              // an empty group ends nothing
        .asg(0x8000).ld({{0xEE}});                     // nothing after the execution start
    TempDir dir;
    LoaderRig rig;
    ASSERT_TRUE(rig.load(dir.write("prog.695", testing::assemble_ieee695(p)))) << ::testing::PrintToString(rig.lines());
    EXPECT_EQ(rig.loader.load_file_type(), LoadFileType::ieee695);
    // Each record starts where the last one ended: 0x8000 + 3 = 0x8003, then + 2 = 0x8005, then
    // four copies 4 bytes apart. The repeat count covers just the LD that follows it, so 0x77 is
    // stored once, and the empty group leaves no record and no gap before 0x9001.
    Records want = {{0x8000, {1, 2, 3}},
                    {0x8003, {4, 5}},
                    {0x8005, {0xA, 0xB, 0xC, 0xD}},
                    {0x8009, {0xA, 0xB, 0xC, 0xD}},
                    {0x800D, {0xA, 0xB, 0xC, 0xD}},
                    {0x8011, {0xA, 0xB, 0xC, 0xD}},
                    {0x9000, {0x77}},
                    {0x9001, {0x55}}};
    EXPECT_EQ(objects(rig.store), want);
    EXPECT_TRUE(rig.has_line("Note - Execution start record found. Start address = $00008000"));
    const std::string detected = "prog.695 detected as file type 'IEEE695'.";
    const auto lines = rig.lines();
    // Only the end of the line is compared, because the file is loaded by its full temporary path.
    // The size test has to come first: on a shorter line the unsigned subtraction would wrap, and
    // compare would throw for a position past the end.
    EXPECT_TRUE(std::any_of(lines.begin(), lines.end(), [&](const std::string& l) {
        return l.size() >= detected.size() && l.compare(l.size() - detected.size(), detected.size(), detected) == 0;
    })) << ::testing::PrintToString(lines);
}

// One damaged image and the code that open must leave in ReaderState. The image is a function, so
// it is built when its case runs, and `what` labels a failure.
struct HeaderCase {
    const char* what;
    std::function<std::vector<std::uint8_t>()> file;
    std::uint8_t code;
};

// Where the writer puts the eight part-pointer records (after MB and AD).
constexpr std::size_t kPartPointers = 17;

TEST(Ieee695Header, BadFilesGiveTheirErrorCode) {
    // Returns a fresh module with one byte at 0x100 on each call, so a case can change its copy
    // without touching the others.
    auto base = [] {
        Ieee695Parts p;
        p.data.asp(0x100).ld({{1}});
        return p;
    };
    std::vector<HeaderCase> cases = {
        {"relocatable", [&] { auto p = base(); p.absolute = false; return testing::assemble_ieee695(p); }, 9},
        {"no W0", [&] { auto p = base(); p.with_extension = false; return testing::assemble_ieee695(p); }, 7},
        {"no W5", [&] { auto p = base(); p.with_data = false; return testing::assemble_ieee695(p); }, 7},
        {"no module begin", [] { return std::vector<std::uint8_t>{0xE0, 0x85}; }, 4},
        {"bits per MAU not a number",
         [] { Ieee695Bytes b; b.raw({0xE0}).string("x").raw({0xEC, 0x89}); return b.bytes; }, 5},
        {"seven part pointers",
         [&] {
             auto f = testing::assemble_ieee695(base());
             // Keeps 17 + 7 * 8 = 73 bytes, which is seven whole pointer records; the byte added
             // next stands where the eighth would begin.
             f.resize(kPartPointers + 7 * 8);
             f.push_back(0xE5);
             return f;
         },
         6},
        {"part pointer past the end",
         [&] {
             auto f = testing::assemble_ieee695(base());
             // Within an 8-byte pointer record the address starts at offset 4, high byte first.
             // For W5 that is 17 + 40 + 4 = 61, so the pointer becomes at least 0x7F000000.
             f[kPartPointers + 5 * 8 + 4] = 0x7F;  // W5 far outside
             return f;
         },
         15},
        {"empty file", [] { return std::vector<std::uint8_t>{}; }, 4},
    };
    for (const auto& c : cases) {
        // A new reader and state per case keep an earlier error from passing for this one.
        // use_bytes supplies the image directly, so no file is needed.
        Ieee695Reader reader;
        reader.use_bytes(c.file());
        ReaderState st;
        reader.open(st);
        EXPECT_EQ(st.error_code, c.code) << c.what;
        EXPECT_FALSE(reader.is_open()) << c.what;
        reader.error_text(st);
        // rfind with position 0 can match only at the start, which makes this a prefix test.
        EXPECT_EQ(st.error_text.rfind("ERROR - ", 0), 0u) << c.what;
    }
}

TEST(Ieee695Header, NumbersOfFourBytesAndTooLargeNumbers) {
    Ieee695Parts p;
    // Written raw because asp would pick the shorter three-byte form of 0x12345. Here 0x84
    // announces four bytes, 00 01 23 45, and the leading zero must not change the value.
    p.data.raw({0xE2, 0xD0, 0x01, 0x84, 0x00, 0x01, 0x23, 0x45}).ld({{9}});
    {
        Ieee695Reader reader;
        reader.use_bytes(testing::assemble_ieee695(p));
        ReaderState st;
        reader.open(st);
        ASSERT_EQ(st.error_code, 0);
        reader.read_object(st);
        EXPECT_EQ(st.object_address, 0x12345u);
        EXPECT_EQ(st.object_data, std::vector<std::uint8_t>{9});
    }
    // These lead bytes announce 5, 8 and 9 bytes by the 0x80 + n rule. For 0x85 the five bytes
    // that follow are all zero, so it is the length that is refused, not the value. open still
    // succeeds, since the address is decoded later, by read_object.
    for (std::uint8_t bad : {0x85, 0x88, 0x89}) {
        Ieee695Parts q;
        q.data.raw({0xE2, 0xD0, 0x01, bad, 0, 0, 0, 0, 0}).ld({{9}});
        Ieee695Reader reader;
        reader.use_bytes(testing::assemble_ieee695(q));
        ReaderState st;
        reader.open(st);
        ASSERT_EQ(st.error_code, 0);
        reader.read_object(st);
        EXPECT_EQ(st.error_code, ieee695_error::bad_section_address) << int(bad);
    }
}

// A name without an extension gets .695 added, while an existing one is replaced: the message for
// other.abs speaks of other.695.
TEST(Ieee695Header, MissingFileNamesTheExtension695AndFindsTheStem) {
    TempDir dir;
    LoaderRig rig;
    Ieee695Parts p;
    p.data.asp(0x100).ld({{1}});
    dir.write("app.695", testing::assemble_ieee695(p));
    Ieee695Reader reader;
    ReaderState st;
    st.load_name = (dir.path() / "app").string();
    reader.open(st);
    EXPECT_EQ(st.error_code, 0);
    // The same reader and state serve the second lookup, so the first file is closed before the
    // name changes.
    reader.close(st);
    st.load_name = (dir.path() / "other.abs").string();
    reader.open(st);
    EXPECT_EQ(st.error_code, ieee695_error::not_found);
    reader.error_text(st);
    EXPECT_EQ(st.error_text, "ERROR - Load file " + (dir.path() / "other.695").string() + " does not exist.");
}

TEST(Ieee695Data, RepeatCountThatWouldFloodTheTargetIsRefused) {
    Ieee695Parts p;
    // The count is the number of copies beyond the first, so this asks for 2^32 copies of 8 bytes,
    // 32 GiB. Adding one to it in 32 bits would also wrap to zero.
    p.data.asp(0).re(0xFFFFFFFF).ld({{1, 2, 3, 4, 5, 6, 7, 8}});
    TempDir dir;
    LoaderRig rig;
    EXPECT_FALSE(rig.load(dir.write("big.695", testing::assemble_ieee695(p))));
    EXPECT_TRUE(rig.has_line("ERROR - Invalid 695 file load or repeat record."));
    // Not even the first copy may be stored, so the count has to be judged before any data is
    // handed on.
    EXPECT_EQ(rig.store.object_byte_total(), 0u);
}

TEST(Ieee695Debug, TypesScopesLinesAndExternals) {
    TempDir dir;
    LoaderRig rig;
    ASSERT_TRUE(rig.load(dir.write("m.695", testing::assemble_ieee695(testing::debug_module()))))
        << ::testing::PrintToString(rig.lines());
    const DebugStore& s = rig.store;
    ASSERT_EQ(s.types().size(), 2u);
    EXPECT_EQ(s.types()[0].name, "point");
    EXPECT_EQ(s.types()[0].number, 300);
    EXPECT_EQ(s.types()[0].kind, 'S');
    // The trailing fields raw, a multi-byte number with its length byte.
    EXPECT_EQ(s.types()[0].more.more_bytes, (std::vector<std::uint8_t>{0x02, 0x10, 0x82, 0x01, 0x00}));

    // ASSERT macros need a function returning void, so this one records the failure and still
    // returns the null pointer. That is why callers assert the result before they use it.
    auto one = [&](const std::string& n) -> const DebugSymbolRecord* {
        const DebugSymbolRecord* r = s.find_symbol_chain(n);
        EXPECT_NE(r, nullptr) << n;
        return r;
    };
    const auto* g = one("g_count");
    ASSERT_TRUE(g);
    EXPECT_EQ(g->attribute, 8);
    EXPECT_EQ(g->address, 0x80);
    EXPECT_EQ(s.find_symbol_chain("lonely"), nullptr);
    const auto* f = one("main");
    ASSERT_TRUE(f);
    EXPECT_EQ(f->attribute, 4);
    EXPECT_EQ(f->scope_end, 0xFFFFFFFFu);  // a top-level function keeps the open end
    const auto* local = one("local");
    ASSERT_TRUE(local);
    EXPECT_EQ(local->attribute, 1);
    EXPECT_EQ(local->address, 2);
    // The local takes its range from the function block around it. The start, 0x8000, is known
    // when the block opens, but 0x803F comes with the closing BE, after the local has been read,
    // so the end has to be filled in later.
    EXPECT_EQ(local->scope_start, 0x8000u);
    EXPECT_EQ(local->scope_end, 0x803Fu);
    ASSERT_NE(find_symbol_extra_info(1, *local), nullptr);
    EXPECT_EQ(find_symbol_extra_info(1, *local)->bytes, (std::vector<std::uint8_t>{6, 0}));
    // The block named inner closes at 0x801F in the stream, and that end goes to deep, the symbol
    // inside it.
    const auto* inner = one("inner");
    ASSERT_TRUE(inner);
    EXPECT_EQ(inner->scope_end, 0x803Fu);  // a nested block ends with its enclosing block
    const auto* deep = one("deep");
    ASSERT_TRUE(deep);
    EXPECT_EQ(deep->attribute, 2);
    EXPECT_EQ(deep->scope_start, 0x8010u);
    EXPECT_EQ(deep->scope_end, 0x801Fu);

    // Lines: the included file's line, then the outer file again.
    EXPECT_EQ(s.debug_file_table(), (std::vector<std::string>{"main.c", "defs.h"}));
    // Each row is address, file index and line. File indexes count from one, so 1 is main.c and 2
    // is defs.h in the table above.
    std::vector<std::tuple<std::uint32_t, int, int>> rows;
    for (const auto* l : s.lines_in_order()) rows.emplace_back(l->address, l->file_index, l->line);
    EXPECT_EQ(rows, (std::vector<std::tuple<std::uint32_t, int, int>>{{0x8000, 1, 10}, {0x8004, 2, 3}, {0x8008, 1, 11}}));

    // External part: NI ATI ASI and NI ASI ATI both give one global.
    const auto* e1 = one("g_ext");
    const auto* e2 = one("g_other");
    ASSERT_TRUE(e1 && e2);
    EXPECT_EQ(e1->address, 0x90);
    EXPECT_EQ(e1->attribute, 8);
    EXPECT_EQ(e2->address, 0x92);
    EXPECT_EQ(e2->attribute, 19);
    // An external symbol must be reachable by address as well as by name.
    EXPECT_NE(s.find_address_entry(0x90), nullptr);
}

TEST(Ieee695Debug, OverlongTypeStaysInsideItsBuffer) {
    Ieee695Parts p;
    p.data.asp(0).ld({{1}});
    // Names the type, then opens a TY record with index 256 (0x82 0x01 0x00) and kind 'S'. The
    // numbers added by the loop follow it directly, so they all count as trailing fields of this
    // one type.
    p.debug.bb(1, 0, "t").nn(1, "big").raw({0xF2, 0x82, 0x01, 0x00, 0xCE, 0x01, 'S'});
    for (int i = 0; i < 1400; ++i) p.debug.raw({0x84, 1, 2, 3, 4});  // 7000 bytes
    p.debug.be();
    TempDir dir;
    LoaderRig rig;
    ASSERT_TRUE(rig.load(dir.write("t.695", testing::assemble_ieee695(p))));
    ASSERT_EQ(rig.store.types().size(), 1u);
    // The load succeeds and the type is kept; what is bounded is the number of raw bytes stored
    // with it.
    EXPECT_LE(rig.store.types()[0].more.more_bytes.size(), Ieee695Reader::kTypeBufferSize);
}

TEST(Ieee695Debug, DamagedDebugAndExternalPartsAreReported) {
    // `make` damages a module that already has a valid data part, and `line` is the status line
    // the load must print.
    struct Case {
        const char* what;
        std::function<void(Ieee695Parts&)> make;
        std::string line;
    };
    std::vector<Case> cases = {
        {"unknown block type", [](Ieee695Parts& p) { p.debug.bb(7, 0, "x").be(); },
         "ERROR - Invalid 695 file debug block."},
        {"line without its ATN", [](Ieee695Parts& p) { p.debug.bb(5, 0, "a.c").asn(0, 0x10).be(); },
         "ERROR - Invalid 695 file debug block."},
        {"blocks nested too deep",
         [](Ieee695Parts& p) {
             p.debug.bb(3, 0, "m");
             // None of these blocks is closed, but the depth limit has to trip first: a reader
             // that ran on to the missing ends would report a different error.
             for (int i = 0; i < 300; ++i) p.debug.bb(6, 0, "b", {0, 0, 0x100});
         },
         "ERROR - Insufficient space to load 695 debug info."},
        {"module block cut short", [](Ieee695Parts& p) { p.debug.bb(3, 0, "m").nn(1, "x"); },
         "ERROR - Invalid 695 file debug block."},
        {"unknown byte in external part", [](Ieee695Parts& p) { p.external.ni(1, "a").raw({0xAA}); },
         "External Section Error - Unknown Character Detected($AA)."},
    };
    for (const auto& c : cases) {
        Ieee695Parts p;
        p.data.asp(0).ld({{1}});
        c.make(p);
        TempDir dir;
        LoaderRig rig;
        EXPECT_FALSE(rig.load(dir.write("d.695", testing::assemble_ieee695(p)))) << c.what;
        EXPECT_TRUE(rig.has_line(c.line)) << c.what << ::testing::PrintToString(rig.lines());
        // The cut-short module and the external case name a symbol before the damage, so this also
        // covers symbols met before the error.
        EXPECT_EQ(rig.store.symbol_count(), 0u) << c.what;  // nothing half-loaded stays
    }
}

}  // namespace
}  // namespace varnok::debuginfo
