#pragma once
// The parts of one ColdFire V2/V3/V4 layer, built and wired together over a cable layer: the
// packet codec, the accesses, the CPU model, run control, the connection, the core (operation
// table and ColdFire extension), the V2/V3/V4 extension and the flash-routine runner. Code
// inside probe/ and the layer's tests reach the parts here; the programs go through
// Cfv234Probe.
#include "probe/coldfire/v234_access.h"
#include "probe/coldfire/v234_connection.h"
#include "probe/coldfire/v234_core.h"
#include "probe/coldfire/v234_cpu_model.h"
#include "probe/coldfire/v234_layer_extension.h"
#include "probe/coldfire/v234_packets.h"
#include "probe/coldfire/v234_programmer_target.h"
#include "probe/coldfire/v234_run_control.h"

namespace varnok::coldfire {

class Cfv234Parts {
public:
    // Cable and host must outlive the parts; the trace may be null. The cable layer should
    // carry options.cable.
    Cfv234Parts(CableLayer& cable, V234Options options, Cfv234Host& host, TraceFile* trace);
    Cfv234Parts(const Cfv234Parts&) = delete;
    Cfv234Parts& operator=(const Cfv234Parts&) = delete;

    const V234Options& options() const { return options_; }
    Cfv234Packets& packets() { return packets_; }
    Cfv234Access& access() { return access_; }
    Cfv234CpuModel& model() { return model_; }
    Cfv234RunControl& run() { return run_; }
    Cfv234Connection& connection() { return connection_; }
    Cfv234Core& core() { return core_; }
    Cfv234LayerExtension& extension() { return extension_; }
    Cfv234ProgrammerTarget& programmer_target() { return programmer_target_; }

private:
    V234Options options_;
    Cfv234Packets packets_;
    Cfv234Access access_{packets_};
    Cfv234CpuModel model_{packets_, access_};
    Cfv234RunControl run_{packets_, access_, model_};
    Cfv234Connection connection_{packets_, access_, run_};
    Cfv234Core core_{packets_, access_, model_, run_, connection_};
    Cfv234LayerExtension extension_{packets_, run_, connection_};
    Cfv234ProgrammerTarget programmer_target_{Cfv234RunnerParts{packets_, access_, model_, run_, connection_, core_}};
};

} // namespace varnok::coldfire
