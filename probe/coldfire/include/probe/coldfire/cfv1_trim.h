#pragma once
// The ColdFire V1 part's internal clock trim search: the trim register bracketed around the
// target frequency by SYNC measurements, then every value in the bracket tried with the
// fine-trim bit clear and set; the part is left on the best.
#include <cstdint>

#include "probe/coldfire/cfv1_clock.h"
#include "probe/coldfire/cfv1_codec.h"

namespace varnok::coldfire {

class Cfv1TrimSearch {
public:
    Cfv1TrimSearch(Cfv1Codec& codec, Cfv1Clock& clock) : codec_(codec), clock_(clock) {}

    // The reference frequency the trim multiplier scales (31250 Hz unless the settings give one).
    double cfv1_trim_reference_frequency() const;
    double trim_reference_hz() const { return trim_reference_hz_; }
    bool trim_reference_override() const { return trim_reference_override_; }
    void set_trim_reference(double hz, bool override_default) {
        trim_reference_hz_ = hz;
        trim_reference_override_ = override_default;
    }
    std::uint32_t trim_multiplier() const { return trim_multiplier_; }
    void set_trim_multiplier(std::uint32_t multiplier) { trim_multiplier_ = multiplier; }
    bool cfv1_trim_internal_clock(std::uint32_t trim_address, std::uint32_t control_address, std::uint8_t fine_mask,
                                  std::uint16_t& result, double target);

private:
    Cfv1Codec& codec_;
    Cfv1Clock& clock_;
    double trim_reference_hz_ = 31250.0;
    bool trim_reference_override_ = false;
    std::uint32_t trim_multiplier_ = 128;
};

} // namespace varnok::coldfire
