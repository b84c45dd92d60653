#pragma once
// The parts of one HCS08 background-debug layer, built and wired together: the packet codec,
// cable identity and firmware, the controller's clock, its commands, running, the connection,
// the trim searches, the core with the operation table and the flash-routine runner. Code
// inside probe/ (the algorithm loader, the connection dialog's probe, the firmware update's
// cable) and the layer's tests reach the parts here; the programs go through Hcs08Probe.
#include "probe/hcs08/bdc_access.h"
#include "probe/hcs08/bdc_clock.h"
#include "probe/hcs08/cable_identity.h"
#include "probe/hcs08/connection.h"
#include "probe/hcs08/hcs08_core.h"
#include "probe/hcs08/packet_codec.h"
#include "probe/hcs08/routine_runner.h"
#include "probe/hcs08/run_control.h"
#include "probe/hcs08/trim_search.h"

namespace varnok::hcs08::bdm {

class Hcs08Parts final : private Hcs08Relink {
public:
    // The session and policy must outlive the parts.
    Hcs08Parts(ProbeHost& state, TransferFailurePolicy& policy);
    Hcs08Parts(const Hcs08Parts&) = delete;
    Hcs08Parts& operator=(const Hcs08Parts&) = delete;

    Hcs08BuildHooks& hooks() { return hooks_; }
    Hcs08PacketCodec& codec() { return codec_; }
    Hcs08Cable& cable() { return cable_; }
    Hcs08BdcClock& clock() { return clock_; }
    Hcs08BdcAccess& bdc() { return bdc_; }
    Hcs08RunControl& run() { return run_; }
    Hcs08Connection& connection() { return connection_; }
    Hcs08TrimSearch& trim() { return trim_; }
    Hcs08Core& core() { return core_; }
    Hcs08Routines& routines() { return routines_; }

private:
    // Hcs08Relink: what a reconnection does to the parts above the codec.
    void set_link(const CableLink& link) override { codec_.set_link(link); }
    void detect_interface() override { cable_.detect_interface(); }
    bool connect_after_reconnect() override { return connection_.connect_after_reconnect(); }

    Hcs08BuildHooks hooks_;
    Hcs08PacketCodec codec_;
    Hcs08Cable cable_{codec_, hooks_};
    Hcs08BdcClock clock_{codec_, cable_, hooks_};
    Hcs08BdcAccess bdc_{codec_, cable_, clock_, hooks_};
    Hcs08RunControl run_{codec_, cable_, clock_, bdc_, hooks_};
    Hcs08Connection connection_{codec_, cable_, clock_, bdc_, run_, hooks_};
    Hcs08TrimSearch trim_{codec_, cable_, clock_, bdc_};
    Hcs08Core core_{Hcs08CoreParts{clock_, bdc_, run_, connection_, trim_, hooks_}};
    Hcs08Routines routines_{codec_, bdc_, run_};
};

} // namespace varnok::hcs08::bdm
