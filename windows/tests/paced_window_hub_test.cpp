// The paced window refreshes over a hub that records what reaches the windows: a window told
// of many changes within a round refreshes (reads the target) once, then once more for all it
// was told since when the held refreshes run; a quiet spell or a new round refreshes at once;
// held refreshes wait while a command runs; a hidden window refreshes nothing until it is shown;
// without pacing every change passes.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "windows/paced_window_hub.h"

namespace varnok::ui {
namespace {

// The windows' side: every refresh that reaches it is a read of the target.
class RecordingHub final : public WindowHub {
public:
    std::vector<std::string> calls;
    int frame_depth = 0;  // inside the read-cache frame of a flush
    std::vector<int> depths;

    void rebuild_code_window(int w) override { note("code" + std::to_string(w)); }
    void redraw_memory_windows() override { note("memory"); }
    void redraw_stack_window() override { note("stack"); }
    void reread_variables() override { note("variables"); }
    void redraw_cpu_window() override { note("cpu"); }
    void refresh_mcu_status() override { note("mcu"); }
    void clear_code_window_selections() override { note("selections"); }

private:
    void note(std::string what) {
        calls.push_back(std::move(what));
        depths.push_back(frame_depth);
    }
};

// What the fan-out asks after one STEP: registers, MCU status, code windows, memory and
// stack, variables.
void one_step(WindowHub& hub) {
    hub.redraw_cpu_window();
    hub.redraw_stack_window();
    hub.refresh_mcu_status();
    hub.rebuild_code_window(1);
    hub.rebuild_code_window(2);
    hub.redraw_memory_windows();
    hub.redraw_stack_window();
    hub.reread_variables();
}

const std::vector<std::string> kStepOrder = {"cpu", "stack", "mcu", "code1", "code2", "memory", "variables"};
// A flush runs what was held in the fan-out's order.
const std::vector<std::string> kFlushOrder = {"code1", "code2", "memory", "stack", "variables", "cpu"};

// A hub whose windows can be hidden.
class HidingHub final : public PacedWindowHub {
public:
    using PacedWindowHub::PacedWindowHub;
    bool code2_hidden = false;

protected:
    bool seen(Part part) const override { return !(part == Part::code2 && code2_hidden); }
};

struct PacedWindowHubTest : ::testing::Test {
    RecordingHub windows;
    HidingHub hub{&windows};
    std::int64_t now = 1000;
    std::vector<std::int64_t> scheduled;  // delays asked for

