/*
 * Adds a named true/false value unless the name exists, tested first, or the table has reached
 * capacity.
 */
#include "assembler/common/conditions.h"

namespace varnok::assembler {

Conditions::Define Conditions::define(const std::string& name, bool value, std::size_t capacity) {
    if (names_.count(name) != 0) return Define::duplicate;
    if (names_.size() >= capacity) return Define::full;
    names_.emplace(name, value);
    return Define::added;
}

}  // namespace varnok::assembler
