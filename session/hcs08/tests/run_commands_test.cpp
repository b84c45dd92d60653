// Transcripts of the run, step, register, memory and display commands on the fake target.
#include "session_fixture.h"

namespace varnok::hcs08::testing {
namespace {

using Lines = std::vector<std::string>;
using Bytes = std::vector<std::uint8_t>;

// 0100 LDA #5; 0102 INCA; 0103 STA $0090; 0106 BGND; 0107 NOP; 0108 BRA *
const Bytes kStraight = {0xA6, 0x05, 0x4C, 0xC7, 0x00, 0x90, 0x82, 0x9D, 0x20, 0xFE};
// 0100 INCA; 0101 NOP; 0102 BRA 0100
const Bytes kLoop = {0x4C, 0x9D, 0x20, 0xFC};
// 0100 LDA #3; 0102 NOP; 0103 DECA; 0104 BNE 0102; 0106 BGND
const Bytes kCountdown = {0xA6, 0x03, 0x9D, 0x4A, 0x26, 0xFC, 0x82};
// 0100 JSR $0200; 0103 NOP ... 0200 INCA; 0201 RTS
const Bytes kCall = {0xCD, 0x02, 0x00, 0x9D, 0x20, 0xFE};
// 0100 BGND; 0101 BRA 0100
const Bytes kBgndLoop = {0x82, 0x20, 0xFD};

// One transcript: the program is loaded at 0x100, the input lines are typed in order, and the
// status lines, the final PC and optionally A are compared. The default a = -1 lies outside the
// range of a byte and means that A is not checked.
struct Case {
    const char* name;
    Bytes program;
    bool hardware;
    std::vector<std::string> input;
    Lines expected;
    std::uint16_t pc;
    int a = -1;
};

class Transcript : public Hcs08Fixture, public ::testing::WithParamInterface<Case> {};

TEST_P(Transcript, Runs) {
    const Case& c = GetParam();
    target.load(0x100, c.program);
    // INCA and RTS, the subroutine that kCall jumps to. It is loaded for each case, so a GONEXT
    // that really runs the call shows up as A = 1.
    target.load(0x200, {0x4C, 0x81});
    cmds.breakpoints().hardware_mode = c.hardware;
    // The breakpoint mode has to be chosen before this point, because the input lines themselves
    // set breakpoints.
    EXPECT_EQ(run(c.input), c.expected);
    EXPECT_EQ(target.cpu.pc, c.pc);
    if (c.a >= 0) {
        EXPECT_EQ(target.cpu.a, c.a);
    }
    // Whatever the command did, no background opcode is left in the program.
    for (std::uint16_t i = 0; i < c.program.size(); ++i) EXPECT_EQ(target.peek(0x100 + i), c.program[i]);
}

const Lines kWait = {"Waiting for keystroke or breakpoint ..."};
// The line BR prints for a breakpoint at 0101 with a pass count of 3, trailing blanks included,
// since the comparison is exact.
const std::string kBp3 = "0101 : 0003              ";

// After a BGND the PC is one past the opcode: the one at 0106 gives 0x107. A tells how often the
// code ran: with BR 101 3 the INCA at 0100 runs before each arrival at 0101, so the third arrival
// has A = 3. A run that starts on a breakpoint must first leave it, so BR 100 stops after one full
// loop with A = 1. GOTILROM counts instructions: LDA and INCA make 2 steps to 0103, and from 0100
// round the loop to 0100 takes 3.
INSTANTIATE_TEST_SUITE_P(
    Run, Transcript,
    ::testing::Values(
        Case{"GoToBgnd", kStraight, false, {"GO"}, kWait, 0x107, 6},
        Case{"GoFromAddress", kStraight, false, {"GO 102"}, kWait, 0x107, 1},
        Case{"PassesSoftware", kLoop, false, {"BR 101 3", "GO"}, {kBp3, kWait[0], "Preset breakpoint encountered."}, 0x101, 3},
        Case{"PassesHardware", kLoop, true, {"BR 101 3", "GO"}, {kBp3, kWait[0], "Preset breakpoint encountered."}, 0x101, 3},
        Case{"GoOverBreakpointAtPc", kLoop, false, {"BR 100", "GO"},
             {"0100 : 0001              ", kWait[0], "Preset breakpoint encountered."}, 0x100, 1},
        Case{"GoWithStop", kLoop, false, {"GO 100 102"},
             {"0102 : 0001              ", kWait[0], "Preset breakpoint encountered."}, 0x102, 1},
        Case{"GotilSoftware", kStraight, false, {"GOTIL 103"},
             {"Waiting for keystroke or gotil location reached ...", "Preset breakpoint encountered."}, 0x103, 6},
        Case{"GotilHardware", kStraight, true, {"GOTIL 103"},
             {"Waiting for keystroke or gotil location reached ...", "Preset breakpoint encountered."}, 0x103, 6},
        Case{"GotilMissing", kStraight, false, {"GOTIL"}, {"Unrecognizable or improper parameter value."}, 0x100},
        Case{"GonextOverCall", kCall, false, {"GONEXT"}, {}, 0x103, 1},
        Case{"Gotilrom", kStraight, false, {"GOTILROM 103"},
             {"Waiting for keystroke or gotilrom value ... ", "2 steps were executed."}, 0x103, 6},
        Case{"GotilromAtPc", kLoop, false, {"GOTILROM 100"},
             {"Waiting for keystroke or gotilrom value ... ", "3 steps were executed."}, 0x100, 1},
        Case{"GotilromMissing", kLoop, false, {"GOTILROM"}, {"0 steps were executed."}, 0x100},
        Case{"Step", kStraight, false, {"STEP"}, {}, 0x102, 5},
        Case{"StepThree", kStraight, false, {"T 3"}, {}, 0x106, 6},
        Case{"StepZero", kStraight, false, {"STEP 0", "STEP -1"}, {}, 0x100},
        Case{"Steptil", kStraight, false, {"STEPTIL 106"}, {}, 0x106, 6},
        Case{"StepforToBreakpoint", kLoop, false, {"BR 102", "STEPFOR"},
             {"0102 : 0001              ", "Preset breakpoint reached."}, 0x102, 1},
        Case{"TraceToStop", kStraight, false, {"TRACE 100 103"},
             {"Tracing until keystroke or breakpoint ... ", "Preset breakpoint encountered.",
              "Press F7 to view trace buffer."},
             0x103, 6},
        Case{"Count", kCountdown, false, {"COUNTER 102", "COUNT", "COUNTER"},
             {kWait[0], "Existing counters are:", "0102               "}, 0x107, 0},
        Case{"NoCounters", kCountdown, false, {"COUNT"}, {"No counters exist."}, 0x100},
        Case{"Time", kStraight, false, {"TIME"}, {kWait[0], "Total time > 0.004 mSec."}, 0x107, 6},
        Case{"PcMasked", kStraight, false, {"PC 12345"}, {}, 0x2345},
        Case{"PcMissing", kStraight, false, {"PC"}, {"Unrecognizable or improper parameter value."}, 0x100},
        Case{"Accumulator", kStraight, false, {"A 7F"}, {}, 0x100, 0x7F}),
    [](const auto& info) { return std::string(info.param.name); });

class Commands : public Hcs08Fixture {};

TEST_F(Commands, CountsPasses) {
    target.load(0x100, kCountdown);
    run({"COUNTER 102", "COUNT"});
    // The loop head at 0102 is reached with A = 3, 2 and 1. The DECA after the third pass gives 0,
    // so BNE falls through to the BGND. Arriving from the LDA counts as a pass too.
    EXPECT_EQ(cmds.breakpoints().counters().at(0).passes, 3u);
}

// A key pressed while the target has just gone on for pass `at_pass`.
class KeyAtPass final : public Keyboard {
public:
    // The target is held by reference and its go counter is read at each poll, so it must outlive
    // this keyboard.
    KeyAtPass(const FakeHcs08& target, std::uint64_t at_pass) : target_(target), at_(at_pass) {}
    // Gives exactly one key. A non-zero pressed_at marks it as used, and it also records the go
    // count at that moment, which the test later compares with the final count. This works because
    // the threshold passed in is above zero; a press at count 0 would leave the mark unset.
    std::optional<char> poll_key() override {
        if (pressed_at || target_.goes < at_) return std::nullopt;
        pressed_at = target_.goes;
        return 'q';
    }
    std::uint64_t pressed_at = 0;

private:
    const FakeHcs08& target_;
    std::uint64_t at_;
};

TEST_F(Commands, AKeyEndsARunThatStopsEveryPassWithinOnePass) {
    // 1000 passes over a breakpoint, or a counter the run passes 1000 times on its way.
    const std::vector<std::vector<std::string>> runs = {
        {"BR 101 3E8", "GO"},
        {"COUNTER 101", "BR 100 3E8", "GO 102"},
        {"COUNTER 101", "COUNT"},
    };
    for (bool hardware : {false, true}) {
        for (const auto& input : runs) {
            // State left by the previous run would change the next one, so breakpoints and
            // counters are removed before the program is loaded again and the PC put back to its
            // start.
            run({"NOBR", "COUNTER"});
            cmds.breakpoints().counters().clear();
            target.load(0x100, kLoop);
            target.cpu.pc = 0x100;
            cmds.breakpoints().hardware_mode = hardware;
            // The go counter runs on across the iterations, so the threshold is relative to its
            // present value: ten more goes, far short of the 1000 passes asked for.
            KeyAtPass key(target, target.goes + 10);
            state.set_keyboard(&key);
            const Lines out = run(input);
            // The key object dies at the end of this iteration, so the fixture's keyboard is put
            // back before an assertion can leave the loop body.
            state.set_keyboard(&keys);
            // Without this check a run that ended by itself, with no key pressed, would leave
            // pressed_at at 0 and make the next comparison meaningless.
            ASSERT_GT(key.pressed_at, 0u) << input.back();
            // One more go is allowed, for a pass that was already being started when the key
            // arrived. Anything beyond that means the key was not looked at between passes.
            EXPECT_LE(target.goes, key.pressed_at + 1) << input.back() << " went on after the key";
            const auto aborted = [](const std::string& l) { return l.ends_with("Aborted by user."); };
            EXPECT_TRUE(std::any_of(out.begin(), out.end(), aborted)) << input.back() << "\n" << ::testing::PrintToString(out);
            // An aborted run must take its breakpoint opcodes out of the program just as a normal
            // stop does.
            for (std::uint16_t i = 0; i < kLoop.size(); ++i) EXPECT_EQ(target.peek(0x100 + i), kLoop[i]);
        }
    }
}

TEST_F(Commands, BgndTimeRecordsAtMost500) {
    target.load(0x100, kBgndLoop);
    const Lines out = run("BGND_TIME 600");
    // Two heading lines and 500 records: the limit wins over the 600 asked for.
    ASSERT_EQ(out.size(), 502u);
    EXPECT_EQ(out[0], "Recording time between BGND instructions, Press any key to stop.");
    EXPECT_EQ(out[1], "First and last times may not be accurate!");
    // The first interval covers the BGND at 0100 alone, later ones the BRA and the BGND. That is
    // why the first record shows 0.001 and the next 0.002, at one microsecond an instruction. The
    // PC shown is 0101, one past the BGND.
    EXPECT_EQ(out[2], "PC=0101 DELTA_TIME=0.001 mSec.");
    EXPECT_EQ(out[3], "PC=0101 DELTA_TIME=0.002 mSec.");
}

TEST_F(Commands, StepIsStoppedByAKey) {
    target.load(0x100, kLoop);
    // Connecting in the fixture may already have polled the keyboard, so the key is placed
    // relative to the polls made so far.
    keys.press_at_poll(keys.polls() + 3, 'q');
    const Lines out = run("STEP 100");
    EXPECT_EQ(out, Lines{"Step command aborted by user."});
    // The message alone would not prove an early stop; the trace count shows that the step count
    // was not used up.
    EXPECT_LT(target.traces, 100u);
}

TEST_F(Commands, TraceFillsTheRing) {
    target.load(0x100, kStraight);
    run("TRACE 100 103");
    std::vector<std::uint32_t> pcs;
    // The callback is given the PC of each entry while the dump is built. Collecting those
    // addresses checks the order of the ring without depending on the text of the listing.
    const auto dump = cmds.trace_ring().dump_lines([&](std::uint32_t pc) {
        pcs.push_back(pc);
        return std::string();
    });
    // Newest first: the stop at 0103 is recorded as well, then INCA at 0102 and LDA at 0100.
    EXPECT_EQ(pcs, (std::vector<std::uint32_t>{0x103, 0x102, 0x100}));
}

TEST_F(Commands, RegistersAndFlags) {
    target.load(0x100, kStraight);
    run({"HX 1234", "SP 80", "CCR 0", "C 1", "I 1"});
    EXPECT_EQ(target.cpu.h, 0x12);
    EXPECT_EQ(target.cpu.x, 0x34);
    EXPECT_EQ(target.cpu.sp, 0x80);
    EXPECT_EQ(target.cpu.ccr, 0x60 | 0x08 | 0x01);
}

// A case with first greater than last, written as 1, 0, expects that no byte is written at all.
// For words and longs the value is just the leading byte of the pattern, for example 0x12 of
// 0x1234.
struct FillCase {
    const char* input;
    Lines expected;
    std::uint16_t first, last;  // bytes that must hold the value
    std::uint8_t value;
};

class Fill : public Hcs08Fixture, public ::testing::WithParamInterface<FillCase> {};

TEST_P(Fill, Writes) {
    const FillCase& c = GetParam();
    // The background value 0xEE differs from each fill value, and the area reaches past both ends
    // of the fills. A write before the first byte or after the last one therefore shows.
    for (std::uint16_t a = 0x0F0; a < 0x220; ++a) target.poke(a, 0xEE);
    EXPECT_EQ(run(c.input), c.expected);
    for (std::uint16_t a = 0x0F0; a < 0x220; ++a) {
        // An empty range makes this false for each address, so a refused command must leave the
        // whole area at 0xEE.
        const bool inside = c.first <= c.last && a >= c.first && a <= c.last;
        if (!inside) {
            EXPECT_EQ(target.peek(a), 0xEE) << std::hex << a;
        }
    }
    if (c.first <= c.last) {
        EXPECT_EQ(target.peek(c.first), c.value);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, Fill,
    ::testing::Values(FillCase{"BF 100 1FF 0", {"Filling .. done"}, 0x100, 0x1FF, 0},
                      FillCase{"BF.W 101 200 0", {"Word and longword access must be on an even address."}, 1, 0, 0},
                      FillCase{"BF 200 100 0", {"First address must be less than second address."}, 1, 0, 0},
                      FillCase{"FILL 100", {"Unrecognizable or improper parameter value."}, 1, 0, 0},
                      // The end is where the last word starts: that word is written whole.
                      FillCase{"FILL.W 100 104 1234", {"Filling . done"}, 0x100, 0x105, 0x12},
                      // The last long reaches past an end that is no long boundary.
                      FillCase{"FILL.L 100 106 11223344", {"Filling . done"}, 0x100, 0x107, 0x11}));

TEST_F(Commands, WordAndLongFillsWriteWholeUnits) {
    // This marker is set first because the long fill ends at 0x107, and a further unit would start
    // by overwriting it.
    target.poke(0x108, 0xEE);
    run("FILL.W 100 104 1234");
    EXPECT_EQ(target.peek(0x104), 0x12);
    EXPECT_EQ(target.peek(0x105), 0x34);
    // Longs start at 0x100 and 0x104. The second one puts 11 22 33 44 into 0x104 to 0x107,
    // replacing what the word fill left there.
    run("FILL.L 100 106 11223344");
    EXPECT_EQ(target.peek(0x104), 0x11);
    EXPECT_EQ(target.peek(0x106), 0x33);
    EXPECT_EQ(target.peek(0x107), 0x44);
    EXPECT_EQ(target.peek(0x108), 0xEE) << "nothing after the last unit";
}

TEST_F(Commands, VersionAndWatchdog) {
    EXPECT_EQ(run("VER"), (Lines{"SOFTWARE  BREVIKHCS08 - HCS08 In-Circuit Debugger Version 1.46",
                                 "HARDWARE  VORTRA PRO Firmware v6.03"}));
    EXPECT_EQ(run("WATCHDOG"), Lines{"Software watchdog enabled."});
    // The register accepts one write after a reset, so the same command fails the second time and
    // the 0x80 from the first write has to remain.
    EXPECT_EQ(run("WATCHDOG"), Lines{"SIMOPT could not be modified - may be written only once after reset."});
    EXPECT_EQ(target.peek(FakeHcs08::kSopt), 0x80);
}

TEST_F(Commands, RegLine) {
    target.load(0x100, kStraight);
    Hcs08GuiCommands gui(cmds);
    // The loop is given a pointer to this local object, so no command may be typed once it has
    // gone out of scope.
    loop.set_gui_commands(&gui);
    run("STEP");
    const Lines out = run("REG");
    ASSERT_EQ(out.size(), 1u);
    // A search that may match at position 0 alone is a test for a prefix. After one step the LDA
    // #5 is done, which gives PC 0102 and A 05.
    EXPECT_EQ(out[0].rfind("PC:0102 A:05 HX:0000 SP:00FF CCR:.11.I... [", 0), 0u) << out[0];
    EXPECT_EQ(out[0].back(), ']');
    EXPECT_NE(out[0].find("INCA"), std::string::npos) << out[0];
    EXPECT_LE(out[0].size(), 76u);
    // With the target marked as running, registers cannot be read, and the command must answer
    // with the matching message.
    state.target_running = true;
    EXPECT_EQ(run("STATUS"), Lines{std::string(error_message(ErrorMessage::register_while_running))});
}

// The CPU state line and the listing name an address by the loaded program's label.
TEST_F(Commands, RegLineAndListingNameAddressesByLabel) {
    // DBNZA with offset 0 branches to the address after its two bytes, 0x0404 + 2 = 0x0406, which
    // is where LOOP:0001 lies.
    info.labels = {{"LOOP:0001", 0x0406}, {"START", 0x0404}};
    target.load(0x0404, {0x4B, 0x00});  // DBNZA to the next instruction
    Hcs08GuiCommands gui(cmds);
    loop.set_gui_commands(&gui);
    run("PC 404");
    const Lines out = run("REG");
    ASSERT_EQ(out.size(), 1u);
    EXPECT_EQ(out[0], "PC:0404 A:00 HX:0000 SP:00FF CCR:.11.I... [DBNZA LOOP:0001]");
    std::uint32_t address = 0x0404;
    // The label is padded with blanks to a field 11 characters wide, START plus six.
    EXPECT_EQ(cmds.disassembler().disassemble_at(address).substr(0, 11), "START      ");
    // An address without a label stays in hex.
    info.labels.clear();
    EXPECT_EQ(run("REG"), Lines{"PC:0404 A:00 HX:0000 SP:00FF CCR:.11.I... [DBNZA 0406]"});
}

TEST(CcrText, Flags) {
    // 0x68 is 0110 1000 in binary: bits 6 and 5 are printed as 1, bit 3 as I, and clear flags as
    // dots.
    EXPECT_EQ(ccr_text(0x68), ".11.I...");
    EXPECT_EQ(ccr_text(0xFF), "V11HINZC");
}

TEST_F(Commands, LinkCheckFindsAResetBehindTheDebuggersBack) {
    target.load(0x100, kLoop);
    target.reset_behind_back();
    // The check of the link comes with any typed command, so IRQ serves here merely as something
    // harmless to type. It reports the reset once, brings the target back into background mode,
    // and the next command is silent again.
    EXPECT_EQ(run("IRQ"), Lines{"Warning a RESET has occured."});
    EXPECT_TRUE(target.bdmact);
    EXPECT_EQ(run("IRQ"), Lines{});
    EXPECT_EQ(run("_NOPOLL"), Lines{"Polling and Synchronization turned off."});
    target.reset_behind_back();
    EXPECT_EQ(run("IRQ"), Lines{});
    // With polling off nobody notices the second reset, so the target stays out of background
    // mode.
    EXPECT_FALSE(target.bdmact);
}

TEST_F(Commands, LostSyncShowsTheConnectionDialogUntilTheLinkIsBack) {
    target.sync_ok = false;
    ui.answers = {ModalResult::hotsync, ModalResult::hotsync};
    // The count is raised before this hook runs. The first hotsync answer therefore meets a link
    // that is still dead and brings the dialog up again; the second finds it restored.
    ui.on_show = [this] {
        if (ui.dialogs_shown == 2) target.sync_ok = true;
    };
    run("IRQ");
    EXPECT_EQ(ui.dialogs_shown, 2);
    // Cancel ends the session.
    target.sync_ok = false;
    ui.on_show = nullptr;
    // Both prepared answers are used up by now, so the third dialog returns closed, which must
    // request the end of the session.
    run("IRQ");
    EXPECT_EQ(ui.dialogs_shown, 3);
    EXPECT_TRUE(state.abort_requested);
    EXPECT_TRUE(state.terminating());
}

TEST_F(Commands, OptionCommands) {
    EXPECT_EQ(run("_FREQ 1000000T"), Lines{"BDC Freq = 1000000T Hz"});
    // Both dividers here fit 100,000,000 / hertz - 1: 1,000,000 gives 99 and 2,000,000 gives 49.
    EXPECT_EQ(target.divider, 99);
    EXPECT_EQ(run("_FREQ"), Lines{"BDC Freq = 1000000T Hz"});
    // A plain number of hertz is decimal.
    EXPECT_EQ(run("_FREQ 2000000"), Lines{"BDC Freq = 2000000T Hz"});
    EXPECT_EQ(target.divider, 49);
    EXPECT_EQ(run("_FREQ 1000000"), Lines{"BDC Freq = 1000000T Hz"});
    EXPECT_EQ(run("_FREQ 0"), Lines{std::string(error_message(1))});
    // Zero hertz is refused with an error message and the divider set before it stays in force.
    EXPECT_EQ(target.divider, 99);
    EXPECT_EQ(run("_STEPSYNC 0"), Lines{"Step Sync Disabled."});
    // Earlier commands have already caused clock syncs, so the counters start again here and the
    // total below belongs to the one STEP.
    target.reset_counters();
    run("STEP");
    EXPECT_EQ(target.clock_syncs, 1u);  // only the link check's
    // Repeating QUIET ON must not switch it back off, whereas two plain QUIETs only have to end
    // with quiet still on.
    run({"QUIET ON", "QUIET ON"});
    EXPECT_TRUE(state.quiet);
    run({"QUIET", "QUIET"});
    EXPECT_TRUE(state.quiet);
    EXPECT_EQ(run("COM1"), Lines{"No such command."});
    EXPECT_EQ(run("TEST2"), Lines{});
}

}  // namespace
}  // namespace varnok::hcs08::testing
