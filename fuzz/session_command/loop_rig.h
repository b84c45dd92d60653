#pragma once
// A command loop for the harnesses: its program and working folder are the harness's private
// folder (emptied before each input), with no display, and a pump that presses ESC after
// enough lines. A macro file that calls itself repeats without end by design (nesting bounds
// only its depth), as it would for a user; like the user, the harness then presses ESC.
#include <cstdlib>

#include "base/session_state.h"
#include "base/status_output.h"
#include "platform/clock.h"
#include "platform/event_pump.h"
#include "scratch_dir.h"
#include "session/command/command_loop.h"
#include "session/hcs08/command_table.h"

namespace varnok::fuzz {

class EscapeAfter final : public EventPump {
public:
    explicit EscapeAfter(int steps) : limit_(steps) {}
    SessionState* state = nullptr;
    void process_events() override {
        if (++steps_ >= limit_ && state) state->macro_abort_requested = true;
    }

private:
    int limit_;
    int steps_ = 0;
};

struct LoopRig {
    LoopRig(const ScratchDir& dir, int escape_after) : pump(escape_after) {
        static const bool env = [&] {
            ::setenv("VARNOK_CONFIG_DIR", dir.path().c_str(), 1);
            return true;
        }();
        (void)env;
        dir.clear();
        pump.state = &state;
        state.set_program_directory(dir.path().string());
        state.working_directory = dir.path().string();
        loop.set_dialogs(&dialogs);
        loop.messages().output_enabled = true;
    }
    ~LoopRig() { loop.shutdown(); }
    // Whatever the lines did, nothing is left running or playing.
    void check_ended() const {
        if (loop.macro_level_count() != 0 || state.gui_status.macro_playing() || state.command_running)
            std::abort();
    }

    static const CommandTables& tables() {
        static const CommandTables t{hcs08::target_command_table()};
        return t;
    }
    VirtualClock clock;
    EscapeAfter pump;
    SessionState state{clock, pump};
    NullStatusSink sink;
    StatusOutput status{state, &sink};
    ScriptedDialogs dialogs;
    CommandLoop loop{state, status, tables()};
};

}  // namespace varnok::fuzz
