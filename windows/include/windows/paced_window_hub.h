#pragma once
// The refresh fan-out's window refreshes, paced for windows someone watches. A macro of STEPs
// asks every window to read the target and rebuild after each line, thousands of times a
// second, while a display shows a few pictures a second. So: after a quiet spell every window
// refreshes at once, as asked; while refreshes keep coming, each window refreshes at most once
// in a round of kRoundMs and only marks what it was asked later. What is held is done by the
// next round's refresh or by flush(), which the program's timer calls when no command runs
// (and anything about to read the windows' contents calls first). A window nobody can see
// (hidden) does nothing until it is shown. Only the pictures in between are skipped: once the
// steps end, every window shows the target as it is.
#include <array>
#include <cstdint>
#include <functional>
#include <optional>

#include "session/command/refresh.h"

namespace varnok::ui {

class PacedWindowHub : public ForwardingWindowHub {
public:
    static constexpr std::int64_t kRoundMs = 100;

    using ForwardingWindowHub::ForwardingWindowHub;

    // Pacing on: `now_ms` is the clock rounds are measured on; `schedule(delay_ms)` asks for
    // timer_fired() after that delay (one request at a time). Without it every refresh is
    // passed on when asked.
    void set_pacing(std::function<std::int64_t()> now_ms, std::function<void(std::int64_t)> schedule);
    bool paced() const { return static_cast<bool>(now_ms_); }
    // Runs the held refreshes inside `work`'s frame (the target read cache).
    void set_flush_frame(std::function<void(const std::function<void()>&)> frame) { frame_ = std::move(frame); }

    // Some refresh of a window someone can see is held back.
    bool holding() const;
    // Every held refresh of a window someone can see now (`unseen_too`: of every window, for
    // a reader of their contents), in the fan-out's order; the round starts again.
    void flush(bool unseen_too = false);
    // The scheduled time came: held refreshes run unless a command runs now (the target may
    // be in the middle of its work); then they wait for another round.
    void timer_fired(bool command_running);
    // A window was shown or restored: what it was asked while nobody saw it runs soon.
    void window_shown();

    // ---- the fan-out's refreshes that read the target or lay out windows ----
    // (The MCU status is passed on as asked: it reads nothing while the target is halted,
    // a part that stops answering shows at once, and its window paces its own texts.)
    void rebuild_code_window(int w) override;
    void redraw_memory_windows() override { ask(Part::memory); }
    void redraw_stack_window() override { ask(Part::stack); }
    void reread_variables() override { ask(Part::variables); }
    void redraw_cpu_window() override { ask(Part::cpu); }

    // The windows' refreshes, in the order the fan-out asks for them.
    enum class Part { code1, code2, memory, stack, variables, cpu, count };

protected:
    // Whether someone can see the window(s) of `part`; a refresh of a window nobody sees is
    // held (while paced) until it is shown.
    virtual bool seen(Part) const { return true; }

private:
    static constexpr std::size_t kParts = static_cast<std::size_t>(Part::count);

    void ask(Part part);
    void run(Part part);
    void schedule(std::int64_t delay_ms);

    std::function<std::int64_t()> now_ms_;
    std::function<void(std::int64_t)> schedule_;
    std::function<void(const std::function<void()>&)> frame_;
    std::optional<std::int64_t> round_start_;
    // Refreshed in the current round; asked again since and not yet done.
    std::array<bool, kParts> done_{};
    std::array<bool, kParts> held_{};
    bool scheduled_ = false;
    bool flushing_ = false;
};

}  // namespace varnok::ui
