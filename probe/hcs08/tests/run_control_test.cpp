/*
 * Drives go, trace and the halt waits against a fake target that the fixture has already
 * connected. Results are read from the fake cable: its packet log, its memory, and bit 0x40 of its
 * status register, which is set while the target is halted. Scripted keys and a poll counter on a
 * virtual clock decide when a wait ends, so no test depends on real time.
 */
#include <gtest/gtest.h>

#include "rig.h"

namespace varnok::hcs08::bdm {
namespace {

using testing::Rig;
using Bytes = std::vector<std::uint8_t>;

// Answers are handed out in order; an empty queue and a queued nullopt both look like a cancelled
// question.
struct Hooks final : DebuggerHooks {
    int captures = 0;
    int connects = 0;
    std::deque<std::optional<std::string>> answers;
    void read_capture() override { ++captures; }
    void before_connect() override { ++connects; }
    std::optional<std::string> ask_text(std::string_view, std::size_t) override {
        if (answers.empty()) return std::nullopt;
        auto a = answers.front();
        answers.pop_front();
        return a;
    }
};

struct Debugger : ::testing::Test {
    Rig rig;
    Hooks hooks;
    void SetUp() override {
        rig.bdm.hooks().set_debugger(&hooks);
        ASSERT_TRUE(rig.bdm.connection().debugger_connect_target());
        EXPECT_EQ(hooks.connects, 1);
        // Connecting leaves its own captures and packets behind; clearing them makes log[0] the
        // first command of the test itself.
        hooks.captures = 0;
        rig.cable.log.clear();
    }
};

TEST_F(Debugger, GoAndTraceSendOnlyTheirCommandWithoutResync) {
    rig.bdm.run().set_resync_after_go(false);
    rig.bdm.run().bdm_go();
    ASSERT_EQ(rig.cable.log.size(), 1u);
    EXPECT_EQ(rig.cable.log[0], Bytes{0x08});
    // GO left the fake running, so it is halted by hand before the trace.
    rig.cable.bdcscr |= 0x40;
    rig.cable.running = false;
    rig.cable.log.clear();
    rig.bdm.run().bdm_trace_one();
    ASSERT_EQ(rig.cable.log.size(), 1u);
    EXPECT_EQ(rig.cable.log[0], Bytes{0x10});
    EXPECT_EQ(rig.cable.trace_count, 1);
}

TEST_F(Debugger, GoWithResyncMeasuresAgain) {
    rig.bdm.run().bdm_go();
    EXPECT_EQ(rig.cable.log[0], Bytes{0x08});
    EXPECT_GE(rig.count(0x07, 1), 1);
    EXPECT_TRUE(rig.bdm.bdc().security_test_pending());
    EXPECT_FALSE(rig.bdm.run().target_stopped());
}

TEST_F(Debugger, GoAndTimeDrainsOldKeysAndWaitsForTheHalt) {
    rig.keys.press('x');  // typed before GO: must not end the run
    rig.cable.halt_after_polls = 30;
    rig.bdm.run().bdm_go_and_time();
    EXPECT_EQ(rig.cable.bdcscr & 0x40, 0x40);
    EXPECT_EQ(hooks.captures, 1);
    EXPECT_GE(rig.bdm.run().go_stop_us() - rig.bdm.run().go_start_us(), 30000u);  // 1 ms per poll
}

TEST_F(Debugger, WaitsEndOnAKeyOrTheirLimit) {
    rig.bdm.run().set_resync_after_go(false);
    rig.bdm.run().bdm_go();
    // The key is placed five polls ahead of the current count, so it arrives during the wait; bit
    // 0x40 still clear shows the key ended it, not a halt.
    rig.keys.press_at_poll(rig.keys.polls() + 5, 'q');
    rig.bdm.run().wait_for_halt();
    EXPECT_EQ(rig.cable.bdcscr & 0x40, 0);
    const auto before = rig.clock.now();
    rig.bdm.run().wait_for_halt(50);
    EXPECT_LE(rig.clock.now() - before, std::chrono::milliseconds(60));
    EXPECT_FALSE(rig.bdm.run().bdm_wait_active_or_key(20));
}

TEST_F(Debugger, WriteKeyWhileRunningWritesOneByteAndCancelWritesNothing) {
    rig.bdm.run().set_resync_after_go(false);
    rig.bdm.run().bdm_go();
    struct Step {
        std::optional<std::string> address, data;
        bool written;
    } steps[] = {{"80", "5A", true}, {std::nullopt, "11", false}, {"81", std::nullopt, false},
                 {"82", "1FF", false} /* not a byte */, {"zz", "11", false}};
    std::uint16_t expect_at = 0x80;
    for (const Step& s : steps) {
        rig.cable.mem[0x80] = rig.cable.mem[0x81] = rig.cable.mem[0x82] = 0;
        hooks.answers = {s.address};
        // After a cancelled or non-hex address no data is queued, so a further question would
        // count as cancelled too.
        if (s.address && s.address->find_first_not_of("0123456789ABCDEFabcdef") == std::string::npos)
            hooks.answers.push_back(s.data);
        rig.keys.press('w');
        rig.keys.press_at_poll(rig.keys.polls() + 3, 'q');
        rig.bdm.run().wait_for_halt_or_key();
        if (s.written) {
            EXPECT_EQ(rig.cable.mem[expect_at], 0x5A);
        } else {
            // The OR is zero only if all three cells are, so "1FF" cut down to FF would show up at
            // 0x82.
            EXPECT_EQ(rig.cable.mem[0x80] | rig.cable.mem[0x81] | rig.cable.mem[0x82], 0);
        }
    }
    EXPECT_TRUE(rig.has_line("Data byte must be 00 to FF."));
}

TEST_F(Debugger, TerminalWaitSeesTheHalt) {
    rig.bdm.run().set_resync_after_go(false);
    rig.bdm.run().bdm_go();
    rig.cable.halt_after_polls = 2;
    rig.cable.polls_while_running = 0;
    int steps = 0;
    while (!rig.bdm.run().terminal_wait_halt() && steps < 10) ++steps;
    // Two calls return false and the third sees the halt; the bound of 10 keeps a missed halt from
    // hanging the test.
    EXPECT_EQ(steps, 2);
}

TEST_F(Debugger, HundredStepsWithBatchingTakeOneTransferEach) {
    rig.bdm.run().set_resync_after_go(false);
    rig.bdm.codec().set_batching(true);
    const auto writes = rig.bdm.codec().stats().usb_writes;
    for (int i = 0; i < 100; ++i) {
        rig.bdm.run().bdm_trace_one();
        // The status read needs an answer, so it sends the queued trace along with it; a second
        // poll would cost another transfer and break the count of 100.
        ASSERT_TRUE(rig.bdm.run().bdm_wait_active());
    }
    EXPECT_EQ(rig.cable.trace_count, 100);
    EXPECT_EQ(rig.bdm.codec().stats().usb_writes - writes, 100u);
}

} // namespace
} // namespace varnok::hcs08::bdm
