#include "probe/hcs08/firmware_cable.h"

#include "base/probe_host.h"

namespace varnok::hcs08::bdm {

std::uint16_t Hcs08FirmwareCable::receive_reply() {
    // A reply the link did not bring reads as 0xFFFF, never as a stale "done".
    if (!codec_.link_good()) return 0xFFFF;
    codec_.set_reply_word(0xFFFF);
    codec_.bdm_receive_reply();
    return static_cast<std::uint16_t>(codec_.reply_word());
}

void Hcs08FirmwareCable::process_messages() { codec_.state().process_messages(); }

}  // namespace varnok::hcs08::bdm
