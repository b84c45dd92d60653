/*
 * Builds the parts of the V1 layer around one cable and gives callers access to them. Cfv1Probe
 * owns the parts and forwards to them, so the references it returns are valid only as long as the
 * probe exists.
 */
#include "probe/coldfire/cfv1_probe.h"

#include "probe/coldfire/cfv1_parts.h"

namespace varnok::coldfire {

Cfv1Parts::Cfv1Parts(CableLayer& cable, Cfv1Options options, Cfv1Host& host, TraceFile* trace)
    : cable_(cable), options_(options), clock_(cable_, options_, host), codec_(cable_, options_, clock_, trace),
      run_(codec_, clock_, options_, host),
      connection_(Cfv1ConnectionParts{codec_, clock_, run_, cable_commands_, options_, host}) {}

Cfv1Probe::Cfv1Probe(CableLayer& cable, Cfv1Options options, Cfv1Host& host, TraceFile* trace)
    : parts_(std::make_unique<Cfv1Parts>(cable, options, host, trace)) {}

Cfv1Probe::~Cfv1Probe() = default;

const Cfv1Options& Cfv1Probe::options() const { return parts_->options(); }
CableLayer& Cfv1Probe::cable() { return parts_->cable(); }
ColdFireOperations& Cfv1Probe::target() { return parts_->core(); }
Cfv1Extension& Cfv1Probe::extension() { return parts_->extension(); }
CfProgrammerTarget& Cfv1Probe::programmer_target() { return parts_->programmer_target(); }

void Cfv1Probe::open_port_and_connect(ConnectionRecovery& recovery) {
    parts_->connection().cfv1_open_port_and_connect(recovery);
}

} // namespace varnok::coldfire
