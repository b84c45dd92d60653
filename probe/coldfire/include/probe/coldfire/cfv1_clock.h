#pragma once
// The ColdFire V1 part's debug clock as the layer measures it: the SYNC pulse the cable times
// after a wait, the frequency worked out from it (rounded as the build asks), and the cable's
// shift-clock divider set to match. A frequency that moved by a tenth is reported.
#include <cstdint>

#include "probe/coldfire/cable_layer.h"
#include "probe/coldfire/cfv1_host.h"
#include "probe/coldfire/cfv1_options.h"

namespace varnok::coldfire {

class Cfv1Clock {
public:
    // All must outlive the part.
    Cfv1Clock(CableLayer& cable, const Cfv1Options& options, Cfv1Host& host);
    Cfv1Clock(const Cfv1Clock&) = delete;
    Cfv1Clock& operator=(const Cfv1Clock&) = delete;

    // The cable's SYNC request with a wait of `t` ms before it.
    void cfv1_send_sync(std::int32_t t);
    // The frequency SYNC measures (Hz); 0 when there is none (or SYNC is switched off).
    std::int32_t cfv1_sync_clock(std::int32_t t);
    std::uint16_t cfv1_divider_for_sync(std::int32_t f) const;
    // The divider in force sent to the cable (firmware 3.0 and later); true when it answered.
    bool cfv1_apply_speed_divider();
    // Measure and, when that worked, set the divider for it.
    void cfv1_sync_and_set_speed(std::int32_t t);

    bool sync_ok() const { return sync_ok_; }
    std::int32_t frequency() const { return frequency_; }
    // The cable's SYNC timer (firmware 3.30 and later; 0 before).
    std::uint32_t timer_hz() const { return timer_hz_; }
    std::uint16_t divider() const { return divider_; }
    void set_divider(std::uint16_t divider) { divider_ = divider; }
    // The bus clock (XCSR bit 2) wanted rather than the alternate clock.
    bool clock_source_select() const { return clock_source_select_; }
    void set_clock_source_select(bool bus_clock) { clock_source_select_ = bus_clock; }
    // Cleared for a refused demonstration board: no SYNC is sent any more.
    bool sync_enabled() const { return sync_enabled_; }
    void set_sync_enabled(bool on) { sync_enabled_ = on; }
    // No change message (the trim search measures many times).
    void set_quiet(bool on) { quiet_ = on; }
    // The frequency the last change message named (1: report the next one whatever it is).
    void set_reported(std::uint32_t hz) { reported_ = hz; }

private:
    std::int32_t sync_reply(bool allow_message);
    void settle_ms(std::uint32_t ms) { cable_.settle_milliseconds(ms); }

    CableLayer& cable_;
    const Cfv1Options& options_;
    Cfv1Host& host_;
    bool sync_enabled_ = true;
    bool sync_ok_ = false;
    std::int32_t frequency_ = 0;
    std::uint32_t timer_hz_ = 0;
    std::uint32_t reported_ = 1;
    std::uint16_t divider_ = 0;
    bool clock_source_select_ = true;
    bool quiet_ = false;
};

} // namespace varnok::coldfire
