#pragma once
// Test rig: a session on a virtual clock, the fake cable, a scripted connection dialog and
// the packet layer wired to them.
#include <deque>
#include <string>
#include <vector>

#include "fake_cable.h"
#include "scripted_dialog.h"
#include "platform/clock.h"
#include "platform/event_pump.h"
#include "base/session_state.h"
#include "base/status_output.h"
#include "probe/hcs08/hcs08_parts.h"
#include "probe/hcs08/hcs08_probe.h"
#include "layer_settings.h"

namespace varnok::hcs08::bdm::testing {

// Reopening the port is the user plugging the cable back in: its faults are gone.
class ReplugOpener final : public PortOpener {
public:
    explicit ReplugOpener(FakeCable& cable) : cable_(cable) {}
    int opens = 0;
    bool open_port_number(int, CableLink& link) override {
        ++opens;
        cable_.silent_now = false;
        cable_.fault = Fault::none;
        cable_.rx.clear();
        link.transport = TransportKind::usb_cable;
        link.usb = &cable_;
        return true;
    }

private:
    FakeCable& cable_;
};

struct Rig {
    VirtualClock clock;
    NullEventPump pump;
    SessionState state{clock, pump};
    std::vector<std::string> lines;
    CallbackStatusSink sink{[this](std::string_view l) { lines.emplace_back(l); }};
    StatusOutput status{state, &sink};
    ScriptedKeyboard keys;
    FakeCable cable;
    ScriptedDialog dialog;
    ReplugOpener opener{cable};
    ReconnectPolicy policy{state, dialog, opener};
    Hcs08Probe probe{state, policy};
    // The layer's parts, which the tests drive directly.
    Hcs08Parts& bdm = probe.parts();

    Rig() {
        state.set_keyboard(&keys);
        bdm.codec().set_link(usb_link());
        cable.mem[0xFFFE] = 0xE0;  // reset vector 0xE000
        cable.mem[0xFFFF] = 0x00;
        cable.mem[0x1821] = 0xFE;  // FOPT: unsecured
        cable.mem[cable.trim_address] = 0x80;
    }
    CableLink usb_link() {
        CableLink l;
        l.transport = TransportKind::usb_cable;
        l.usb = &cable;
        return l;
    }
    bool has_line(std::string_view text) const {
        for (const auto& l : lines)
            if (l.find(text) != std::string::npos) return true;
        return false;
    }
    // Commands of the cable log starting with `first` (BDC command or escape).
    int count(std::uint8_t first, int escape = -1) const {
        int n = 0;
        for (const auto& p : cable.log)
            if (!p.empty() && p[0] == first && (escape < 0 || (p.size() > 1 && p[1] == escape))) ++n;
        return n;
    }
};

} // namespace varnok::hcs08::bdm::testing
