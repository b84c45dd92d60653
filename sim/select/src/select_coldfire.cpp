/*
 * Hands the whole job to ColdFireSimulator::from_environment() and adds no check of its own.
 */
#include "sim/select/simulator_select.h"

#include "select_setting.h"

namespace varnok::sim {

std::unique_ptr<coldfire::ColdFireSimulator> coldfire_simulator_from_environment(Clock& clock, std::string* error) {
    return coldfire::ColdFireSimulator::from_environment(clock, error);
}

} // namespace varnok::sim
