#pragma once
// One ColdFire V2/V3/V4 background-debug layer as the programs hold it, over the cable layer
// they built: the target operation table with the ColdFire extension (cf_target_operations.h),
// the V2/V3/V4 extension (v234_extension.h) and the flash-routine runner
// (cf_programmer_target.h). The builds differ only in V234Options. The parts behind them
// (v234_parts.h) stay inside probe/.
#include <memory>

#include "base/trace.h"
#include "probe/coldfire/cable_layer.h"
#include "probe/coldfire/cf_programmer_target.h"
#include "probe/coldfire/cf_target_operations.h"
#include "probe/coldfire/v234_extension.h"
#include "probe/coldfire/v234_host.h"
#include "probe/coldfire/v234_options.h"

namespace varnok::coldfire {

class Cfv234Parts;

class Cfv234Probe {
public:
    // Cable and host must outlive the layer; the trace may be null. The cable layer should
    // carry options.cable.
    Cfv234Probe(CableLayer& cable, V234Options options, Cfv234Host& host, TraceFile* trace = nullptr);
    // The cable layer stops calling back into this layer.
    ~Cfv234Probe();
    Cfv234Probe(const Cfv234Probe&) = delete;
    Cfv234Probe& operator=(const Cfv234Probe&) = delete;

    const V234Options& options() const;
    CableLayer& cable();
    ColdFireOperations& target();
    Cfv234Extension& extension();
    CfProgrammerTarget& programmer_target();

    // The parts, for the code inside probe/ that works with them.
    Cfv234Parts& parts() { return *parts_; }

private:
    CableLayer& cable_;
    std::unique_ptr<Cfv234Parts> parts_;
};

// The cable stopped answering: the connection dialog until the user picks a port whose target
// comes back into background mode (the interrupted command then fails and can be repeated),
// or ends the session. A link lost again while reconnecting brings the dialog back.
class Cfv234ReconnectOnLinkDown final : public LinkFailurePolicy {
public:
    Cfv234ReconnectOnLinkDown(ProbeContext& context, ConnectionDialogRunner& dialog, PortOpener& opener)
        : context_(context), dialog_(dialog), opener_(opener) {}
    // The layer must exist before a link can fail.
    void set_target(Cfv234Probe& layer) { layer_ = &layer; }
    void link_down(CableLayer& cable) override;

private:
    ProbeContext& context_;
    ConnectionDialogRunner& dialog_;
    PortOpener& opener_;
    Cfv234Probe* layer_ = nullptr;
    bool recovering_ = false;
};

} // namespace varnok::coldfire
