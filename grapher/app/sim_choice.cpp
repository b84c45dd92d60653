/*
 * Turns VARNOK_SIMULATOR into an installed simulator, trying the value as a DEMO board first and
 * as a cable simulator second. A null result means either unset or refused; only `error` tells the
 * two apart.
 */
#include "sim_choice.h"

#include <cstdlib>

#include "sim/cable/simulator.h"

namespace varnok::grapher::app {

std::unique_ptr<sim::demoboard::DemoBoardSimulator> simulator_from_environment(std::string& error) {
    error.clear();
    const char* value = std::getenv("VARNOK_SIMULATOR");
    if (!value || !*value) return nullptr;
    auto board = sim::demoboard::demoboard_config(value, &error);
    if (!error.empty()) return nullptr;
    // The cable configuration is parsed only to learn whether the value is known; its result is
    // dropped.
    if (!board) {
        std::string cable_error;
        if (!sim::cable::simulator_config(value, &cable_error)) {
            error = "VARNOK_SIMULATOR \"" + std::string(value) +
                    "\" is neither a DEMO board preset (demoboard, demoboard-accel, demoboard-old) nor another "
                    "simulator's preset or settings file. " + cable_error;
            return nullptr;
        }
    }
    // `board` is empty here when the value named a cable simulator.
    auto sim = std::make_unique<sim::demoboard::DemoBoardSimulator>(board);
    sim->install();
    return sim;
}

}  // namespace varnok::grapher::app
