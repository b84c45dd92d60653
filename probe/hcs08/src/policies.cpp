#include "probe/hcs08/policies.h"

#include "base/probe_host.h"
#include "probe/hcs08/bdm.h"

namespace varnok::hcs08::bdm {

bool ReleasingPortOpener::open_port_number(int port_number, CableLink& link) {
    bdm_.send_queued();
    return opener_.open_port_number(port_number, link);
}

void ReconnectPolicy::link_down(Hcs08Bdm& bdm) {
    context_.link_lost();
    reconnect_through_dialog(context_, dialog_, opener_, [&bdm](const CableLink& link) {
        bdm.set_link(link);
        bdm.detect_interface();
        return bdm.connect_after_reconnect();
    });
}

} // namespace varnok::hcs08::bdm
