/*
 * Works out the board family first, then passes the clock and error string to that family's own
 * factory. Any family other than hcs08 goes to the ColdFire simulator.
 */
#include "sim/select/simulator_select.h"

#include "select_setting.h"

namespace varnok::sim {

std::unique_ptr<cable::BoardSimulator> simulator_from_environment(Clock& clock, std::string* error) {
    const char* value = simulator_setting();
    if (!value)
        return nullptr;
    const auto family = cable::simulator_family(value, error);
    if (!family)
        return nullptr;
    if (*family == cable::SimulatorFamily::hcs08)
        return cable::Simulator::from_environment(clock, error);
    return coldfire::ColdFireSimulator::from_environment(clock, error);
}

} // namespace varnok::sim
