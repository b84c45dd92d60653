#pragma once
// One ColdFire V1 background-debug layer as the programs hold it, over the cable layer they
// built: the target operation table with the ColdFire extension (cf_target_operations.h),
// the V1 extension (cfv1_extension.h) and the flash-routine runner (cf_programmer_target.h).
// The builds differ only in their options (Cfv1Options). The parts behind them
// (cfv1_parts.h) stay inside probe/.
#include <memory>

#include "base/trace.h"
#include "probe/coldfire/cable_layer.h"
#include "probe/coldfire/cf_programmer_target.h"
#include "probe/coldfire/cf_target_operations.h"
#include "probe/coldfire/cfv1_extension.h"
#include "probe/coldfire/cfv1_host.h"
#include "probe/coldfire/cfv1_options.h"

namespace varnok::coldfire {

class Cfv1Parts;

class Cfv1Probe {
public:
    // Cable and host must outlive the layer; the trace may be null.
    Cfv1Probe(CableLayer& cable, Cfv1Options options, Cfv1Host& host, TraceFile* trace = nullptr);
    ~Cfv1Probe();
    Cfv1Probe(const Cfv1Probe&) = delete;
    Cfv1Probe& operator=(const Cfv1Probe&) = delete;

    const Cfv1Options& options() const;
    CableLayer& cable();
    ColdFireOperations& target();
    Cfv1Extension& extension();
    CfProgrammerTarget& programmer_target();
    // After a port was opened: detect the cable; unless the connection dialog is up, connect
    // and test the registers, and when that fails run the dialog loop.
    void open_port_and_connect(ConnectionRecovery& recovery);

    // The parts, for the code inside probe/ that works with them.
    Cfv1Parts& parts() { return *parts_; }

private:
    std::unique_ptr<Cfv1Parts> parts_;
};

} // namespace varnok::coldfire
