/*
 * Loads S-record and MAP files through SrecMapReader into a DebugStore and compares what arrives.
 * The run helper keeps the order the reader needs: open, read_object until it delivers no data,
 * read_debug, close, with one ReaderState carrying names, data and the error code between the
 * calls. The S-record tests look at object bytes and their order, the MAP tests at files, lines
 * and symbols. Damaged input is checked by error code and also by how much was stored before the
 * error. The last tests read back what MapFileWriter wrote, so writer and reader must change
 * together.
 */
#include "debuginfo/srec_map_reader.h"

#include <gtest/gtest.h>

#include <map>
#include <sstream>

#include "debuginfo/store.h"
#include "test_support.h"

namespace varnok::debuginfo {
namespace {

using testing::TempDir;

// ReaderState has a single error code for all steps, so the result keeps one per step to show
// where a load stopped.
struct LoadResult {
    std::uint8_t open_error = 0;
    std::uint8_t object_error = 0;
    std::uint8_t debug_error = 0;
    std::string text;
};

// Open, read every object record into the store, read the debug part: the front end's
// sequence, stopping at the first error.
LoadResult run(SrecMapReader& r, const std::string& name, DebugStore& store) {
    ReaderState st;
    st.load_name = name;
    LoadResult res;
    r.open(st);
    res.open_error = st.error_code;
    if (st.error_code) {
        r.error_text(st);
        res.text = st.error_text;
        return res;
    }
    for (;;) {
        r.read_object(st);
        if (st.error_code) {
            res.object_error = st.error_code;
            r.error_text(st);
            res.text = st.error_text;
            r.close(st);
            return res;
        }
        // Empty data without an error means the end. The reader therefore has to skip records that
        // carry no data, or the rest of the file would be lost. A MAP loaded without S-records
        // ends here on the first pass.
        if (st.object_data.empty()) break;
        EXPECT_TRUE(store.PUT_OBJECT_RECORD(st.object_address, st.object_data));
    }
    // Also called when only S-records are open; it must then leave the error code at 0.
    r.read_debug(st, store);
    res.debug_error = st.error_code;
    if (st.error_code) {
        r.error_text(st);
        res.text = st.error_text;
    }
    r.close(st);
    return res;
}

// Address -> byte, later records overwriting earlier ones, as a download would.
std::map<std::uint32_t, std::uint8_t> byte_map(const DebugStore& s) {
    std::map<std::uint32_t, std::uint8_t> m;
    for (const auto& r : s.object_records())
        for (std::size_t i = 0; i < r.data.size(); ++i) m[r.address + static_cast<std::uint32_t>(i)] = r.data[i];
    return m;
}

TEST(SrecReader, FixturesFromIndependentToolsMatchTheirBinaryImages) {
    auto dir = testing::fixture_dir() / "srec";
    std::ifstream manifest(dir / "manifest.txt");
    ASSERT_TRUE(manifest) << "run make_fixtures.sh";
    std::map<std::string, std::map<std::uint32_t, std::uint8_t>> expected;
    std::string s19, bin, base;
    // One S-record file may be listed with several binary images, each with its own hexadecimal
    // base address. Their bytes are merged under the file's name, so the count checked below is of
    // S-record files, not of manifest lines.
    while (manifest >> s19 >> bin >> base) {
        auto image = testing::read_bytes(dir / bin);
        ASSERT_FALSE(image.empty()) << bin;
        auto first = static_cast<std::uint32_t>(std::stoul(base, nullptr, 16));
        for (std::size_t i = 0; i < image.size(); ++i)
            expected[s19][first + static_cast<std::uint32_t>(i)] = static_cast<std::uint8_t>(image[i]);
    }
    ASSERT_EQ(expected.size(), 4u);
    for (const auto& [file, want] : expected) {
        const std::string original = testing::read_bytes(dir / file);
        // The tool's file as written, and the same with lower case, CR LF and CR line ends.
        std::string lower = original, crlf, cr;
        // Lowers the S of the record type as well as the hex digits. The cast is needed because
        // std::tolower is undefined for negative char values.
        for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        for (char c : original) {
            if (c == '\n') {
                crlf += "\r\n";
                cr += '\r';
            } else {
                crlf += c;
                cr += c;
            }
        }
        TempDir tmp;
        for (const auto& [label, content] : std::vector<std::pair<std::string, std::string>>{
                 {"as written", original}, {"lower case", lower}, {"CR LF", crlf}, {"CR", cr}}) {
            DebugStore store;
            SrecMapReader reader;
            auto res = run(reader, tmp.write("x.s19", content), store);
            ASSERT_EQ(res.open_error + res.object_error + res.debug_error, 0) << file << " " << label << res.text;
            EXPECT_EQ(byte_map(store), want) << file << " " << label;
            // The total counts stored bytes even when addresses repeat, so equality with the image
            // size shows that no byte was loaded twice, which the map comparison alone would hide.
            EXPECT_EQ(store.object_byte_total(), want.size()) << file << " " << label;
        }
    }
}

TEST(SrecReader, ObjectRecordsComeBackInUnsignedAddressOrder) {
    TempDir tmp;
    DebugStore store;
    SrecMapReader reader;
    auto file = testing::fixture_dir() / "srec" / "s3_split.s19";
    // Reverse the data lines: RAM above 0x80000000 first, flash last.
    std::istringstream in(testing::read_bytes(file));
    std::vector<std::string> lines;
    for (std::string l; std::getline(in, l);) lines.insert(lines.begin(), l);
    std::string reversed;
    for (auto& l : lines) reversed += l + "\n";
    ASSERT_EQ(run(reader, tmp.write("r.s19", reversed), store).object_error, 0);
    const auto& recs = store.object_records();
    ASSERT_GT(recs.size(), 2u);
    // With a signed comparison 0x80000040 would be negative and sort before 0x400.
    EXPECT_EQ(recs.front().address, 0x400u);
    EXPECT_EQ(recs.back().address, 0x80000040u);
    for (std::size_t i = 1; i < recs.size(); ++i) EXPECT_LT(recs[i - 1].address, recs[i].address);
}

TEST(SrecReader, DamagedAndUnusualRecords) {
    struct Case {
        const char* what;
        std::string content;
        SrecMapVariant variant;
        std::uint8_t open_error;
        std::uint8_t object_error;
        std::size_t bytes;  // object bytes stored
    };
    const std::string good = "S1058000AABB15\n";  // 05+80+00+AA+BB = 0x1EA -> 15
    // The two short-count rows have correct checksums, so it is the count that is refused: S1
    // needs at least 3 (two address bytes and the checksum) but has 2, and S3 needs 5 but has 4.
    // Open error 1 means that no usable data record was found, which is also the answer for header
    // and start records alone. Records ahead of a damaged one remain in the store, hence 2 bytes
    // in those rows.
    const Case cases[] = {
        {"good record", good, SrecMapVariant::debugger, 0, 0, 2},
        {"bad checksum", "S1058000AABB16\n", SrecMapVariant::debugger, 0, 3, 0},
        {"stray character in data", good + "S1058002AAXB13\n", SrecMapVariant::debugger, 0, 2, 2},
        {"line ends inside data", "S1058000AA\n", SrecMapVariant::debugger, 0, 2, 0},
        {"count below address length", "S10280007D\n", SrecMapVariant::debugger, 0, 2, 0},
        {"count S3 below address length", "S30400000000FB\n", SrecMapVariant::debugger, 0, 2, 0},
        {"blanks between fields: found, then refused", "S1 05 8000 AABB 15\n", SrecMapVariant::debugger, 0, 2, 0},
        {"blanks fail detection in the programmer", "S1 05 8000 AABB 15\n", SrecMapVariant::v234_programmer, 1, 0, 0},
        {"record without data does not end the data", "S1038000" "7C\n" + good, SrecMapVariant::debugger, 0, 0, 2},
        {"only header and start records", "S00600004844521B\nS9030000FC\n", SrecMapVariant::debugger, 1, 0, 0},
        {"binary file with a record-like line", std::string("\x7F" "ELF\0\0\n", 7) + good, SrecMapVariant::debugger, 1, 0, 0},
        {"text after the checksum is ignored", good + "S1058002AABB13 ; comment\n", SrecMapVariant::debugger, 0, 0, 4},
        {"empty file", "", SrecMapVariant::debugger, 1, 0, 0},
        {"record before a damaged one stays", good + "S1058002AABB16\n", SrecMapVariant::debugger, 0, 3, 2},
    };
    for (const auto& c : cases) {
        TempDir tmp;
        DebugStore store;
        SrecMapReader reader(c.variant);
        auto res = run(reader, tmp.write("t.s19", c.content), store);
        std::uint8_t object_error = c.object_error;
        EXPECT_EQ(res.open_error, c.open_error) << c.what;
        EXPECT_EQ(res.object_error, object_error) << c.what;
        EXPECT_EQ(store.object_byte_total(), c.bytes) << c.what;
        // A read error must tell the user the file and the line, not just the kind of damage.
        if (res.object_error) {
            EXPECT_NE(res.text.find("t.s19 line"), std::string::npos) << c.what << ": " << res.text;
        }
    }
}

TEST(SrecReader, ErrorTextsOfBothVariants) {
    struct Case {
        std::uint8_t code;
        const char* debugger;
        const char* programmer;
    };
    // The variants' texts differ in codes 5 to 7 and nowhere else in this table. Code 1 carries
    // the load name, and codes without a text fall back to the unknown error.
    const Case cases[] = {
        {1, "ERROR - Neither MAP nor S-Record file prog exists.", "ERROR - Neither MAP nor S-Record file prog exists."},
        {2, "ERROR - Invalid HEX character in S-Record file.", "ERROR - Invalid HEX character in S-Record file."},
        {3, "ERROR - Invalid Checksum in S-Record file.", "ERROR - Invalid Checksum in S-Record file."},
        {4, "ERROR - Invalid header in MAP file.", "ERROR - Invalid header in MAP file."},
        {5, "ERROR - To Many Files or Insufficient Space.", "ERROR - To Many Files or Insufficint Space."},
        {6, "ERROR - Insufficient Space for Debug Line Numbers.", "ERROR - Insufficint Space for Debug Line Numbers."},
        {7, "ERROR - Insufficient Space for Debug Symbols.", "ERROR - Insufficint Space for Debug Symbols."},
        {0, "ERROR - Unknown", "ERROR - Unknown"},
        {77, "ERROR - Unknown", "ERROR - Unknown"},
    };
    for (const auto& c : cases) {
        for (auto v : {SrecMapVariant::debugger, SrecMapVariant::v234_programmer}) {
            SrecMapReader r(v);
            ReaderState st;
            st.load_name = "prog";
            st.error_code = c.code;
            r.error_text(st);
            EXPECT_EQ(st.error_text, v == SrecMapVariant::debugger ? c.debugger : c.programmer);
            EXPECT_EQ(st.error_code, c.code);
        }
    }
    ReaderState st;
    SrecMapReader r;
    r.identify(st);
    EXPECT_EQ(st.format_name, "S-RECORD/VNK-MAP");
    EXPECT_EQ(r.file_filter(), "S-RECORD/VNK-MAP Object/Debug | *.map;*.s19");
    EXPECT_EQ(SrecMapReader(SrecMapVariant::v234_programmer).file_filter(),
              "S-RECORD Object File (*.s19) | *.phy;*.s19");
}

std::string sample_map() {
    return build_map_file({"main.asm", "sub/inc.inc"},
                          {{0x8000, 1, 10, "START"}, {0x8002, 1, 11, ""}, {0x80, 0, 0, "RAMVAR"},
                           {0x8010, 2, 3, "SUB"}});
}

TEST(MapReader, FilePairingByLoadName) {
    const std::string srec = "S1058000AABB15\n";
    struct Case {
        const char* what;
        std::vector<std::pair<std::string, std::string>> files;
        std::string load_name;
        bool map, srec;
    };
    // The extension decides what is looked for. Without one, both companions are tried; with .s19
    // or .map, just that file. A MAP is recognised by its 26-byte text, but the file must be at
    // least 27 bytes long, so that the mark after the text exists.
    const std::vector<Case> cases = {
        {"no extension: both companions (any case)", {{"prog.map", sample_map()}, {"PROG.S19", srec}}, "prog", true, true},
        {".s19 name: no MAP looked for", {{"prog.map", sample_map()}, {"prog.s19", srec}}, "prog.s19", false, true},
        {".map name: no S-records", {{"prog.map", sample_map()}, {"prog.s19", srec}}, "prog.map", true, false},
        {"26-byte file is never a MAP", {{"p.map", sample_map().substr(0, 26)}}, "p.map", false, false},
        {"27-byte file with the magic is a MAP", {{"p.map", sample_map().substr(0, 27)}}, "p.map", true, false},
    };
    for (const auto& c : cases) {
        TempDir tmp;
        for (const auto& [n, b] : c.files) tmp.write(n, b);
        SrecMapReader r(SrecMapVariant::debugger, tmp.path());
        ReaderState st;
        st.load_name = c.load_name;
        r.open(st);
        EXPECT_EQ(r.map_open(), c.map) << c.what;
        EXPECT_EQ(r.srec_open(), c.srec) << c.what;
        // Code 1 is reserved for the case where neither file could be opened; one of the two is
        // enough to go on.
        EXPECT_EQ(st.error_code, (c.map || c.srec) ? 0 : 1) << c.what;
        r.close(st);
    }
}

TEST(MapReader, ContentGoesIntoTheStore) {
    TempDir tmp;
    tmp.write("prog.map", sample_map());
    DebugStore store;
    SrecMapReader reader(SrecMapVariant::debugger, tmp.path());
    auto res = run(reader, "prog", store);
    ASSERT_EQ(res.debug_error, 0) << res.text;
    store.build_trees();
    // The store turns the slash in the second name into a backslash, so the table differs from
    // what the file holds.
    EXPECT_EQ(store.debug_file_table(), (std::vector<std::string>{"main.asm", "sub\\inc.inc"}));
    EXPECT_EQ(store.line_count(), 3u);
    EXPECT_EQ(store.symbol_count(), 3u);
    EXPECT_EQ(store.find_line_by_address(0x8002)->line, 11);
    EXPECT_EQ(store.find_line_by_address(0x80), nullptr) << "a symbol-only entry gives no line";
    bool oos;
    // The scope address 0x1234 has nothing to do with the symbol. It is found because MAP symbols
    // get a scope reaching up to 0xFFFFFFFF.
    auto* s = store.find_symbol_in_scope("RAMVAR", 0x1234, LoadFileType::srec_map, oos);
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->address, 0x80);
    EXPECT_EQ(s->attribute, 0);
    EXPECT_EQ(s->scope_end, 0xFFFFFFFFu);
    EXPECT_EQ(store.find_address_entry(0x8010)->symbol->name, "SUB");
}

TEST(MapReader, DamagedMapFiles) {
    const std::string good = sample_map();
    std::string bad_mark = good;
    bad_mark[26] = 0x1B;
    std::string zero_count = good;
    // Sets both bytes of the entry count to 0, the state in which an abandoned writer leaves its
    // file.
    zero_count[27] = zero_count[28] = 0;
    std::string zero_count_no_entries = build_map_file({"a.asm"}, {});
    std::string count_smaller = good;
    // The reader goes on to the end of the file and does not stop at the count. It has to, since
    // the writer's count stays at 65535 for larger maps.
    count_smaller[28] = 1;  // all entries still load here
    struct Case {
        const char* what;
        std::string bytes;
        StoreLimits limits;
        std::uint8_t error;
        std::size_t symbols;
    };
    const std::vector<Case> cases = {
        {"sound file", good, {}, 0, 3},
        {"wrong end-of-text mark", bad_mark, {}, 4, 0},
        {"entry count 0 after a failed assembly", zero_count, {}, 4, 0},
        {"entry count 0 and no entries", zero_count_no_entries, {}, 0, 0},
        {"count smaller than the entries", count_smaller, {}, 0, 3},
        {"ends inside the header", good.substr(0, 29), {}, 8, 0},
        {"ends inside the entry count", good.substr(0, 28), {}, 8, 0},
        {"ends inside a file name", good.substr(0, 33), {}, 8, 0},
        {"ends inside an entry's fixed part", good.substr(0, good.size() - 4), {}, 8, 2},
        {"ends inside an entry's name", good.substr(0, good.size() - 1), {}, 8, 2},
        {"file table full", good, StoreLimits{.max_files = 1}, 5, 0},
        {"line records full", good, StoreLimits{.max_lines = 1}, 6, 1},
        {"symbols full", good, StoreLimits{.max_symbols = 1}, 7, 1},
    };
    for (const auto& c : cases) {
        TempDir tmp;
        tmp.write("d.map", c.bytes);
        DebugStore store(c.limits);
        SrecMapReader reader(SrecMapVariant::debugger, tmp.path());
        auto res = run(reader, "d.map", store);
        // Even the wrong mark passes open, which goes by the text before it; the mark is judged in
        // read_debug.
        EXPECT_EQ(res.open_error, 0) << c.what;
        EXPECT_EQ(res.debug_error, c.error) << c.what << " " << res.text;
        EXPECT_EQ(store.symbol_count(), c.symbols) << c.what;
        if (c.error == 8) {
            EXPECT_NE(res.text.find("d.map"), std::string::npos) << res.text;
        }
    }
}

TEST(MapReader, EverythingTheWriterWritesReadsBack) {
    TempDir tmp;
    std::vector<std::string> files = {"MAIN.ASM"};
    for (int i = 2; i <= 255; ++i) files.push_back("INC" + std::to_string(i) + ".INC");
    files[7] = std::string(120, 'F');  // cut to 80 by the writer
    std::vector<MapEntry> entries;
    // Addresses start at 0xFFFF0000 and wrap to 0 at entry 65536. File number 0 turns up at each
    // multiple of 256, and each third entry has a name.
    for (std::uint32_t i = 0; i < 70000; ++i)  // more than the 16-bit count holds
        entries.push_back({0xFFFF0000u + i, static_cast<std::uint8_t>(i % 256), static_cast<std::uint16_t>(i % 65536),
                           i % 3 == 0 ? "L" + std::to_string(i) : std::string()});
    // Entry 3 already had a name, being a multiple of 3, so the number of symbols stays the same.
    entries[3].name = std::string(400, 'N');  // cut to 253
    {
        // The writer lives in its own block, so the file is finished and released before the
        // reader opens it.
        auto w = MapFileWriter::create(tmp / "rt.map", MapVariant::current, files[0]);
        for (std::size_t i = 1; i < files.size(); ++i) ASSERT_EQ(w.add_file_name(files[i]), MapWriteError::none);
        for (const auto& e : entries) ASSERT_EQ(w.write_entry(e), MapWriteError::none);
        ASSERT_EQ(w.finish(), MapWriteError::none);
    }
    DebugStore store;
    SrecMapReader reader(SrecMapVariant::debugger, tmp.path());
    auto res = run(reader, "rt.map", store);
    ASSERT_EQ(res.debug_error, 0) << res.text;
    ASSERT_EQ(store.debug_file_table().size(), 255u);
    EXPECT_EQ(store.debug_file_table()[7], std::string(80, 'F'));
    std::size_t lines = 0, symbols = 0;
    for (const auto& e : entries) {
        // Mirrors the reader's rule that an entry gives a line record only if both file and line
        // number are nonzero.
        lines += e.file_number != 0 && e.line != 0;
        symbols += !e.name.empty();
    }
    EXPECT_EQ(store.line_count(), lines);
    EXPECT_EQ(store.symbol_count(), symbols);
    store.build_trees();
    bool oos;
    EXPECT_NE(store.find_symbol_in_scope(std::string(253, 'N'), 0, LoadFileType::srec_map, oos), nullptr);
    // The sum wraps in 32 bits: 69999 - 65536 = 4463, so the last symbol is at 0x116F.
    EXPECT_EQ(store.find_symbol_in_scope("L69999", 0, LoadFileType::srec_map, oos)->address,
              static_cast<std::int32_t>(0xFFFF0000u + 69999));
}

TEST(MapReader, OlderVariantFromTheWriterLoadsAsSymbols) {
    TempDir tmp;
    {
        auto w = MapFileWriter::create(tmp / "old.map", MapVariant::older, "");
        w.write_older_symbol("ALPHA", 0x1234);
        // Has 21 characters; the older record holds 16, so it must be looked up as
        // A_NAME_LONGER_TH.
        w.write_older_symbol("A_NAME_LONGER_THAN_16", 0xF00D);
        w.finish();
    }
    DebugStore store;
    SrecMapReader reader(SrecMapVariant::debugger, tmp.path());
    auto res = run(reader, "old.map", store);
    ASSERT_EQ(res.open_error + res.debug_error, 0) << res.text;
    store.build_trees();
    bool oos;
    // Four hex digits are read as an unsigned number: 0xF00D below must not come back as a
    // negative address.
    EXPECT_EQ(store.find_symbol_in_scope("ALPHA", 0, LoadFileType::srec_map, oos)->address, 0x1234);
    EXPECT_EQ(store.find_symbol_in_scope("A_NAME_LONGER_TH", 0, LoadFileType::srec_map, oos)->address, 0xF00D);
    auto parsed = parse_older_map(testing::read_bytes(tmp / "old.map"));
    ASSERT_TRUE(parsed.has_value());
    EXPECT_EQ(parsed->size(), 2u);
    // Has the 17 bytes of a proper older header, so it is refused for its text and not for its
    // length.
    EXPECT_FALSE(parse_older_map(std::string("OTHER debug file\x1A", 17)).has_value());
}

}  // namespace
}  // namespace varnok::debuginfo
