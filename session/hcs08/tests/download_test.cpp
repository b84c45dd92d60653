// S-record files in VERIFY and LOADV, and the HLOAD download.
#include "session_fixture.h"

namespace varnok::hcs08::testing {
namespace {

using namespace std::string_literals;

using Lines = std::vector<std::string>;

// An S1 record, or an S2 record for an address above $FFFF.
std::string record(std::uint32_t address, const std::vector<std::uint8_t>& data) {
    const bool wide = address > 0xFFFF;
    // The count byte covers all that follows it: address, data and checksum, so the overhead is 2
    // + 1 for S1 and 3 + 1 for S2. Its two digits hold up to $FF, which limits the data to 252
    // bytes in an S1 record and 251 in an S2.
    const unsigned count = static_cast<unsigned>(data.size()) + (wide ? 4 : 3);
    unsigned sum = count + (address >> 16 & 0xFF) + (address >> 8 & 0xFF) + (address & 0xFF);
    char buf[16];
    std::snprintf(buf, sizeof buf, wide ? "S2%02X%06X" : "S1%02X%04X", count, address);
    std::string s = buf;
    for (auto b : data) {
        std::snprintf(buf, sizeof buf, "%02X", b);
        s += buf;
        sum += b;
    }
    // The checksum is the ones' complement of the sum's low byte. For record(0x100, {1, 2}) the
    // sum is 5 + 1 + 0 + 1 + 2 = 9, which gives F6 and the line S10501000102F6.
    std::snprintf(buf, sizeof buf, "%02X", static_cast<unsigned>(~sum & 0xFF));
    return s + buf + "\n";
}

class Download : public Hcs08Fixture {};

TEST_F(Download, VerifyMatchesAndReportsTheFirstDifference) {
    const auto file = dir.write("app.s19", "S00600004844521B\n" + record(0x100, {1, 2, 3, 4, 5, 6}) + "S9030000FC\n");
    target.load(0x100, {1, 2, 3, 4, 5, 6});
    EXPECT_EQ(run("VERIFY app.s19"), (Lines{"Verifying ...  verified.", "Verify time was 0.00s."}));
    // The file has 03 at this address, so only the third of the six bytes differs and the message
    // must name $0102 with both values.
    target.poke(0x102, 0x33);
    EXPECT_EQ(run(std::vector<std::string>{"VERIFY " + file.string()}),
              (Lines{"Verifying ... Verify error at address 0102.", " Data was read as 33 and should be 03."}));
    // Name without extension: .S19 is tried.
    target.poke(0x102, 3);
    EXPECT_EQ(run("VERIFY app").size(), 2u);
    EXPECT_EQ(run("VERIFY nothere"), Lines{"Load aborted - File not found."});
}

TEST_F(Download, VerifyWithStarAsksForTheFile) {
    dir.write("app.s19", record(0x100, {1}));
    target.poke(0x100, 1);
    dialogs.file_answers.push_back((dir.path() / "app.s19").string());
    const Lines out = run("VERIFY *");
    ASSERT_EQ(dialogs.file_requests.size(), 1u);
    EXPECT_EQ(dialogs.file_requests[0].title, "Specify S19 File to Load");
    EXPECT_EQ(out.at(0), "Verifying ...  verified.");
    EXPECT_EQ(run("VERIFY"), Lines{"Load aborted - No file specified."});
}

TEST_F(Download, BadFileIsNeitherVerifiedNorLoaded) {
    // Message 52 is for a load that meets a line it cannot read as hex; a bad checksum and
    // every fault in VERIFY name only the file and line.
    struct Case {
        std::string second_line;
        std::string why;
        bool hex_message_in_load;
    };
    const Case cases[] = {
        {"S1050102030401\n", "line 2: checksum error.", false},
        {"S105010203040X\n", "line 2: not a hex digit.", true},
        {"S10501020304F0 junk\n", "line 2: line length does not match the byte count.", true},
    };
    for (const auto& c : cases) {
        clock.advance(std::chrono::seconds(1));  // past the repeat suppression of the message
        const auto file = dir.write("bad.s19", record(0x100, {1, 2}) + c.second_line);
        const std::string error = "Error in " + file.string() + " " + c.why;
        // Memory matches the good record, so VERIFY has no difference to report and the file error
        // stands alone in the output.
        target.load(0x100, {1, 2});
        state.errors_reported = 0;
        EXPECT_EQ(run("VERIFY bad.s19"), (Lines{"Verifying ... ", error})) << c.why;
        EXPECT_EQ(state.errors_reported, 1u) << c.why;
        // The file holds 01 here, so $EE surviving LOADV shows that the good first record was held
        // back too.
        target.poke(0x100, 0xEE);
        clock.advance(std::chrono::seconds(1));
        const Lines load = run("LOADV bad.s19");
        EXPECT_EQ(load, (Lines{c.hex_message_in_load ? "Loading ... Error reading hex from file." : "Loading ... ", error}))
            << c.why;
        EXPECT_EQ(target.peek(0x100), 0xEE) << c.why;  // nothing written from a damaged file
    }
}

TEST_F(Download, AFileWithoutAnyRecordIsNoSRecordFile) {
    struct Case {
        const char* name;
        std::string content;
    };
    // The first content is a std::string literal with the s suffix because it contains zero bytes,
    // at which a plain literal would be cut short. It is split after \x7f, since the E that
    // follows is a hex digit and would join the escape.
    const Case cases[] = {
        {"random.elf", "\x7f" "ELF\x01\x01\x00\x93\xfe garbage\n\x00\x01"s},
        {"text.s19", "this is a\nplain text file\n"},
        {"empty.s19", ""},
        {"s5junk.s19", "S5 not a record\n"},
    };
    for (const auto& c : cases) {
        const auto file = dir.write(c.name, c.content);
        const std::string error = "Error in " + file.string() + ": no S-record found; not an S-record file.";
        state.errors_reported = 0;
        EXPECT_EQ(run(std::vector<std::string>{"LOADV " + std::string(c.name)}), (Lines{"Loading ... ", error})) << c.name;
        EXPECT_EQ(run(std::vector<std::string>{"VERIFY " + std::string(c.name)}), (Lines{"Verifying ... ", error})) << c.name;
        EXPECT_EQ(state.errors_reported, 2u) << c.name;
        EXPECT_NE(cmds.last_loaded_file(), file.string()) << c.name;
    }
    // A file with only a header and an end record is an S-record file with nothing to load.
    dir.write("header.s19", "S00600004844521B\nS9030000FC\n");
    state.errors_reported = 0;
    EXPECT_EQ(run("LOADV header.s19"), (Lines{"Loading ...  loaded.", "Load time was 0.00s."}));
    EXPECT_EQ(state.errors_reported, 0u);
}

TEST_F(Download, LoadvWritesOnlyTheFileBytes) {
    // The first record starts at an odd address and the second continues it, so the bytes fill
    // $1001 to $1004. A loader that widened its writes to whole words would spill into $1000 or
    // $1005, which hold marker values.
    dir.write("odd.s19", record(0x1001, {0xA1, 0xA2, 0xA3}) + record(0x1004, {0xA4}) + record(0x1010, {0xB0}));
    target.poke(0x1000, 0x55);
    target.poke(0x1005, 0x66);
    const Lines out = run("LOADV odd.s19");
    EXPECT_EQ(out, (Lines{"Loading ...  loaded.", "Load time was 0.00s."}));
    EXPECT_EQ(target.peek(0x1000), 0x55);
    EXPECT_EQ(target.peek(0x1001), 0xA1);
    EXPECT_EQ(target.peek(0x1004), 0xA4);
    EXPECT_EQ(target.peek(0x1005), 0x66);
    EXPECT_EQ(target.peek(0x1010), 0xB0);
    EXPECT_EQ(cmds.last_loaded_file(), (dir.path() / "odd.s19").string());
}

TEST_F(Download, HloadDownloadsTheObjectRecords) {
    info.objects = {{0x200, {1, 2, 3}}, {0x203, {4, 5}}, {0x300, {9}}};
    // Adds twelve one-byte records 16 bytes apart; the last is i = 11 at $400 + $B0 = $4B0,
    // checked below.
    for (int i = 0; i < 12; ++i) info.objects.push_back({0x400 + 16u * i, {static_cast<std::uint8_t>(i)}});
    const Lines out = run("HLOAD Prog.abs ; comment");
    ASSERT_EQ(info.loads, (std::vector<std::string>{"Prog.abs"}));
    ASSERT_EQ(out.size(), 2u);
    EXPECT_EQ(out[0], "Downloading object data ... Done.");
    EXPECT_EQ(out[1], "Download time was 0.00s");
    EXPECT_EQ(target.peek(0x204), 5);
    EXPECT_EQ(target.peek(0x300), 9);
    EXPECT_EQ(target.peek(0x4B0), 11);
    EXPECT_TRUE(info.loaded);
}

TEST_F(Download, FailedLoadDownloadsNothingAndWarnsAboutBreakpoints) {
    info.load_ok = false;
    // The object is supplied although the load fails, so a download that ignored the result would
    // leave 1 at $0200.
    info.objects = {{0x200, {1}}};
    cmds.breakpoints().hardware_mode = false;
    run("BR 210");
    const Lines out = run("LOAD x");
    EXPECT_EQ(out, Lines{std::string(error_message(42))});
    EXPECT_EQ(target.peek(0x200), 0);
    EXPECT_FALSE(info.loaded);
}

// Data beyond $FFFF would be written masked onto registers and other code: the whole file is
// refused, naming the first such address, and nothing of it reaches the target.
TEST_F(Download, FilesWithDataBeyondTheAddressSpaceAreRefused) {
    struct Case {
        std::string file;
        std::string address;  // as the refusal names it
    };
    // The address named is the first in file order, not the lowest: $12345 comes before $10000 in
    // the first case. In the second, the record starts in range but its third byte falls at $FFFE
    // + 2 = $10000. In the third, masking $10100 to 16 bits would give $0100, the address of the
    // next record.
    const Case cases[] = {
        {record(0x100, {1, 2}) + record(0x12345, {7}) + record(0x10000, {8}), "$12345"},
        {record(0x100, {1, 2}) + record(0xFFFE, {3, 4, 5}), "$10000"},  // runs over the top
        {record(0x010100, {1}) + record(0x100, {1, 2}), "$10100"},
    };
    for (const auto& c : cases) {
        dir.write("wide.s19", c.file);
        target.poke(0x100, 0xEE);
        target.poke(0x101, 0xEE);
        const std::uint8_t top = target.peek(0xFFFE);
        const std::string expected = " aborted - the file has data at " + c.address +
                                     ", beyond the target's address space ($0000-$FFFF). Nothing was written.";
        EXPECT_EQ(run("LOADV wide.s19"), (Lines{"Loading ... ", "Load" + expected})) << c.file;
        EXPECT_EQ(target.peek(0x100), 0xEE);
        EXPECT_EQ(target.peek(0x101), 0xEE);
        EXPECT_EQ(target.peek(0xFFFE), top);
        EXPECT_EQ(run("VERIFY wide.s19"), (Lines{"Verifying ... ", "Verify" + expected}));
        EXPECT_FALSE(cmds.groups().download.last_verify_ok());
    }
    // A record that ends exactly at $FFFF is in range.
    target.load(0xFFFE, {3, 4});
    // Its two bytes occupy $FFFE and $FFFF. LOADV could not show this with a read-back, since the
    // fake drops plain writes to flash.
    dir.write("top.s19", record(0xFFFE, {3, 4}));
    EXPECT_EQ(run("VERIFY top.s19"), (Lines{"Verifying ...  verified.", "Verify time was 0.00s."}));
}

TEST_F(Download, HloadOfAnObjectBeyondTheAddressSpaceLoadsNothing) {
    // The first object is in range and must still not be written. Of the two beyond the range the
    // earlier one is named, and $1FFF0 cut to 16 bits would be $FFF0, the second address checked.
    info.objects = {{0x200, {1, 2, 3}}, {0x1FFF0, {4, 5}}, {0x30000, {6}}};
    const Lines out = run("HLOAD wide.elf");
    EXPECT_EQ(out, (Lines{"Download aborted - the file has data at $1FFF0, beyond the target's address space "
                          "($0000-$FFFF). Nothing was written."}));
    EXPECT_EQ(target.peek(0x200), 0);
    EXPECT_EQ(target.peek(0xFFF0), 0);
    EXPECT_FALSE(info.loaded);
    EXPECT_TRUE(cmds.last_loaded_file().empty());
}

}  // namespace
}  // namespace varnok::hcs08::testing
