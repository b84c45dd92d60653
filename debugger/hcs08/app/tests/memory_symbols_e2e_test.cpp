// The GUI commands over symbols and memory headless from a macro file in the real program
// against the simulated target, checked in the log file: EVAL with each operator and radix,
// WHEREIS and SYMBOL over the labels of a MAP file our assembler wrote and the globals of an
// sdcc ELF file, MM in bytes, words and longs seen by MD, DUMP and VERIFY, the memory window
// commands, and the messages of bad input.
#include <gtest/gtest.h>

#include "program_support.h"

namespace varnok::e2e {
namespace {

TEST(BrevikMemoryAndSymbols, EvalWhereisSymbolMmMdDumpAndVerify) {
    ProgramFolder dir;
    const fs::path log = dir.path() / "mem.log";
    const fs::path srec = dir.path() / "written.s19";
    // The bytes MM writes below, as an S-record file for VERIFY.
    std::ofstream(srec) << "S107020012345678E2\nS107021012345678D2\nS107022089ABCDEFE6\nS9030000FC\n";
    const std::string demo = (source_dir() / "examples" / "hcs08" / "demo").string();
    const fs::path mac = dir.path() / "mem.mac";
    std::ofstream(mac) << "logfile " << log.string() << "\n"
                       << "EVAL 1F+!10\nEVAL $1F&%1111\nEVAL @17*2\nEVAL 0x20/4\nEVAL 10T-3\nEVAL 1010Q^17O\n"
                          "EVAL 2D-+3\nEVAL FFFF+1\nEVAL 1/0\nEVAL 5 ? 3\n"
                       << "HLOAD " << demo << "\n"
                       << "WHEREIS START\nWHEREIS 81\nWHEREIS NOSUCHNAME\nEVAL LOOP\n"
                          "SYMBOL START 10\nSYMBOL MYSYM 1234\nWHEREIS 1234\n"
                          "MM 200 12 34 56 78\nMM.W 210 1234 5678\nMM.L 220 89ABCDEF\n"
                          "MD 200\nMD2 210\nMD 220\nDUMP 200 223\nDUMP.W 210 213\nDUMP.L 220 223\n"
                       << "VERIFY " << srec.string() << "\n"
                       << "MD 10000\nMD 201\nSNAPSHOT\nlogfile\nQUIT\n";
    Program p({"-scriptfile", mac.string()}, environment(dir, source_data()));
    // The macro holds deliberate errors: a run without a display then ends with 2.
    ASSERT_EQ(p.wait_exit(), 2) << p.out << p.err;
    const std::string text = read_file(log);
    const std::vector<std::string> expected = {
        ">EVAL 1F+!10", "0029H 41T 000051O 0000000000101001Q  \")\"",
        ">EVAL $1F&%1111", "000FH 15T 000017O 0000000000001111Q \r\n",
        ">EVAL @17*2", "001EH 30T 000036O 0000000000011110Q \r\n",
        ">EVAL 0x20/4", "0008H 8T 000010O 0000000000001000Q \r\n",
        ">EVAL 10T-3", "0007H 7T 000007O 0000000000000111Q \r\n",
        ">EVAL 1010Q^17O", "000FH 15T 000017O 0000000000001111Q \r\n",
        ">EVAL 2D-+3", "002AH 42T 000052O 0000000000101010Q  \"*\"",
        ">EVAL FFFF+1", "00010000H 65536T 000000200000O 00000000000000010000000000000000Q ",
        ">EVAL 1/0", "Division by 0 not allowed.",
        ">EVAL 5 ? 3", "Unknown operation attempted.",
        ">HLOAD ", "File loaded properly.",
        ">WHEREIS START", "0100 = START",
        ">WHEREIS 81", "0081 = TOTAL",
        ">WHEREIS NOSUCHNAME", "Unrecognizable or improper parameter value.",
        ">EVAL LOOP", "H ",
        ">SYMBOL START 10", "Cannot change value of pre-existing symbol.",
        ">WHEREIS 1234", "1234 = MYSYM",
        ">MD 200", "00000200: 12 34 56 78 00 00 00 00 00 00 00 00 00 00 00 00 ",
        ">MD2 210", "00000210: 12 34 56 78 ",
        ">MD 220", "00000220: 89 AB CD EF ",
        ">DUMP 200 223", "00000200 12 34 56 78 00", "00000210 12 34 56 78", "00000220 89 AB CD EF",
        ">DUMP.W 210 213", "00000210 1234 5678",
        ">DUMP.L 220 223", "00000220 89ABCDEF",
        ">VERIFY ", "verified.",
        // A base beyond the memory changes nothing; the window keeps 0220.
        ">MD 10000", "Memory Window : Parameter out of range",
        ">SNAPSHOT", "*Memory Window 1 - SNAPSHOT", "*Memory Window 2 - SNAPSHOT",
    };
    EXPECT_EQ(first_missing(text, expected), "") << text;
    EXPECT_EQ(text.find("Command not available"), std::string::npos) << text;
}

TEST(BrevikMemoryAndSymbols, GlobalsOfAnSdccElfFile) {
    ProgramFolder dir;
    const fs::path log = dir.path() / "elf.log";
    const fs::path elf = dir.path() / "prog.elf";
    fs::copy_file(source_dir() / "debuginfo" / "readers" / "tests" / "fixtures" / "s08_static.elf", elf);
    const fs::path mac = dir.path() / "elf.mac";
    std::ofstream(mac) << "logfile " << log.string() << "\n"
                       << "HLOAD " << elf.string() << "\n"
                       << "WHEREIS g_counter\nWHEREIS AB\nEVAL g_point\nSYMBOL g_counter 10\nSYMBOL\n"
                          "WHEREIS nosuchglobal\nlogfile\nQUIT\n";
    Program p({"-scriptfile", mac.string()}, environment(dir, source_data()));
    // The macro holds deliberate errors: a run without a display then ends with 2.
    ASSERT_EQ(p.wait_exit(), 2) << p.out << p.err;
    const std::string text = read_file(log);
    const std::vector<std::string> expected = {
        ">HLOAD ", "File loaded properly.",
        ">WHEREIS g_counter", "00BD = g_counter",
        ">WHEREIS AB", "00AB = g_colour",
        ">EVAL g_point", "008AH 138T 000212O 0000000010001010Q ",
        ">SYMBOL g_counter 10", "Cannot change value of pre-existing symbol.",
        ">SYMBOL\r\n", "No symbols currently defined.",
        ">WHEREIS nosuchglobal", "Unrecognizable or improper parameter value.",
    };
    EXPECT_EQ(first_missing(text, expected), "") << text;
}

}  // namespace
}  // namespace varnok::e2e
