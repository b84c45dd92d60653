#pragma once
// The ColdFire V1 target layer BrevikCFW runs with: the interface scan and the stored
// connection settings (the desktop file), the ColdFire cable layer and V1 background-debug
// layer over the port the settings or the command line choose, the connection dialog, the
// V1 target command set over them, and the ColdFire windows.
#include <memory>

#include "debugger/common/ui/cable_target_layer.h"
#include "windows/ui/debugger_shell.h"
#include "windows/ui/program_debug_info.h"

namespace varnok::coldfire {
class ColdFireWindows;
class Cfv1CommandSet;
}  // namespace varnok::coldfire

namespace varnok::cfapp {

// BrevikCFW's names and files.
ProgramIdentity program_identity();

// The debug information of a ColdFire program: the ColdFire register map and ELF flavour.
std::unique_ptr<ui::ProgramDebugInfo> make_debug_info(ui::ShellServices& services, bool headless,
                                                      const std::filesystem::path& config_dir,
                                                      const std::filesystem::path& data_dir);

using TargetSetupOptions = debugger::TargetLayerOptions;

std::unique_ptr<ui::TargetLayer> make_cfv1_target(ui::ShellServices& services, ui::ProgramDebugInfo& debug_info,
                                                  const TargetSetupOptions& options);

// The windows of a target layer either build made, and the command set of one make_cfv1_target
// made (for tests).
coldfire::ColdFireWindows* coldfire_windows(ui::TargetLayer& target);
coldfire::Cfv1CommandSet* cfv1_commands(ui::TargetLayer& target);

}  // namespace varnok::cfapp
