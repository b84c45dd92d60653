#pragma once
// The HCS08 target layer the program runs with: the interface scan and the stored connection
// settings, the port the settings or the command line choose, the background-debug packet
// layer with the reconnect policy and the connection dialog, and the HCS08 target command set
// over it with its window commands.
#include <memory>

#include "debug_info.h"
#include "debugger/common/ui/cable_target_layer.h"
#include "windows/ui/debugger_shell.h"

namespace varnok {
class PowerPrompt;
}
namespace varnok::hcs08 {
class Hcs08Windows;
}

namespace varnok::app {

// BrevikHCS08's names and files.
ProgramIdentity program_identity();

using TargetSetupOptions = debugger::TargetLayerOptions;

std::unique_ptr<ui::TargetLayer> make_hcs08_target(ui::ShellServices& services, DebugInfo& debug_info,
                                                   const TargetSetupOptions& options);

// The program's code, CPU, line assembler, trace and debug module windows of a target layer
// make_hcs08_target made (for the program's screenshot and for tests).
hcs08::Hcs08Windows* hcs08_windows(ui::TargetLayer& target);
// The prompt the connection asks when the target must be power-cycled.
PowerPrompt* installed_power_prompt(ui::TargetLayer& target);

}  // namespace varnok::app
