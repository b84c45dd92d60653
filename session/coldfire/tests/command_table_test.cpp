// The ColdFire V1 target command table walked row by row: every keyword, typed into the
// command box of a fresh session on the simulated part, does what its command does there.
#include <algorithm>
#include <functional>
#include <map>
#include <set>

#include "session_fixture.h"

namespace varnok::coldfire::testing {
namespace {

using Lines = std::vector<std::string>;
using namespace target_cmd;
using namespace cmd;

// Rows whose command opens a window of the window layer that is not built yet.
const std::set<std::string> kRowsAwaitingWindows = {"HLOADDIALOG"};

// Passes when the text occurs anywhere within one line, so the cases can ignore output before and
// after the part they care about.
bool has(const Lines& lines, std::string_view text) {
    return std::any_of(lines.begin(), lines.end(), [&](const std::string& l) { return l.find(text) != std::string::npos; });
}

std::string with(std::string_view keyword, std::string_view rest) { return std::string(keyword) + " " + std::string(rest); }

// A case: the input of a row's keyword and what must follow, in a fresh session.
using Case = std::function<void(Cfv1Session& s, const std::string& k)>;

// An S-record file of the RAM loop (S3 records).
std::string ram_loop_srecords() {
    const auto code = nop_loop(kRamLoop, kRamLoopEnd);
    std::string text;
    // At most 16 data bytes go into a record, and the last one takes what is left.
    for (std::size_t at = 0; at < code.size(); at += 16) {
        const std::size_t n = std::min<std::size_t>(16, code.size() - at);
        const std::uint32_t address = kRamLoop + static_cast<std::uint32_t>(at);
        // The count byte covers four address bytes, the data and the checksum, hence n + 5: a full
        // record has 21, written as 15. The checksum includes the count, so the sum starts with
        // it.
        unsigned sum = static_cast<unsigned>(n + 5);
        char buf[8];
        std::snprintf(buf, sizeof buf, "%02X", static_cast<unsigned>(n + 5));
        text += std::string("S3") + buf + long_to_hex(address);
        // Adds the four address bytes one at a time. Their order does not matter for a sum.
        for (int i = 0; i < 4; ++i) sum += (address >> (8 * i)) & 0xFF;
        for (std::size_t i = 0; i < n; ++i) {
            std::snprintf(buf, sizeof buf, "%02X", code[at + i]);
            text += buf;
            sum += code[at + i];
        }
        // The checksum is the ones' complement of the sum's low byte, so count, address, data and
        // checksum together end in FF.
        std::snprintf(buf, sizeof buf, "%02X", ~sum & 0xFF);
        text += std::string(buf) + "\n";
    }
    // The end record has no data: its count is 05 and its address is 0, so the sum is 05 and the
    // checksum FA.
    return text + "S70500000000FA\n";
}

// Goes to the rig's run control rather than to the command set, so a case checks what reached the
// target.
std::uint16_t sr(Cfv1Session& s) { return s.rig.parts().run().cfv1_get_ccr(); }

// Compares the whole output, so a row that gains a routine or prints anything more fails here.
void no_such_command(Cfv1Session& s, const std::string& k) {
    EXPECT_EQ(s.run(k.c_str()), Lines{"No such command."}) << k;
}

// Gives the source-level cases two line starts, 800108 and 800114. The NOPs before and between
// them belong to no line start, which is why source steps from 800100 land on exactly these
// addresses.
void source_lines(Cfv1Session& s) {
    s.info.loaded = true;
    s.info.lines[0x800108] = {1, 10};
    s.info.lines[0x800114] = {1, 11};
}

void hload(Cfv1Session& s, const std::string& k) {
    // The object data comes from s.info, so prog.elf need not exist on disk. The five bytes end at
    // 800204, and checking that last byte shows that the odd length was written in full.
    s.info.objects = {{0x800200, {0x11, 0x22, 0x33, 0x44, 0x55}}};
    const Lines out = s.run(with(k, "prog.elf").c_str());
    EXPECT_EQ(s.info.loads, Lines{"prog.elf"}) << k;
    EXPECT_TRUE(has(out, "Downloading object data ...")) << k;
    EXPECT_TRUE(has(out, "Download time was ")) << k;
    EXPECT_EQ(*s.rig.part().peek(0x800204), 0x55) << k;
}

// Writes 0 and then 1, so the bit must be seen in both states whatever it was at the start. Only
// the given bit is looked at: for bit 2 the mask is 4.
void flag(Cfv1Session& s, const std::string& k, unsigned bit) {
    s.run(with(k, "0").c_str());
    EXPECT_EQ(sr(s) & (1u << bit), 0u) << k;
    s.run(with(k, "1").c_str());
    EXPECT_NE(sr(s) & (1u << bit), 0u) << k;
    // A missing value changes nothing.
    EXPECT_EQ(s.run(k.c_str()), Lines{"Unrecognizable or improper parameter value."}) << k;
}

// LOAD_BIN and LOADV_BIN: the file's bytes from the address and nothing around them; LOADV_BIN
// reads them back. Without a file and an address, with a file that is not there or is empty,
// or with bytes past the address space, nothing is written.
void load_binary(Cfv1Session& s, const std::string& k) {
    // Seven bytes loaded at 800201 give an odd start and an odd length. They occupy 800201 to
    // 800207, so 800200 and 800208 are the neighbours that must keep their fill of 0.
    const std::vector<std::uint8_t> bytes = {0x4E, 0x71, 0x12, 0x34, 0x56, 0x00, 0xFF};
    const auto file = s.dir.write("image.bin", std::string(bytes.begin(), bytes.end()));
    s.run("BF 800200 80020F 0");
    const Lines out = s.run(with(k, file.string() + " 800201").c_str());
    EXPECT_TRUE(has(out, "Loading ...  loaded.")) << s.joined();
    // Compares two truth values: the verify line must be there for LOADV_BIN and must be absent
    // for LOAD_BIN.
    EXPECT_EQ(has(out, "Verifying ...  verified."), k == "LOADV_BIN") << s.joined();
    for (std::size_t i = 0; i < bytes.size(); ++i) EXPECT_EQ(*s.rig.part().peek(0x800201 + i), bytes[i]) << i;
    EXPECT_EQ(*s.rig.part().peek(0x800200), 0);
    EXPECT_EQ(*s.rig.part().peek(0x800208), 0);
    const auto empty = s.dir.write("empty.bin", "");
    // Cleared again so that a refused load which wrote anyway would show: the file placed at
    // 800200 would leave 71 in 800201, where the loop below expects 0.
    s.run("BF 800200 80020F 0");
    const struct {
        std::string arguments;
        std::string answer;
    } refused[] = {
        {"", "Proper use : " + k + " (file) (address)"},
        {file.string(), "Proper use : " + k + " (file) (address)"},
        {file.string() + " 800200 1", "Proper use : " + k + " (file) (address)"},
        {(s.dir.path() / "none.bin").string() + " 800200", "Load aborted - File not found."},
        {empty.string() + " 800200", "Load aborted - " + empty.string() + " is empty."},
        {file.string() + " FFFFFFFC",
         "Load aborted - the file has data at $100000000, beyond the target's address space ($00000000-$FFFFFFFF). "
         "Nothing was written."},
    };
    // In the last case the seven bytes start at FFFFFFFC. Four fit, up to FFFFFFFF, and the fifth
    // would lie at 100000000, which is the address the message names.
    for (const auto& r : refused) {
        // Without arguments the bare keyword is typed, with no blank after it.
        EXPECT_EQ(s.run((r.arguments.empty() ? k : with(k, r.arguments)).c_str()), Lines{r.answer}) << r.arguments;
        EXPECT_EQ(*s.rig.part().peek(0x800201), 0) << r.arguments;
    }
}

// Maps a command number to its case. Keywords that share a number share the case, and each is
// typed in its turn through k. A number in the table without an entry here makes the walk below
// fail, so a new row needs a case.
std::map<int, Case> cases() {
    std::map<int, Case> c;
    c[kGo] = [](Cfv1Session& s, const std::string& k) {
        const Lines out = s.run(with(k, "800100 800110").c_str());
        // The second address acts as a stop for this run only, and it is reported in the words
        // used for a preset breakpoint.
        EXPECT_EQ(out.back(), "Preset breakpoint encountered.") << k;
        EXPECT_EQ(s.cmds.pc(), 0x800110u) << k;
    };
    c[kSourceGo] = [](Cfv1Session& s, const std::string& k) {
        source_lines(s);
        s.run(with(k, "800100 800110").c_str());
        // 800110 is not the start of a source line, so the run continues to the next one, 800114.
        EXPECT_EQ(s.cmds.pc(), 0x800114u) << "on to the next source line";
    };
    c[kBreakpoint] = [](Cfv1Session& s, const std::string& k) {
        // rfind with position 0 can match only at the start of the string, so this is a prefix
        // test. The same form is used in later cases.
        EXPECT_EQ(s.run(with(k, "800120").c_str()).at(0).rfind("00800120 : 0001", 0), 0u);
        EXPECT_EQ(s.run(k.c_str()).at(0), "Unrecognizable or improper parameter value.");
    };
    c[kHighLevelLoad] = hload;
    c[kLoadAll] = hload;
    c[kGotil] = [](Cfv1Session& s, const std::string& k) {
        s.run("PC 800100");
        s.run(with(k, "800110").c_str());
        EXPECT_EQ(s.cmds.pc(), 0x800110u);
    };
    c[kStep] = [](Cfv1Session& s, const std::string& k) {
        s.run("PC 800100");
        s.run(k.c_str());
        // A NOP is two bytes long, so one step goes from 800100 to 800102 and the three that
        // follow end at 800108.
        EXPECT_EQ(s.cmds.pc(), 0x800102u) << k;
        s.run(with(k, "!3").c_str());
        EXPECT_EQ(s.cmds.pc(), 0x800108u) << k;
    };
    c[kFillBytes] = [](Cfv1Session& s, const std::string& k) {
        // Both addresses are part of the range: 800200 to 800203 fills four bytes.
        EXPECT_EQ(s.run(with(k, "800200 800203 5A").c_str()), Lines{"Filling . done"}) << k;
        for (std::uint32_t a = 0x800200; a <= 0x800203; ++a) EXPECT_EQ(*s.rig.part().peek(a), 0x5A) << k;
        EXPECT_EQ(s.run(with(k, "800203 800200 0").c_str()), Lines{"First address must be less than second address."});
    };
    c[kFillWords] = [](Cfv1Session& s, const std::string& k) {
        // The odd second address alone is enough for a refusal.
        EXPECT_EQ(s.run(with(k, "800200 800203 0").c_str()),
                  Lines{"Word and longword access must be on an even address."}) << k;
        // The second address names the last word, not the last byte: words are written at 800200
        // and at 800202.
        s.run(with(k, "800200 800202 BEEF").c_str());
        EXPECT_EQ(s.word(0x800200), 0xBEEF) << k;
        EXPECT_EQ(s.word(0x800202), 0xBEEF) << k;
    };
    c[kFillLongs] = [](Cfv1Session& s, const std::string& k) {
        // The second address is that of the last longword. The target is big-endian, so 1234 lies
        // at 800204 and 5678 at 800206.
        s.run(with(k, "800200 800204 12345678").c_str());
        EXPECT_EQ(s.word(0x800204), 0x1234) << k;
        EXPECT_EQ(s.word(0x800206), 0x5678) << k;
    };
    c[kTrace] = [](Cfv1Session& s, const std::string& k) {
        EXPECT_EQ(s.run(with(k, "800100 800106").c_str()).back(), "Press F7 to view trace buffer.");
        EXPECT_EQ(s.cmds.pc(), 0x800106u);
    };
    c[kStepTil] = [](Cfv1Session& s, const std::string& k) {
        s.run("PC 800100");
        s.run(with(k, "800108").c_str());
        EXPECT_EQ(s.cmds.pc(), 0x800108u);
    };
    c[kReset] = [](Cfv1Session& s, const std::string& k) {
        EXPECT_EQ(s.run(k.c_str()), Lines{"CPU reset by debugger."});
        // After a reset the PC stands at the flash program, not in the RAM loop that most other
        // cases run.
        EXPECT_EQ(s.cmds.pc(), kFlashLoop);
    };
    c[kSourceStep] = [](Cfv1Session& s, const std::string& k) {
        source_lines(s);
        s.run("PC 800100");
        s.run(k.c_str());
        // 800100 has no line entry, so the step runs until it reaches the first address that has
        // one.
        EXPECT_EQ(s.cmds.pc(), 0x800108u) << k;
    };
    for (int lpt : {kLpt1, kLpt2, kLpt3, kLpt4, kLpt5}) {
        c[lpt] = [](Cfv1Session& s, const std::string& k) {
            EXPECT_EQ(s.run(k.c_str()), Lines{k + " does not exist, try again"});
        };
    }
    c[kGotilRom] = [](Cfv1Session& s, const std::string& k) {
        s.run("PC 800100");
        // From 800100 to 800106 there are three two-byte NOPs, hence three steps.
        EXPECT_EQ(s.run(with(k, "800106").c_str()).back(), "3 steps were executed.");
    };
    c[kWatchdog] = [](Cfv1Session& s, const std::string& k) {
        // The state is read from bit 7 of this byte first, because the command toggles: the
        // expected messages depend on where it starts. The second run returns to the starting
        // state.
        const bool on = (*s.rig.part().peek(0xFF9802) & 0x80) != 0;
        EXPECT_EQ(s.run(k.c_str()), Lines{on ? "Software watchdog disabled." : "Software watchdog enabled."});
        EXPECT_EQ(s.run(k.c_str()), Lines{on ? "Software watchdog enabled." : "Software watchdog disabled."});
    };
    c[kStepForever] = [](Cfv1Session& s, const std::string& k) {
        // This command has no end address of its own, so the breakpoint is what ends it.
        s.run({"PC 800100", "BR 800110"});
        EXPECT_EQ(s.run(k.c_str()).back(), "Preset breakpoint reached.");
        EXPECT_EQ(s.cmds.pc(), 0x800110u);
    };
    c[kSourceStepForever] = [](Cfv1Session& s, const std::string& k) {
        source_lines(s);
        s.run({"PC 800100", "BR 800110"});
        EXPECT_TRUE(has(s.run(k.c_str()), "Preset breakpoint reached.")) << k;
    };
    c[kVerify] = [](Cfv1Session& s, const std::string& k) {
        const auto file = s.dir.write("loop.s19", ram_loop_srecords());
        // Nothing is loaded first: the RAM must already hold the same loop that the file was built
        // from.
        const Lines out = s.run(with(k, file.string()).c_str());
        EXPECT_TRUE(has(out, "Verifying ...  verified.")) << s.joined();
    };
    c[kLoadV] = [](Cfv1Session& s, const std::string& k) {
        // The loop is wiped first, so the final check can pass only if the load put the code back.
        s.run("BF 800100 800143 0");
        const auto file = s.dir.write("loop.s19", ram_loop_srecords());
        EXPECT_TRUE(has(s.run(with(k, file.string()).c_str()), "Loading ...  loaded."));
        s.expect_programs_intact();
    };
    c[kNoBreakpoint] = [](Cfv1Session& s, const std::string& k) {
        s.run({"BR 800120", "BR 800124"});
        // With an address only that breakpoint goes, an address without one is answered by name,
        // and the bare keyword removes all that are left.
        s.run(with(k, "800120").c_str());
        EXPECT_EQ(s.cmds.breakpoints().breakpoints().size(), 1u);
        EXPECT_EQ(s.run(with(k, "800130").c_str()), Lines{"No such breakpoint at location \"800130\"."});
        s.run(k.c_str());
        EXPECT_TRUE(s.cmds.breakpoints().breakpoints().empty());
    };
    c[kTime] = [](Cfv1Session& s, const std::string& k) {
        EXPECT_EQ(s.run(with(k, "800100 800110").c_str()).back().rfind("Total time > ", 0), 0u);
    };
    c[kPc] = [](Cfv1Session& s, const std::string& k) {
        s.run(with(k, "800104").c_str());
        EXPECT_EQ(s.rig.parts().run().cfv1_get_pc(), 0x800104u);
    };
    c[kVbr] = [](Cfv1Session& s, const std::string& k) {
        s.run(with(k, "800000").c_str());
        EXPECT_EQ(s.rig.parts().run().cfv1_get_vbr(), 0x800000u) << k;
    };
    c[kCcr] = [](Cfv1Session& s, const std::string& k) {
        s.run(with(k, "2704").c_str());
        // The whole 16-bit status register is written, not only the condition codes in its low
        // byte.
        EXPECT_EQ(sr(s), 0x2704) << k;
    };
    const std::pair<int, unsigned> flags[] = {{kFlagC, 0},  {kFlagV, 1},  {kFlagZ, 2},  {kFlagN, 3},
                                              {kFlagX, 4},  {kFlagI0, 8}, {kFlagI1, 9}, {kFlagI2, 10},
                                              {kFlagS, 13}, {kFlagT0, 14}, {kFlagT1, 15}, {kFlagM, 12}};
    // The bit is captured by value because the case is called long after this loop and its array
    // are gone.
    for (const auto& [number, bit] : flags) {
        const unsigned b = bit;
        c[number] = [b](Cfv1Session& s, const std::string& k) { flag(s, k, b); };
    }
    for (int r = 0; r < 8; ++r) {
        // Relies on the command numbers of D0 to D7 being consecutive, and likewise those of A0 to
        // A7 below.
        c[kD0 + r] = [r](Cfv1Session& s, const std::string& k) {
            s.run(with(k, "12345678").c_str());
            EXPECT_EQ(s.rig.parts().codec().cfv1_get_data_reg(static_cast<unsigned>(r)), 0x12345678u) << k;
            // Without a value nothing is sent to the target beyond the check after every
            // command (what TEST1, which does nothing, costs too).
            unsigned frames = s.rig.firmware().frames();
            // Measures the frames of the check that follows every command, so the comparison below
            // does not depend on how many that takes.
            s.run("TEST1");
            const unsigned check = s.rig.firmware().frames() - frames;
            frames = s.rig.firmware().frames();
            EXPECT_EQ(s.run(k.c_str()), Lines{"Unrecognizable or improper parameter value."}) << k;
            // An equal count means that the refused command itself sent nothing. The register
            // check after it shows that the old value survived.
            EXPECT_EQ(s.rig.firmware().frames() - frames, check) << k;
            EXPECT_EQ(s.rig.parts().codec().cfv1_get_data_reg(static_cast<unsigned>(r)), 0x12345678u) << k;
        };
        c[kA0 + r] = [r](Cfv1Session& s, const std::string& k) {
            s.run(with(k, "803F00").c_str());
            EXPECT_EQ(s.rig.parts().codec().cfv1_get_add_reg(static_cast<unsigned>(r)), 0x803F00u) << k;
        };
    }
    c[kCount] = [](Cfv1Session& s, const std::string& k) {
        EXPECT_EQ(s.run(k.c_str()), Lines{"No counters exist."});
        // The counter lies between start and stop, so the run passes it exactly once.
        s.run("COUNTER 800110");
        s.run(with(k, "800100 800120").c_str());
        EXPECT_EQ(s.cmds.breakpoints().counters().at(0).passes, 1u);
    };
    c[kCounter] = [](Cfv1Session& s, const std::string& k) {
        EXPECT_EQ(s.run(k.c_str()), Lines{"No counters exist."});
        s.run(with(k, "800110").c_str());
        EXPECT_EQ(s.cmds.breakpoints().counters().size(), 1u);
    };
    c[kSerial] = [](Cfv1Session& s, const std::string& k) {
        // 9600 is typed without a radix, so this also covers the second, decimal reading of the
        // rate.
        s.run(with(k, "2 9600 E 7 2").c_str());
        ASSERT_TRUE(s.cmds.serial_settings());
        EXPECT_EQ(s.cmds.serial_settings()->baud, 9600u);
        EXPECT_EQ(s.cmds.serial_settings()->parity, 'E');
        const Lines usage = {"Proper use : SERIAL (1 or 2) (baud) (parity) (data bits) (stop bits) ",
                             "example : SERIAL 1 9600 n 8 1", "SERIAL mode disabled."};
        // Each entry has a single fault: port, rate, parity, data bits, stop bits, and last a
        // missing stop bit value.
        for (const char* bad : {"3 9600 N 8 1", "1 9601 N 8 1", "1 9600 X 8 1", "1 9600 N 6 1", "1 9600 N 8 3",
                                "1 9600 N 8"})
            EXPECT_EQ(s.run(with(k, bad).c_str()), usage) << bad;
        // The good settings from the start of this case are gone too: a faulty SERIAL command
        // clears them instead of leaving the earlier ones in force.
        EXPECT_FALSE(s.cmds.serial_settings());
    };
    c[kSerialOn] = [](Cfv1Session& s, const std::string& k) {
        // The order matters: without settings the command is refused, with them the port opens,
        // and only then can a repeat find it open.
        EXPECT_EQ(s.run(k.c_str()), Lines{"You must use the SERIAL command to set up parameters."});
        s.run({"SERIAL 1 115200 N 8 1", k});
        EXPECT_EQ(s.ui.calls.back(), "terminal open 1 115200 N81");
        EXPECT_TRUE(s.cmds.serial_terminal_mode);
        EXPECT_EQ(s.run(k.c_str()), Lines{"COM port is already open."});
    };
    c[kSerialOff] = [](Cfv1Session& s, const std::string& k) {
        s.run({"SERIAL 1 9600 N 8 1", "SERIALON", k});
        EXPECT_EQ(s.ui.calls.back(), "terminal close");
        EXPECT_FALSE(s.cmds.serial_terminal_mode);
    };
    // These keywords are known to the table but have no routine, so each must give the same answer
    // as an unknown word.
    for (int n : {kSystemData, kSfc, kDfc, kDebuggerSfc, kDebuggerDfc, kRunning, kIoDelayCount,
                  k360Chip, k340Chip, k332Chip, kBimModule, kCom1, kCom2, kCom3, kCom4, kCom5, kCom6, kCom7, kCom8,
                  kCom9, kBaud, kFrequency, kSim, kNoMbar, kResetDelay, kPci1, kPci1 + 1, kPci1 + 2, kPci1 + 3,
                  kPci1 + 4, kPci1 + 5, kLptAddress, kNoSync, kScriptFile})
        c[n] = no_such_command;
    c[kLoadBin] = load_binary;
    c[kLoadVBin] = load_binary;
    c[kAsciiF3] = [](Cfv1Session& s, const std::string& k) {
        s.run(k.c_str());
        EXPECT_EQ(s.ui.calls, Lines{"memory format 1"});
    };
    c[kAsciiF6] = [](Cfv1Session& s, const std::string& k) {
        s.run(k.c_str());
        EXPECT_EQ(s.ui.calls, Lines{"memory format 2"});
    };
    c[kGoExit] = [](Cfv1Session& s, const std::string& k) {
        s.run(with(k, "800100").c_str());
        // The session ends while the target keeps running. The walk therefore skips its
        // communication check for a session that is terminating.
        EXPECT_TRUE(s.state.terminating());
        EXPECT_FALSE(s.rig.part().halted()) << "the target runs on";
    };
    c[kStatus] = [](Cfv1Session& s, const std::string& k) {
        // Distinct values in D1, A2 and SR show that each register appears in its own column.
        s.run({"PC 800100", "D1 11111111", "A2 803F00", "SR 2704"});
        const Lines out = s.run(k.c_str());
        ASSERT_EQ(out.size(), 4u) << s.joined();
        EXPECT_EQ(out[0], "PC = 00800100         NOP");
        // 22 characters are "Dn = " and two values of eight digits with a blank between them. The
        // next line takes 31 for three values.
        EXPECT_EQ(out[1].substr(0, 22), "Dn = 00000000 11111111");
        EXPECT_EQ(out[2].substr(0, 31), "An = 00000000 00000000 00803F00");
        EXPECT_EQ(out[3].substr(out[3].size() - 14), "     CCR= 2704");
        EXPECT_EQ(out[3].rfind("VBR= ", 0), 0u);
    };
    c[kRegisterBlock] = [](Cfv1Session& s, const std::string& k) {
        EXPECT_EQ(s.run(k.c_str()),
                  Lines{"Can't read MBAR/IPSBAR on this device. Use the MBAR command to indicate the register base."});
        // The low bits of the MBAR value are dropped, so the base is 40000000, and SIM7 supplies
        // the mask shown at the end of the call.
        s.run({"MBAR 40000123", "SIM7", k});
        EXPECT_EQ(s.ui.calls.back(), "register block *.reg 40000000 FF7FFFFF");
    };
    c[kMbar] = [](Cfv1Session& s, const std::string& k) {
        s.run(with(k, "40000123").c_str());
        EXPECT_EQ(s.cmds.register_base(), 0x40000000u);
    };
    c[kSim7] = [](Cfv1Session& s, const std::string& k) {
        s.run(k.c_str());
        EXPECT_EQ(s.cmds.register_mask(), 0xFF7FFFFFu);
    };
    c[kBackgroundTime] = [](Cfv1Session& s, const std::string& k) {
        // The code is NOP, HALT (4AC8) and a branch back to 800200. After the HALT at 800202 the
        // PC reads 800204, the address expected in the last line. It lies outside the RAM loop,
        // which the walk searches for leftover HALT words.
        s.rig.part().load(0x800200, std::vector<std::uint8_t>{0x4E, 0x71, 0x4A, 0xC8, 0x60, 0xFA});
        s.run("PC 800200");
        const Lines out = s.run(with(k, "1").c_str());
        ASSERT_EQ(out.size(), 3u) << s.joined();
        EXPECT_EQ(out[2].rfind("PC=00800204 DELTA_TIME=", 0), 0u);
    };
    c[kQuiet] = [](Cfv1Session& s, const std::string& k) {
        s.run(with(k, "ON").c_str());
        EXPECT_TRUE(s.state.quiet);
        s.run(with(k, "OFF").c_str());
        EXPECT_FALSE(s.state.quiet);
        // Follows OFF, so the bare keyword must itself have switched quiet mode on.
        s.run(k.c_str());
        EXPECT_TRUE(s.state.quiet);
    };
    c[kDumpTrace] = [](Cfv1Session& s, const std::string& k) {
        s.run({"PC 800100", "TRACE 800100 800108"});
        const auto out = s.run(k.c_str());
        ASSERT_GE(out.size(), 2u) << s.joined();
        EXPECT_EQ(out[0], "Dump of trace buffer.");
        EXPECT_NE(out[1].find("NOP"), std::string::npos) << "each PC as its listing line: " << out[1];
    };
    c[kShowTrace] = [](Cfv1Session& s, const std::string& k) {
        s.run(k.c_str());
        EXPECT_EQ(s.ui.calls, Lines{"trace window"});
    };
    c[kSourceSteps] = [](Cfv1Session& s, const std::string& k) {
        source_lines(s);
        s.run("PC 800100");
        s.run(with(k, "2").c_str());
        // Two source steps: the first ends at 800108, the second at 800114.
        EXPECT_EQ(s.cmds.pc(), 0x800114u);
    };
    c[kGoNext] = [](Cfv1Session& s, const std::string& k) {
        s.run("PC 800100");
        s.run(k.c_str());
        EXPECT_EQ(s.cmds.pc(), 0x800102u);
    };
    c[kControl] = [](Cfv1Session& s, const std::string& k) {
        s.run("PC 800100");
        // Queues the answer to the prompt. Control register F is the PC here, so the old value in
        // the prompt is the 800100 set above.
        s.ui.inputs = {std::string("800104")};
        s.run(with(k, "F").c_str());
        EXPECT_EQ(s.ui.prompts.back(), "Change CONTROL Value|CONTROL[000F]=00800100-");
        EXPECT_EQ(s.rig.parts().run().cfv1_get_pc(), 0x800104u);
        // With a value on the command line the register is written without asking.
        s.run(with(k, "F 800108").c_str());
        EXPECT_EQ(s.rig.parts().run().cfv1_get_pc(), 0x800108u);
        s.ui.inputs = {std::nullopt};  // Cancel: nothing written
        s.run(with(k, "F").c_str());
        EXPECT_EQ(s.rig.parts().run().cfv1_get_pc(), 0x800108u);
        // Address 40 is not readable on this part. Reading and writing fail with separate
        // messages, and the read error comes without a value having been asked for.
        EXPECT_EQ(s.run(with(k, "40").c_str()), Lines{"An error occured while reading control address $0040."});
        EXPECT_EQ(s.run(with(k, "40 0").c_str()), Lines{"An error occured while writing control address $0040."});
    };
    c[kDebugRegister] = [](Cfv1Session& s, const std::string& k) {
        s.run(with(k, "1B 00801235").c_str());
        EXPECT_EQ(s.rig.part().debug_register(cfv1::kPbr3), 0x00801235u) << k;
        s.ui.inputs = {std::nullopt};
        // The prompt is cancelled. It serves only to show that the value written before is read
        // back.
        s.run(with(k, "1B").c_str());
        EXPECT_EQ(s.ui.prompts.back(), "Change DEBUG MODULE Value|DEBUG[001B]=00801235-");
        // Puts the register back to 0 so that the case does not end with its test value in a
        // breakpoint register.
        s.run(with(k, "1B 0").c_str());
        EXPECT_EQ(s.run(with(k, "20").c_str()), Lines{"Unrecognizable or improper parameter value."});
    };
    c[kVersion] = [](Cfv1Session& s, const std::string& k) {
        EXPECT_EQ(s.run(k.c_str()),
                  (Lines{"SOFTWARE  ColdFire(R) Debugger Version 1.01", "HARDWARE  BDM ORVANE Firmware v4.08"}));
    };
    c[kChipMode] = [](Cfv1Session& s, const std::string& k) {
        EXPECT_EQ(s.run(k.c_str()), Lines{"Command no longer supported. Mode detected automatically."});
    };
    c[kCapture] = [](Cfv1Session& s, const std::string& k) {
        const auto log = s.dir.path() / "capture.log";
        EXPECT_TRUE(has(s.run(with(k, log.string()).c_str()), "Opening log file ")) << s.joined();
        // The log is left open when this case ends; closing it is covered by the next case.
        EXPECT_TRUE(s.status.logging());
    };
    c[kCaptureOff] = [](Cfv1Session& s, const std::string& k) {
        s.run(k.c_str());  // not logging: nothing happens
        EXPECT_FALSE(s.status.logging());
        s.run(("CAPTURE " + (s.dir.path() / "capture.log").string()).c_str());
        s.run(k.c_str());
        EXPECT_FALSE(s.status.logging());
    };
    for (int n : {kTest1, kTest2, kTest3}) {
        // No output at all is expected. The data register cases depend on this command doing
        // nothing when they count frames.
        c[n] = [](Cfv1Session& s, const std::string& k) { EXPECT_EQ(s.run(k.c_str()), Lines{}) << k; };
    }
    auto cable_flash = [](Cfv1Session& s, const std::string& k) {
        const Lines out = s.run(with(k, "4058").c_str());
        ASSERT_EQ(out.size(), 1u) << s.joined();
        EXPECT_EQ(out[0].rfind("4058 ", 0), 0u) << out[0];
        // Five characters for the address and its blank, then six for each of the eight words ("HH
        // HH "), 53 in all.
        EXPECT_EQ(out[0].size(), 5u + 8 * 6) << out[0];
        EXPECT_EQ(s.run(k.c_str()), Lines{"Unrecognizable or improper parameter value."});
    };
    c[kPciDelay] = cable_flash;
    c[k12R] = cable_flash;
    c[kSynch] = [](Cfv1Session& s, const std::string& k) {
        s.run(with(k, "1234").c_str());
        EXPECT_TRUE(s.ui.calls.empty()) << "no UDP test form, nothing done";
        s.ui.udp_form = true;
        s.run(with(k, "1234 SHOW").c_str());
        // X is not a number, so the port falls back to 30000, and without SHOW the form is asked
        // to stay hidden.
        s.run(with(k, "X").c_str());
        EXPECT_EQ(s.ui.calls, (Lines{"udp 1234 show", "udp 30000 hide"}));
    };
    c[kAltClock] = [](Cfv1Session& s, const std::string& k) {
        s.run(k.c_str());
        EXPECT_FALSE(s.rig.parts().clock().clock_source_select());
        EXPECT_EQ(s.rig.part().xcsr() & cfv1::kXcsrClockSelect, 0);
        // Changing the clock must not lose the target: it is still halted after the new
        // synchronization.
        EXPECT_TRUE(s.rig.part().halted());
    };
    c[kBusClock] = [](Cfv1Session& s, const std::string& k) {
        // ALTCLOCK comes first so that the bit is known to be clear, and finding it set afterwards
        // is the work of this command.
        s.run({"ALTCLOCK", k});
        EXPECT_TRUE(s.rig.parts().clock().clock_source_select());
        EXPECT_NE(s.rig.part().xcsr() & cfv1::kXcsrClockSelect, 0);
    };
    return c;
}

TEST(Cfv1CommandTable, HasTheRowsOfTheColdFireVocabularyInOrder) {
    const CommandTables tables(cfv1_command_table());
    // The rows are numbered from 1, as the first and last keyword checks below show. Adding or
    // removing a keyword changes this number and the position of the last row.
    EXPECT_EQ(tables.main.row_count(), 145);
    EXPECT_EQ(tables.main.find_last("LOAD"), kHighLevelLoad);
    EXPECT_EQ(tables.main.find_last("X"), kFlagX);
    EXPECT_EQ(tables.main.find_last("_12R"), k12R);
    EXPECT_EQ(tables.main.find_last("-SCRIPTFILE"), kScriptFile);
    // STATUS and VERSION are the target's; REG stays a window command.
    EXPECT_EQ(tables.lookup("STATUS"), kStatus);
    EXPECT_EQ(tables.lookup("REG"), gui_cmd::kRegisterLine);
    EXPECT_EQ(tables.main.keyword(1).substr(0, 2), "G ");
    EXPECT_EQ(tables.main.keyword(145).substr(0, 11), "-SCRIPTFILE");
}

TEST(Cfv1CommandTable, EveryRowRunsItsCommandOnTheSimulatedPart) {
    // Built once for the whole walk. The cases keep no state of their own, as each gets its
    // session as an argument.
    const auto all = cases();
    int walked = 0;
    for (const TargetCommandRow& row : cfv1_command_table().rows) {
        for_each_keyword(row.keywords, [&](std::string_view word) {
            const std::string keyword(word);
            if (kRowsAwaitingWindows.count(keyword)) return;
            const auto found = all.find(row.number);
            // A missing case is a failure and not a skip, and the walk goes on, so one run names
            // all the keywords that lack one.
            if (found == all.end()) {
                ADD_FAILURE() << "no case for " << keyword << " (" << row.number << ")";
                return;
            }
            SCOPED_TRACE(keyword);
            // A new session for every keyword, so registers, breakpoints and settings left by one
            // case cannot help or harm the next.
            Cfv1Session s;
            found->second(s, keyword);
            // Every command leaves a target that answers, and no HALT word behind.
            if (!s.state.terminating()) {
                EXPECT_TRUE(s.cmds.check_communication(false)) << keyword;
                // Steps by two because instructions lie on even addresses. A HALT word still in
                // the loop would mean that a breakpoint was not taken out of memory.
                for (std::uint32_t a = kRamLoop; a <= kRamLoopEnd; a += 2)
                    EXPECT_NE(s.word(a), cfv1::kHaltInstruction) << keyword << " at " << std::hex << a;
            }
            // The text after the macro is evaluated only on failure, so front() is not called on
            // an empty list.
            EXPECT_TRUE(s.rig.part().violations().empty()) << keyword << ": " << s.rig.part().violations().front();
            ++walked;
        });
    }
    const CommandTables tables(cfv1_command_table());
    // walked counts keywords, not rows of the array, so a row with two keywords counts twice here
    // and in row_count. A keyword that was passed over without a reason makes the two differ.
    EXPECT_EQ(walked, tables.main.row_count() - static_cast<int>(kRowsAwaitingWindows.size()));
}

}  // namespace
}  // namespace varnok::coldfire::testing