    void pace() {
        hub.set_pacing([this] { return now; }, [this](std::int64_t delay) { scheduled.push_back(delay); });
        hub.set_flush_frame([this](const std::function<void()>& work) {
            ++windows.frame_depth;
            work();
            --windows.frame_depth;
        });
    }
    std::vector<std::string> take() {
        auto calls = std::move(windows.calls);
        windows.calls.clear();
        windows.depths.clear();
        return calls;
    }
};

TEST_F(PacedWindowHubTest, WithoutPacingEveryRefreshPasses) {
    for (int i = 0; i < 3; ++i) one_step(hub);
    EXPECT_EQ(windows.calls.size(), 3u * 8u);
    EXPECT_FALSE(hub.holding());
    EXPECT_TRUE(scheduled.empty());
}

TEST_F(PacedWindowHubTest, ManyStepsInARoundRefreshEachWindowOnceThenOnceMore) {
    pace();
    constexpr int kSteps = 500;
    for (int i = 0; i < kSteps; ++i) {
        one_step(hub);
        now += i % 10 == 0 ? 1 : 0;  // the round (100 ms) is not over
    }
    // After the quiet spell the first step refreshed every window at once; the MCU status is
    // passed on every time (it reads nothing while halted); the other 499 steps only marked.
    std::vector<std::string> expected = kStepOrder;
    for (int i = 1; i < kSteps; ++i) expected.push_back("mcu");
    EXPECT_EQ(take(), expected);
    ASSERT_TRUE(hub.holding());
    // One wake-up asked for, at the end of the round.
    ASSERT_EQ(scheduled.size(), 1u);
    EXPECT_EQ(scheduled[0], PacedWindowHub::kRoundMs);

    // No command runs: every held window refreshes once, inside one read-cache frame.
    hub.timer_fired(false);
    EXPECT_EQ(windows.calls, kFlushOrder);
    EXPECT_EQ(windows.depths, std::vector<int>(kFlushOrder.size(), 1));
    EXPECT_FALSE(hub.holding());
    take();
    hub.timer_fired(false);
    hub.flush();
    EXPECT_TRUE(take().empty()) << "nothing held, nothing refreshed twice";
}

TEST_F(PacedWindowHubTest, HeldRefreshesWaitWhileACommandRuns) {
    pace();
    one_step(hub);
    one_step(hub);
    take();
    // The wake-up comes inside a command (its key poll): the target may be mid-way.
    hub.timer_fired(true);
    EXPECT_TRUE(take().empty());
    EXPECT_TRUE(hub.holding());
    ASSERT_EQ(scheduled.size(), 2u) << "asked again for later";
    hub.timer_fired(false);
    EXPECT_EQ(take(), kFlushOrder);
}

TEST_F(PacedWindowHubTest, ANewRoundRefreshesAtOnceAndTakesOverWhatWasHeld) {
    pace();
    one_step(hub);
    one_step(hub);
    take();
    now += PacedWindowHub::kRoundMs;
    one_step(hub);
    // The second call of the stack window in the step is held for the round.
    EXPECT_EQ(take(), kStepOrder);
    EXPECT_TRUE(hub.holding());
    hub.flush();
    EXPECT_EQ(take(), std::vector<std::string>{"stack"});
    // A flush counts as the round's refresh: a step right after it is held.
    one_step(hub);
    EXPECT_EQ(take(), std::vector<std::string>{"mcu"});
    EXPECT_TRUE(hub.holding());
}

TEST_F(PacedWindowHubTest, OtherCallsPassAndPacingOffRunsWhatIsHeld) {
    pace();
    one_step(hub);
    one_step(hub);
    hub.clear_code_window_selections();
    hub.rebuild_code_window(3);  // no such window: passed on as asked
    EXPECT_EQ(std::vector<std::string>(windows.calls.end() - 2, windows.calls.end()),
              (std::vector<std::string>{"selections", "code3"}));
    take();
    hub.set_pacing({}, {});
    EXPECT_EQ(take(), kFlushOrder);
    one_step(hub);
    EXPECT_EQ(take().size(), 8u);
}

TEST_F(PacedWindowHubTest, AHiddenWindowDoesNothingUntilShown) {
    pace();
    hub.code2_hidden = true;
    one_step(hub);
    std::vector<std::string> without_code2 = kStepOrder;
    without_code2.erase(std::find(without_code2.begin(), without_code2.end(), "code2"));
    EXPECT_EQ(take(), without_code2) << "even after a quiet spell";
    now += PacedWindowHub::kRoundMs;
    one_step(hub);
    hub.flush();
    hub.timer_fired(false);
    for (const auto& call : take()) EXPECT_NE(call, "code2");
    EXPECT_FALSE(hub.holding()) << "nothing held that anybody sees";

    // Shown: a wake-up at once, and the window refreshes once for all it was asked.
    scheduled.clear();
    hub.code2_hidden = false;
    hub.window_shown();
    EXPECT_EQ(scheduled, std::vector<std::int64_t>{0});
    hub.timer_fired(false);
    EXPECT_EQ(take(), std::vector<std::string>{"code2"});

    // A reader of every window's contents has the hidden ones refreshed too.
    hub.code2_hidden = true;
    one_step(hub);
    take();
    hub.flush();
    EXPECT_EQ(take(), std::vector<std::string>({"code1", "memory", "stack", "variables", "cpu"}));
    hub.flush(true);
    EXPECT_EQ(take(), std::vector<std::string>{"code2"});
}

}  // namespace
}  // namespace varnok::ui
