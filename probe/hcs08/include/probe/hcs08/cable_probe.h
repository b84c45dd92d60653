#pragma once
// The connection dialog's look at the cable, over the packet layer: identify the interface
// on the port the dialog shows as open, read the target voltage and the reset line, and
// pull the background line low while the dialog is up. A cable that does not answer is
// reported as such; the probe never starts the packet codec's own recovery (that would
// open the very dialog that is asking).
#include <functional>
#include <optional>

#include "probe/hcs08/hcs08_parts.h"
#include "probe/interface/connection_dialog_model.h"

namespace varnok::hcs08::bdm {

class Hcs08CableProbe final : public CableProbe {
public:
    // The link to the port the port list has open; the layer is set to it before each
    // identification. Empty: the layer's present link is used.
    using LinkSource = std::function<CableLink()>;

    explicit Hcs08CableProbe(Hcs08Parts& parts, LinkSource link_for_open_port = {});

    std::optional<CableReport> detect_interface() override;
    void cable_line_low() override;
    void cable_line_release() override;
    bool cable_seen() const override { return parts_.cable().identity().cable_version_major != 0; }

    // Failed transfers seen by the probe (each ended its step quietly).
    int failures() const { return failures_; }

private:
    template <class F>
    bool quietly(F&& step);

    Hcs08Parts& parts_;
    LinkSource link_source_;
    int failures_ = 0;
};

} // namespace varnok::hcs08::bdm
