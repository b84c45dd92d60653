/*
 * Loads small S-record and MAP files from a temporary directory through DebugInfoLoader and checks
 * what reaches the message lines, the DebugStore and the dump files. LoaderFixture gives a loader
 * its own store, register map and directory, so the tests share no state. A load first probes for
 * a reader that accepts the name, then reads object bytes and debug records into the store. The
 * tests tell a failed probe, which keeps the old contents, from a damaged file, which ends with an
 * empty store. A fake reader module takes the place of real ELF input.
 */
#include "debuginfo/loader.h"

#include <gtest/gtest.h>

#include "debuginfo/map_writer.h"
#include "session_fixture.h"
#include "test_support.h"

namespace varnok::debuginfo {
namespace {

using testing::TempDir;

// Indexes run from 1 to kCapacity; 0 and kCapacity + 1 throw std::out_of_range. Writing the first
// and the last slot before clear() shows that clearing reaches both ends of the table.
TEST(SourceFileTable, IsOneBased) {
    SourceFileTable t;
    t.entry(1).name = "main.c";
    t.entry(SourceFileTable::kCapacity).line_count = 7;
    EXPECT_EQ(t.entry(1).name, "main.c");
    EXPECT_THROW(t.entry(0), std::out_of_range);
    EXPECT_THROW(t.entry(SourceFileTable::kCapacity + 1), std::out_of_range);
    t.clear();
    EXPECT_EQ(t.entry(1).name, "");
    EXPECT_EQ(t.entry(SourceFileTable::kCapacity).line_count, 0);
}


// A reader module that accepts files whose name ends in ".elf" and delivers one record.
class FakeElfModule final : public ReaderModule {
public:
    void identify(ReaderState& s) override { s.format_name = "ELF/DWARF"; }
    void error_text(ReaderState& s) override { s.error_text = "ERROR - not ELF"; }
    // The first call after open() delivers three bytes at 0x1000. The next one returns error_code
    // 0 with object_data empty, which marks the end of the data and not an error.
    void read_object(ReaderState& s) override {
        s.error_code = 0;
        // Has to come before the early return, or the second call would hand back the first
        // record's bytes again.
        s.object_data.clear();
        if (delivered_) return;
        delivered_ = true;
        s.object_address = 0x1000;
        s.object_data = {1, 2, 3};
    }
    void open(ReaderState& s) override {
        s.error_code = s.load_name.ends_with(".elf") ? 0 : 2;
        // Rearms read_object(), so a module object that is opened again delivers its record again.
        delivered_ = false;
    }
    void close(ReaderState&) override {}
    void read_debug(ReaderState& s, DebugStore& store) override {
        s.error_code = 0;
        SymbolSpec sym;
        sym.name = "main";
        sym.attribute = 4;
        store.PUT_DEBUG_SYMBOL(sym);
    }
    std::string file_filter() const override { return "ELF/DWARF(2.0) | *.elf;*.abs;*.bin;*.out"; }

private:
    bool delivered_ = false;
};

// Members are initialised in declaration order, and the initialiser of loader uses dir, store and
// regs, so loader has to stay below them.
struct LoaderFixture : testing::SessionFixture {
    TempDir dir;
    DebugStore store;
    std::unique_ptr<RegisterMap> regs = make_hcs08_register_map();
    DebugInfoLoader loader{context, store, *regs, LoaderOptions{.diagnostics_dir = dir.path()}};
    LoaderFixture() {
        // Lets the tests pass bare names: "prog" turns into the path of prog inside dir, as the
        // detection message shows.
        session.working_directory = dir.path().string();
        loader.load_dialog_init();
    }
};

// One S1 data record and the S9 end record. Count 05 covers two address bytes, two data bytes and
// the checksum; 05+80+00+AA+BB = 0x1EA, and the complement of the low byte EA is 15. Changing a
// data byte means recomputing the checksum.
const std::string kSrec = "S1058000AABB15\nS9030000FC\n";

// An entry is address, file number, line, name. File number 0 marks a symbol without a source
// line, an empty name a line without a symbol, so these four entries give three line records and
// three symbols.
std::string sample_map() {
    return build_map_file({"main.asm", "inc.inc"},
                          {{0x8000, 1, 10, "START"}, {0x8001, 1, 11, ""}, {0x80, 0, 0, "RAMVAR"}, {0x8010, 2, 3, "SUB"}});
}

TEST(Loader, SrecordWithMapPrintsDetectionAndSummary) {
    LoaderFixture f;
    f.dir.write("prog.s19", kSrec);
    f.dir.write("prog.map", sample_map());
    ASSERT_TRUE(f.loader.load_object_file_command("prog", 2));
    auto lines = f.lines();
    std::vector<std::string> tail(lines.end() - 5, lines.end());
    EXPECT_EQ(tail, (std::vector<std::string>{
                        (f.dir.path() / "prog").string() + " detected as file type 'S-RECORD/VNK-MAP'.",
                        "3 source line records in 2 files.", "3 symbols defined.", "2 object bytes loaded.",
                        "File loaded properly."}));
    EXPECT_TRUE(f.loader.map_loaded());
    EXPECT_EQ(f.loader.load_file_type(), LoadFileType::srec_map);
    EXPECT_EQ(f.context.source_files().entry(2).name, "inc.inc");
    EXPECT_TRUE(f.store.trees_built());
    EXPECT_NE(f.store.find_line_by_address(0x8001), nullptr);
    // The S-record file and the MAP file, each read once for the probe and the open.
    EXPECT_EQ(f.loader.file_reads(), 2u);
    // A second load replaces, not adds, and reads the files again.
    ASSERT_TRUE(f.loader.load_object_file_command("prog", 2));
    EXPECT_EQ(f.store.object_byte_total(), 2u);
    EXPECT_EQ(f.store.symbol_count(), 3u);
    EXPECT_EQ(f.loader.file_reads(), 4u);
}

// The probe fails before anything is replaced: the two bytes and the file type are as they were
// after the first load.
TEST(Loader, UnknownFileLeavesStoreAndTypeAlone) {
    LoaderFixture f;
    f.dir.write("prog.s19", kSrec);
    ASSERT_TRUE(f.loader.load_object_file_command("prog.s19", 2));
    ASSERT_FALSE(f.loader.load_object_file_command("nothing.abs", 2));
    EXPECT_TRUE(f.has_line("Error (nothing.abs) : File not found -or- Unknown file type."));
    EXPECT_TRUE(f.has_line("Error during load."));
    EXPECT_FALSE(f.loader.map_loaded());
    EXPECT_EQ(f.loader.load_file_type(), LoadFileType::srec_map);
    EXPECT_EQ(f.store.object_byte_total(), 2u);
}

TEST(Loader, DamagedFilesEndWithTheReaderTextAndAnEmptyStore) {
    struct Case {
        const char* what;
        std::string srec;
        std::string map;
        std::string text;
    };
    std::string bad_map = sample_map();
    // Byte 26 is the 0x1A mark that follows the 26 magic characters.
    bad_map[26] = 0;
    // The first S-record of the checksum case is valid, yet 0 bytes are expected afterwards: what
    // was read before the error is dropped too. In its second record 05+80+02+AA+BB = 0x1EC calls
    // for 13, not 99. An empty map means that no MAP file is written.
    const Case cases[] = {
        {"bad checksum", "S1058000AABB15\nS1058002AABB99\n", "", "ERROR - Invalid Checksum in S-Record file."},
        {"bad MAP header", kSrec, bad_map, "ERROR - Invalid header in MAP file."},
        {"cut MAP", kSrec, sample_map().substr(0, sample_map().size() - 3), "ERROR - MAP file ends inside"},
    };
    for (const auto& c : cases) {
        LoaderFixture f;
        f.dir.write("p.s19", c.srec);
        if (!c.map.empty()) f.dir.write("p.map", c.map);
        EXPECT_FALSE(f.loader.load_object_file_command("p", 2)) << c.what;
        auto lines = f.lines();
        // Guards the unsigned lines.size() - 2 below, which would wrap around with fewer than two
        // lines.
        ASSERT_GE(lines.size(), 2u);
        // rfind at position 0 is a prefix test, so the reader's text may go on after the part
        // listed in the case.
        EXPECT_EQ(lines[lines.size() - 2].rfind(c.text, 0), 0u) << c.what << ": " << lines[lines.size() - 2];
        EXPECT_EQ(lines.back(), "Error during load.") << c.what;
        EXPECT_FALSE(f.has_line("File loaded properly.")) << c.what;
        EXPECT_EQ(f.store.object_byte_total(), 0u) << c.what;
        EXPECT_EQ(f.store.symbol_count(), 0u) << c.what;
    }
}

TEST(Loader, ObjectsOnlyModeFreesOldDebugInformation) {
    LoaderFixture f;
    f.dir.write("prog.s19", kSrec);
    f.dir.write("prog.map", sample_map());
    ASSERT_TRUE(f.loader.load_object_file_command("prog", 2));
    // Mode 0 reads the object bytes again but takes no symbols, although prog.map is still there.
    ASSERT_TRUE(f.loader.load_object_file_command("prog", 0));
    EXPECT_EQ(f.store.symbol_count(), 0u);
    EXPECT_EQ(f.store.object_byte_total(), 2u);
}

TEST(Loader, FilterAndProbingOrderWithAPluggedModule) {
    LoaderFixture f;
    EXPECT_EQ(f.loader.load_dialog_filter(),
              "All Debug/Object Files | *.map;*.s19|S-RECORD/VNK-MAP Object/Debug | *.map;*.s19|All Files (*.*)|*.*");
    // The module's file_filter() holds a description and a pattern list. The patterns are appended
    // to the combined first entry, and the whole text becomes an entry of its own ahead of All
    // Files.
    f.loader.set_reader_module(3, std::make_unique<FakeElfModule>());
    f.loader.load_dialog_init();
    EXPECT_EQ(f.loader.load_dialog_filter(),
              "All Debug/Object Files | *.map;*.s19;*.elf;*.abs;*.bin;*.out|S-RECORD/VNK-MAP Object/Debug | "
              "*.map;*.s19|ELF/DWARF(2.0) | *.elf;*.abs;*.bin;*.out|All Files (*.*)|*.*");
    bool filled = false;
    f.loader.set_hooks(LoaderHooks{.symbol_lists = [&](bool fill) { filled = fill; }});
    f.dir.write("app.elf", "not an s-record file");
    ASSERT_TRUE(f.loader.load_object_file_command("app.elf", 2));
    EXPECT_EQ(f.loader.load_file_type(), LoadFileType::elf);
    EXPECT_TRUE(filled);
    EXPECT_EQ(f.store.object_byte_total(), 3u);
}

TEST(Loader, NoNameAndNoChoiceAborts) {
    LoaderFixture f;
    EXPECT_FALSE(f.loader.load_object_file_command("", 2));
    EXPECT_EQ(f.lines().back(), "Load aborted - No file specified.");
    f.dir.write("chosen.s19", kSrec);
    // A blank name counts as no name: with this hook the loader asks for a file, without it the
    // load aborts. The returned name is found in the working directory, like a typed one.
    f.loader.set_hooks(LoaderHooks{.choose_file = [&](std::string_view title, std::string_view) {
        EXPECT_EQ(title, "Specify Object/Debug File to Load");
        return std::optional<std::string>("chosen.s19");
    }});
    EXPECT_TRUE(f.loader.load_object_file_command("  ", 2));
}

TEST(Loader, DebugFlagWritesTraceAndDumps) {
    LoaderFixture f;
    f.loader.set_loader_debug(true);
    f.dir.write("prog.s19", kSrec);
    f.dir.write("prog.map", sample_map());
    ASSERT_TRUE(f.loader.load_object_file_command("prog", 2));
    // Closes the trace so that its text is on disk before the files are read back.
    f.loader.close_load_trace_file();
    auto test_dat = testing::read_bytes(f.dir / "test.dat");
    EXPECT_NE(test_dat.find("01 - S-RECORD/VNK-MAP - Valid file found."), std::string::npos) << test_dat;
    EXPECT_EQ(testing::read_bytes(f.dir / "file.dat"), " 01  main.asm\n 02  inc.inc\n");
    // A row is address, file number and line number. RAMVAR has file number 0 and so does not
    // appear.
    EXPECT_EQ(testing::read_bytes(f.dir / "line.dat"), "00008000 01/   10\n00008001 01/   11\n00008010 02/    3\n");
    EXPECT_EQ(testing::read_bytes(f.dir / "datalist.dat"),
              "Total Records = 1\nTotal Bytes = 2\n\nAddress $00008000(length=0002) :\n AABB\n");
    auto sym = testing::read_bytes(f.dir / "symbol.dat");
    EXPECT_EQ(sym.substr(0, sym.find('\n')), "00-0000 00000000...FFFFFFFF 00000080 RAMVAR");
    EXPECT_NE(testing::read_bytes(f.dir / "load.dat").find("debug_dll_load_address = 00008000\n AABB\n"),
              std::string::npos);
}

}  // namespace
}  // namespace varnok::debuginfo
