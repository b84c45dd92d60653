#include "probe/hcs08/cable_probe.h"

namespace varnok::hcs08::bdm {

namespace {

// While the probe runs a failed transfer ends its step instead of reconnecting.
class ProbeFailurePolicy final : public TransferFailurePolicy {
public:
    void link_down(Hcs08Bdm&) override { throw TransferFailed("The cable did not answer.", 0); }
};

} // namespace

Hcs08CableProbe::Hcs08CableProbe(Hcs08Bdm& bdm, LinkSource link_for_open_port)
    : bdm_(bdm), link_source_(std::move(link_for_open_port)) {}

template <class F>
bool Hcs08CableProbe::quietly(F&& step) {
    ProbeFailurePolicy quiet;
    struct Restore {
        Hcs08Bdm& bdm;
        TransferFailurePolicy& policy;
        ~Restore() { bdm.set_policy(policy); }
    } restore{bdm_, bdm_.policy()};
    bdm_.set_policy(quiet);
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
    if (link_source_) bdm_.set_link(link_source_());
    std::optional<CableReport> report;
    quietly([&] {
        bdm_.detect_interface();
        if (bdm_.link_state.link_good_count == 0) return;
        CableReport r;
        r.major = bdm_.identity.cable_version_major;
        r.minor = bdm_.identity.cable_version_minor;
        r.voltage_reading = bdm_.cable_read_target_voltage();
        r.reset_line_high = bdm_.cable_check_reset() != 0;
        r.windriver_usb = bdm_.high_speed_cable();  // only a USB cable is one
        if (bdm_.link_state.link_good_count != 0) report = r;
    });
    return report;
}

void Hcs08CableProbe::cable_line_low() {
    quietly([&] { bdm_.cable_line_low(); });
}

void Hcs08CableProbe::cable_line_release() {
    quietly([&] { bdm_.cable_line_release(); });
}

} // namespace varnok::hcs08::bdm
