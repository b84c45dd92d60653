#pragma once
// A macro file that calls itself repeats without end by design (nesting bounds only its
// depth), as it would for a user; like the user, the harnesses press ESC after enough
// lines.
#include "base/session_state.h"
#include "platform/event_pump.h"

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

}  // namespace varnok::fuzz
