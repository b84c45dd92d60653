#pragma once
// The simulated board $VARNOK_SIMULATOR names (cfv1, cfv234, or a settings file), put behind
// the platform's devices for the whole run; at the end its memory goes to VARNOK_SIM_MEMORY,
// so that what was programmed can be handed to the debugger (VARNOK_SIM_FLASH).
#include <memory>
#include <string>

#include "platform/clock.h"
#include "programmer/common/ui/program_main.h"
#include "sim/select/simulator_select.h"

namespace varnok::programmer::coldfire::app {

inline std::unique_ptr<sim::cable::BoardSimulator>& simulated_board() {
    static std::unique_ptr<sim::cable::BoardSimulator> board;
    return board;
}

inline bool install_simulated_board(std::string& error) {
    simulated_board() = sim::simulator_from_environment(system_clock(), &error);
    if (!error.empty()) return false;
    if (simulated_board()) simulated_board()->install();
    return true;
}

inline bool finish_simulated_board(std::string& error) {
    return !simulated_board() || simulated_board()->finish(error);
}

inline void use_simulated_board(programmer::ui::ProgramMain& program) {
    program.install_simulator = install_simulated_board;
    program.finish_simulator = finish_simulated_board;
}

} // namespace varnok::programmer::coldfire::app
