#include "session/hcs08/bdm_link.h"

namespace varnok::hcs08 {

Hcs08BdmLink::Hcs08BdmLink(bdm::Hcs08Probe& bdm, PortOpener& opener) : bdm_(bdm), opener_(opener) {
    bdm_.extension().set_resync_after_go(false);
}

bool Hcs08BdmLink::open_port(int port_number) {
    CableLink link;
    if (!opener_.open_port_number(port_number, link)) return false;
    bdm_.set_link(link);
    return true;
}

bool Hcs08BdmLink::set_clock(std::uint32_t resync_argument) {
    return bdm_.extension().set_clock(static_cast<std::int32_t>(resync_argument));
}

void Hcs08BdmLink::close_link() {
    // The link may already be gone; the port is closed whatever the power switch did.
    try {
        if (bdm_.raw().link_good()) bdm_.cable().target_power_off_at_exit();
    } catch (...) {
        if (close_hook_) close_hook_();
        throw;
    }
    if (close_hook_) close_hook_();
}

void Hcs08BdmLink::pulse_reset() { bdm_.raw().write_parallel_data(14); }

void Hcs08BdmLink::set_clock_divider(std::uint16_t divider) {
    bdm_.cable().set_io_delay_count(divider);
    bdm_.cable().cable_set_io_delay();
}

std::uint16_t Hcs08BdmLink::receive_cable_word() {
    bdm_.raw().bdm_receive_reply();
    return static_cast<std::uint16_t>(bdm_.raw().reply_word());
}

bool Hcs08BdmLink::cable_transfer_ok() {
    bdm::Hcs08RawCommands& raw = bdm_.raw();
    // A batched command must have gone out before it can be judged.
    if (raw.batching()) raw.bdm_flush_packets();
    const bool ok = raw.transfer_ok();
    // Bytes the user typed by hand that the cable did not take must not send the commands
    // after them into the reconnection: the link is armed again.
    if (!ok) raw.rearm_transport();
    return ok;
}

}  // namespace varnok::hcs08
