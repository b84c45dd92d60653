#include "probe/hcs08/policies.h"

#include "base/session_state.h"
#include "probe/hcs08/bdm.h"

namespace varnok::hcs08::bdm {

bool ReleasingPortOpener::open_port_number(int port_number, CableLink& link) {
    bdm_.send_queued();
    return opener_.open_port_number(port_number, link);
}

void ReconnectPolicy::recover(Hcs08Bdm& bdm) {
    // The user ends this loop: Connect with a cable that answers, or Abort.
    for (;;) {
        if (state_.terminating()) abort_application(state_);
        int port = 0;
        const DialogResult result = dialog_.show_modal(port);
        if (result == DialogResult::abort || result == DialogResult::close) {
            state_.abort_requested = true;
            abort_application(state_);
        }
        CableLink link;
        if (!opener_.open_port_number(port, link)) {
            state_.write_status_line("Unable to open specified port.");
            continue;
        }
        bdm.set_link(link);
        try {
            bdm.detect_interface();
            if (bdm.connect_after_reconnect()) return;
        } catch (const LinkLost&) {
            // The cable failed again while connecting: ask again.
        }
    }
}

void ExitCodePolicy::recover(Hcs08Bdm&) {
    throw TransferFailed("Lost contact with the target.", exit_code_);
}

void FailExportPolicy::recover(Hcs08Bdm&) {
    throw TransferFailed("Lost contact with the target.", 0);
}

} // namespace varnok::hcs08::bdm
