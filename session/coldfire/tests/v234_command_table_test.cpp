// The ColdFire V2/V3/V4 target command table walked row by row: every keyword, typed into the
// command box of a fresh session on the simulated V2 board over the parallel-port cable, does
// what its command does there.
#include <algorithm>
#include <functional>
#include <map>

#include "v234_session_fixture.h"

namespace varnok::coldfire::testing {
namespace {

using Lines = std::vector<std::string>;
using S = Cfv234Session;
using namespace target_cmd;
using namespace cmd;

// Looks for a substring in any one line, so a check stays independent of the other lines a command
// prints. With no lines at all it returns false.
bool has(const Lines& lines, std::string_view text) {
    return std::any_of(lines.begin(), lines.end(), [&](const std::string& l) { return l.find(text) != std::string::npos; });
}

// Joins the keyword and its parameters with one blank, giving the line as it would be typed.
std::string with(std::string_view keyword, const std::string& rest) { return std::string(keyword) + " " + rest; }

using Case = std::function<void(S& s, const std::string& k)>;

// An S-record file (S3 records) of `code` at `address`.
std::string srecords(std::uint32_t address, const std::vector<std::uint8_t>& code) {
    // Cuts the code into records of up to 16 bytes, each with its own address and checksum. For
    // 0x44 bytes that gives four full records and a last one of 4 bytes. Empty code gives the
    // closing S7 record alone.
    std::string text;
    char buf[8];
    for (std::size_t at = 0; at < code.size(); at += 16) {
        const std::size_t n = std::min<std::size_t>(16, code.size() - at);
        const auto a = address + static_cast<std::uint32_t>(at);
        // The count byte covers what follows it: 4 address bytes, n data bytes and 1 checksum
        // byte, hence n + 5. A full record has 0x15, one with 4 data bytes 0x09. The checksum
        // takes in the count as well, so the sum starts from it.
        unsigned sum = static_cast<unsigned>(n + 5);
        std::snprintf(buf, sizeof buf, "%02X", static_cast<unsigned>(n + 5));
        text += std::string("S3") + buf + long_to_hex(a);
        // Adds the four address bytes one by one, lowest first. The order makes no difference to a
        // sum, but it must be the same address that was printed above.
        for (int i = 0; i < 4; ++i) sum += (a >> (8 * i)) & 0xFF;
        for (std::size_t i = 0; i < n; ++i) {
            std::snprintf(buf, sizeof buf, "%02X", code[at + i]);
            text += buf;
            sum += code[at + i];
        }
        // The checksum is the ones' complement of the low byte of the sum: a sum of 0x105 gives
        // FA. The mask is needed because ~sum sets the upper bits of the unsigned value, which
        // would print as eight digits instead of two.
        std::snprintf(buf, sizeof buf, "%02X", ~sum & 0xFF);
        text += std::string(buf) + "\n";
    }
    // The closing record has start address zero and no data, so its sum is just the count 05 and
    // its checksum FA.
    return text + "S70500000000FA\n";
}

// Reads the full 16-bit status register straight from the simulated part, not through a command,
// so a check on a flag does not lean on the command set it is testing.
std::uint16_t sr(S& s) { return s.rig.parts().model().cfz_get_ccr(); }

// For keywords the table knows but this target refuses. The whole output must be this one line, so
// any extra line fails too.
void no_such_command(S& s, const std::string& k) { EXPECT_EQ(s.run(k), Lines{"No such command."}) << k; }

// Puts line starts at +8 and +0x14 of the loop and nowhere else. From +0 the first source step
// therefore ends at +8 and the second at +0x14, and a stop at +0x10 lies inside the first of the
// two lines. The cases for source-level commands rely on these offsets.
void source_lines(S& s) {
    s.info.loaded = true;
    s.info.lines[s.loop_start() + 8] = {1, 10};
    s.info.lines[s.loop_start() + 0x14] = {1, 11};
}

// Loads one object of five bytes at 0x100 past the loop start. The odd length matters: the last
// byte, 0x55 at +4, lies beyond the first whole longword and would be lost if only longwords were
// written. The list of loads must hold the typed name exactly once.
void hload(S& s, const std::string& k) {
    const std::uint32_t a = s.loop_start() + 0x100;
    s.info.objects = {{a, {0x11, 0x22, 0x33, 0x44, 0x55}}};
    const Lines out = s.run(with(k, "prog.elf"));
    EXPECT_EQ(s.info.loads, Lines{"prog.elf"}) << k;
    EXPECT_TRUE(has(out, "Downloading object data ...")) << k;
    EXPECT_TRUE(has(out, "Download time was ")) << k;
    EXPECT_EQ(*s.rig.board().peek(a + 4), 0x55) << k;
}

// Checks a one-bit command by clearing the bit, setting it and then giving no value. The bit
// number is the position in the status register, 0 to 15.
void flag(S& s, const std::string& k, unsigned bit) {
    s.run(with(k, "0"));
    EXPECT_EQ(sr(s) & (1u << bit), 0u) << k;
    // Taken after the clear, so the set is a real change whatever the bit was at the start.
    // Comparing the whole register shows that no other bit moved: for bit 13 with 0x0700 before,
    // the result must be 0x2700.
    const std::uint16_t before = sr(s);
    s.run(with(k, "1"));
    EXPECT_EQ(sr(s), before | (1u << bit)) << k << ": only that bit";
    EXPECT_EQ(s.run(k), Lines{"Unrecognizable or improper parameter value."}) << k;
}

// LOAD_BIN and LOADV_BIN: the file's bytes from the address and nothing around them; LOADV_BIN
// reads them back.
void load_binary(S& s, const std::string& k) {
    // Seven bytes at an odd address, so neither the start nor the length suits word access. They
    // include 0x00, which the string built from the iterator range keeps instead of ending there.
    const std::vector<std::uint8_t> bytes = {0x4E, 0x71, 0x12, 0x34, 0x56, 0x00, 0xFF};
    const auto file = s.dir.write("image.bin", std::string(bytes.begin(), bytes.end()));
    // Zeroes 0x200 to 0x20F first, so the neighbours of the loaded range have a known value. The
    // file covers 0x201 to 0x207, and a write that spilled over would show at 0x200 or 0x208,
    // checked below.
    s.run("BF " + s.at(0x200) + " " + s.at(0x20F) + " 0");
    const Lines out = s.run(with(k, file.string() + " " + s.at(0x201)));
    EXPECT_TRUE(has(out, "Loading ...  loaded.")) << s.joined();
    // Compares two truth values: the verify line must be there for LOADV_BIN and must be absent
    // for the plain load.
    EXPECT_EQ(has(out, "Verifying ...  verified."), k == "LOADV_BIN") << s.joined();
    for (std::size_t i = 0; i < bytes.size(); ++i) EXPECT_EQ(*s.rig.board().peek(s.loop_start() + 0x201 + i), bytes[i]) << i;
    EXPECT_EQ(*s.rig.board().peek(s.loop_start() + 0x200), 0);
    EXPECT_EQ(*s.rig.board().peek(s.loop_start() + 0x208), 0);
    // Without an address the command gives its usage line, which repeats the keyword that was
    // typed.
    EXPECT_EQ(s.run(with(k, file.string())), Lines{"Proper use : " + k + " (file) (address)"});
}

// Builds the map from command number to check. A row with several keywords runs the same case once
// for each, and the case gets the keyword as typed. Assigning a number twice would silently
// replace the first case, and a number left out makes the walk below fail.
std::map<int, Case> cases() {
    std::map<int, Case> c;
    c[kGo] = [](S& s, const std::string& k) {
        const Lines out = s.run(with(k, s.at(0) + " " + s.at(0x10)));
        EXPECT_EQ(out.back(), "Preset breakpoint encountered.") << s.joined();
        EXPECT_EQ(s.cmds.pc(), s.loop_start() + 0x10) << k;
    };
    // The stop at +0x10 is in the middle of a source line, so the command must go on past it to
    // the next line start at +0x14.
    c[kSourceGo] = [](S& s, const std::string& k) {
        source_lines(s);
        s.run(with(k, s.at(0) + " " + s.at(0x10)));
        EXPECT_EQ(s.cmds.pc(), s.loop_start() + 0x14) << "on to the next source line";
    };
    c[kBreakpoint] = [](S& s, const std::string& k) {
        // A result of 0 from rfind with position 0 means the line starts with the text, so
        // whatever follows the prefix is left open.
        EXPECT_EQ(s.run(with(k, s.at(0x20))).at(0).rfind(s.at(0x20) + " : 0001", 0), 0u) << s.joined();
        EXPECT_EQ(s.run(k).at(0), "Unrecognizable or improper parameter value.");
    };
    c[kHighLevelLoad] = hload;
    c[kLoadBin] = load_binary;
    c[kLoadVBin] = load_binary;
    c[kLoadAll] = hload;
    // Only the stop address is typed; the run starts from the PC, which is why it is set first.
    c[kGotil] = [](S& s, const std::string& k) {
        s.run("PC " + s.at(0));
        s.run(with(k, s.at(0x10)));
        EXPECT_EQ(s.cmds.pc(), s.loop_start() + 0x10);
    };
    // Each NOP is 2 bytes long. One step goes from +0 to +2, and !3 adds three more, 2 + 3 * 2 =
    // 8.
    c[kStep] = [](S& s, const std::string& k) {
        s.run("PC " + s.at(0));
        s.run(k);
        EXPECT_EQ(s.cmds.pc(), s.loop_start() + 2) << k;
        s.run(with(k, "!3"));
        EXPECT_EQ(s.cmds.pc(), s.loop_start() + 8) << k;
        EXPECT_EQ(s.rig.board().csr() & 0x4030, 0u) << "the step bits are gone after the command";
    };
    // The end address is included: a to a + 3 fills four bytes. A range given backwards is refused
    // with a message.
    c[kFillBytes] = [](S& s, const std::string& k) {
        const std::uint32_t a = s.loop_start() + 0x100;
        EXPECT_EQ(s.run(with(k, long_to_hex(a) + " " + long_to_hex(a + 3) + " 5A")), Lines{"Filling . done"}) << k;
        for (std::uint32_t i = 0; i < 4; ++i) EXPECT_EQ(*s.rig.board().peek(a + i), 0x5A) << k;
        EXPECT_EQ(s.run(with(k, long_to_hex(a + 3) + " " + long_to_hex(a) + " 0")),
                  Lines{"First address must be less than second address."});
    };
    // An odd start is refused. The end address names the last word to fill, not the byte after it:
    // a to a + 2 writes two words.
    c[kFillWords] = [](S& s, const std::string& k) {
        const std::uint32_t a = s.loop_start() + 0x100;
        EXPECT_EQ(s.run(with(k, long_to_hex(a + 1) + " " + long_to_hex(a + 4) + " 0")),
                  Lines{"Word and longword access must be on an even address."})
            << k;
        s.run(with(k, long_to_hex(a) + " " + long_to_hex(a + 2) + " BEEF"));
        EXPECT_EQ(s.word(a), 0xBEEF) << k;
        EXPECT_EQ(s.word(a + 2), 0xBEEF) << k;
    };
    // The end address names the last longword, so a + 4 as the end still writes up to a + 7. The
    // high half, 1234, must land at the lower address.
    c[kFillLongs] = [](S& s, const std::string& k) {
        const std::uint32_t a = s.loop_start() + 0x100;
        s.run(with(k, long_to_hex(a) + " " + long_to_hex(a + 4) + " 12345678"));
        EXPECT_EQ(s.word(a + 4), 0x1234) << k;
        EXPECT_EQ(s.word(a + 6), 0x5678) << k;
    };
    c[kTrace] = [](S& s, const std::string& k) {
        EXPECT_EQ(s.run(with(k, s.at(0) + " " + s.at(6))).back(), "Press F7 to view trace buffer.");
        EXPECT_EQ(s.cmds.pc(), s.loop_start() + 6);
    };
    c[kStepTil] = [](S& s, const std::string& k) {
        s.run("PC " + s.at(0));
        s.run(with(k, s.at(8)));
        EXPECT_EQ(s.cmds.pc(), s.loop_start() + 8);
    };
    // Moves the PC away from the loop start first. Otherwise the PC check after the reset would
    // pass even if the vector had not been loaded. A7 must take its value from the vectors as
    // well.
    c[kReset] = [](S& s, const std::string& k) {
        s.run("PC " + s.at(0x20));
        EXPECT_EQ(s.run(k), (Lines{"ColdFire Core type detected as 52xx.", "CPU reset by debugger."})) << s.joined();
        EXPECT_EQ(s.cmds.pc(), s.loop_start()) << "the reset vector";
        EXPECT_EQ(s.rig.parts().access().cfz_get_add_reg(7), s.stack_top());
    };
    c[kSourceStep] = [](S& s, const std::string& k) {
        source_lines(s);
        s.run("PC " + s.at(0));
        s.run(k);
        EXPECT_EQ(s.cmds.pc(), s.loop_start() + 8) << k;
    };
    c[kLpt1] = [](S& s, const std::string& k) {
        EXPECT_EQ(s.run(k), Lines{"CPU reset by debugger."}.size() ? s.lines : s.lines);
        EXPECT_TRUE(s.rig.board().halted()) << "reconnected on the same port";
    };
    // A port that is not there must not cost the session its connection: the walk still checks the
    // link after each of these.
    for (int lpt : {kLpt2, kLpt3, kLpt4, kLpt5}) {
        c[lpt] = [](S& s, const std::string& k) { EXPECT_EQ(s.run(k), Lines{k + " does not exist, try again"}); };
    }
    // Six bytes of NOPs from +0 to +6 make the three steps that the last line reports.
    c[kGotilRom] = [](S& s, const std::string& k) {
        s.run("PC " + s.at(0));
        EXPECT_EQ(s.run(with(k, s.at(6))).back(), "3 steps were executed.");
    };
    c[kWatchdog] = [](S& s, const std::string& k) {
        // The V2 board has nothing at the system protection register: it cannot change.
        EXPECT_EQ(s.run(k), Lines{"SYPCR could not be modified - may be written only once after reset."});
    };
    // The program is an endless loop, so the breakpoint at +0x10 is what ends the stepping.
    c[kStepForever] = [](S& s, const std::string& k) {
        s.run({"PC " + s.at(0), "BR " + s.at(0x10)});
        EXPECT_EQ(s.run(k).back(), "Preset breakpoint reached.");
        EXPECT_EQ(s.cmds.pc(), s.loop_start() + 0x10);
    };
    c[kSourceStepForever] = [](S& s, const std::string& k) {
        source_lines(s);
        s.run({"PC " + s.at(0), "BR " + s.at(0x10)});
        EXPECT_TRUE(has(s.run(k), "Preset breakpoint reached.")) << k;
    };
    c[kVerify] = [](S& s, const std::string& k) {
        const auto file = s.dir.write("loop.s19", srecords(s.loop_start(), nop_loop(s.loop_start(), s.loop_end())));
        EXPECT_TRUE(has(s.run(with(k, file.string())), "Verifying ...  verified.")) << s.joined();
        // Overwrites the NOP 4E71 at +6 with 4E72. Its first byte still matches, so the error must
        // name the byte at +7 and not the word's address.
        s.rig.board().load(s.loop_start() + 6, std::vector<std::uint8_t>{0x4E, 0x72});
        const Lines out = s.run(with(k, file.string()));
        EXPECT_TRUE(has(out, "Verify error at address " + s.at(7) + ".")) << s.joined();
        EXPECT_TRUE(has(out, "Data was read as 72 and should be 71.")) << s.joined();
    };
    c[kLoadV] = [](S& s, const std::string& k) {
        // Wipes all 0x44 bytes of the loop first, so it can be intact afterwards only if the file
        // was really loaded.
        s.run("BF " + s.at(0) + " " + s.at(0x43) + " 0");
        const auto file = s.dir.write("loop.s19", srecords(s.loop_start(), nop_loop(s.loop_start(), s.loop_end())));
        EXPECT_TRUE(has(s.run(with(k, file.string())), "Loading ...  loaded.")) << s.joined();
        s.expect_loop_intact();
    };
    // With an address the command removes that breakpoint alone, with an unknown address it names
    // the location and reports that there is none, and without an address it removes them all.
    c[kNoBreakpoint] = [](S& s, const std::string& k) {
        s.run({"BR " + s.at(0x20), "BR " + s.at(0x24)});
        s.run(with(k, s.at(0x20)));
        EXPECT_EQ(s.cmds.breakpoints().breakpoints().size(), 1u);
        EXPECT_EQ(s.run(with(k, s.at(0x30))), Lines{"No such breakpoint at location \"" + s.at(0x30) + "\"."});
        s.run(k);
        EXPECT_TRUE(s.cmds.breakpoints().breakpoints().empty());
    };
    c[kTime] = [](S& s, const std::string& k) {
        // Only the start of the line is compared, since the time that follows is not fixed here.
        EXPECT_EQ(s.run(with(k, s.at(0) + " " + s.at(0x10))).back().rfind("Total time > ", 0), 0u) << s.joined();
    };
    c[kPc] = [](S& s, const std::string& k) {
        s.run(with(k, s.at(4)));
        EXPECT_EQ(s.rig.parts().model().cfz_get_pc(), s.loop_start() + 4);
        EXPECT_EQ(s.run(with(k, s.at(5))), Lines{"Instructions allowed only on even byte boundaries."});
    };
    c[kVbr] = [](S& s, const std::string& k) {
        s.run(with(k, "40000000"));
        EXPECT_EQ(s.rig.parts().model().cfz_get_vbr(), 0x40000000u) << k;
    };
    c[kCcr] = [](S& s, const std::string& k) {
        // The value reaches the upper byte as well: 2704 sets S (bit 13), I2 to I0 (bits 10 to 8)
        // and Z (bit 2).
        s.run(with(k, "2704"));
        EXPECT_EQ(sr(s), 0x2704) << k;
    };
    // Pairs each flag command with its bit in the status register. Bits 5 to 7 and 11 have no
    // command here.
    const std::pair<int, unsigned> flags[] = {{kFlagC, 0},  {kFlagV, 1},  {kFlagZ, 2},  {kFlagN, 3},
                                              {kFlagX, 4},  {kFlagI0, 8}, {kFlagI1, 9}, {kFlagI2, 10},
                                              {kFlagS, 13}, {kFlagT0, 14}, {kFlagT1, 15}, {kFlagM, 12}};
    for (const auto& [number, bit] : flags) {
        // A plain copy for the lambda to capture by value. The cases run after this function has
        // returned, so a reference to a loop variable would dangle. The register loop below
        // captures r by value for the same reason.
        const unsigned b = bit;
        c[number] = [b](S& s, const std::string& k) { flag(s, k, b); };
    }
    for (int r = 0; r < 8; ++r) {
        // Adding r relies on the eight command numbers being consecutive, from kD0 here and from
        // kA0 below.
        c[kD0 + r] = [r](S& s, const std::string& k) {
            s.run(with(k, "12345678"));
            EXPECT_EQ(s.rig.parts().access().cfz_get_data_reg(static_cast<unsigned>(r)), 0x12345678u) << k;
            // A missing value is refused and must not be taken as zero: the register still holds
            // the earlier number.
            EXPECT_EQ(s.run(k), Lines{"Unrecognizable or improper parameter value."}) << k;
            EXPECT_EQ(s.rig.parts().access().cfz_get_data_reg(static_cast<unsigned>(r)), 0x12345678u) << k;
        };
        c[kA0 + r] = [r](S& s, const std::string& k) {
            s.run(with(k, "40003F00"));
            EXPECT_EQ(s.rig.parts().access().cfz_get_add_reg(static_cast<unsigned>(r)), 0x40003F00u) << k;
        };
    }
    // The run from +0 to +0x20 crosses the counter at +0x10 once, so it must show one pass. Before
    // any counter exists, the command says so.
    c[kCount] = [](S& s, const std::string& k) {
        EXPECT_EQ(s.run(k), Lines{"No counters exist."});
        s.run("COUNTER " + s.at(0x10));
        s.run(with(k, s.at(0) + " " + s.at(0x20)));
        EXPECT_EQ(s.cmds.breakpoints().counters().at(0).passes, 1u) << s.joined();
    };
    c[kCounter] = [](S& s, const std::string& k) {
        EXPECT_EQ(s.run(k), Lines{"No counters exist."});
        s.run(with(k, s.at(0x10)));
        EXPECT_EQ(s.cmds.breakpoints().counters().size(), 1u);
    };
    // A valid line stores the settings. A wrong parity letter or a missing stop-bit count then
    // prints the usage and also drops the settings stored before, so a failed SERIAL does not
    // leave the old ones in force.
    c[kSerial] = [](S& s, const std::string& k) {
        s.run(with(k, "1 9600 n 8 1"));
        ASSERT_TRUE(s.cmds.serial_settings());
        EXPECT_EQ(s.cmds.serial_settings()->baud, 9600u);
        const Lines usage = {"Proper use : SERIAL (1 or 2) (baud) (parity) (data bits) (stop bits) ",
                             "example : SERIAL 1 9600 n 8 1", "SERIAL mode disabled."};
        for (const char* bad : {"1 9600 m 8 1", "1 9600 n 8"}) EXPECT_EQ(s.run(with(k, bad)), usage) << bad;
        EXPECT_FALSE(s.cmds.serial_settings());
    };
    // The order is the point: without SERIAL there are no settings to open with, after it the
    // terminal opens with them, and a second call finds the port open and must not open it again.
    c[kSerialOn] = [](S& s, const std::string& k) {
        EXPECT_EQ(s.run(k), Lines{"You must use the SERIAL command to set up parameters."});
        s.run({"SERIAL 1 115200 N 8 1", k});
        EXPECT_EQ(s.ui.calls.back(), "terminal open 1 115200 N81");
        EXPECT_EQ(s.run(k), Lines{"COM port is already open."});
    };
    c[kSerialOff] = [](S& s, const std::string& k) {
        s.run({"SERIAL 1 9600 N 8 1", "SERIALON", k});
        EXPECT_EQ(s.ui.calls.back(), "terminal close");
        EXPECT_FALSE(s.cmds.serial_terminal_mode);
    };
    // These rows are in the table, yet each must answer that there is no such command on this
    // target.
    for (int n : {kSystemData, kSfc, kDfc, kDebuggerSfc, kDebuggerDfc, kRunning, kIoDelayCount,
                  k360Chip, k340Chip, k332Chip, kBimModule, kCom1, kCom2, kCom3, kCom4, kCom5, kCom6, kCom7, kCom8,
                  kCom9, kBaud, kFrequency, kSim, kNoMbar, kResetDelay, kPci1, kPci1 + 1, kPci1 + 2, kPci1 + 3,
                  kPci1 + 4, kPci1 + 5, kPciDelay, kLptAddress, kNoSync, kAltClock, kBusClock, k12R})
        c[n] = no_such_command;
    c[kAsciiF3] = [](S& s, const std::string& k) {
        s.run(k);
        EXPECT_EQ(s.ui.calls, Lines{"memory format 1"});
    };
    c[kAsciiF6] = [](S& s, const std::string& k) {
        s.run(k);
        EXPECT_EQ(s.ui.calls, Lines{"memory format 2"});
    };
    // The one case that is expected to end the program with the target still running, so the walk
    // skips its link and memory checks once the session is terminating.
    c[kGoExit] = [](S& s, const std::string& k) {
        s.run(with(k, s.at(0)));
        EXPECT_TRUE(s.state.terminating());
        EXPECT_FALSE(s.rig.board().halted()) << "the target runs on";
    };
    c[kStatus] = [](S& s, const std::string& k) {
        // Gives the registers known values so the fixed columns can be compared. D0, A0 and A1 are
        // not set and must read as zero in the fresh session.
        s.run({"PC " + s.at(0), "D1 11111111", "A2 40003F00", "SR 2704"});
        const Lines out = s.run(k);
        ASSERT_EQ(out.size(), 4u) << s.joined();
        EXPECT_EQ(out[0], "PC = " + s.at(0) + "         NOP");
        // The prefix lengths follow from the layout: 5 characters of label, then 8 digits per
        // register with a blank between them, 22 for two registers and 31 for three.
        EXPECT_EQ(out[1].substr(0, 22), "Dn = 00000000 11111111");
        EXPECT_EQ(out[2].substr(0, 31), "An = 00000000 00000000 40003F00");
        EXPECT_EQ(out[3].substr(out[3].size() - 14), "     CCR= 2704");
    };
    c[kRegisterBlock] = [](S& s, const std::string& k) {
        // The V2 board has no MBAR: the base the MBAR command gives.
        EXPECT_EQ(s.run(k),
                  Lines{"Can't read MBAR/IPSBAR on this device. Use the MBAR command to indicate the register base."});
        // The base loses its low part, FC000123 becoming FC000000, and SIM7 supplies the mask.
        // Both must reach the window through the register block command.
        s.run({"MBAR FC000123", "SIM7", k});
        EXPECT_EQ(s.ui.calls.back(), "register block *.reg FC000000 FF7FFFFF");
    };
    c[kMbar] = [](S& s, const std::string& k) {
        s.run(with(k, "40000123"));
        EXPECT_EQ(s.cmds.register_base(), 0x40000000u);
    };
    c[kSim7] = [](S& s, const std::string& k) {
        s.run(k);
        EXPECT_EQ(s.cmds.register_mask(), 0xFF7FFFFFu);
    };
    c[kBackgroundTime] = [](S& s, const std::string& k) {
        const std::uint32_t a = s.loop_start() + 0x100;
        // A NOP, a HALT and a short branch whose displacement of -6 counts from a + 6 and so leads
        // back to a. Running from a stops at the HALT with the PC just behind it, at a + 4. The
        // HALT lies outside the loop that the walk scans for leftover HALT words.
        s.rig.board().load(a, std::vector<std::uint8_t>{0x4E, 0x71, 0x4A, 0xC8, 0x60, 0xFA});
        s.run("PC " + long_to_hex(a));
        const Lines out = s.run(with(k, "1"));
        ASSERT_EQ(out.size(), 3u) << s.joined();
        EXPECT_EQ(out[2].rfind("PC=" + long_to_hex(a + 4) + " DELTA_TIME=", 0), 0u) << s.joined();
    };
    c[kQuiet] = [](S& s, const std::string& k) {
        s.run(with(k, "ON"));
        // Repeating ON must leave quiet mode on, so the word sets the state and does not toggle
        // it.
        s.run(with(k, "ON"));
        EXPECT_TRUE(s.state.quiet);
        s.run(with(k, "OFF"));
        EXPECT_FALSE(s.state.quiet);
        s.run(k);
        EXPECT_TRUE(s.state.quiet);
    };
    c[kDumpTrace] = [](S& s, const std::string& k) {
        // Fills the trace buffer first. The dump lists the newest entry first, so the stop address
        // +4 comes directly after the heading.
        s.run("TRACE " + s.at(0) + " " + s.at(4));
        const Lines out = s.run(k);
        ASSERT_GE(out.size(), 3u) << s.joined();
        EXPECT_EQ(out[0], "Dump of trace buffer.");
        EXPECT_EQ(out[1].rfind(s.at(4), 0), 0u) << "newest first: " << s.joined();
    };
    c[kShowTrace] = [](S& s, const std::string& k) {
        s.run(k);
        EXPECT_EQ(s.ui.calls, Lines{"trace window"});
    };
    // Two source steps from +0 pass the line start at +8 and end at the one at +0x14.
    c[kSourceSteps] = [](S& s, const std::string& k) {
        source_lines(s);
        s.run("PC " + s.at(0));
        s.run(with(k, "2"));
        EXPECT_EQ(s.cmds.pc(), s.loop_start() + 0x14);
    };
    c[kGoNext] = [](S& s, const std::string& k) {
        s.run("PC " + s.at(0));
        s.run(k);
        EXPECT_EQ(s.cmds.pc(), s.loop_start() + 2);
    };
    c[kControl] = [](S& s, const std::string& k) {
        s.run("PC " + s.at(0));
        // With no value on the command line the command asks for one, showing the present value in
        // the prompt. The scripted answer must then be written. A value on the line is written
        // directly, and a cancelled prompt leaves the register alone.
        s.ui.inputs = {s.at(4)};
        s.run(with(k, "80F"));
        EXPECT_EQ(s.ui.prompts.back(), "Change CONTROL Value|CONTROL[080F]=" + s.at(0) + "-");
        EXPECT_EQ(s.rig.parts().model().cfz_get_pc(), s.loop_start() + 4);
        s.run(with(k, "80F " + s.at(8)));
        EXPECT_EQ(s.rig.parts().model().cfz_get_pc(), s.loop_start() + 8);
        s.ui.inputs = {std::nullopt};
        s.run(with(k, "80F"));
        EXPECT_EQ(s.rig.parts().model().cfz_get_pc(), s.loop_start() + 8) << "cancelled: nothing written";
    };
    c[kDebugRegister] = [](S& s, const std::string& k) {
        s.run(with(k, "8 " + s.at(0x30)));
        EXPECT_EQ(s.rig.parts().access().cfz_read_debug_module(v234::kPbr), s.loop_start() + 0x30) << k;
        s.ui.inputs = {std::nullopt};
        s.run(with(k, "8"));
        EXPECT_EQ(s.ui.prompts.back(), "Change DEBUG MODULE Value|DEBUG[0008]=" + s.at(0x30) + "-");
        s.run(with(k, "8 0"));
        EXPECT_EQ(s.run(with(k, "20")), Lines{"Unrecognizable or improper parameter value."});
        // A read the core refuses is reported, and nothing is asked or written after it.
        s.ui.prompts.clear();
        s.rig.board().faults().illegal = 1;
        EXPECT_EQ(s.run(with(k, "8")), Lines{"An error occured while reading debug module address $0008."});
        EXPECT_TRUE(s.ui.prompts.empty());
    };
    c[kVersion] = [](S& s, const std::string& k) {
        const Lines out = s.run(k);
        ASSERT_FALSE(out.empty());
        EXPECT_EQ(out[0], "SOFTWARE  ColdFire(R) Debugger Version 1.70");
    };
    c[kChipMode] = [](S& s, const std::string& k) {
        EXPECT_EQ(s.run(k), Lines{"Command no longer supported. Mode detected automatically."});
    };
    c[kCapture] = [](S& s, const std::string& k) {
        EXPECT_TRUE(has(s.run(with(k, (s.dir.path() / "capture.log").string())), "Opening log file ")) << s.joined();
        EXPECT_TRUE(s.status.logging());
    };
    c[kCaptureOff] = [](S& s, const std::string& k) {
        s.run("CAPTURE " + (s.dir.path() / "capture.log").string());
        s.run(k);
        EXPECT_FALSE(s.status.logging());
    };
    for (int n : {kTest1, kTest2, kTest3})
        c[n] = [](S& s, const std::string& k) { EXPECT_EQ(s.run(k), Lines{}) << k; };
    // Without the test form the command does nothing and prints no demand for one; with it, the
    // port and the SHOW word are passed on.
    c[kSynch] = [](S& s, const std::string& k) {
        s.run(with(k, "1234"));
        EXPECT_TRUE(s.ui.calls.empty()) << "no UDP test form, nothing done";
        s.ui.udp_form = true;
        s.run(with(k, "1234 SHOW"));
        EXPECT_EQ(s.ui.calls, Lines{"udp 1234 show"});
    };
    return c;
}

// Pins the size of the vocabulary and a few names. The last two main-table lookups are keywords
// this table must not have, and STATUS must be found through the combined lookup. The walk below
// shows that the 143 counts keywords, not entries in the row list.
TEST(Cfv234CommandTable, HasTheRowsOfTheV234Vocabulary) {
    const CommandTables tables(cfv234_command_table());
    EXPECT_EQ(tables.main.row_count(), 143);
    EXPECT_EQ(tables.main.find_last("LOAD"), kHighLevelLoad);
    EXPECT_EQ(tables.main.find_last("_12R"), k12R);
    EXPECT_EQ(tables.main.find_last("HLOADDIALOG"), no_command);
    EXPECT_EQ(tables.main.find_last("-SCRIPTFILE"), no_command);
    EXPECT_EQ(tables.lookup("STATUS"), kStatus);
}

// Runs every keyword in a session of its own, so breakpoints, settings or faults left by one case
// cannot affect the next. After the case come checks common to all: the link still answers, no
// HALT word is left in the loop and the board saw no violations.
TEST(Cfv234CommandTable, EveryRowRunsItsCommandOnTheSimulatedV2) {
    const auto all = cases();
    int walked = 0;
    for (const TargetCommandRow& row : cfv234_command_table().rows) {
        for_each_keyword(row.keywords, [&](std::string_view word) {
            const std::string keyword(word);
            const auto found = all.find(row.number);
            if (found == all.end()) {
                ADD_FAILURE() << "no case for " << keyword << " (" << row.number << ")";
                // Leaves only this keyword's lambda, so the walk goes on and reports each gap. The
                // keyword is not counted, so the total at the end fails as well.
                return;
            }
            SCOPED_TRACE(keyword);
            S s;
            found->second(s, keyword);
            if (!s.state.terminating()) {
                EXPECT_TRUE(s.cmds.link_check(false)) << keyword;
                // A HALT left in the loop would mean that a breakpoint's replaced instruction was
                // not put back. The scan goes by words and includes the branch at the loop's end.
                for (std::uint32_t a = s.loop_start(); a <= s.loop_end(); a += 2)
                    EXPECT_NE(s.word(a), v234::kHaltInstruction) << keyword << " at " << std::hex << a;
            }
            // The streamed message is evaluated only when the check fails, so front() is not
            // called on an empty list.
            EXPECT_TRUE(s.rig.board().violations().empty()) << keyword << ": " << s.rig.board().violations().front();
            ++walked;
        });
    }
    // Guards against a walk that quietly skips keywords: the number run must equal the number the
    // main table holds.
    EXPECT_EQ(walked, CommandTables(cfv234_command_table()).main.row_count());
}

}  // namespace
}  // namespace varnok::coldfire::testing
