// The GUI commands over symbols, memory and the desktop in the real program against the
// simulated target, checked in the log file: EVAL, SYMBOL, WHEREIS, UPLOAD_SREC, MM with
// values and with macro responses, DASM, HLOADMAP and SNAPSHOT.
#include <gtest/gtest.h>

#include "program_support.h"

namespace varnok::e2e {
namespace {

TEST(BrevikGuiCommands, SymbolsMemoryAndDisassemblyInTheLog) {
    ProgramFolder dir;
    const fs::path log = dir.path() / "gui.log";
    const std::string s19 = (source_dir() / "examples" / "hcs08" / "demo.s19").string();
    const fs::path mac = dir.path() / "gui.mac";
    std::ofstream(mac) << "logfile " << log.string() << "\n"
                       << "EVAL 5-3\nEVAL 6^3\nEVAL 6 ^ 3\nEVAL 41\nEVAL 1/0\nEVAL FFFF*2\nEVAL 5 % 3\n"
                          "SYMBOL ABC 10\nSYMBOL XYZ 10\nSYMBOL XYZ 11\nSYMBOL\nWHEREIS 10\nWHEREIS 10 20\n"
                          "CLEARSYMBOL\nSYMBOL\n"
                          "BF 100 10F 11\nUPLOAD_SREC 100 112\nUPLOAD_SREC 0FFF8 10007\n"
                          "MM 200 12 34 56\nDUMP 200 203\n"
                          "MM 300\n12\n=\n34 ^\n.\nDUMP 300 301\n"
                          "MM.W 400 1234 5678.\nDUMP 400 403\n"
                          "MM.L 500\n.\n"
                          "DASM\n"
                       << "LOADV " << s19 << "\n"
                       << "DASM 100\nDASM\nDASM 100 104\n"
                       << "HLOADMAP " << s19 << "\n"
                       << "SNAPSHOT\nlogfile\nQUIT\n";
    Program p({"-scriptfile", mac.string()}, environment(dir, source_data()));
    // The macro holds deliberate errors: a run without a display then ends with 2.
    ASSERT_EQ(p.wait_exit(), 2) << p.out << p.err;
    const std::string text = read_file(log);
    const std::vector<std::string> expected = {
        ">EVAL 5-3", "0002H 2T 000002O 0000000000000010Q \r\n",
        ">EVAL 6^3", "0007H 7T 000007O 0000000000000111Q \r\n",
        ">EVAL 6 ^ 3", "0007H 7T 000007O 0000000000000111Q \r\n",
        ">EVAL 41", "0041H 65T 000101O 0000000001000001Q  \"A\"",
        ">EVAL 1/0", "Division by 0 not allowed.",
        ">EVAL FFFF*2", "0001FFFEH 131070T 000000377776O 00000000000000011111111111111110Q ",
        ">EVAL 5 % 3", "Unknown operation attempted.",
        ">SYMBOL ABC 10", "Symbol name illegal - may be interpreted as a hex number.",
        ">SYMBOL XYZ 10\r\n>SYMBOL XYZ 11", "Cannot change value of pre-existing symbol.",
        ">SYMBOL\r\n", "XYZ  $0010",
        ">WHEREIS 10", "0010 = XYZ",
        ">WHEREIS 10 20", "Too many parameters. See HELP.",
        ">CLEARSYMBOL\r\n>SYMBOL\r\n", "No symbols currently defined.",
        ">UPLOAD_SREC 100 112", "Uploading S records, Press any key to abort.",
        "S113010011111111111111111111111111111111DB", "S1060110000000E8", "S9030000FC", "done.",
        ">UPLOAD_SREC 0FFF8 10007", "Second parameter unrecognizable or invalid.",
        ">DUMP 200 203", "00000200 12 34 56 00",
        // The example of the MM prompts: 12 at 300, 301 shown twice, 34 at 301 and an
        // error for the lone "^", 300 shown, the "." ends it.
        ">MM 300", ">0300=00>12", ">0301=00>=", ">0301=00>34 ^", "Unrecognizable or improper parameter value.",
        ">0300=12>.", ">DUMP 300 301", "00000300 12 34",
        ">DUMP 400 403", "00000400 12 34 56 78",
        ">MM.L 500", ">0500=00000000>.",
        ">DASM\r\n", "Unrecognizable or improper parameter value.",
        ">DASM 100", "0100        A652     LDA #52",
        ">DASM\r\n", "0102        C71802   STA 1802",
        ">DASM 100 104", "0100        A652     LDA #52", "0102        C71802   STA 1802",
        ">HLOADMAP ", "File loaded properly.",
        ">SNAPSHOT", "*Breakpoint Window - SNAPSHOT", "* MCU Status - SNAPSHOT",
        "*******************************************************************************",
    };
    EXPECT_EQ(first_missing(text, expected), "") << text;
    EXPECT_EQ(text.find("Command not available"), std::string::npos) << text;
}

}  // namespace
}  // namespace varnok::e2e
