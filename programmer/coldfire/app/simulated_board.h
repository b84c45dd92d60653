#pragma once
// The simulated board $VARNOK_SIMULATOR names (cfv1, cfv234, or a settings file), put behind
// the platform's devices for the whole run.
#include <memory>
#include <string>

#include "platform/clock.h"
#include "sim/select/simulator_select.h"

namespace varnok::programmer::coldfire::app {

inline bool install_simulated_board(std::string& error) {
    static std::unique_ptr<sim::cable::BoardSimulator> board;
    board = sim::simulator_from_environment(system_clock(), &error);
    if (!error.empty()) return false;
    if (board) board->install();
    return true;
}

} // namespace varnok::programmer::coldfire::app
