#pragma once
// The chosen module and every access to it are the same for every family: the HCS08 engine
// uses the module access of programmer/common under its old names.
#include "programmer/common/module_access.h"

namespace varnok::programmer::hcs08 {

namespace table = ::varnok::programmer::table;
using ::varnok::programmer::ModuleAccess;
using ::varnok::programmer::ModuleDescription;
using ::varnok::programmer::UserFunction;

} // namespace varnok::programmer::hcs08
