// Breakpoint and counter tables, and the rule that every byte put into target memory comes
// back out: after a stop, a key, the program closing and a lost link.
#include "session_fixture.h"

namespace varnok::hcs08::testing {
namespace {

using Lines = std::vector<std::string>;

// These tests set breakpoints and counters through typed commands or directly on the tables, run
// the target, then compare target memory and the printed lines with what should be left. The
// fixture puts an endless loop at 0x100 and fills the addresses used for breakpoints with NOP
// (0x9D), so a byte that was not put back shows at once. Software mode is the default here; tests
// that need the hardware slot switch it on. RunEndTest builds on this and ends a run in several
// ways, each in both modes.
class BreakpointTest : public Hcs08Fixture {
protected:
    BreakpointTest() {
        // 0x0100: a loop that never stops by itself; NOPs at 0x0200..0x0220.
        target.load(0x100, {0x4C, 0x9D, 0x20, 0xFC});
        for (std::uint16_t a = 0x200; a < 0x230; ++a) target.poke(a, 0x9D);
        cmds.breakpoints().hardware_mode = false;
    }
};

TEST_F(BreakpointTest, EighthBreakpointIsRefused) {
    // std::to_string gives decimal digits, but BR reads them as hex: 200 + 6 becomes "206", which
    // is address 0x206. Seven breakpoints fill the table.
    for (int i = 0; i < 7; ++i) run(std::vector<std::string>{"BR " + std::to_string(200 + i)});
    const Lines out = run("BR 207");
    ASSERT_GE(out.size(), 1u);
    EXPECT_EQ(out[0], "Too many breakpoints set.");
    EXPECT_EQ(out.size(), 4u);  // the list: 3 + 3 + 1
    EXPECT_EQ(cmds.breakpoints().breakpoints().size(), 7u);
}

TEST_F(BreakpointTest, BrTogglesAndListsWithPasses) {
    EXPECT_EQ(run("BR 200 5"), Lines{"0200 : 0005              "});
    // The same address again takes the breakpoint out and prints nothing; the third BR sets it
    // anew with the default count of 1, not the earlier 5.
    EXPECT_EQ(run("BR 200"), Lines{});
    EXPECT_FALSE(cmds.breakpoints().any_breakpoints());
    EXPECT_EQ(run("BR 200"), Lines{"0200 : 0001              "});
    EXPECT_EQ(run("BR 201 0"), Lines{"Count value must be between 1 and $FFFF."});
    EXPECT_EQ(run("NOBR XYZ"), Lines{"No such breakpoint at location \"XYZ\"."});
    EXPECT_EQ(run("NOBR"), Lines{});
    EXPECT_FALSE(cmds.breakpoints().any_breakpoints());
}

TEST_F(BreakpointTest, RegisterAreasAreNeverProbedAsRam) {
    // Clearing the counters first makes the zero below mean that BR refused the address without
    // even a trial write.
    target.reset_counters();
    const Lines out = run("BR 10");
    EXPECT_EQ(out, Lines{"Could not write software breakpoint to memory.(Address=$00000010)"});
    EXPECT_EQ(target.writes, 0u);
}

TEST_F(BreakpointTest, SingleHardwareBreakpointSwapsWithARamEntry) {
    cmds.startup().single_hardware_breakpoint = true;
    cmds.breakpoints().hardware_mode = true;
    EXPECT_EQ(run("BR C000"), Lines{"C000 : 0001              "});
    // C000 holds the only hardware slot and C010 cannot be written as a software breakpoint, so BR
    // refuses it and lists what occupies the slot.
    EXPECT_EQ(run("BR C010"), (Lines{"Could not write software breakpoint to memory.(Address=$0000C010)",
                                     "Use NOBR to clear current hardware breakpoints:", "C000 : 0001              "}));
    run("NOBR");
    // In RAM, 0x200 takes the free hardware slot first. C010 can live only there, so 0x200 has to
    // move to a software breakpoint to make room.
    run("BR 200");
    run("BR C010");
    ASSERT_EQ(cmds.breakpoints().breakpoints().size(), 2u);
    EXPECT_EQ(cmds.breakpoints().breakpoints()[0].address, 0xC010u);  // now the hardware one
    EXPECT_TRUE(cmds.breakpoints().is_software_breakpoint(0x200));
}

TEST_F(BreakpointTest, CounterRules) {
    run("BR 200");
    EXPECT_EQ(run("COUNTER 200"), Lines{"Attempt to set counter at previously defined breakpoint."});
    // Text after the semicolon is not read as a pass count: 0210 is listed with the default 0001.
    EXPECT_EQ(run("BR 210 ; no"), Lines{"0200 : 0001              0210 : 0001              "});
    // Fills the counter table to its limit of 50, at 0x300 to 0x331, without going through the
    // command line.
    for (int i = 0; i < 50; ++i) cmds.breakpoints().toggle_counter(0x300 + static_cast<std::uint32_t>(i));
    EXPECT_EQ(run("COUNTER 400"), Lines{"Too many counters set."});
    run("COUNTER 300");  // removes it
    EXPECT_EQ(cmds.breakpoints().counters().size(), 49u);
    // The second GO argument is a breakpoint address, and it meets the counter still standing at
    // 0x301.
    EXPECT_EQ(run("GO 100 301"), Lines{"Attempt to set a breakpoint where a counter exists."});
}

TEST_F(BreakpointTest, FailedInsertionNeverWritesStaleBytes) {
    BreakpointTables& t = cmds.breakpoints();
    run({"BR 200", "BR 210", "BR 220"});
    // This first round leaves 0x9D as the saved byte of all three entries. Without it there would
    // be no stale byte for the later removal to write by mistake.
    ASSERT_TRUE(t.insert_breakpoints());
    t.remove_inserted_breakpoints();
    // The program changes 0x220 and 0x210 stops taking writes.
    target.poke(0x220, 0x55);
    target.write_protected.push_back(0x210);
    lines.clear();
    // Insertion goes in order: 0x200 is written, 0x210 fails, and 0x220 is not reached. The
    // removal below must therefore restore 0x200 alone, although 0x220 still has a saved byte from
    // the first round.
    EXPECT_FALSE(t.insert_breakpoints());
    EXPECT_EQ(lines, Lines{"Could not write breakpoint to hardware."});
    EXPECT_EQ(target.peek(0x200), kBackgroundOpcode);
    EXPECT_EQ(target.peek(0x220), 0x55);  // never touched
    t.remove_inserted_breakpoints();
    EXPECT_EQ(target.peek(0x200), 0x9D);
    EXPECT_EQ(target.peek(0x210), 0x9D);
    EXPECT_EQ(target.peek(0x220), 0x55);  // not overwritten with the old saved byte
}

TEST_F(BreakpointTest, GoDoesNotRunWithABreakpointMissing) {
    run({"BR 200", "BR 210"});
    target.write_protected.push_back(0x210);
    const Lines out = run("GO");
    EXPECT_EQ(out, (Lines{"Waiting for keystroke or breakpoint ...", "Could not write breakpoint to hardware."}));
    // The failed insertion comes before the resume, so the target never starts, and the byte
    // already placed at 0x200 is taken back.
    EXPECT_EQ(target.goes, 0u);
    EXPECT_EQ(target.peek(0x200), 0x9D);
}

// ---- memory after a run ends in each way ----

struct EndCase {
    // Becomes the suffix of the test name, so it may hold only letters, digits and underscores.
    const char* name;
    bool hardware;
};

class RunEndTest : public BreakpointTest, public ::testing::WithParamInterface<EndCase> {
protected:
    // Runs after the base constructor, so the mode chosen by the parameter replaces the software
    // default set there.
    void SetUp() override {
        cmds.breakpoints().hardware_mode = GetParam().hardware;
        cmds.startup().single_hardware_breakpoint = true;  // k = 1: 0x200 hardware, 0x210 software
        run({"BR 200", "BR 210", "COUNTER 220"});
        lines.clear();
    }
    // A run that ended properly leaves the original bytes, an unchanged loop, no running flag and
    // no user of the status timer.
    void expect_clean() {
        for (std::uint16_t a : {0x200, 0x210, 0x220}) EXPECT_EQ(target.peek(a), 0x9D) << std::hex << a;
        EXPECT_EQ(target.peek(0x100), 0x4C);
        EXPECT_FALSE(state.target_running);
        EXPECT_EQ(loop.status_timer_users(), 0);
    }
};

TEST_P(RunEndTest, KeyPress) {
    // Counted from the polls already made, because the commands in SetUp may have used some; the
    // key then falls inside the run.
    keys.press_at_poll(keys.polls() + 20, 'x');
    const Lines out = run("GO");
    EXPECT_EQ(out, (Lines{"Waiting for keystroke or breakpoint ...", "Aborted by user."}));
    expect_clean();
}

TEST_P(RunEndTest, KeyPressDuringCount) {
    keys.press_at_poll(keys.polls() + 20, 'x');
    run("COUNT");
    expect_clean();
}

TEST_P(RunEndTest, ProgramClosing) {
    // The close request arrives while GO is waiting, so GO itself has to stop the target and
    // restore the bytes before it returns.
    pump.terminate_at = pump.steps + 20;
    run("GO");
    EXPECT_TRUE(state.abort_requested);
    EXPECT_TRUE(state.terminating());
    expect_clean();
}

TEST_P(RunEndTest, LostLinkThenBack) {
    target.fail_after(60);
    const Lines out = run("GO");
    EXPECT_EQ(out.back(), "Target link lost.");
    // A pending restore is demanded only in hardware mode; in software mode the second half makes
    // this true either way.
    EXPECT_TRUE(cmds.breakpoints().restore_pending() || !GetParam().hardware);
    target.restore_link();
    target.halt();
    run("IRQ");  // any next command puts the bytes back first
    expect_clean();
    EXPECT_FALSE(cmds.breakpoints().restore_pending());
}

TEST_P(RunEndTest, LostLinkThenShutdown) {
    target.fail_after(60);
    run("GO");
    target.restore_link();
    // No command is typed after the link returns, so shutdown alone has to put the bytes back.
    cmds.target_shutdown();
    for (std::uint16_t a : {0x200, 0x210, 0x220}) EXPECT_EQ(target.peek(a), 0x9D);
}

TEST_P(RunEndTest, BytesRewrittenSinceAreLeftAlone) {
    target.fail_after(60);
    run("GO");
    target.restore_link();
    // 0x4A is not the background opcode, which tells the restore that its breakpoint is gone.
    // Writing the saved 0x9D here would damage the newly loaded code.
    target.poke(0x210, 0x4A);  // a download while the link was away
    run("IRQ");
    EXPECT_EQ(target.peek(0x210), 0x4A);
}

// Each RunEndTest case runs twice, for example as KeyPress/software and KeyPress/hardware.
INSTANTIATE_TEST_SUITE_P(Modes, RunEndTest,
                         ::testing::Values(EndCase{"software", false}, EndCase{"hardware", true}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace varnok::hcs08::testing
