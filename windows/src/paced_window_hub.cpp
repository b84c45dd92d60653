/*
 * Spreads window refreshes over time before passing them to ForwardingWindowHub. ask() runs a part
 * at once the first time in a round and holds repeats, while parts that are not seen are held
 * until they can be flushed. A held repeat schedules a timer, whose timer_fired() calls flush() to
 * run what is waiting. Without a clock there is no pacing and requests go straight through.
 */
#include "windows/paced_window_hub.h"

#include <algorithm>

namespace varnok::ui {

void PacedWindowHub::set_pacing(std::function<std::int64_t()> now_ms, std::function<void(std::int64_t)> schedule) {
    now_ms_ = std::move(now_ms);
    schedule_ = std::move(schedule);
    // With the clock gone nothing will be held any more, so waiting parts run now, unseen ones
    // included.
    if (!now_ms_) flush(true);
}

bool PacedWindowHub::holding() const {
    for (std::size_t i = 0; i < kParts; ++i)
        if (held_[i] && seen(static_cast<Part>(i))) return true;
    return false;
}

void PacedWindowHub::rebuild_code_window(int w) {
    if (w == 1) ask(Part::code1);
    else if (w == 2) ask(Part::code2);
    else ForwardingWindowHub::rebuild_code_window(w);
}

void PacedWindowHub::ask(Part part) {
    const auto i = static_cast<std::size_t>(part);
    // A refresh asked while held ones run (a window's rebuild asking for another) is done.
    if (!now_ms_ || flushing_) {
        held_[i] = false;
        run(part);
        return;
    }
    if (!seen(part)) {
        held_[i] = true;
        return;
    }
    const std::int64_t now = now_ms_();
    // The first request, or one at least kRoundMs after the start, opens a new round with every
    // part allowed again.
    if (!round_start_ || now - *round_start_ >= kRoundMs) {
        round_start_ = now;
        done_.fill(false);
    }
    if (!done_[i]) {
        done_[i] = true;
        held_[i] = false;
        run(part);
        return;
    }
    held_[i] = true;
    // Waits for the rest of the round: with a 200 ms round begun at 1000, a repeat at 1040 is
    // scheduled 160 ms ahead.
    schedule(std::max<std::int64_t>(0, *round_start_ + kRoundMs - now));
}

void PacedWindowHub::schedule(std::int64_t delay_ms) {
    // One pending timer serves all held parts.
    if (scheduled_ || !schedule_) return;
    scheduled_ = true;
    schedule_(delay_ms);
}

void PacedWindowHub::run(Part part) {
    switch (part) {
    case Part::code1: ForwardingWindowHub::rebuild_code_window(1); break;
    case Part::code2: ForwardingWindowHub::rebuild_code_window(2); break;
    case Part::memory: ForwardingWindowHub::redraw_memory_windows(); break;
    case Part::stack: ForwardingWindowHub::redraw_stack_window(); break;
    case Part::variables: ForwardingWindowHub::reread_variables(); break;
    case Part::cpu: ForwardingWindowHub::redraw_cpu_window(); break;
    case Part::count: break;
    }
}

void PacedWindowHub::flush(bool unseen_too) {
    if (flushing_) return;
    if (!holding() && !(unseen_too && std::any_of(held_.begin(), held_.end(), [](bool h) { return h; }))) return;
    if (now_ms_) {
        // What runs now counts as this round's refresh.
        round_start_ = now_ms_();
        done_.fill(true);
    }
    // The guard clears the flag even if a refresh throws; left set, it would block later flushes
    // and disable pacing.
    flushing_ = true;
    struct Done {
        bool& flag;
        ~Done() { flag = false; }
    } done{flushing_};
    auto work = [this, unseen_too] {
        for (std::size_t i = 0; i < kParts; ++i) {
            if (!held_[i] || (!unseen_too && !seen(static_cast<Part>(i)))) continue;
            // Cleared before running. A nested ask() also clears the flag of the part it runs, so
            // the loop does not repeat a part still to come.
            held_[i] = false;
            run(static_cast<Part>(i));
        }
    };
    // frame_ needs to call work before it returns, as flushing_ is cleared when flush() ends.
    if (frame_) frame_(work);
    else work();
}

void PacedWindowHub::timer_fired(bool command_running) {
    // Must come first, or schedule() below would take the fired timer for a pending one and do
    // nothing.
    scheduled_ = false;
    if (!holding()) return;
    if (command_running) {
        schedule(kRoundMs);
        return;
    }
    flush();
}

void PacedWindowHub::window_shown() {
    if (!now_ms_ || !holding()) return;
    // Sooner than a round's end: the window shows the target when it appears.
    scheduled_ = true;
    // Calls schedule_ directly because schedule() would ignore the request while a later timer is
    // pending.
    if (schedule_) schedule_(0);
}

}  // namespace varnok::ui
