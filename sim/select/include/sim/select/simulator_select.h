#pragma once
// The one place a program or library turns $VARNOK_SIMULATOR into a simulated board: of
// whichever family it names (for programs that serve several families and for tools), of
// the one family a program serves, or the DEMO board. Every result is nullptr when the
// variable is unset, or (with `error` set) when it names no simulator the caller can use or
// a server the settings ask for cannot start. Nothing is installed here: the caller puts the
// board behind the device factories when it is ready to.
#include <memory>
#include <optional>
#include <string>

#include "platform/clock.h"
#include "sim/cable/board_simulator.h"
#include "sim/cable/simulator.h"
#include "sim/coldfire/simulator.h"
#include "sim/demoboard/simulator.h"

namespace varnok::sim {

std::unique_ptr<cable::BoardSimulator> simulator_from_environment(Clock& clock, std::string* error);

// An HCS08 board; a ColdFire one is refused with a text that says so.
std::unique_ptr<cable::Simulator> hcs08_simulator_from_environment(Clock& clock, std::string* error);
// A ColdFire V1 or V2/V3/V4 part; an HCS08 one is refused.
std::unique_ptr<coldfire::ColdFireSimulator> coldfire_simulator_from_environment(Clock& clock, std::string* error);
// The HCS08 board's settings, without building it (nothing when the variable is unset or
// names no HCS08 board): a library of another family offers the same cables.
std::optional<cable::SimulatorConfig> hcs08_simulator_config_from_environment();

// The DEMO board behind the USB ports. A value that names another simulator's board gives an
// empty bus (that board has no DEMO board), so the machine's own devices stay hidden.
std::unique_ptr<demoboard::DemoBoardSimulator> demoboard_simulator_from_environment(std::string* error);

} // namespace varnok::sim
