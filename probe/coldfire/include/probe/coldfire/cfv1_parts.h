#pragma once
// The parts of one ColdFire V1 layer, built and wired together over a cable layer: the debug
// clock, the packet codec, the block transfers, run control, the cable escapes, the connection, the trim search,
// the core (operation table and ColdFire extension), the V1 extension and the flash-routine
// runner. Code inside probe/ and the layer's tests reach the parts here; the programs go
// through Cfv1Probe.
#include "probe/coldfire/cfv1_blocks.h"
#include "probe/coldfire/cfv1_cable_commands.h"
#include "probe/coldfire/cfv1_clock.h"
#include "probe/coldfire/cfv1_codec.h"
#include "probe/coldfire/cfv1_connection.h"
#include "probe/coldfire/cfv1_core.h"
#include "probe/coldfire/cfv1_layer_extension.h"
#include "probe/coldfire/cfv1_programmer_target.h"
#include "probe/coldfire/cfv1_run_control.h"
#include "probe/coldfire/cfv1_trim.h"

namespace varnok::coldfire {

class Cfv1Parts {
public:
    // Cable and host must outlive the parts; the trace may be null.
    Cfv1Parts(CableLayer& cable, Cfv1Options options, Cfv1Host& host, TraceFile* trace);
    Cfv1Parts(const Cfv1Parts&) = delete;
    Cfv1Parts& operator=(const Cfv1Parts&) = delete;

    const Cfv1Options& options() const { return options_; }
    CableLayer& cable() { return cable_; }
    Cfv1Clock& clock() { return clock_; }
    Cfv1Codec& codec() { return codec_; }
    Cfv1Blocks& blocks() { return blocks_; }
    Cfv1RunControl& run() { return run_; }
    Cfv1CableCommands& cable_commands() { return cable_commands_; }
    Cfv1Connection& connection() { return connection_; }
    Cfv1TrimSearch& trim() { return trim_; }
    Cfv1Core& core() { return core_; }
    Cfv1LayerExtension& extension() { return extension_; }
    Cfv1ProgrammerTarget& programmer_target() { return programmer_target_; }

private:
    CableLayer& cable_;
    Cfv1Options options_;
    Cfv1Clock clock_;
    Cfv1Codec codec_;
    Cfv1Blocks blocks_{codec_};
    Cfv1RunControl run_;
    Cfv1CableCommands cable_commands_{cable_};
    Cfv1Connection connection_;
    Cfv1TrimSearch trim_{codec_, clock_};
    Cfv1Core core_{codec_, blocks_, run_, connection_, clock_};
    Cfv1LayerExtension extension_{codec_, blocks_, clock_, connection_, cable_commands_, trim_};
    Cfv1ProgrammerTarget programmer_target_{codec_, blocks_, run_, connection_, clock_, core_};
};

} // namespace varnok::coldfire
