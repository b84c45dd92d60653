/*
 * Checks how the ELF reader behaves on damaged, unusual and oversized input, using altered copies
 * of real fixtures and small images from the builder. Some tests drive the reader directly,
 * through probe, open and read_debug with a shared ReaderState that carries the error code and
 * text. The others go through LoaderRig to see what a user would: status lines, the load address
 * question and the object records in the store. Tests that need a file on disk write it to a
 * TempDir.
 */
#include <gtest/gtest.h>

#include "debuginfo/readers/elf_reader.h"
#include "elf_builder.h"
#include "reader_test_support.h"

namespace varnok::debuginfo {
namespace {

using testing::ElfImage;
using testing::LoaderRig;
using testing::readers_fixture;
using testing::TempDir;

// Returns the bytes by value, so each test can damage its own copy without touching the fixture on
// disk.
std::vector<std::uint8_t> fixture(const std::string& n) { return testing::file_bytes(readers_fixture(n)); }

// Overwrites a big-endian field in place. There is no bounds check: at and at + 1 must lie within
// the file, and put32 needs four bytes.
void put16(std::vector<std::uint8_t>& f, std::size_t at, std::uint16_t v) {
    f[at] = static_cast<std::uint8_t>(v >> 8);
    f[at + 1] = static_cast<std::uint8_t>(v);
}
void put32(std::vector<std::uint8_t>& f, std::size_t at, std::uint32_t v) {
    put16(f, at, static_cast<std::uint16_t>(v >> 16));
    put16(f, at + 2, static_cast<std::uint16_t>(v));
}

// Damages one thing per case and runs probe, close and open on the same reader. The patched
// offsets are ELF32 header fields: 16 is the file type, 28 and 32 the positions of the program and
// section headers, 44 the program header count, 46 the section header entry size and 50 the index
// of the name table.
TEST(ElfHeader, DamagedHeadersAndTablesGiveTheirError) {
    struct Case {
        const char* what;
        std::function<void(std::vector<std::uint8_t>&)> damage;
        std::uint8_t code;
        bool status_at_probe;
    };
    const std::vector<Case> cases = {
        {"bad magic", [](auto& f) { f[1] = 'X'; }, elf_error::bad_magic, false},
        {"shorter than a header", [](auto& f) { f.resize(40); }, elf_error::bad_magic, false},
        {"64-bit class", [](auto& f) { f[4] = 2; }, elf_error::not_32_bit, true},
        {"little-endian", [](auto& f) { f[5] = 1; }, elf_error::not_big_endian, true},
        {"relocatable", [](auto& f) { put16(f, 16, 1); }, elf_error::not_executable, true},
        {"no program headers", [](auto& f) { put16(f, 44, 0); }, elf_error::no_program_headers, true},
        {"program headers past the end", [](auto& f) { put32(f, 28, 0xFFFFFF00); }, elf_error::damaged_file, false},
        {"section headers past the end", [](auto& f) { put32(f, 32, static_cast<std::uint32_t>(f.size() - 8)); },
         elf_error::damaged_file, false},
        {"section header entries too small", [](auto& f) { put16(f, 46, 20); }, elf_error::damaged_file, false},
        {"name table index out of range", [](auto& f) { put16(f, 50, 99); }, elf_error::damaged_file, false},
        {"cut in half", [](auto& f) { f.resize(f.size() / 2); }, elf_error::damaged_file, false},
        {"segment past the end",
         [](auto& f) {
             // The first byte is widened before the shift because as an int it could run into the
             // sign bit. The file offset is the second word of a program header, hence phoff + 4
             // in the next line.
             std::uint32_t phoff = (std::uint32_t(f[28]) << 24) | (f[29] << 16) | (f[30] << 8) | f[31];
             put32(f, phoff + 4, 0x7FFFFFF0);  // p_offset of the first segment
         },
         elf_error::damaged_file, false},
    };
    for (const auto& c : cases) {
        auto bytes = fixture("cf_o0.elf");
        c.damage(bytes);
        SessionState session;
        NullStatusSink sink;
        StatusOutput status{session, &sink};
        SessionDebugContext context{session};
        ReaderHost host;
        host.context = &context;
        ElfDwarfReader reader(host, ElfReaderOptions::coldfire());
        // The reader works from memory here, so no file has to exist and st.load_name stays unset.
        reader.use_bytes(bytes);
        ReaderState st;
        reader.probe(st);
        reader.close(st);
        // Saved now because open reports through the same field.
        const std::uint8_t probe_code = st.error_code;
        reader.open(st);
        EXPECT_EQ(st.error_code, c.code) << c.what;
        // Codes below damaged_file concern the ELF header and must already be found by probe. For
        // damaged tables only the result of open is fixed.
        if (c.code < elf_error::damaged_file) {
            EXPECT_EQ(probe_code, c.code) << c.what;
        }
        EXPECT_FALSE(reader.is_open()) << c.what;
        reader.error_text(st);
        if (c.status_at_probe) {
            // The first status line has to be the text of this very error, which also shows that
            // nothing else was reported before it.
            EXPECT_EQ(status.lines().front(), st.error_text) << c.what;
        }
        // Makes sure that each of these codes has a message of its own and does not fall back to
        // the general one.
        EXPECT_NE(st.error_text, "ERROR - Unknown") << c.what;
    }
}

TEST(ElfHeader, LittleEndianFileGoesOnToTheNextModule) {
    auto bytes = fixture("cf_o0.elf");
    // Byte 5 of the identification holds the byte order; 1 means little-endian.
    bytes[5] = 1;
    TempDir dir;
    LoaderRig rig;
    EXPECT_FALSE(rig.load(dir.write("le.elf", bytes)));
    EXPECT_TRUE(rig.has_line("ERROR - ELF file format is not Big Endian."));
    const auto lines = rig.lines();
    EXPECT_NE(lines.back().find(") : File not found -or- Unknown file type."), std::string::npos);
}

TEST(ElfHeader, UnknownMachineWarnsOnceAndLoads) {
    TempDir dir;
    LoaderRig rig;  // the HCS08 build does not know machine 4
    ASSERT_TRUE(rig.load(dir.write("cf.elf", fixture("cf_o0.elf"))));
    const auto lines = rig.lines();
    // Exactly one, although the file is both probed and opened during a load.
    EXPECT_EQ(std::count(lines.begin(), lines.end(), "WARNING - Unknown value specified for target architecture"), 1);
    EXPECT_GT(rig.store.symbol_count(), 0u);
}

TEST(ElfHeader, MissingNameTriesTheElfExtension) {
    TempDir dir;
    dir.write("prog.elf", fixture("s08_static.elf"));
    LoaderRig rig;
    EXPECT_TRUE(rig.load((dir.path() / "prog").string()));
    ElfDwarfReader reader;
    ReaderState st;
    // The message checked below names none.elf, so a missing file's extension is replaced and not
    // appended to.
    st.load_name = (dir.path() / "none.abs").string();
    reader.probe(st);
    EXPECT_EQ(st.error_code, elf_error::not_found);
    reader.error_text(st);
    EXPECT_EQ(st.error_text, "ERROR - Load file " + (dir.path() / "none.elf").string() + " does not exist.");
}

TEST(ElfSegments, RecordsNeverCrossASegmentEnd) {
    LoaderRig rig(ElfReaderOptions::coldfire());
    ASSERT_TRUE(rig.load(readers_fixture("cf_o0.elf").string()));
    std::vector<std::pair<std::uint32_t, std::size_t>> recs;
    for (const auto& r : rig.store.object_records()) recs.emplace_back(r.address, r.data.size());
    // .text of 0x1F4 bytes at 0 (two records), .data of 0x14 bytes loaded behind it.
    ASSERT_GE(recs.size(), 3u);
    EXPECT_EQ(recs[0], (std::pair<std::uint32_t, std::size_t>{0, 256}));
    EXPECT_EQ(recs[1].first, 256u);
    // With 0x1F4 bytes of text the second record holds 500 - 256 = 244 bytes, so .data has to
    // start at 500 in a record of its own.
    EXPECT_EQ(recs[2].first, recs[1].first + recs[1].second);
}

TEST(ElfSegments, LoadAddressQuestionAndKeptChoice) {
    // p_paddr differs from p_vaddr: the user is asked; "No" with "Don't ask again" sticks.
    ElfImage img;
    img.text_address = 0x20000000;
    img.text_physical = 0x100;
    TempDir dir;
    LoaderRig rig;
    // The first value chooses p_paddr, the second is "Don't ask again".
    rig.answer = {false, true};
    ASSERT_TRUE(rig.load(dir.write("a.elf", testing::build_elf(img))));
    EXPECT_EQ(rig.questions, 1);
    EXPECT_EQ(rig.store.object_records().front().address, 0x20000000u);
    // The prepared answer is now the opposite one, so the unchanged address below can only come
    // from the remembered choice.
    rig.answer = {true, false};
    ASSERT_TRUE(rig.load(dir.write("a.elf", testing::build_elf(img))));
    EXPECT_EQ(rig.questions, 1);  // not asked again
    EXPECT_EQ(rig.store.object_records().front().address, 0x20000000u);

    // A ".vnkcrt0" section chooses p_paddr without asking.
    LoaderRig other;
    // The section is empty: its name alone makes the choice.
    img.sections.push_back({".vnkcrt0", {}});
    ASSERT_TRUE(other.load(dir.write("b.elf", testing::build_elf(img))));
    EXPECT_EQ(other.questions, 0);
    EXPECT_EQ(other.store.object_records().front().address, 0x100u);
    // The choice lives on: a later file whose p_paddr are all 0 still loads at p_paddr.
    ElfImage zero;
    // The virtual address differs from 0, so a first record at 0 proves that p_paddr was used.
    zero.text_address = 0x4000;
    zero.text_physical = 0;
    ASSERT_TRUE(other.load(dir.write("c.elf", testing::build_elf(zero))));
    EXPECT_EQ(other.questions, 0);
    EXPECT_EQ(other.store.object_records().front().address, 0u);
}

TEST(ElfSegments, FileWithoutDebugSectionsLoadsItsObjectsWithWarnings) {
    ElfImage img;
    // 600 bytes do not divide evenly by the record size of 256, which leaves a last record of 88.
    img.text.assign(600, 0x11);
    TempDir dir;
    LoaderRig rig;
    ASSERT_TRUE(rig.load(dir.write("plain.elf", testing::build_elf(img))));
    EXPECT_TRUE(rig.has_line("WARNING - ELF file does not contains DWARF 2.0 debug_abbrev section."));
    std::vector<std::size_t> sizes;
    for (const auto& r : rig.store.object_records()) sizes.push_back(r.data.size());
    EXPECT_EQ(sizes, (std::vector<std::size_t>{256, 256, 88}));
}

TEST(ElfSegments, StoreWithoutRoomIsReported) {
    // Each case makes one limit too small for the fixture and leaves the others ample, so the
    // error code shows which limit was hit.
    struct Case {
        StoreLimits limits;
        std::uint8_t code;
    } cases[] = {{{20000, SIZE_MAX, 3, SIZE_MAX}, elf_error::out_of_memory},
                 {{20000, 5, SIZE_MAX, SIZE_MAX}, elf_error::line_table_full},
                 {{0, SIZE_MAX, SIZE_MAX, SIZE_MAX}, elf_error::file_table_full}};
    for (const auto& c : cases) {
        ElfDwarfReader reader;
        reader.use_bytes(fixture("s08_stack.elf"));
        DebugStore store(c.limits);
        ReaderState st;
        reader.open(st);
        // Opening does not involve the store, so it must succeed; the limit is met only in
        // read_debug.
        ASSERT_EQ(st.error_code, 0);
        reader.read_debug(st, store);
        EXPECT_EQ(st.error_code, c.code);
    }
}

}  // namespace
}  // namespace varnok::debuginfo
