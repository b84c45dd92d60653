#pragma once
// A debugger's or programmer's session as the interface layer's context: ending it is
// abort_application.
#include "base/probe_host.h"
#include "probe/interface/probe_context.h"

namespace varnok {

class SessionProbeContext final : public ProbeContext {
public:
    explicit SessionProbeContext(ProbeHost& state) : state_(state) {}
    void write_status_line(std::string_view text) override { state_.write_status_line(text); }
    bool terminating() const override { return state_.terminating(); }
    [[noreturn]] void end_session() override {
        state_.abort_requested = true;
        abort_application(state_);
    }
    void link_lost() override { ++state_.link_losses; }

private:
    ProbeHost& state_;
};

} // namespace varnok
