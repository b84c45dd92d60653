#pragma once
// The oscillator trim searches of the HCS08 layer: the cable's search over an 8-bit trim
// register, and the 9-bit search that brackets the target frequency first and then tries both
// settings of the fine-trim bit. The part is left on the setting reported.
#include <cstdint>

#include "probe/hcs08/bdc_access.h"
#include "probe/hcs08/bdc_clock.h"
#include "probe/hcs08/cable_identity.h"
#include "probe/hcs08/packet_codec.h"

namespace varnok::hcs08::bdm {

class Hcs08TrimSearch {
public:
    // All must outlive the part.
    Hcs08TrimSearch(Hcs08PacketCodec& codec, Hcs08Cable& cable, Hcs08BdcClock& clock, Hcs08BdcAccess& bdc)
        : codec_(codec), cable_(cable), clock_(clock), bdc_(bdc) {}

    bool trim_search_8bit(std::uint16_t trim_address, std::int32_t target_hz, std::uint8_t& trim);
    bool trim_search_9bit(std::uint16_t trim_address, std::uint16_t control_address, std::uint8_t ftrim_mask,
                          std::int32_t target_hz, std::uint16_t& trim);

private:
    Hcs08PacketCodec& codec_;
    Hcs08Cable& cable_;
    Hcs08BdcClock& clock_;
    Hcs08BdcAccess& bdc_;
};

} // namespace varnok::hcs08::bdm
