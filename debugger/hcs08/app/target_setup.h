#pragma once
// The HCS08 target layer the program runs with: the HCS08 target command set when it is
// built in, else the stand-in that answers every target command as not available.
#include <memory>

#include "debug_info.h"
#include "session/ui/debugger_shell.h"

namespace varnok::app {

std::unique_ptr<ui::TargetLayer> make_hcs08_target(ui::ShellServices& services, DebugInfo& debug_info);

} // namespace varnok::app
