#pragma once
// The background debug controller's clock as the HCS08 layer measures it: the SYNC pulse the
// cable times after a wait, the frequency worked out from it, and the cable's shift-clock
// divider set to match. The debugger's build reports a frequency that changed by a tenth.
#include <cstdint>

#include "probe/hcs08/cable_identity.h"
#include "probe/hcs08/packet_codec.h"

namespace varnok::hcs08::bdm {

class Hcs08BdcClock {
public:
    // All must outlive the part.
    Hcs08BdcClock(Hcs08PacketCodec& codec, Hcs08Cable& cable, const Hcs08BuildHooks& hooks)
        : codec_(codec), cable_(cable), hooks_(hooks) {}
    Hcs08BdcClock(const Hcs08BdcClock&) = delete;
    Hcs08BdcClock& operator=(const Hcs08BdcClock&) = delete;

    // The frequency SYNC gives after a wait of `ms` (Hz); 0 when there is no valid one.
    std::int32_t measure_bdc_clock(std::int32_t ms);
    // The same, tried once more after a short rest when it failed.
    std::int32_t measure_bdc_clock_retry(std::int32_t ms);
    // The cable's divider for a frequency.
    std::uint16_t bdc_divider_for_frequency(std::int32_t f) const;
    // Measure and, when that worked, send the divider for it.
    void bdm_set_clock(std::int32_t ms);

    std::int32_t frequency() const { return bdc_frequency_; }
    bool sync_ok() const { return sync_ok_; }
    // The cable's SYNC timer (firmware 3.30 and later; 0 before).
    std::uint32_t cable_timer_hz() const { return cable_timer_hz_; }
    bool use_bus_clock() const { return use_bus_clock_; }
    void set_use_bus_clock(bool on) { use_bus_clock_ = on; }
    // The cable's wait before each SYNC of a connect, re-measure and background entry (ms).
    std::int32_t sync_ms() const { return sync_ms_; }
    void set_sync_ms(std::int32_t ms) { sync_ms_ = ms; }

private:
    void report_frequency(std::int32_t result);

    Hcs08PacketCodec& codec_;
    Hcs08Cable& cable_;
    const Hcs08BuildHooks& hooks_;
    std::int32_t bdc_frequency_ = 0;  // Hz; 0 = no valid measurement
    std::uint32_t cable_timer_hz_ = 0;
    bool sync_ok_ = false;
    bool use_bus_clock_ = true;
    std::uint32_t reported_frequency_ = 1;  // debugger build
    std::int32_t sync_ms_ = 10;
};

} // namespace varnok::hcs08::bdm
