/*
 * Carries one command from a window row or a command number to its handler: the number becomes the
 * current command, an inactive slot is refused, and the rest goes to the handlers here or to
 * run_command. The panel text, the busy flag and the busy indicator are put back by destructors,
 * so they are also reset when a failure or QU leaves as an exception.
 */
#include "programmer/common/command_engine.h"

namespace varnok::programmer {

CommandEngine::CommandEngine(SessionState& state, FailurePolicy& policy, Answers& answers, ProgrammerView& view,
                             std::string stem, CommandSlotsOptions slot_options)
    : state_(state), policy_(policy), answers_(&answers), view_(view), slots_(std::move(stem), slot_options),
      busy_indicator_(state) {}

void CommandEngine::execute_programming_command(int row) {
    const auto& rows = slots_.rows();
    // Rows count from 1. Row 0 needs its own test: it would pass the size check and index before
    // the first element.
    if (row < 1 || static_cast<std::size_t>(row) > rows.size()) return;
    execute_command(rows[static_cast<std::size_t>(row) - 1].command);
}

void CommandEngine::execute_command(int n) {
    current_command_ = n;
    if (n != command::HE) view_.panel_text("Executing command (ESC to Abort)...");
    // "Ready" comes back however the command ends; a failure still travels on.
    struct Ready {
        CommandEngine& engine;
        ~Ready() { engine.view_.panel_text("Ready"); }
    } ready{*this};
    dispatch_programming_command();
}

void CommandEngine::dispatch_programming_command() {
    // Returns before Idle exists, so neither the busy state nor after_command is touched.
    if (state_.terminating()) return;
    busy_ = true;
    // Cleared on both sides of the command; when an exception skips the second clearing, the next
    // dispatch makes up for it.
    state_.key_waiting = false;
    struct Idle {
        CommandEngine& engine;
        ~Idle() {
            engine.busy_ = false;
            engine.busy_indicator_.stop();
        }
    } idle{*this};
    const int n = current_command_;
    if (n >= 1 && n <= kSlotCount && !slots_.active(n)) {
        fail(exit_code::inactive_command, {"", "Selected command is not active for this module.\a"});
    } else {
        switch (n) {
        case command::HE: help(); break;
        case command::QU: quit(); break;
        case command::DE: delay_command(); break;
        default:
            if (n >= 1 && n <= command::PR) run_command(n);
            break;
        }
    }
    after_command(n);
    state_.key_waiting = false;
}

// Takes at most one key per call; a key that does not cancel is consumed all the same.
bool CommandEngine::cancel_pressed() {
    if (!poll_keyboard(state_)) return false;
    return cancel_key(read_key_code(state_));
}

void CommandEngine::consume_keys() {
    // Bounded: a key source that never runs dry cannot hold the command here.
    for (int i = 0; i < 1024 && poll_keyboard(state_); ++i) read_key_code(state_);
}

void CommandEngine::help() {
    if (unattended()) {
        line("");
        text("Look at file cTolvan.doc for program information.");
        return;
    }
    if (!view_.open_help()) {
        end_line();
        line("Help file not found.");
    }
}

void CommandEngine::quit() {
    quit_requested_ = true;
    busy_indicator_.stop();
    if (unattended()) throw ScriptFinished(exit_code::success);
    abort_application(state_);
}

void CommandEngine::delay_command() {
    line("");
    const auto count = answers().decimal_value("How many milliseconds do you wish to delay? >", 5, "0");
    if (!count) return;
    text("Delaying.");
    busy_indicator_.start();
    // Waiting in steps of 1 ms tests for a cancel after each one; a count of 0 goes straight to
    // "Done.".
    for (std::uint32_t i = 0; i < *count; ++i) {
        state_.timer().delay_milliseconds(1);
        if (cancel_pressed()) {
            busy_indicator_.stop();
            // Only the delay ends: the windowed program stays open.
            fail(exit_code::cancelled, {"Canceled by user."});
            return;
        }
    }
    // Stopped before the text, so the spinning character is erased before "Done." is written.
    busy_indicator_.stop();
    text("Done.");
}

} // namespace varnok::programmer
