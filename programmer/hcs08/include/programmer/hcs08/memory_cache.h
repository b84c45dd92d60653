#pragma once
// The programmer's memory reads and their cache are the same for every family: the HCS08
// engine uses those of programmer/common under their old names.
#include "programmer/common/programmer_memory.h"

namespace varnok::programmer::hcs08 {

using ::varnok::programmer::kOutsideModule;
using ::varnok::programmer::kUnreadable;
using ::varnok::programmer::ProgrammerMemory;

} // namespace varnok::programmer::hcs08
