#include "probe/hcs08/firmware_cable.h"

#include "base/probe_host.h"

namespace varnok::hcs08::bdm {

std::uint16_t Hcs08FirmwareCable::receive_reply() {
    // A reply the link did not bring reads as 0xFFFF, never as a stale "done".
    if (bdm_.link_state.link_good_count == 0) return 0xFFFF;
    bdm_.link_state.reply_word = 0xFFFF;
    bdm_.bdm_receive_reply();
    return static_cast<std::uint16_t>(bdm_.link_state.reply_word);
}

void Hcs08FirmwareCable::set_link_counts(std::uint16_t handshake, std::uint16_t poll_divider) {
    bdm_.link_state.handshake_count = handshake;
    bdm_.link_state.reply_poll_divider = poll_divider;
    bdm_.link_state.link_good_count = handshake;
}

void Hcs08FirmwareCable::process_messages() { bdm_.state().process_messages(); }

}  // namespace varnok::hcs08::bdm
