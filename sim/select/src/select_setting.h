#pragma once
#include <cstdlib>

namespace varnok::sim {

// $VARNOK_SIMULATOR, or null when it is unset or empty.
inline const char* simulator_setting() {
    const char* value = std::getenv("VARNOK_SIMULATOR");
    return value && *value ? value : nullptr;
}

} // namespace varnok::sim
