// Source lines: labels and prefixes, macros, conditional assembly and includes.
#include "assembler/hcs08/messages.h"
#include "test_support.h"

namespace varnok::asm08::test {
namespace {

// These tests feed short sources to the assembler and check how lines are read before anything is
// encoded: names, macro expansion, skipped blocks and included files. bytes_of gives the assembled
// bytes as hex and error_of an error number, 0 if there was none. Many sources use a branch to its
// own label, whose offset byte is FE, so a label bound to the wrong copy or given another address
// in pass 2 shows up in the bytes. Tests that need addresses or expanded text read d.lines after
// the run.
TEST(Source, LabelsPrefixesAndComments) {
    ScratchDir d;
    // Seven of these lines assemble to 9D, with the prefixes $, #, / and . skipped before the
    // operation. The semicolon inside quotes is data, 3B, and does not start a comment.
    EXPECT_EQ(bytes_of(d, "* comment\n; comment\nA.B?!$@ NOP ; trailing\nL2: NOP\n$NOP\n#NOP\n/NOP\n.NOP\n"
                          "\tNOP\n FCC 'a;b'\n"),
              "9D9D9D9D9D9D9D613B62");
    EXPECT_EQ(error_of(d, "1ABC NOP\n"), kErrLabelChar);
    EXPECT_EQ(error_of(d, "AB%C NOP\n"), kErrLabelChar);
    EXPECT_EQ(error_of(d, "# NOP\n"), kErrUnrecognizedOperation);
    EXPECT_EQ(error_of(d, " NOP+\n"), kErrUnrecognizedOperation);
    // Register names cannot be labels, in either letter case.
    EXPECT_EQ(error_of(d, "X NOP\n"), kErrReservedName);
    EXPECT_EQ(error_of(d, "sp NOP\n"), kErrReservedName);
    EXPECT_EQ(error_of(d, "START NOP\nSTART NOP\n"), kErrDuplicateLabel);
}

TEST(Source, DuplicateLabelKeepsFirstAddress) {
    ScratchDir d;
    d.write("T.ASM", " ORG $100\nSTART NOP\nSTART NOP\n JMP >START\n");
    d.run({"T.ASM", "E"});
    ASSERT_GE(d.lines.size(), 4u);
    // The jump goes to $0100, so the second START at $0101 did not replace the first. E lets the
    // run reach this line after the duplicate is reported.
    EXPECT_EQ(hex_bytes(d.lines[3].bytes), "CC0100");
}

TEST(Source, CaseFoldingAndLabelLimit) {
    ScratchDir d;
    EXPECT_EQ(bytes_of(d, " ORG $10\nstart NOP\n BRA START\n"), "9D20FD");
    // A makes letter case count, so START no longer finds start.
    EXPECT_EQ(error_of(d, " ORG $10\nstart NOP\n BRA START\n", {"A"}), kErrFirstUndefined);
    // With T4 only the first four characters of a name count, so LONGNAME and LONGER are both
    // LONG. Branching from $11 to $10 gives FD.
    EXPECT_EQ(bytes_of(d, " ORG $10\nLONGNAME NOP\n BRA LONGER\n", {"T4"}), "9D20FD");
}

TEST(Source, TabsExpandedWithB) {
    ScratchDir d;
    // Tabs are expanded before the line is read, even inside quotes. The tab after a stands in
    // column 10, counted from 0, and the next stop is 12, so it becomes two blanks.
    EXPECT_EQ(bytes_of(d, "\tFCC\t'a\tb'\n", {"B4"}), "61202062");
    EXPECT_EQ(bytes_of(d, "\tFCC\t'a\tb'\n"), "610962");
}

TEST(Source, MacroLocalLabelsPerCall) {
    ScratchDir d;
    const std::string src = " ORG $100\n MACRO DELAY\nLOOP DBNZA LOOP\n#MACROEND\n DELAY\n DELAY\n";
    EXPECT_EQ(bytes_of(d, src), "4BFE4BFE");
    ASSERT_EQ(d.lines.size(), 6u);
    // Each call gives the macro's labels a new number, in the label field and in the operands, so
    // a second call does not define LOOP twice.
    EXPECT_EQ(d.lines[3].text, "LOOP:0001 DBNZA LOOP:0001");
    EXPECT_EQ(d.lines[5].text, "LOOP:0002 DBNZA LOOP:0002");
    EXPECT_EQ(d.lines[5].address, 0x102u);
}

TEST(Source, MacroParameters) {
    ScratchDir d;
    // Arguments may be separated by commas or blanks. %1 and %2 are replaced as text, so a $ in
    // the argument is kept.
    EXPECT_EQ(bytes_of(d, " MACRO LD\n LDA #%1\n STA %2\n#MACROEND\n LD $12,$80\n LD 1 2\n"), "A612B780A601B702");
    EXPECT_EQ(error_of(d, " MACRO M3\n DB %3\n#MACROEND\n M3 1,2\n"), kErrMacroParameter);
    EXPECT_EQ(error_of(d, " MACRO M\n NOP\n#MACROEND\n MACRO M\n NOP\n#MACROEND\n"), kErrMacroDefined);
    EXPECT_EQ(error_of(d, " MACRO M\n NOP\n"), kErrMacroEndMissing);
    EXPECT_EQ(error_of(d, " MACRO M\n INCLUDE X.INC\n#MACROEND\n"), kErrIncludeInMacro);
    // The limit applies to the name with its suffix: ABCDEFGH has 8 characters and :0001 adds 5,
    // which is more than 10.
    EXPECT_EQ(error_of(d, " MACRO M\nABCDEFGH NOP\n#MACROEND\n M\n", {"T10"}), kErrMacroLabelTooLong);
    EXPECT_EQ(error_of(d, " MACRO R\n R\n#MACROEND\n"), 0);  // defining is fine
}

TEST(Source, RecursiveMacroStops) {
    ScratchDir d;
    // Neither macro calls itself directly. The depth of expansion ends the loop, so longer cycles
    // are caught too.
    EXPECT_EQ(error_of(d, " MACRO R\n NOP\n RR\n#MACROEND\n MACRO RR\n R\n#MACROEND\n R\n"), kErrMacroNesting);
}

// Pass 2 passes a definition over up to a prefixed MACROEND in column 1: one written after
// blanks ends the definition in pass 1 only, and pass 2 runs out of source.
TEST(Source, MacroEndAfterBlanksIsNotFoundInPass2) {
    ScratchDir d;
    EXPECT_EQ(error_of(d, " MACRO M\n NOP\n MACROEND\n M\n SEC\n"), kErrMacroEndMissing);
    // All four prefixes and any letter case end the definition. SEC after the call shows that pass
    // 2 went on with the right line.
    for (const char* end : {"#MACROEND", "$macroend", ".MacroEnd", "/MACROEND"})
        EXPECT_EQ(bytes_of(d, std::string(" MACRO M\n NOP\n") + end + "\n M\n SEC\n"), "9D99") << end;
}

TEST(Source, MacroCalledInsideDefinitionKeepsPassesInStep) {
    ScratchDir d;
    // INNER is expanded into OUTER's body; later calls must number alike in both passes.
    const std::string src =
        " ORG $100\n MACRO INNER\nL DBNZA L\n#MACROEND\n MACRO OUTER\n INNER\n NOP\n#MACROEND\n"
        " INNER\n OUTER\n INNER\n";
    // In order the calls give 4BFE, then 4BFE 9D, then 4BFE. If the passes numbered the labels
    // differently, a branch would miss its own line and its offset would not be FE.
    EXPECT_EQ(bytes_of(d, src), "4BFE4BFE9D4BFE");
}

TEST(Source, MacroCallingAMacroTwiceGivesEachCopyItsOwnLabels) {
    ScratchDir d;
    // OUTER holds two copies of INNER's body; each copy's label and branch are its own.
    const std::string src =
        " ORG $100\n MACRO INNER\nL DBNZA L\n#MACROEND\n MACRO OUTER\n INNER\n INNER\n#MACROEND\n"
        " OUTER\n OUTER\n INNER\n";
    // Run with and without E, because with E bytes can be produced in spite of an error. The check
    // of the error file rules that out.
    for (const std::vector<std::string>& opts : {std::vector<std::string>{}, std::vector<std::string>{"E"}}) {
        EXPECT_EQ(bytes_of(d, src, opts), "4BFE4BFE4BFE4BFE4BFE") << (opts.empty() ? "" : "E");
        EXPECT_EQ(d.read("T.err").find("): error"), std::string::npos) << d.read("T.err");
    }
    // Copies nested two deep, and a copy's reference to a label of the calling macro.
    const std::string deep =
        " ORG $100\n MACRO A\nL DBNZA L\n#MACROEND\n MACRO B\n A\nM DBNZX M\n A\n#MACROEND\n"
        " MACRO C\nL NOP\n B\n B\n BRA L\n#MACROEND\n C\n C\n";
    // In one call of C, the two B copies take 12 bytes after the one-byte NOP. The final BRA ends
    // 15 bytes after C's own L, so its offset is F1. Binding to an L from one of the A copies
    // would give a smaller distance.
    EXPECT_EQ(bytes_of(d, deep), "9D4BFE5BFE4BFE4BFE5BFE4BFE20F1" "9D4BFE5BFE4BFE4BFE5BFE4BFE20F1");
}

TEST(Source, Conditionals) {
    ScratchDir d;
    // SET makes a condition that holds and SETNOT one that does not.
    const std::string defs = " SET ON\n SETNOT OFF\n DEFINE DEF\n";
    // IFDEF looks at the value as well as the existence: OFF is known here but false, so the ELSE
    // part is taken.
    EXPECT_EQ(bytes_of(d, defs + " IFDEF OFF\n DB 1\n ELSE\n DB 2\n ENDIF\n"), "02");
    EXPECT_EQ(bytes_of(d, defs + " IFNDEF ON\n DB 1\n ENDIF\n DB 3\n"), "03");
    EXPECT_EQ(bytes_of(d, defs + " IF ON\n IF OFF\n DB 1\n ELSE\n DB 2\n ENDIF\n ENDIF\n"), "02");
    // Inside a skipped block the inner IF and ELSE are only counted. The inner ELSE must not
    // switch assembly back on; only the one that belongs to IF OFF does.
    EXPECT_EQ(bytes_of(d, defs + " IF OFF\n IF ON\n DB 1\n ELSE\n DB 2\n ENDIF\n ELSE\n DB 3\n ENDIF\n"), "03");
    EXPECT_EQ(bytes_of(d, " IFCOND 2-2\n DB 1\n ENDIF\n IFNCOND 2-2\n DB 2\n ENDIF\n"), "02");
    EXPECT_EQ(bytes_of(d, "V EQU 1\n IFCOND V\n DB 1\n ENDIF\n"), "01");
    // IF and IFNOT need a condition that exists, while IFDEF below takes an unknown name as false.
    EXPECT_EQ(error_of(d, " IF NEVER\n ENDIF\n"), kErrConditionNotFound);
    EXPECT_EQ(error_of(d, " IFNOT NEVER\n ENDIF\n"), kErrConditionNotFound);
    EXPECT_EQ(error_of(d, " IFDEF NEVER\n ENDIF\n"), 0);
    EXPECT_EQ(error_of(d, " ENDIF\n"), kErrUnbalancedIf);
    EXPECT_EQ(error_of(d, " SET A\n IFDEF A\n"), kErrUnbalancedIf);
    EXPECT_EQ(error_of(d, " SET A\n SET A\n"), kErrConditionDefined);
    // The expression decides which lines exist at all, so its value must be known in pass 1.
    EXPECT_EQ(error_of(d, " IFCOND LATER\n ENDIF\nLATER EQU 1\n"), kErrConditionalExpression);
    // Nothing in a skipped block is looked at: no labels, no errors, no macro definitions.
    EXPECT_EQ(bytes_of(d, " SETNOT NO\n IF NO\nDUP NOP\n BAD OPERATION\n1BAD\n ENDIF\nDUP NOP\n"), "9D");
}

TEST(Source, SkippedLinesAddNothing) {
    ScratchDir d;
    d.write("T.ASM", " SETNOT NO\n ORG $100\n IF NO\n NOP\n ENDIF\nHERE NOP\n");
    d.run({"T.ASM"});
    ASSERT_FALSE(d.lines.empty());
    // The NOP in the skipped block takes no space, so HERE is still at $100.
    EXPECT_EQ(d.lines.back().address, 0x100u);
}

TEST(Source, IncludesBelowTheMainFileDirectory) {
    ScratchDir d;
    d.write("proj/main.asm", " ORG $100\n INCLUDE inc/regs.inc\n INCLUDE 'inc\\REGS.INC'\n INCLUDE \"inc/regs.inc\", ; c\n LDA #VAL\n");
    d.write("proj/inc/regs.inc", "VAL EQU $42\n IFNDEF VALDONE\n SET VALDONE\n ENDIF\n");
    d.write("elsewhere/.keep", "");
    // The working directory is moved away so that the includes can only be found relative to the
    // main file. The three spellings also cover backslashes, quotes and different letter case.
    std::filesystem::current_path(d.path() / "elsewhere");
    const RunResult r = d.run({"../proj/main.asm", "E"});
    // The second and third INCLUDE redefine VAL: reported, and the run still found the files.
    const std::string err = d.read("proj/main.err");
    EXPECT_EQ(err.find("error 17"), std::string::npos) << err;
    EXPECT_NE(err.find("error 64"), std::string::npos) << err;
    // There were errors, but "^" was not given.
    EXPECT_EQ(r.exit_code, 0);
    ASSERT_FALSE(d.lines.empty());
    EXPECT_EQ(hex_bytes(d.lines.back().bytes), "A642");
    // The entries are ORG, INCLUDE and then the first line of the included file, which carries
    // that file's name.
    EXPECT_NE(d.lines[2].file.find("regs.inc"), std::string::npos);
    std::filesystem::current_path(d.path());
}

TEST(Source, IncludeErrors) {
    ScratchDir d;
    EXPECT_EQ(error_of(d, " INCLUDE none.inc\n"), kErrIncludeNotFound);
    const std::string err = d.read("T.err");
    EXPECT_NE(err.find("T.ASM(1): error 17 - Include file not found."), std::string::npos) << err;
    // Twelve files deep: the main file and ten includes are the most.
    for (int i = 1; i <= 11; ++i)
        d.write("L" + std::to_string(i) + ".INC", " INCLUDE L" + std::to_string(i + 1) + ".INC\n");
    d.write("L12.INC", " NOP\n");
    EXPECT_EQ(error_of(d, " INCLUDE L1.INC\n"), kErrIncludeTooDeep);
    EXPECT_EQ(error_of(d, " INCLUDE " + std::string(81, 'a') + "\n"), kErrFileNameLength);
    EXPECT_NE(d.read("T.err").find("File name exceeds 80 characters =  " + std::string(81, 'a')), std::string::npos);
}

TEST(Source, IncludeErrorNamesTheIncludedFile) {
    ScratchDir d;
    d.write("PART.INC", " NOP\n NOP\n BAD\n");
    EXPECT_EQ(error_of(d, " INCLUDE PART.INC\n"), kErrInvalidOpcodeForm);
    EXPECT_NE(d.read("T.err").find("PART.INC(3): error 29"), std::string::npos) << d.read("T.err");
}

TEST(Source, EndStopsThePass) {
    ScratchDir d;
    d.write("PART.INC", " DB 1\n END\n DB 2\n");
    // END inside an include ends the main file's lines too, so neither DB 2 nor DB 3 is assembled.
    EXPECT_EQ(bytes_of(d, " INCLUDE PART.INC\n DB 3\n"), "01");
}

}  // namespace
}  // namespace varnok::asm08::test
