/*
 * Building a board is left to cable::Simulator, while the settings-only lookup passes no error
 * string, so its caller cannot tell an unset variable from a bad value.
 */
#include "sim/select/simulator_select.h"

#include "select_setting.h"

namespace varnok::sim {

std::unique_ptr<cable::Simulator> hcs08_simulator_from_environment(Clock& clock, std::string* error) {
    return cable::Simulator::from_environment(clock, error);
}

std::optional<cable::SimulatorConfig> hcs08_simulator_config_from_environment() {
    const char* value = simulator_setting();
    if (!value)
        return std::nullopt;
    return cable::simulator_config(value, nullptr);
}

} // namespace varnok::sim
