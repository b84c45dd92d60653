// Outputs: data directives and segments, S-records, the listing and the MAP file.
#include "assembler/hcs08/messages.h"
#include "assembler/common/object_records.h"
#include "debuginfo/map_format.h"
#include "test_support.h"

namespace varnok::asm08::test {
namespace {

using assembler::format_s_record;

TEST(Data, Directives) {
    ScratchDir d;
    EXPECT_EQ(bytes_of(d, " DB 1,2,3,4,5\n"), "0102030405");
    EXPECT_EQ(bytes_of(d, " DW 'ABC'\n"), "41424300");
    EXPECT_EQ(bytes_of(d, " DL 1\n"), "00000001");
    // Strings are padded with zero bytes on the right to a whole number of units. Five characters
    // in 4-byte units give 8 bytes, just as three characters in words gave 4 above.
    EXPECT_EQ(bytes_of(d, " DL 'ABCDE'\n"), "4142434445000000");
    EXPECT_EQ(bytes_of(d, " FILL.W $1234,3\n"), "1234");  // one unit per line, repeated in the output
    EXPECT_EQ(bytes_of(d, " DW -!32767\n"), "8001");
    // The word range is lopsided: -32767 is stored as 8001, but -32768 is refused although 16 bits
    // could hold it. Bytes do take their full negative range, from -128 (80) up to 255 (FF).
    EXPECT_EQ(error_of(d, " DW -!32768\n"), kErrWordData);
    EXPECT_EQ(bytes_of(d, " DB -!128,!255\n FCB 'xy'\n"), "80FF7879");
    EXPECT_EQ(error_of(d, " DB !256\n"), kErrByteData);
    EXPECT_EQ(error_of(d, " DW !65536\n"), kErrWordData);
    EXPECT_EQ(error_of(d, " DB NOWHERE\n"), kErrDataValue);
    // A count that moves the location must be known when its line is first met, so a name defined
    // further down is refused even though pass 2 would know it. EQU follows the same rule.
    EXPECT_EQ(error_of(d, " DS LATER\nLATER EQU 1\n"), kErrNotPreviouslyDefined);
    EXPECT_EQ(error_of(d, " EQU 1\n"), kErrEquLabel);
    EXPECT_EQ(error_of(d, "A EQU LATER\nLATER EQU 1\n"), kErrNotPreviouslyDefined);
    EXPECT_EQ(error_of(d, " BASE 3\n"), kErrBase);
    // BASE governs how later numbers without a prefix are read: 10 is 0A in base ten, and after
    // BASE %10 the digits 11 are 3. The prefixes ! and % keep the BASE operands themselves
    // independent of the base in force.
    EXPECT_EQ(bytes_of(d, " BASE !10\n DB 10\n BASE %10\n DB 11\n"), "0A03");
}

// One line with three faulty items shows the order of reports as well as their number. E is
// needed, or the run would stop at the first of them.
TEST(Data, ValueErrorsOfALineFollowItsExpressionErrors) {
    ScratchDir d;
    d.write("T.ASM", " DB !256,NOWHERE,(1\n");
    EXPECT_EQ(d.run({"T.ASM", "E", "^"}).exit_code, kErrErrorsOccurred);
    std::vector<std::string> located;
    // The prefix is 16 characters long, so substr(16, 2) is the two-digit error number. The
    // closing error 86 is located at the first faulty line too, which is why it passes this filter
    // and ends the list.
    for (const std::string& line : split_lines(d.read("T.err")))
        if (line.starts_with("T.ASM(1): error ")) located.push_back(line.substr(16, 2));
    // Pass 1 evaluates the items too; pass 2 then checks what each one stores.
    EXPECT_EQ(located, (std::vector<std::string>{"85", "85", "67", "76", "76", "86"})) << d.read("T.err");
}

// The label on the line after the directive shows how far the location moved. From $100, MDL 1,2
// moves it by 8 to $108, while ALIGN.W leaves an address that is already even alone.
TEST(Data, SpaceAndAlignMoveTheLocation) {
    struct Case {
        const char* directive;
        std::uint32_t next;
    };
    // DS.W reserves 4 bytes per unit and DS.L 2, not the units DC.W and DC.L store.
    const Case cases[] = {{" DS !10", 0x10A}, {" RMB 2", 0x102}, {" DS.W 2", 0x108}, {" DS.L 2", 0x104},
                          {" ALIGN.W", 0x100}, {" FILL.B 0,3", 0x103}, {" MDL 1,2", 0x108}};
    for (const Case& c : cases) {
        ScratchDir d;
        d.write("T.ASM", std::string(" ORG $100\n") + c.directive + "\nNEXT NOP\n");
        ASSERT_EQ(d.run({"T.ASM"}).outcome, RunResult::Outcome::success) << c.directive;
        EXPECT_EQ(d.lines.back().address, c.next) << c.directive;
    }
    ScratchDir d;
    // ALIGN.L moves $101 up to $104. A takes one byte there, so ALIGN_WORD starts from $105 and
    // puts B at $106. Directives have entries in d.lines as well, hence the indexes 2 and 4.
    d.write("T.ASM", " ORG $101\n ALIGN.L\nA NOP\n ALIGN_WORD\nB NOP\n");
    d.run({"T.ASM"});
    EXPECT_EQ(d.lines[2].address, 0x104u);
    EXPECT_EQ(d.lines[4].address, 0x106u);
}

TEST(Segments, OverlapAllocationAndReuse) {
    ScratchDir d;
    EXPECT_EQ(error_of(d, " ORG $8000\n NOP\n ORG $8000\n NOP\n"), kErrOverlap);
    std::string fill;
    // 256 one-byte instructions from $FF00 end exactly at $FFFF, which still fits. One more would
    // need address $10000.
    for (int i = 0; i < 0x100; ++i) fill += " NOP\n";
    EXPECT_EQ(error_of(d, " ORG $FF00\n" + fill), 0);
    EXPECT_EQ(error_of(d, " ORG $FF00\n" + fill + " NOP\n"), kErrAllocation);
    // The second ORG operand is the last usable address, itself included: $100 and $101 take a NOP
    // each and the third has no room.
    EXPECT_EQ(error_of(d, " ORG $100,$101\n NOP\n NOP\n NOP\n"), kErrAllocation);
    // A segment without a start address can be assembled, but S-records need absolute addresses,
    // so the same source fails only when S is given.
    EXPECT_EQ(error_of(d, " SEGMENT DATA\n DS 2\n", {"S"}), kErrRelocation);
    EXPECT_EQ(error_of(d, " SEGMENT DATA\n DS 2\n"), 0);
    // A segment gets its start once. Naming it again with another address is an error; naming it
    // without one, as in the next source, goes on where it stopped.
    EXPECT_EQ(error_of(d, " SEGMENT CODE,$E000\n NOP\n SEGMENT CODE,$F000\n"), kErrSegment);
    d.write("T.ASM", " SEGMENT CODE,$E000\n NOP\n SEGMENT DATA,$80\n DS 4\n SEGMENT CODE\nHERE NOP\n");
    ASSERT_EQ(d.run({"T.ASM"}).outcome, RunResult::Outcome::success);
    // The first CODE part used $E000, and the DATA part in between has its own location, so HERE
    // follows at $E001.
    EXPECT_EQ(d.lines.back().address, 0xE001u);
    EXPECT_EQ(error_of(d, " ORG LATER\nLATER EQU 1\n"), kErrNotPreviouslyDefined);
}

// One source that outgrows its memory, with the single error line expected both in the error file
// and at the end of the listing.
struct BeyondCase {
    const char* what;
    std::string source;
    const char* located;  // the error file's one line
};

TEST(Segments, LineRunningPastTheLimitIsNamedAtThatLine) {
    std::string items;
    // Gives 32 one-byte items. Placed at $FFF0, where only 16 bytes are left, the line crosses the
    // limit in its middle.
    for (int i = 0; i < 32; ++i) items += i ? ",1" : "1";
    const BeyondCase cases[] = {
        {"data line", " ORG $FFF0\n DB " + items + "\n NOP\n",
         "T.ASM(2): error 95 - Does not fit in memory allocation."},
        {"relative segment", " SEGMENT DATA\n DS 2\n DS $FFFF\n NOP\n",
         "T.ASM(3): error 95 - Does not fit in memory allocation."},
        {"limit of its own", " ORG $100,$101\n NOP\n NOP\n NOP\n",
         "T.ASM(4): error 95 - Does not fit in memory allocation."},
        // A counter of 32 bits would come round below the limit.
        {"fill past 2 GB", " ORG $0,$7FFFFFFF\n FILL.L 1,$20000001\n NOP\n",
         "T.ASM(2): error 95 - Does not fit in memory allocation."},
        {"macro", " MACRO BLOCK\n DS $100\n NOP\n#MACROEND\n ORG $FF80\n BLOCK\n",
         "T.ASM(6): error (inside macro) 95 - Does not fit in memory allocation."},
    };
    for (const BeyondCase& c : cases) {
        ScratchDir d;
        d.write("T.ASM", c.source);
        const RunResult r = d.run({"T.ASM", "L", "^"});
        EXPECT_EQ(r.exit_code, kErrAllocation) << c.what;
        // The whole file is compared, so this also shows that an overflow is reported without the
        // "Error line =" echo that other line errors bring.
        EXPECT_EQ(split_lines(d.read("T.err")), std::vector<std::string>{c.located}) << c.what;
        // The listing carries the same line and ends there.
        const auto listing = split_lines(d.read("T.lst"));
        // back() on an empty vector is undefined, so the test has to stop here if no listing was
        // written.
        ASSERT_FALSE(listing.empty()) << c.what;
        EXPECT_EQ(listing.back(), c.located) << c.what;
    }
}

TEST(Segments, PastTheLimitUnderEIsReportedOnceAndTheRunGoesOn) {
    ScratchDir d;
    d.write("T.ASM", " ORG $FFFF\n DB 1,2\n NOP\n LDA #$123\n");
    const RunResult r = d.run({"T.ASM", "L", "S", "E", "^"});
    EXPECT_EQ(r.exit_code, kErrErrorsOccurred);
    const std::vector<std::string> expected = {
        "T.ASM(2): error 95 - Does not fit in memory allocation.",
        "Error line =  LDA #$123",
        "T.ASM(4): error  8 - First parameter does not fit in a byte.",
        "T.ASM(2): error 86 - Errors occurred during assembly.",
    };
    EXPECT_EQ(split_lines(d.read("T.err")), expected);
    EXPECT_FALSE(d.exists("T.s19"));
}

TEST(SRecords, RecordLayout) {
    // The count 05 covers two address bytes, two data bytes and the checksum. The sum
    // 05+10+00+01+02 is 18 in hex, and its complement is E7.
    EXPECT_EQ(format_s_record(0x1000, std::vector<std::uint8_t>{1, 2}), "S10510000102E7");
    EXPECT_EQ(format_s_record(0x12000, std::vector<std::uint8_t>{0xAA}).substr(0, 10), "S205012000");
    EXPECT_EQ(format_s_record(0x1000000, std::vector<std::uint8_t>{0xAA}).substr(0, 12), "S30601000000");
    // The last byte's address decides the record type, not the first. Two bytes from $FFFF end at
    // $10000, which needs the three-byte address of an S2 record.
    EXPECT_EQ(format_s_record(0xFFFF, std::vector<std::uint8_t>{1, 2}).substr(0, 2), "S2");
}

TEST(SRecords, RunsSplitAtGapsAndSixteenBytes) {
    ScratchDir d;
    // The 20 filled bytes become one record of 16 and one of 4 at $8010. DS stores nothing, so
    // $8014 and $8015 are a gap and the next byte opens a record at $8016.
    d.write("T.ASM", " ORG $8000\n FILL.B $AA,!20\n DS 2\n DB 1\n ORG $9000\n DB 2,3\n");
    ASSERT_EQ(d.run({"T.ASM", "S"}).outcome, RunResult::Outcome::success) << d.read("T.err");
    EXPECT_EQ(d.read("T.s19"),
              "S1138000AAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAACC\n"
              "S1078010AAAAAAAAC0\n"
              "S10480160164\n"
              "S1059000020365\n"
              "S9030000FC\n");
}

TEST(Listing, LineLayoutAndPaging) {
    ScratchDir d;
    std::string src = " ORG $8000\n LDA #$12\nVALUE EQU $1234\n DB 1,2,3,4,5,6,7,8,9,10\n";
    src += " MACRO M\n NOP\n#MACROEND\n M\n FILL.B 1,2\n";
    // Enough lines to run over the end of the first page.
    for (int i = 0; i < 70; ++i) src += " NOP\n";
    d.write("FILE.ASM", src);
    ASSERT_EQ(d.run({"FILE.ASM", "L"}).outcome, RunResult::Outcome::success) << d.read("FILE.err");
    const auto lines = split_lines(d.read("FILE.lst"));
    ASSERT_GT(lines.size(), 80u);
    EXPECT_EQ(lines[0], "");
    // The date and time can be compared literally because the test runs do not take them from the
    // real clock.
    EXPECT_EQ(lines[1].substr(0, 69), "FILE.ASM  Assembled with QuorvelHCS08_Pro v1.00  2024-05-06  07:08:09");
    EXPECT_EQ(lines[1].substr(69), "    PAGE 1");
    EXPECT_EQ(lines[1].size(), 79u);
    EXPECT_EQ(lines[5], "                    1  ORG $8000");
    EXPECT_EQ(lines[6], " 8000  A612         2  LDA #$12");
    EXPECT_EQ(lines[7], "       00001234     3 VALUE EQU $1234");
    EXPECT_EQ(lines[8], " 8002  01020304     4  DB 1,2,3,4,5,6,7,8,9,10");
    // The code column holds four bytes, so ten bytes need two more lines, which carry neither a
    // line number nor source text.
    EXPECT_EQ(lines[9], "       05060708 ");
    EXPECT_EQ(lines[10], "       0910 ");
    EXPECT_EQ(lines[11], " macro              5  MACRO M");
    EXPECT_EQ(lines[13], " macro              7 #MACROEND");
    // $8002 plus the ten data bytes is $800C. The call expands to one byte, so the next line
    // stands at $800D although the expansion is not shown.
    EXPECT_EQ(lines[14], " 800C  macro        8  M");
    EXPECT_EQ(lines[15], " 800D  01           9  FILL.B 1,2");  // the expansion line is not listed
    // A fill shows its unit once and then this line in place of the repeats.
    EXPECT_EQ(lines[16], "  ...  ...");
    // 63 lines fill the first page of 66; the next starts with a form feed line.
    EXPECT_EQ(lines[63], "\f");
    EXPECT_EQ(lines[65].substr(0, 8), "FILE.ASM");
    EXPECT_NE(lines[65].find("PAGE 2"), std::string::npos);
}

TEST(Listing, CyclesWrappingHeadersAndSymbols) {
    ScratchDir d;
    d.write("FILE.ASM",
            " PAGEWIDTH !60\n HEADER 'My header; kept'\n ORG $8000\nSTART LDA #$12 ; " + std::string(60, 'c') +
                "\n CYCLE_ADDER_ON\n NOP\n LDA 0,SP\n CYCLE_ADDER_OFF\n BRA START\n HEADER again\n");
    // The second HEADER is a deliberate error, so the outcome is failed. With E the listing is
    // still finished, with the cycle total and the cross reference the checks below look for.
    ASSERT_EQ(d.run({"FILE.ASM", "L", "C", "X", "E"}).outcome, RunResult::Outcome::failed);
    const std::string lst = d.read("FILE.lst");
    const auto lines = split_lines(lst);
    // The header text ends at the semicolon, even inside quotes.
    EXPECT_EQ(lines[2], "My header");
    EXPECT_NE(lst.find(" 8000  [02] A612         4 START LDA #$12 ; ccc"), std::string::npos) << lst;
    EXPECT_NE(lst.find("\n                           cccc"), std::string::npos) << lst;  // 22 + 5 blanks
    EXPECT_NE(lst.find("TOTAL CYCLES = 5 decimal"), std::string::npos) << lst;
    EXPECT_NE(lst.find(" 00008000  START"), std::string::npos);
    EXPECT_NE(lst.find("                4*    9 "), std::string::npos) << lst;
    EXPECT_NE(d.read("FILE.err").find("error 30 - Header can only be set once."), std::string::npos);
    EXPECT_EQ(error_of(d, " PAGEWIDTH !30\n", {"L"}), kErrPageWidth);
    EXPECT_EQ(error_of(d, " PAGELENGTH 5\n", {"L"}), kErrPageLength);
}

TEST(Listing, ReferenceToALocalLabelShowsItsSuffix) {
    ScratchDir d;
    // LOOP exists once outside the macro and once in each expansion, so the listing must show
    // which one a reference means. M makes the expansion lines appear.
    d.write("FILE.ASM", " ORG $100\nLOOP NOP\n MACRO M\nLOOP DBNZA LOOP\n BRA LOOP+1\n BRA START\n#MACROEND\n"
                        "START M\n M\n BRA LOOP\n");
    ASSERT_EQ(d.run({"FILE.ASM", "L", "M"}).outcome, RunResult::Outcome::success) << d.read("FILE.err");
    const std::string lst = d.read("FILE.lst");
    EXPECT_NE(lst.find(" 0101  4BFE         9 LOOP:0001 DBNZA LOOP:0001\n"), std::string::npos) << lst;
    // The suffix goes between the name and the rest of the expression. The local LOOP is at $0101,
    // so the target is $0102, three bytes back from $0105: FD.
    EXPECT_NE(lst.find(" 0103  20FD        10  BRA LOOP:0001+1\n"), std::string::npos) << lst;
    // Names without a local copy, and lines outside an expansion, stay as written.
    EXPECT_NE(lst.find(" 0105  20FA        11  BRA START\n"), std::string::npos) << lst;
    EXPECT_NE(lst.find("LOOP:0002 DBNZA LOOP:0002\n"), std::string::npos) << lst;
    EXPECT_NE(lst.find("  BRA LOOP\n"), std::string::npos) << lst;
}

TEST(Listing, IncludeLinesOnlyWithI) {
    ScratchDir d;
    d.write("PART.INC", " SEC\n");
    d.write("FILE.ASM", " INCLUDE PART.INC\n NOP\n");
    d.run({"FILE.ASM", "L"});
    EXPECT_EQ(d.read("FILE.lst").find("SEC"), std::string::npos);
    EXPECT_NE(d.read("FILE.lst").find("INCLUDE PART.INC"), std::string::npos);
    d.run({"FILE.ASM", "L", "I"});
    EXPECT_NE(d.read("FILE.lst").find("SEC"), std::string::npos);
}

// Builds the start of an expected MAP file. The entry count is stored high byte first, and the
// names of further files are appended by the caller, each with its own zero byte.
std::string map_header(const std::string& first_name, std::uint16_t entries, std::uint8_t files) {
    std::string h(debuginfo::kMapMagic);
    h += '\x1a';
    h += static_cast<char>(entries >> 8);
    h += static_cast<char>(entries & 0xFF);
    h += static_cast<char>(files);
    h += first_name;
    h += '\0';
    return h;
}

std::string entry(std::uint32_t address, std::uint8_t file, std::uint16_t line, const std::string& name) {
    std::string e;
    for (int i = 0; i < 4; ++i) e += static_cast<char>((address >> (8 * i)) & 0xFF);
    e += static_cast<char>(file);
    e += static_cast<char>(line >> 8);
    e += static_cast<char>(line & 0xFF);
    e += name;
    e += '\0';
    return e;
}

TEST(MapFile, EntriesForLabelsAndCode) {
    ScratchDir d;
    d.write("PART.INC", "INC1 NOP\n");
    d.write("FILE.ASM",
            " ORG $8000\nLONGNAME NOP\nVALUE EQU $1234\nTABLE DB 1\n DB 2\n INCLUDE PART.INC\n INCLUDE PART.INC\n"
            " MACRO M\n SEC\n#MACROEND\nCALL M\n");
    ASSERT_EQ(d.run({"FILE.ASM", "D", "U4", "E"}).outcome, RunResult::Outcome::failed);  // INC1 twice
    ASSERT_EQ(d.run({"FILE.ASM", "D", "U4"}).outcome, RunResult::Outcome::failed);
    // Without its label the file can be included twice, so the same main source now assembles.
    d.write("PART.INC", " NOP\n");
    ASSERT_EQ(d.run({"FILE.ASM", "D", "U4"}).outcome, RunResult::Outcome::success) << d.read("FILE.err");
    // The file count is 3 because each INCLUDE gets its own number, even for the same file. U4
    // cuts names to four characters.
    std::string expected = map_header("FILE.ASM", 7, 3);
    // The zero bytes are added as characters, since a string literal with a zero inside would be
    // cut off there.
    expected += std::string("PART.INC") + '\0' + "PART.INC" + '\0';
    expected += entry(0x8000, 1, 2, "LONG");
    // An EQU value belongs to no source position, so its file and line are both 0.
    expected += entry(0x1234, 0, 0, "VALU");
    expected += entry(0x8001, 1, 4, "TABL");
    expected += entry(0x8003, 2, 1, "");
    expected += entry(0x8004, 3, 1, "");
    expected += entry(0x8005, 1, 11, "CALL");
    expected += entry(0x8005, 1, 11, "");
    EXPECT_EQ(d.read("FILE.map"), expected);
}

TEST(MapFile, EmptySourceAndOlderVariant) {
    ScratchDir d;
    d.write("FILE.ASM", "* nothing\n");
    ASSERT_EQ(d.run({"FILE.ASM", "D"}).outcome, RunResult::Outcome::success);
    EXPECT_EQ(d.read("FILE.map"), map_header("FILE.ASM", 0, 1));
    d.write("FILE.ASM", "B EQU $12345\nA EQU 1\n");
    ASSERT_EQ(d.run({"FILE.ASM", "O"}).outcome, RunResult::Outcome::success);
    const std::string map = d.read("FILE.map");
    // 17 bytes come before the records. Each of the two symbols then takes 20: the name padded to
    // 16 and four hex digits.
    ASSERT_EQ(map.size(), 17u + 40u);
    EXPECT_EQ(map.substr(0, 16), std::string(debuginfo::kOlderMapHeader));
    // Undo the chaining: each byte was combined with the previous plain byte.
    std::string plain;
    std::uint8_t prev = debuginfo::kOlderMapSeed;
    for (std::size_t i = 17; i < map.size(); ++i) {
        const std::uint8_t b = static_cast<std::uint8_t>(map[i]) ^ prev;
        plain += static_cast<char>(b);
        prev = b;
    }
    // Symbols are sorted by name, not by definition, and only the low four hex digits are kept, so
    // $12345 shows as 2345.
    EXPECT_EQ(plain, "A               0001B               2345");
}

TEST(MapFile, ListingLineMode) {
    ScratchDir d;
    d.write("FILE.ASM", "START NOP\n NOP\n");
    ASSERT_EQ(d.run({"FILE.ASM", "DL"}).outcome, RunResult::Outcome::success);
    std::string expected = map_header("FILE.lst", 2, 1);
    expected += entry(0, 1, 6, "START");  // listing lines 1-5 are the page header
    expected += entry(1, 1, 7, "");
    EXPECT_EQ(d.read("FILE.map"), expected);
}

}  // namespace
}  // namespace varnok::asm08::test
