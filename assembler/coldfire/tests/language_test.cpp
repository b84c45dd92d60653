// The source language: numbers and expressions, labels, directives, macros, conditional
// assembly and include files.
#include "test_support.h"

namespace varnok::asmcf::test {
namespace {

struct ValueCase {
    const char* expression;
    const char* value;  // the DL bytes; "" when `error` is expected
    int error;
};

// Numbers without a mark are read in base sixteen. "<" and ">" are shifts, and the right shift
// brings in zeros: -1>!28 leaves $F. An opening bracket may be closed by one of another kind. Text
// that is no valid number is looked up as a label, so 19Q, with a 9 among binary digits, ends as
// an undefined label.
const ValueCase kValues[] = {
    {"10", "00000010", 0},     {"!10", "0000000A", 0},    {"10T", "0000000A", 0},
    {"%101", "00000005", 0},   {"101Q", "00000005", 0},   {"@17", "0000000F", 0},
    {"17O", "0000000F", 0},    {"1FH", "0000001F", 0},    {"$1f", "0000001F", 0},
    {"2+3*4", "0000000E", 0},  {"-2*3", "FFFFFFFA", 0},   {"1<4", "00000010", 0},
    {"-1>!28", "0000000F", 0}, {"(2+3)*4", "00000014", 0}, {"[2+3}*4", "00000014", 0},
    {"7%3", "00000001", 0},    {"6&3|8^1", "0000000B", 0}, {"'A'+1", "00000042", 0},
    {"+5", "00000005", 0},     {"$-$", "00000000", 0},    {"*+2", "00000002", 0},
    {"FFFFFFFFF", "", kErrUndefinedLabel},                 {"19Q", "", kErrUndefinedLabel},
    {"7/0", "", kErrParameter}, {"7%0", "", kErrParameter}, {"2+", "", kErrExpression},
    {"(1+2", "", kErrExpression}, {"1 +2", "00000001", 0},  // a blank ends the operand field {"~1", "", kErrExpression},
    {"7\\2", "", kErrExpression}, {"NOWHERE", "", kErrUndefinedLabel},
};

TEST(Language, NumbersAndExpressions) {
    for (const ValueCase& c : kValues) {
        ScratchDir d;
        d.write("T.ASM", std::string(" DL ") + c.expression + "\n");
        const RunResult r = d.run({"T.ASM", "^"});
        EXPECT_EQ(r.exit_code, c.error) << c.expression << "\n" << d.read("T.ERR");
        if (c.error == 0) {
            EXPECT_EQ(hex_bytes(d.bytes()), c.value) << c.expression;
        }
    }
    // The detail texts of error 19 and of an unknown label.
    ScratchDir d;
    // Division and modulus by zero share one error code, so only the text in the result file tells
    // them apart.
    error_of(d, " DL 7/0\n");
    EXPECT_EQ(result_error_line(d), "T.ASM(1): error  divide by zero error.");
    error_of(d, " DL 7%0\n");
    EXPECT_EQ(result_error_line(d), "T.ASM(1): error  modulus zero error.");
    error_of(d, " ORG NOWHERE\n");
    EXPECT_EQ(result_error_line(d), "T.ASM(1): error  unknown label.");
}

// In the first source, BASE !10 selects ten, so DB 10 gives 0A, and BASE 10, now read in base ten,
// changes nothing. BASE %10 selects two: DB 11 gives 03, the last BASE 10 again means two, and DB
// 10 gives 02.
TEST(Language, Base) {
    ScratchDir d;
    // Each BASE operand is read in the base in force.
    EXPECT_EQ(bytes_of(d, " BASE !10\n DB 10\n BASE 10\n DB 10\n BASE %10\n DB 11\n BASE 10\n DB 10\n"), "0A0A0302");
    EXPECT_EQ(bytes_of(d, " BASE 10\n DB 10\n"), "10");  // sixteen in base sixteen
    // Read in base sixteen, 12 is eighteen, which is not an accepted base.
    EXPECT_EQ(error_of(d, " BASE 12\n"), kErrBase);
    EXPECT_EQ(error_of(d, " BASE LATER\nLATER EQU 2\n"), kErrBase);
}

TEST(Language, DataDirectives) {
    ScratchDir d;
    // DW pads its string with a zero to a whole number of words: 41424300. A semicolon inside
    // quotes is data and starts no comment, and DB keeps the low byte of $1FF without an error.
    EXPECT_EQ(bytes_of(d, " DW 'ABC'\n DL 1\n DB 'a',\"b;c\",$1FF\n FCB 1\n FDB 2,3\n"),
              "414243000000000161623B63FF0100020003");
    // DL pads to a multiple of four bytes, so five characters take eight.
    EXPECT_EQ(bytes_of(d, " DL 'ABCDE'\n DW -1\n"), "4142434445000000FFFF");
    EXPECT_EQ(error_of(d, " DB LATER\n"), kErrUndefinedLabel);
    EXPECT_EQ(error_of(d, " DB 1,\n"), kErrExpression);
}

TEST(Language, Labels) {
    ScratchDir d;
    // The colon is not part of the name, and case does not matter: NEXT finds the label defined as
    // next, at $12.
    EXPECT_EQ(bytes_of(d, " ORG $10\nSTART: NOP\nnext NOP\n DL START,NEXT\n"), "4E714E710000001000000012");
    // Names are cut to 16 characters where they are defined and where they are used.
    EXPECT_EQ(bytes_of(d, " ORG $20\nABCDEFGHIJKLMNOPQR NOP\n DL ABCDEFGHIJKLMNOPXYZ\n"), "4E7100000020");
    for (const char* bad : {"D0 NOP\n", "CCR NOP\n", "a7 NOP\n", "PC NOP\n", "SR: NOP\n"})
        EXPECT_EQ(error_of(d, bad), kErrReservedLabel) << bad;
    EXPECT_EQ(bytes_of(d, "SP NOP\nD8 NOP\n"), "4E714E71");  // not reserved
    EXPECT_EQ(error_of(d, "A.B NOP\n"), kErrLabelCharacter);
    EXPECT_EQ(error_of(d, "1AB NOP\n"), kErrLabelCharacter);
    EXPECT_EQ(error_of(d, "X NOP\nX NOP\n"), kErrDuplicateLabel);
    // In the first column, "#", ".", "/" and "$" stand where a blank would, and the operation
    // follows directly. With the last line that makes five NOPs.
    EXPECT_EQ(bytes_of(d, "* comment\n; comment\n#NOP\n.NOP\n/NOP\n$NOP\n NOP ; comment\n"), "4E714E714E714E714E71");
    EXPECT_EQ(error_of(d, "# NOP\n"), kErrUnrecognizedOperation);
    EXPECT_EQ(error_of(d, " NOP+\n"), kErrUnrecognizedOperation);
    EXPECT_EQ(error_of(d, " FROB\n"), kErrUnrecognizedOperation);
}

TEST(Language, LocationDirectives) {
    ScratchDir d;
    // ALIGN moves from $102 to a multiple of four, $104. ALIGN.W goes from $105 to $106, DS 3
    // reaches $109 and ALIGN_WORD gives $10A; ALIGN_LONG goes from $10B to $10C, and RMB 2 puts Q6
    // at $10E. DL then sits at $10F, since data may start at an odd address.
    d.write("T.ASM", " ORG $101\nQ1 DB 1\n ALIGN\nQ2 DB 2\n ALIGN.W\nQ3 DS 3\n ALIGN_WORD\nQ4 DB 4\n ALIGN_LONG\n"
                     "Q5 RMB 2\nQ6 DB 6\nV EQU Q6+$100\n DL V\n");
    ASSERT_EQ(d.run({"T.ASM"}).outcome, RunResult::Outcome::success) << d.read("T.ERR");
    std::vector<std::uint32_t> addresses;
    for (const EncodedLine& l : d.lines)
        if (!l.bytes.empty()) addresses.push_back(l.address);
    EXPECT_EQ(addresses, (std::vector<std::uint32_t>{0x101, 0x104, 0x10A, 0x10E, 0x10F}));
    // The last eight hex digits are the four bytes of DL V: $10E + $100.
    EXPECT_EQ(hex_bytes(d.bytes()).substr(d.bytes().size() * 2 - 8), "0000020E");
    // DS, EQU and ORG need their value at once and cannot wait for a later definition; each
    // reports this with a code of its own.
    EXPECT_EQ(error_of(d, " DS LATER\nLATER EQU 1\n"), kErrSpaceUndefined);
    EXPECT_EQ(error_of(d, "V EQU LATER\nLATER EQU 1\n"), kErrEquUndefined);
    EXPECT_EQ(error_of(d, " ORG LATER\nLATER EQU 1\n"), kErrOrgUndefined);
    EXPECT_EQ(error_of(d, " ORG $101\n NOP\n"), kErrOddAddress);
    EXPECT_EQ(error_of(d, " ORG $101\n SIZING_ON\n"), kErrOddAddress);
    EXPECT_EQ(bytes_of(d, " NOTRUNK\n NOP\n"), "4E71");
}

TEST(Language, EndStopsTheListingNotTheAssembly) {
    ScratchDir d;
    d.write("T.ASM", " NOP\n END\n RTS\n");
    ASSERT_EQ(d.run({"T.ASM", "L"}).outcome, RunResult::Outcome::success);
    EXPECT_EQ(hex_bytes(d.bytes()), "4E714E75");
    const std::string lst = d.read("T.lst");
    EXPECT_NE(lst.find(" NOP"), std::string::npos);
    EXPECT_EQ(lst.find("RTS"), std::string::npos);
    EXPECT_EQ(lst.find("Symbol Table"), std::string::npos);
    EXPECT_EQ(result_lines(d)[6], "Total lines assembled : 4");
}

TEST(Language, Macros) {
    ScratchDir d;
    // Each call's body label is its own; references in the body reach the call's copy.
    const std::string delay = " ORG $100\n MACRO DELAY\nLOOP SUBQ.L #1,%1\n BNE.B LOOP\n MACROEND\n DELAY D0\n DELAY D1\n";
    // Both branches have the displacement FC, -4 from the address after the branch, so each goes
    // back to the SUBQ of its own expansion.
    EXPECT_EQ(bytes_of(d, delay), "538066FC538166FC");
    ASSERT_GE(d.lines.size(), 3u);
    EXPECT_EQ(d.lines[2].text, "LOOP:0001 SUBQ.L #1,D0 ");
    // Ten calls: the tenth label is LOOP:000A.
    std::string ten = " MACRO M\nLOOP NOP\n#MACROEND\n";
    // Each call adds two entries to `lines`, the call and its one body line, so the tenth
    // expansion is entry 19.
    for (int i = 0; i < 10; ++i) ten += " M\n";
    EXPECT_EQ(bytes_of(d, ten), "4E714E714E714E714E714E714E714E714E714E71");
    ASSERT_GE(d.lines.size(), 20u);
    EXPECT_EQ(d.lines[19].text, "LOOP:000A NOP ");
    // Arguments split at blanks, tabs and commas; a body line shorter than 2 characters is
    // dropped; "%" before anything but a digit stays.
    EXPECT_EQ(bytes_of(d, " MACRO TWO\n DB %1,%2\n\n*\n DB %01\n MACROEND\n TWO 3 4\n TWO\t5,6\n"), "030401050601");
    // A line starting with "#", "$" or "/" ends a definition too.
    EXPECT_EQ(bytes_of(d, " MACRO ONE\n DB 1\n$ANYTHING\n ONE\n"), "01");
    EXPECT_EQ(error_of(d, " MACRO M3\n DB %3\n MACROEND\n M3 1,2\n"), kErrMacroParameter);
    EXPECT_EQ(error_of(d, " MACRO M\n NOP\n MACROEND\n MACRO M\n NOP\n MACROEND\n"), kErrMacroParameter);
    // The label has 12 characters. With a suffix such as ":0001" it would have 17, and names are
    // cut to 16, so the number that keeps the calls apart would lose its last digit.
    EXPECT_EQ(error_of(d, " MACRO M\nABCDEFGHIJKL NOP\n MACROEND\n M\n"), kErrMacroLabelTooLong);
    EXPECT_EQ(error_of(d, " MACRO M\n NOP\n"), kErrMacroEndMissing);
    // A mnemonic of the table wins over a macro of the same name.
    EXPECT_EQ(bytes_of(d, " MACRO NOP\n RTS\n MACROEND\n NOP\n"), "4E71");
    // A macro called inside a macro body is expanded there, with its own labels.
    EXPECT_EQ(bytes_of(d, " MACRO IN\nL NOP\n BRA.B L\n MACROEND\n MACRO OUT\n IN\n IN\n MACROEND\n OUT\n"),
              "4E7160FC4E7160FC");
    // A macro that calls itself ends in the out of memory error instead of expanding for ever.
    EXPECT_EQ(error_of(d, " MACRO R\n R\n MACROEND\n R\n"), kErrOutOfMemory);
}

TEST(Language, MacroErrorsAreMarkedInsideMacro) {
    ScratchDir d;
    EXPECT_EQ(error_of(d, " MACRO M\n FROB\n MACROEND\n NOP\n M\n"), kErrUnrecognizedOperation);
    EXPECT_EQ(result_error_line(d), "T.ASM(5): error Inside macro ... 11 Unrecognized operation.");
    const auto lines = result_lines(d);
    EXPECT_EQ(lines[5], " FROB ");
}

TEST(Language, Conditions) {
    ScratchDir d;
    const std::string set = " SET ON\n SETNOT OFF\n";
    // ELSEIF takes no operand and acts as a plain "else": DB 1 is assembled, DB 2 and DB 3 are
    // skipped.
    EXPECT_EQ(bytes_of(d, set + " IF ON\n DB 1\n ELSEIF\n DB 2\n ENDIF\n IFNOT ON\n DB 3\n ENDIF\n DB 4\n"), "0104");
    EXPECT_EQ(bytes_of(d, set + " IF OFF\n DB 1\n ELSEIF\n DB 2\n ENDIF\n IFNOT OFF\n DB 3\n ENDIF\n"), "0203");
    // Blocks do not nest: the inner ENDIF ends the skipping of the outer block.
    EXPECT_EQ(bytes_of(d, set + " IF OFF\n IF ON\n DB 1\n ENDIF\n DB 2\n ENDIF\n"), "0102");
    // Nothing else is looked at while skipping: no labels, no errors.
    EXPECT_EQ(bytes_of(d, set + " IF OFF\nDUP NOP\n FROB\n1BAD\n ENDIF\nDUP NOP\n"), "4E71");
    EXPECT_EQ(error_of(d, " IF NEVER\n"), kErrConditionNotFoundIf);
    EXPECT_EQ(error_of(d, " IFNOT NEVER\n"), kErrConditionNotFoundIfNot);
    std::string many;
    for (int i = 0; i < 25; ++i) many += " SET C" + std::to_string(i) + "\n";
    EXPECT_EQ(error_of(d, many), 0);
    EXPECT_EQ(error_of(d, many + " SET C25\n"), kErrTooManyConditionsSet);
    EXPECT_EQ(error_of(d, many + " SETNOT C25\n"), kErrTooManyConditionsSetNot);
    // Run again because the SETNOT case above has replaced the result file; the code itself is
    // already checked.
    error_of(d, many + " SET C25\n");
    EXPECT_EQ(result_error_line(d), "T.ASM(26): error 2 Too many conditional assembly variables.");
}

TEST(Language, Includes) {
    ScratchDir d;
    // Either kind of quote is accepted, and REGS.INC finds regs.inc despite the case. It lies
    // beside main.asm while the run starts in another directory, so names are resolved from the
    // source's directory.
    d.write("proj/main.asm", " NOP\n INCLUDE \"inc/regs.inc\"\n INCLUDE 'REGS.INC'\n DL VALUE\n");
    d.write("proj/inc/regs.inc", "VALUE EQU $42\n");
    d.write("proj/regs.inc", " DB 1\n");
    d.write("elsewhere/.keep", "");
    std::filesystem::current_path(d.path() / "elsewhere");
    const RunResult r = d.run({"../proj/main"});
    // Restored before the assertion, which leaves the test on failure.
    std::filesystem::current_path(d.path());
    ASSERT_EQ(r.outcome, RunResult::Outcome::success) << d.read("proj/main.ERR");
    EXPECT_EQ(hex_bytes(d.bytes()), "4E710100000042");
    // An error in an included file names that file and its own line.
    d.write("PART.INC", " NOP\n NOP\n FROB\n");
    EXPECT_EQ(error_of(d, " NOP\n INCLUDE PART.INC\n"), kErrUnrecognizedOperation);
    const std::string line = result_error_line(d);
    EXPECT_NE(line.find("PART.INC(3): error 11 Unrecognized operation."), std::string::npos) << line;
    EXPECT_EQ(error_of(d, " INCLUDE NONE.INC\n"), kErrIncludeNotFound);
    EXPECT_EQ(error_of(d, " INCLUDE " + std::string(33, 'a') + "\n"), kErrIncludeNameLength);
    for (int i = 1; i <= 10; ++i)
        d.write("L" + std::to_string(i) + ".INC", " INCLUDE L" + std::to_string(i + 1) + ".INC\n");
    // The chain is complete here, so the error can only come from its depth.
    d.write("L11.INC", " NOP\n");
    EXPECT_EQ(error_of(d, " INCLUDE L1.INC\n"), kErrIncludeTooDeep);
    d.write("E.INC", "");
    std::string many;
    for (int i = 0; i < 127; ++i) many += " INCLUDE E.INC\n";
    EXPECT_EQ(error_of(d, many), kErrTooManyIncludes);
    // Cuts off the last 15 characters, one whole INCLUDE line, leaving the 126 that are allowed.
    EXPECT_EQ(error_of(d, many.substr(0, many.size() - 15)), 0);
}

}  // namespace
}  // namespace varnok::asmcf::test
