/*
 * Sends queued commands before another port is opened, and answers a lost link with the reconnect
 * dialog, whose callback sets the new link, detects the interface and only then connects.
 */
#include "probe/hcs08/policies.h"

#include "base/probe_host.h"
#include "probe/hcs08/hcs08_probe.h"

namespace varnok::hcs08::bdm {

bool ReleasingPortOpener::open_port_number(int port_number, CableLink& link) {
    probe_.send_queued();
    return opener_.open_port_number(port_number, link);
}

void ReconnectPolicy::link_down(Hcs08Relink& layer) {
    context_.link_lost();
    reconnect_through_dialog(context_, dialog_, opener_, [&layer](const CableLink& link) {
        layer.set_link(link);
        layer.detect_interface();
        return layer.connect_after_reconnect();
    });
}

} // namespace varnok::hcs08::bdm
