#pragma once
// The ColdFire V2/V3/V4 target layer BrevikCFW runs with when V234 is on its command line: the
// interface scan and the stored connection settings (cfzsetup.dsk), the V2/V3/V4 packet layer in
// its debugger form over the cable stack, the connection dialog, the V2/V3/V4 command set, and
// the ColdFire windows the V1 build has, over this build's core.
#include <memory>

#include "debugger/common/ui/cable_target_layer.h"
#include "windows/ui/debugger_shell.h"
#include "windows/ui/program_debug_info.h"

namespace varnok::coldfire {
class Cfv234CommandSet;
}

namespace varnok::app {

ProgramIdentity cfv234_program_identity();

using Cfv234SetupOptions = debugger::TargetLayerOptions;

// `debug_info` is the ColdFire program's (cfapp::make_debug_info) and outlives the layer.
std::unique_ptr<ui::TargetLayer> make_cfv234_target(ui::ShellServices& services, ui::ProgramDebugInfo& debug_info,
                                                    const Cfv234SetupOptions& options);

// The command set of a target layer make_cfv234_target made (for tests).
coldfire::Cfv234CommandSet* cfv234_commands(ui::TargetLayer& target);

}  // namespace varnok::app
