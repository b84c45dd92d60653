#include "session/hcs08/bdm_link.h"

namespace varnok::hcs08 {

Hcs08BdmLink::Hcs08BdmLink(bdm::Hcs08Bdm& bdm, PortOpener& opener) : bdm_(bdm), opener_(opener) {
    bdm_.run.resync_after_go = false;
}

bool Hcs08BdmLink::open_port(int port_number) {
    CableLink link;
    if (!opener_.open_port_number(port_number, link)) return false;
    bdm_.set_link(link);
    return true;
}

bool Hcs08BdmLink::set_clock(std::uint32_t resync_argument) {
    bdm_.bdm_set_clock(static_cast<std::int32_t>(resync_argument));
    return bdm_.clock.sync_ok;
}

void Hcs08BdmLink::close_link() {
    // The link may already be gone; the port is closed whatever the power switch did.
    try {
        if (bdm_.link_state.link_good_count != 0) bdm_.target_power_off_at_exit();
    } catch (...) {
        if (close_hook_) close_hook_();
        throw;
    }
    if (close_hook_) close_hook_();
}

void Hcs08BdmLink::pulse_reset() {
    const CableLink& link = bdm_.link();
    if (link.port) bdm_.lpt_write(link.port->base_address(), 14);
}

void Hcs08BdmLink::set_clock_divider(std::uint16_t divider) {
    bdm_.clock.IO_DELAY_CNT = divider;
    bdm_.cable_set_io_delay();
}

std::uint16_t Hcs08BdmLink::receive_cable_word() {
    bdm_.bdm_receive_reply();
    return static_cast<std::uint16_t>(bdm_.link_state.reply_word);
}

bool Hcs08BdmLink::cable_transfer_ok() {
    // A batched command must have gone out before it can be judged.
    if (bdm_.batching()) bdm_.bdm_flush_packets();
    const bool ok = bdm_.transport().transfer_ok();
    // Bytes the user typed by hand that the cable did not take must not send the commands
    // after them into the reconnection: the link is armed again.
    if (!ok) bdm_.rearm_transport();
    return ok;
}

}  // namespace varnok::hcs08
