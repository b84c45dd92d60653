#pragma once
// The ColdFire V1 programs' own cable escapes (beside what the cable layer does for every
// ColdFire build): the background line held low and released, the target voltage, the reset
// flag, the evaluation boards' power, and the power switched off when a session ends.
#include <cstdint>
#include <string_view>

#include "probe/coldfire/cable_layer.h"

namespace varnok::coldfire {

// Whether a cable or part name holds `what` (upper case), whatever the case of the name.
bool name_contains(std::string_view name, std::string_view what);

class Cfv1CableCommands {
public:
    explicit Cfv1CableCommands(CableLayer& cable) : cable_(cable) {}

    // Escape 7, `sub`, with the short or the long time-out.
    void cable_escape(std::uint8_t sub, bool long_timeout = false);
    void cf_cable_line_low();
    void cf_cable_line_release();
    void cf_cable_clear_reset_flag();
    std::uint8_t cf_cable_read_target_voltage();
    // 0: no reset seen (or no target power), 1: a reset was seen and the flag cleared, 2: the
    // reset line is held.
    int cf_cable_check_reset();
    // The power relays switch the target off where the settings ask for it.
    void cfv1_power_off_on_exit();

private:
    CableLayer& cable_;
};

} // namespace varnok::coldfire
