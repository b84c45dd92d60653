// Outputs: the result file, the listing, S-records and Intel hex, and the MAP file as the
// debuggers' reader loads it; the options that ask for them.
#include "debuginfo/map_format.h"
#include "debuginfo/srec_map_reader.h"
#include "debuginfo/store.h"
#include "test_support.h"

namespace varnok::asmcf::test {
namespace {

TEST(Options, FirstLetterOfEachWordInAnyCase) {
    const std::vector<std::string> words = {"list", "s19", "h", "d", "M", "i", "q", "^", "c", "zz"};
    const Options o = parse_options(words);
    EXPECT_TRUE(o.listing && o.object && o.map && o.macro_lines && o.include_lines && o.no_wait);
    EXPECT_EQ(o.object_format, 'h');  // the last of S and H wins
    EXPECT_FALSE(o.show_window);
    EXPECT_EQ(parse_options(std::vector<std::string>{"H", "S"}).object_format, 's');
    const Options none = parse_options({});
    EXPECT_FALSE(none.listing || none.object || none.map || none.no_wait);
    EXPECT_TRUE(none.show_window);
}

TEST(ResultFile, SuccessAndLineCount) {
    ScratchDir d;
    d.write("MYFILE.ASM", " NOP\n NOP\n NOP\n");
    RecordingView view;
    const RunResult r = d.run({"MYFILE"}, &view);  // ".ASM" added
    ASSERT_EQ(r.outcome, RunResult::Outcome::success);
    EXPECT_EQ(d.read("MYFILE.ERR"),
              "\r\nQUORVELCF - Quorvel - Version 3.12 - SLD\r\nVarnok, Inc.\r\n\r\n\r\n"
              "Successful assembly - No errors.\r\nTotal lines assembled : 4\r\n\r\n");
    EXPECT_EQ(r.total_lines, 4u);  // the end of the main file counts as one more line
    EXPECT_EQ(view.status, "Successful assembly");
    EXPECT_EQ(view.total_lines, 4u);
    EXPECT_TRUE(view.ok_button);
    EXPECT_FALSE(r.end_at_once);
    EXPECT_TRUE(d.run({"MYFILE", "Q"}).end_at_once);
    EXPECT_TRUE(d.run({"MYFILE", "^"}).end_at_once);
}

TEST(ResultFile, ErrorLayoutAndMissingSource) {
    ScratchDir d;
    d.write("T.ASM", " NOP\n FROB  with words\n");
    d.run({"T.ASM"});
    EXPECT_EQ(result_lines(d), (std::vector<std::string>{"", "QUORVELCF - Quorvel - Version 3.12 - SLD",
                                                         "Varnok, Inc.", "", "", " FROB  with words",
                                                         "T.ASM(2): error 11 Unrecognized operation.", "",
                                                         "Total lines assembled : 2", ""}));
    // No source: the window says so, and an earlier result file stays as it was.
    d.write("GONE.ERR", "earlier");
    RecordingView view;
    const RunResult r = d.run({"GONE", "^"}, &view);
    EXPECT_EQ(r.outcome, RunResult::Outcome::failed);
    EXPECT_EQ(view.detail, "File GONE.ASM Not Found");
    EXPECT_EQ(view.status, "Error in Assembly");
    EXPECT_TRUE(view.shown);
    EXPECT_EQ(d.read("GONE.ERR"), "earlier");
    EXPECT_EQ(r.exit_code, assembler::kIoErrorExit);
    d.write("W.ASM", " NOP\n");
    EXPECT_EQ(d.run({"W*.ASM"}).outcome, RunResult::Outcome::failed);  // wildcards never name a file
    EXPECT_EQ(d.run({}).outcome, RunResult::Outcome::described);
}

TEST(Listing, LinesPagesAndSymbols) {
    ScratchDir d;
    std::string src = " HEADER \"My Title; cut\"\n SUBHEADER 'sub'\n ORG $400\nLOOP: NOP\n MOVE.L #$12345678,D0\n"
                      "*. hidden from the listing\n MACRO M\n DB 1,2\n MACROEND\n M\n";
    src += "\tNOP\t; " + std::string(70, 'c') + "\n";
    for (int i = 0; i < 60; ++i) src += " NOP\n";
    d.write("FILE.ASM", src);
    ASSERT_EQ(d.run({"FILE.ASM", "L"}).outcome, RunResult::Outcome::success) << d.read("FILE.ERR");
    const auto lines = split_lines(d.read("FILE.lst"));
    ASSERT_GT(lines.size(), 80u);
    EXPECT_EQ(lines[0], "");
    EXPECT_EQ(lines[1], "FILE.ASM               Assembled with QUORVELCFW 2024-05-06  07:08:09  PAGE 1");
    EXPECT_EQ(lines[2], "MY TITLE");
    EXPECT_EQ(lines[3], "");  // SUBHEADER counts from the next page on
    EXPECT_EQ(lines[4], "");
    EXPECT_EQ(lines[5], " 00000000              1   HEADER \"My Title; cut\"");
    EXPECT_EQ(lines[8], " 00000400 4E71         4  LOOP: NOP");
    EXPECT_EQ(lines[9], " 00000402 203C1234     5   MOVE.L #$12345678,D0");
    EXPECT_EQ(lines[10], "          5678 ");
    // The "*." line is left out and uses no number; the definition is listed plainly.
    EXPECT_EQ(lines[11], " 00000408              6   MACRO M");
    EXPECT_EQ(lines[12], "                       7   DB 1,2");
    EXPECT_EQ(lines[13], "                       8   MACROEND");
    EXPECT_EQ(lines[14], " 00000408 macro        9   M");
    // Tabs expand to stops of 8; a long line continues after 26 blanks.
    EXPECT_EQ(lines[15].substr(0, 41), " 0000040A 4E71        10        NOP     ;");
    EXPECT_EQ(lines[15].size(), 79u);
    EXPECT_EQ(lines[16].substr(0, 27), std::string(26, ' ') + "c");
    // A full page of 66 lines: a form feed line and the next page's header.
    EXPECT_EQ(lines[63], "\f");
    EXPECT_NE(lines[65].find("PAGE 2"), std::string::npos);
    EXPECT_EQ(lines[66], "MY TITLE");
    EXPECT_EQ(lines[67], "SUB");
    const std::string lst = d.read("FILE.lst");
    EXPECT_NE(lst.find("\n Symbol Table \n\nLOOP             00000400\n"), std::string::npos) << lst;
    // Macro lines with M; include lines with I.
    d.write("PART.INC", " RTS\n");
    d.write("FILE.ASM", " INCLUDE PART.INC\n MACRO M\n SEC_LINE_OF_MACRO\n MACROEND\n");
    d.write("FILE.ASM", " INCLUDE PART.INC\n MACRO M\n NOP\n MACROEND\n M\n");
    d.run({"FILE.ASM", "L"});
    EXPECT_EQ(d.read("FILE.lst").find("RTS"), std::string::npos);
    EXPECT_EQ(d.read("FILE.lst").find("4E71"), std::string::npos);
    d.run({"FILE.ASM", "L", "I", "M"});
    EXPECT_NE(d.read("FILE.lst").find(" 00000000 4E75         2   RTS"), std::string::npos) << d.read("FILE.lst");
    EXPECT_NE(d.read("FILE.lst").find("4E71"), std::string::npos);
}

TEST(Listing, PageDirectives) {
    ScratchDir d;
    d.write("T.ASM", " PAGEWIDTH !40\n PAGELENGTH !10\n NOP\n PAGE\n NOP\n NOLIST\n NOP\n LIST\n RTS\n");
    ASSERT_EQ(d.run({"T.ASM", "L"}).outcome, RunResult::Outcome::success) << d.read("T.ERR");
    const auto lines = split_lines(d.read("T.lst"));
    // The first page's header was written before PAGEWIDTH was met.
    for (std::size_t i = 5; i < lines.size(); ++i) EXPECT_LE(lines[i].size(), 40u) << lines[i];
    std::size_t pages = 0;
    for (const std::string& l : lines) pages += l == "\f";
    EXPECT_GE(pages, 2u);
    EXPECT_NE(d.read("T.lst").find("RTS"), std::string::npos);
    EXPECT_EQ(std::count(lines.begin(), lines.end(), std::string(" 00000000 4E71         3   NOP")), 1);
}

TEST(ObjectFile, SRecords) {
    ScratchDir d;
    d.write("T.ASM", " ORG $FFF8\n DL 1,2,3,4\n ORG $12340\n DB 1\n DS 3\n DB 2\n ORG $1000000\n DB 3\n");
    ASSERT_EQ(d.run({"T.ASM", "S"}).outcome, RunResult::Outcome::success) << d.read("T.ERR");
    // One 16-byte record across 0x10000 is an S2 record; records split at gaps.
    EXPECT_EQ(d.read("T.s19"),
              "S21400FFF800000001000000020000000300000004EA\n"
              "S2050123400195\n"
              "S2050123440290\n"
              "S3060100000003F5\n"
              "S804000000FB\n");
}

TEST(ObjectFile, IntelHex) {
    ScratchDir d;
    d.write("T.ASM", " ORG $100\n DB 1,2\n ORG $12340\n DB 3\n ORG $22340\n DB 4\n ORG $800000\n DB 5\n ORG $FFF8\n"
                     " DL 1,2,3,4\n");
    ASSERT_EQ(d.run({"T.ASM", "H"}).outcome, RunResult::Outcome::success) << d.read("T.ERR");
    // Segment records below 1 MB, a linear address record above it, and no record runs
    // past a 64 KB boundary.
    EXPECT_EQ(d.read("T.hex"),
              ":020000020000FC\n"
              ":020100000102FA\n"
              ":020000021000EC\n"
              ":012340000399\n"
              ":020000022000DC\n"
              ":012340000498\n"
              ":0200000400807A\n"
              ":0100000005FA\n"
              ":020000020000FC\n"
              ":08FFF8000000000100000002FE\n"
              ":020000021000EC\n"
              ":080000000000000300000004F1\n"
              ":00000001FF\n");
}

TEST(MapFile, EntriesAndTheDebuggersReader) {
    ScratchDir d;
    d.write("PART.INC", "SUB RTS\n");
    d.write("MAIN.ASM", " ORG $400\nSTART NOP\nVALUE EQU $1234\n DL 0\n MACRO M\nLOOP NOP\n MACROEND\n"
                        " INCLUDE PART.INC\n M\nAGAIN: BRA.B START\nALONE\n");
    ASSERT_EQ(d.run({"MAIN.ASM", "D", "S"}).outcome, RunResult::Outcome::success) << d.read("MAIN.ERR");
    const std::string map = d.read("MAIN.map");
    auto entry = [](std::uint32_t address, std::uint8_t file, std::uint16_t line, const std::string& name) {
        std::string e;
        for (int i = 0; i < 4; ++i) e += static_cast<char>((address >> (8 * i)) & 0xFF);
        e += static_cast<char>(file);
        e += static_cast<char>(line >> 8);
        e += static_cast<char>(line & 0xFF);
        return e + name + '\0';
    };
    std::string body = entry(0x400, 1, 2, "START") + entry(0x1234, 1, 3, "VALUE") + entry(0x402, 1, 4, "") +
                       entry(0x406, 2, 1, "SUB") + entry(0x40A, 1, 10, "AGAIN") + entry(0x40C, 0, 0, "ALONE");
    const std::uint16_t count = 6;
    // Names are as the run found them; the test runs in its folder, so they are relative.
    std::string relative(debuginfo::kMapMagic);
    relative += '\x1a';
    relative += static_cast<char>(0);
    relative += static_cast<char>(count);
    relative += '\x02';
    relative += std::string("MAIN.ASM") + '\0' + "PART.INC" + '\0';
    EXPECT_EQ(map, relative + body);
    // Macro lines get entries with M, at the line of the call.
    ASSERT_EQ(d.run({"MAIN.ASM", "D", "M"}).outcome, RunResult::Outcome::success);
    EXPECT_NE(d.read("MAIN.map").find(entry(0x408, 1, 9, "LOOP:0001")), std::string::npos);

    // What the assembler wrote, the debuggers load: symbols, lines and the object code.
    d.run({"MAIN.ASM", "D", "S"});
    debuginfo::DebugStore store;
    debuginfo::SrecMapReader reader(debuginfo::SrecMapVariant::debugger, d.path());
    debuginfo::ReaderState state;
    state.load_name = "MAIN";
    reader.open(state);
    ASSERT_EQ(state.error_code, 0);
    std::size_t object_bytes = 0;
    for (;;) {
        reader.read_object(state);
        ASSERT_EQ(state.error_code, 0);
        if (state.object_data.empty()) break;
        object_bytes += state.object_data.size();
        EXPECT_TRUE(store.PUT_OBJECT_RECORD(state.object_address, state.object_data));
    }
    EXPECT_EQ(object_bytes, 12u);
    reader.read_debug(state, store);
    ASSERT_EQ(state.error_code, 0) << state.error_text;
    reader.close(state);
    store.build_trees();
    EXPECT_EQ(store.debug_file_table(), (std::vector<std::string>{"MAIN.ASM", "PART.INC"}));
    bool out_of_scope = false;
    const auto* start = store.find_symbol_in_scope("START", 0x400, debuginfo::LoadFileType::srec_map, out_of_scope);
    ASSERT_NE(start, nullptr);
    EXPECT_EQ(start->address, 0x400);
    const auto* line = store.find_line_by_address(0x40A);
    ASSERT_NE(line, nullptr);
    EXPECT_EQ(line->line, 10);
}

}  // namespace
}  // namespace varnok::asmcf::test
