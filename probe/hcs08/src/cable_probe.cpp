#include "probe/hcs08/cable_probe.h"

#include <utility>

namespace varnok::hcs08::bdm {

namespace {

// While the probe runs a failed transfer ends its step instead of reconnecting.
class ProbeFailurePolicy final : public TransferFailurePolicy {
public:
    void link_down(Hcs08Relink&) override { throw TransferFailed("The cable did not answer.", 0); }
};

} // namespace

Hcs08CableProbe::Hcs08CableProbe(Hcs08Parts& parts, LinkSource link_for_open_port)
    : parts_(parts), link_source_(std::move(link_for_open_port)) {}

template <class F>
bool Hcs08CableProbe::quietly(F&& step) {
    ProbeFailurePolicy quiet;
    struct Restore {
        Hcs08PacketCodec& codec;
        TransferFailurePolicy& policy;
        ~Restore() { codec.set_policy(policy); }
    } restore{parts_.codec(), parts_.codec().policy()};
    parts_.codec().set_policy(quiet);
    try {
        step();
        return true;
    } catch (const TransferFailed&) {
    } catch (const LinkLost&) {
        // Shown from inside the layer's own recovery: that recovery goes on as it was.
    }
    ++failures_;
    return false;
}

std::optional<CableReport> Hcs08CableProbe::detect_interface() {
    Hcs08Cable& cable = parts_.cable();
    // The connect has just asked and got no answer; a later look (after Refresh List, or a
    // dialog shown again) asks the cable itself.
    if (cable.take_unanswered_at_connect()) {
        ++failures_;
        return std::nullopt;
    }
    if (link_source_) parts_.codec().set_link(link_source_());
    std::optional<CableReport> report;
    quietly([&] {
        cable.detect_interface();
        if (!parts_.codec().link_good()) return;
        CableReport r;
        r.major = cable.identity().cable_version_major;
        r.minor = cable.identity().cable_version_minor;
        r.voltage_reading = cable.cable_read_target_voltage();
        r.reset_line_high = cable.cable_check_reset() != 0;
        r.windriver_usb = cable.high_speed_cable();  // only a USB cable is one
        if (parts_.codec().link_good()) report = r;
    });
    return report;
}

void Hcs08CableProbe::cable_line_low() {
    quietly([&] { parts_.cable().cable_line_low(); });
}

void Hcs08CableProbe::cable_line_release() {
    quietly([&] { parts_.cable().cable_line_release(); });
}

} // namespace varnok::hcs08::bdm
