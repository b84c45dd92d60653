#pragma once
// The connection dialog's look at a ColdFire cable, over the cable layer both builds (V1 and
// V2/V3/V4) share: identify the interface and report its firmware version. The layer has no
// voltage or reset-line escape, so those stay at their defaults and the background line is
// left alone. A cable that does not answer is reported as such; the probe never starts the
// layer's failure policy (that would open the very dialog that is asking).
#include <cstdint>
#include <optional>

#include "probe/coldfire/cable_layer.h"
#include "probe/interface/connection_dialog_model.h"

namespace varnok::coldfire {

class ColdFireCableProbe final : public CableProbe {
public:
    // The layer must outlive the probe.
    explicit ColdFireCableProbe(CableLayer& cable);

    std::optional<CableReport> detect_interface() override;
    void cable_line_low() override {}
    void cable_line_release() override {}
    bool cable_seen() const override { return cable_.identified_once(); }

private:
    CableLayer& cable_;
    // The layer's failure count when the probe last looked: a failure since then, with the
    // link down, is the connection that has just found the cable silent.
    std::uint32_t failures_seen_ = 0;
};

} // namespace varnok::coldfire
