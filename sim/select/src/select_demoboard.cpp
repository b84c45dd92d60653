/*
 * Tries the setting as a DEMO board first and, if it is not one, checks that the cable simulator
 * settings know it before building an empty bus.
 */
#include "sim/select/simulator_select.h"

#include "select_setting.h"

namespace varnok::sim {

std::unique_ptr<demoboard::DemoBoardSimulator> demoboard_simulator_from_environment(std::string* error) {
    const char* value = simulator_setting();
    if (!value)
        return nullptr;
    std::string board_error;
    auto board = demoboard::demoboard_config(value, &board_error);
    // The error text marks a failure, not the missing board: no board and no error goes on to the
    // check below.
    if (!board_error.empty()) {
        if (error)
            *error = board_error;
        return nullptr;
    }
    if (!board) {
        std::string cable_error;
        // The settings found are thrown away; only whether the value is known matters.
        if (!cable::simulator_config(value, &cable_error)) {
            if (error)
                *error = "VARNOK_SIMULATOR \"" + std::string(value) +
                         "\" is neither a DEMO board preset (demoboard, demoboard-accel, demoboard-old) nor another "
                         "simulator's preset or settings file. " + cable_error;
            return nullptr;
        }
    }
    return std::make_unique<demoboard::DemoBoardSimulator>(board);
}

} // namespace varnok::sim
