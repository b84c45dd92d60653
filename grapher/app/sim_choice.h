#pragma once
// The simulated demonstration board, when VARNOK_SIMULATOR names one: installed behind the
// platform's USB factory before the program looks for a board. A value that names one of
// the other simulators (the HCS08 cable presets) gives an empty simulated bus, so the
// machine's real devices stay out of a simulated session as they do in the other programs.
#include <memory>
#include <string>

#include "sim/demoboard/simulator.h"

namespace varnok::grapher::app {

// Nothing when VARNOK_SIMULATOR is unset; `error` set when it names no simulator.
std::unique_ptr<sim::demoboard::DemoBoardSimulator> simulator_from_environment(std::string& error);

}  // namespace varnok::grapher::app
