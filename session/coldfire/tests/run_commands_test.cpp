// Run control on the simulated part: GO to HALT words in RAM and to PC breakpoints in flash,
// pass counts, COUNT, TIME, BGND_TIME, GOTIL, GONEXT, GOTILROM, TRACE and the step commands;
// target memory after a run stopped by a key and after one that lost its link.
#include <algorithm>

#include "session_fixture.h"

namespace varnok::coldfire::testing {
namespace {

using Lines = std::vector<std::string>;

bool has(const Lines& lines, std::string_view text) {
    return std::any_of(lines.begin(), lines.end(), [&](const std::string& l) { return l.find(text) != std::string::npos; });
}

class Cfv1Run : public Cfv1Fixture {};

TEST_F(Cfv1Run, GoStopsAtHaltWordsInRamAndHardwareSlotsInFlash) {
    // Four flash breakpoints take the four PC breakpoint slots; the fifth, in RAM, is a HALT
    // word.
    run({"BR 1004", "BR 1008", "BR 100C", "BR 1010", "BR 800120"});
    ASSERT_EQ(cmds.breakpoints().breakpoints().size(), 5u);
    EXPECT_TRUE(cmds.breakpoints().is_hardware_breakpoint(0x1004));
    EXPECT_TRUE(cmds.breakpoints().is_software_breakpoint(0x800120));

    auto out = run("GO 800100");
    EXPECT_TRUE(has(out, "Waiting for keystroke or breakpoint ...")) << joined();
    EXPECT_EQ(out.back(), "Preset breakpoint encountered.") << joined();
    EXPECT_EQ(cmds.pc(), 0x800120u) << "the PC names the breakpoint, not the word after HALT";
    EXPECT_EQ(word(0x800120), 0x4E71) << "the HALT word is gone again";

    out = run("GO 1000");
    EXPECT_EQ(out.back(), "Preset breakpoint encountered.");
    EXPECT_EQ(cmds.pc(), 0x1004u);
    // From a breakpoint, GO steps off it first.
    run("GO");
    EXPECT_EQ(cmds.pc(), 0x1008u);
    run("GO");
    EXPECT_EQ(cmds.pc(), 0x100Cu);
    expect_programs_intact();
    EXPECT_TRUE(rig.part().violations().empty()) << rig.part().violations().front();
    // No slot stays armed after a run.
    EXPECT_EQ(rig.part().debug_register(cfv1::kTdr), 0u);
}

TEST_F(Cfv1Run, AFlashBreakpointPastTheSlotsTakesASlotFromARamBreakpoint) {
    // Entries 1 to 4 hold the slots; a fifth in flash cannot be a HALT word.
    run({"BR 1004", "BR 1008", "BR 100C", "BR 1010"});
    auto out = run("BR 1014");
    EXPECT_EQ(out.at(0), "Could not write software breakpoint to memory.(Address=$00001014)");
    EXPECT_EQ(out.at(1), "Use NOBR to clear current hardware breakpoints:");
    EXPECT_EQ(cmds.breakpoints().breakpoints().size(), 4u) << "refusals leave the table";
    // With a RAM breakpoint among the first four, the flash one takes its slot.
    run({"NOBR", "BR 800110", "BR 1004", "BR 1008", "BR 100C", "BR 1010"});
    const auto& bps = cmds.breakpoints().breakpoints();
    ASSERT_EQ(bps.size(), 5u);
    EXPECT_EQ(bps[0].address, 0x1010u);
    EXPECT_EQ(bps[4].address, 0x800110u);
    EXPECT_TRUE(cmds.breakpoints().is_software_breakpoint(0x800110));
    run("GO 800100");
    EXPECT_EQ(cmds.pc(), 0x800110u);
    run("GO 100E");
    EXPECT_EQ(cmds.pc(), 0x1010u);
    expect_programs_intact();
}

TEST_F(Cfv1Run, TablesRefuseTheEighthBreakpointAndTheFiftyFirstCounter) {
    for (std::uint32_t a = 0x800102; a <= 0x80010E; a += 2) run(("BR " + long_to_hex(a)).c_str());
    EXPECT_EQ(cmds.breakpoints().breakpoints().size(), 7u);
    auto out = run("BR 800110");
    EXPECT_EQ(out.at(0), "Too many breakpoints set.");
    EXPECT_EQ(cmds.breakpoints().breakpoints().size(), 7u);
    // BR at a breakpoint removes it; again adds it with count 1.
    run("BR 800102");
    EXPECT_EQ(cmds.breakpoints().breakpoints().size(), 6u);
    EXPECT_EQ(run("BR 800102 0"), Lines{"Count value must be between 1 and $FFFF."});
    EXPECT_EQ(run("BR 800102 10000"), Lines{"Count value must be between 1 and $FFFF."});
    run("NOBR");
    for (std::uint32_t i = 0; i < 50; ++i) run(("COUNTER " + long_to_hex(0x800000 + 2 * i)).c_str());
    EXPECT_EQ(cmds.breakpoints().counters().size(), 50u);
    EXPECT_EQ(run("COUNTER 800200"), Lines{"Too many counters set."});
    EXPECT_EQ(run("BR 800000"), Lines{"Attempt to set a breakpoint where a counter exists."});
    run("BR 800300");
    EXPECT_EQ(run("COUNTER 800300"), Lines{"Attempt to set counter at previously defined breakpoint."});
}

TEST_F(Cfv1Run, OddAddressesAreRefusedWithoutRunning) {
    const std::uint32_t pc = cmds.pc();
    const struct {
        const char* line;
        const char* message;
    } cases[] = {
        {"BR 800101", "Attempt to set breakpoint on odd address."},
        {"GO 800101", "Attempt to set breakpoint on odd address."},
        {"GO 800100 800103", "Attempt to set breakpoint on odd address."},
        {"TIME 800101", "Attempt to set breakpoint on odd address."},
        {"COUNT 800101", "No counters exist."},
        {"GOTIL 800101", "Attempt to set breakpoint on odd address."},
        {"TRACE 800100 800105", "Attempt to set breakpoint on odd address."},
        {"GOEXIT 800101", "Attempt to set breakpoint on odd address."},
        {"COUNTER 800101", "Attempt to set counter on odd address."},
        {"PC 800101", "Instructions allowed only on even byte boundaries."},
    };
    for (const auto& c : cases) {
        rig.clock.advance(std::chrono::seconds(1));  // past the repeat suppression of messages
        EXPECT_EQ(run(c.line), Lines{c.message}) << c.line;
        EXPECT_EQ(cmds.pc(), pc) << c.line;
        EXPECT_TRUE(rig.part().halted()) << c.line;
    }
    EXPECT_TRUE(cmds.breakpoints().breakpoints().empty());
    EXPECT_FALSE(state.terminating());
}

TEST_F(Cfv1Run, PassCountsCountersAndTheStopBreakpointOfCount) {
    // A breakpoint with count 3 stops on its third pass, then holds count 3 again; a counter
    // in the loop counts the passes on the way. The first four entries are PC breakpoints.
    run({"BR 1004", "BR 1008", "BR 100C", "BR 1010"});
    run({"COUNTER 800110", "BR 800120 3"});
    auto out = run("COUNT 800100");
    EXPECT_EQ(out.back(), "Preset breakpoint encountered.") << joined();
    EXPECT_EQ(cmds.pc(), 0x800120u);
    EXPECT_EQ(cmds.breakpoints().counters().at(0).passes, 3u);
    EXPECT_EQ(cmds.breakpoints().breakpoints().at(4).remaining, 3);
    out = run("COUNTER");
    EXPECT_EQ(out.at(0), "Existing counters are:");
    EXPECT_EQ(out.at(1).rfind("00800110", 0), 0u);
    // COUNT keeps the breakpoint its stop address added; GO and TIME remove theirs.
    run({"NOBR", "COUNT 800100 800130"});
    EXPECT_EQ(cmds.pc(), 0x800130u);
    ASSERT_EQ(cmds.breakpoints().breakpoints().size(), 1u);
    EXPECT_EQ(cmds.breakpoints().breakpoints()[0].address, 0x800130u);
    run({"NOBR", "GO 800100 800132"});
    EXPECT_EQ(cmds.pc(), 0x800132u);
    EXPECT_TRUE(cmds.breakpoints().breakpoints().empty());
    out = run("TIME 800100 800134");
    EXPECT_EQ(cmds.pc(), 0x800134u);
    EXPECT_TRUE(cmds.breakpoints().breakpoints().empty());
    EXPECT_EQ(out.back().rfind("Total time > ", 0), 0u) << joined();
    EXPECT_EQ(out.back().substr(out.back().size() - 6), " mSec.");
    expect_programs_intact();
}

TEST_F(Cfv1Run, StepsShareOneStepBracketAndLeaveTheCsrAsTheyFoundIt) {
    const std::uint32_t csr = rig.part().debug_register(cfv1::kCsr) & 0xFFFF;
    run("PC 800100");
    run("STEP");
    EXPECT_EQ(cmds.pc(), 0x800102u);
    run("STEP 5");
    EXPECT_EQ(cmds.pc(), 0x80010Cu);
    EXPECT_EQ(rig.part().debug_register(cfv1::kCsr) & 0x0010, 0u) << "the single-step bit is off again";
    EXPECT_EQ(rig.part().debug_register(cfv1::kCsr) & 0xBFEF, csr & 0xBFEF);
    run("STEPTIL 800120");
    EXPECT_EQ(cmds.pc(), 0x800120u);
    run({"BR 800130", "STEPFOR"});
    EXPECT_EQ(lines.back(), "Preset breakpoint reached.");
    EXPECT_EQ(cmds.pc(), 0x800130u);
    // A step onto the branch and over it back to the start.
    run({"NOBR", "PC 800140", "STEP"});
    EXPECT_EQ(cmds.pc(), 0x800100u);
    // GO after steps runs at full speed again.
    run("GO 800100 800138");
    EXPECT_EQ(cmds.pc(), 0x800138u);
    EXPECT_TRUE(rig.part().violations().empty()) << rig.part().violations().front();
}

TEST_F(Cfv1Run, GoUntilAndItsRelatives) {
    run("PC 800100");
    auto out = run("GOTIL 800130");
    EXPECT_EQ(out.front(), "Waiting for keystroke or gotil location reached ...");
    EXPECT_EQ(out.back(), "Preset breakpoint encountered.");
    EXPECT_EQ(cmds.pc(), 0x800130u);
    EXPECT_EQ(rig.part().debug_register(cfv1::kTdr), 0u);
    run("GONEXT");
    EXPECT_EQ(cmds.pc(), 0x800132u);
    out = run("GOTILROM 800138");
    EXPECT_EQ(out.back(), "3 steps were executed.");
    EXPECT_EQ(cmds.pc(), 0x800138u);
    EXPECT_EQ(run("GOTILROM"), Lines{"0 steps were executed."});
    out = run("TRACE 800100 800108");
    EXPECT_EQ(out.back(), "Press F7 to view trace buffer.");
    EXPECT_EQ(cmds.pc(), 0x800108u);
    EXPECT_EQ(run("GOTIL"), Lines{"Unrecognizable or improper parameter value."});
    // Without hardware breakpoints GOTIL writes a HALT word and takes it out again.
    cmds.breakpoints().hardware_mode = false;
    run("PC 800100");
    run("GOTIL 800120");
    EXPECT_EQ(cmds.pc(), 0x800120u);
    expect_programs_intact();
}

TEST_F(Cfv1Run, BackgroundTimesBetweenHaltInstructions) {
    // NOP, HALT, BRA back: every run stops at the HALT.
    rig.part().load(0x800200, std::vector<std::uint8_t>{0x4E, 0x71, 0x4A, 0xC8, 0x60, 0xFA});
    run("PC 800200");
    auto out = run("BGND_TIME 2");
    EXPECT_EQ(out.at(0), "Recording time between BGND instructions, Press any key to stop.");
    EXPECT_EQ(out.at(1), "First and last times may not be accurate!");
    ASSERT_EQ(out.size(), 4u) << joined();
    EXPECT_EQ(out.at(2).rfind("PC=00800204 DELTA_TIME=", 0), 0u) << out.at(2);
    out = run("BGND_TIME 1000");
    EXPECT_EQ(out.size(), 502u) << "at most 500 runs";
}

TEST_F(Cfv1Run, AKeyStopsARunAndEveryHaltWordComesOut) {
    run({"BR 1004", "BR 1008", "BR 100C", "BR 1010", "BR 800300", "BR 800302", "COUNTER 800304"});
    keys.press_at_poll(keys.polls() + 40, 'x');
    auto out = run("GO 800100");
    EXPECT_TRUE(has(out, "Aborted by user.")) << joined();
    EXPECT_GE(cmds.pc(), kRamLoop);
    EXPECT_LE(cmds.pc(), kRamLoopEnd);
    expect_programs_intact();
    for (std::uint32_t a : {0x800300u, 0x800302u, 0x800304u}) EXPECT_NE(word(a), 0x4AC8) << std::hex << a;
    keys.press_at_poll(keys.polls() + 40, 'x');
    out = run("COUNT 800100");
    EXPECT_TRUE(has(out, "Aborted by user.")) << joined();
    for (std::uint32_t a : {0x800300u, 0x800302u, 0x800304u}) EXPECT_NE(word(a), 0x4AC8) << std::hex << a;
}

TEST_F(Cfv1Run, ALinkLostDuringARunIsRecoveredAndLeavesNoHaltWord) {
    run({"BR 1004", "BR 1008", "BR 100C", "BR 1010", "BR 800300", "COUNTER 800302"});
    rig.part().load(0x800300, std::vector<std::uint8_t>{0x12, 0x34, 0x56, 0x78});
    rig.packet_link().faults().lost_after_go = true;
    ui.on_show = [this] { rig.packet_link().faults() = {}; };  // the user plugs the cable in again
    ui.answers = {ModalResult::connect};
    auto out = run("GO 800100");
    EXPECT_EQ(ui.dialogs_shown, 1);
    EXPECT_FALSE(state.terminating());
    // The recovery reset the part into background; the run ended there.
    EXPECT_TRUE(rig.part().halted());
    expect_programs_intact();
    EXPECT_EQ(word(0x800300), 0x1234);
    EXPECT_EQ(word(0x800302), 0x5678);
    // The session goes on.
    run("GO 800100 800120");
    EXPECT_EQ(cmds.pc(), 0x800120u);
    EXPECT_EQ(ui.dialogs_shown, 1);
}

TEST_F(Cfv1Run, SourceLevelCommandsNeedDebugInformation) {
    const Lines none{"Error: No debug information loaded. Use the HLOAD or LOAD command."};
    for (const char* line : {"HGO", "HSTEP", "HSTEPFOR"}) EXPECT_EQ(run(line), none) << line;
    EXPECT_EQ(run("SS"), Lines{"Source not showing for SS command."});
    info.loaded = true;
    info.lines[0x800108] = {1, 10};
    info.lines[0x800110] = {1, 11};
    run("PC 800100");
    run("HSTEP");
    EXPECT_EQ(cmds.pc(), 0x800108u);
    run("SS");
    EXPECT_EQ(cmds.pc(), 0x800110u);
    // A source step that lands on a breakpoint says so and stops.
    run({"PC 800100", "BR 800104", "HSTEP"});
    EXPECT_EQ(cmds.pc(), 0x800104u);
    EXPECT_TRUE(has(lines, "Preset breakpoint encountered."));
}

}  // namespace
}  // namespace varnok::coldfire::testing
