#pragma once
// The one place that turns $VARNOK_SIMULATOR into a simulated board of whichever family it
// names (HCS08 or ColdFire), for programs that serve several families and for tools.
#include <memory>
#include <string>

#include "platform/clock.h"
#include "sim/cable/board_simulator.h"

namespace varnok::sim {

// nullptr when the variable is unset, or (with `error` set) when it names no simulator or a
// server the settings ask for cannot start.
std::unique_ptr<cable::BoardSimulator> simulator_from_environment(Clock& clock, std::string* error);

} // namespace varnok::sim
