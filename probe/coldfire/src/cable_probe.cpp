#include "probe/coldfire/cable_probe.h"

#include <utility>

namespace varnok::coldfire {

ColdFireCableProbe::ColdFireCableProbe(CableLayer& cable) : cable_(cable) {}

std::optional<CableReport> ColdFireCableProbe::detect_interface() {
    // The connection has just asked and got no answer: asking again only waits out another
    // time-out. A later look (after Refresh List, or the dialog shown again) asks the cable.
    const bool just_failed = cable_.failures() != failures_seen_ && !cable_.link_good();
    failures_seen_ = cable_.failures();
    if (just_failed) return std::nullopt;
    // While the probe runs a failed transfer ends the look instead of reconnecting.
    FailOnLinkDown<CableLayer> quiet({}, 0);
    struct Restore {
        CableLayer& cable;
        LinkFailurePolicy& policy;
        ~Restore() { cable.set_policy(policy); }
    } restore{cable_, cable_.set_policy(quiet)};
    std::optional<CableReport> report;
    try {
        cable_.cable_detect_interface();
        if (cable_.link_good()) {
            CableReport r;
            r.major = cable_.version().major;
            r.minor = cable_.version().minor;
            r.windriver_usb = cable_.windriver();
            report = r;
        }
    } catch (const LinkDown&) {
    } catch (const LinkLost&) {
    }
    failures_seen_ = cable_.failures();
    return report;
}

} // namespace varnok::coldfire
