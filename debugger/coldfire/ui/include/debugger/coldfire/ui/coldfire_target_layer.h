#pragma once
// What BrevikCFW's two builds (ColdFire V1, and V2/V3/V4) share around their command sets: the
// debug information of a ColdFire program, the interface scan and stored connection settings,
// the connection dialog, the session UI over the shell's services (run buttons, error boxes,
// the input box, the CPU window's PC), and the ColdFire windows with their chain of window
// commands (the command set's own, EVAL and the symbols, MM, then ASM, SHOWCODE, MD, VAR and
// the rest), which reach the core's registers through its target operation table.
//
// A build's layer derives from it, makes its cable, core and command set (handing the command
// set this as its session UI), attaches the command set, then calls make_windows(); its
// destructor calls drop_windows() before its own members go.
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "debugger/coldfire/ui/coldfire_windows.h"
#include "debugger/common/ui/cable_target_layer.h"
#include "probe/interface/debug_target.h"
#include "session/coldfire/coldfire_command_set.h"
#include "session/target_commands/debug_info.h"
#include "windows/ui/debugger_shell.h"
#include "windows/ui/program_debug_info.h"

namespace varnok {
class ModifyGuiCommands;
class MapGuiCommands;
class TargetGuiCommands;
}  // namespace varnok

namespace varnok::coldfire {
class TableRegisterReader;
}

namespace varnok::cfapp {

// The debug information of a ColdFire program: the ColdFire register map and ELF flavour,
// IEEE695.INI from the config folder or the shipped data.
std::unique_ptr<ui::ProgramDebugInfo> make_coldfire_debug_info(ui::ShellServices& services, bool headless,
                                                               const std::filesystem::path& config_dir,
                                                               const std::filesystem::path& data_dir);

class ColdFireTargetLayer
    : public debugger::CableTargetLayer<coldfire::Cfv1SessionUi, coldfire::ColdFireCommandSet> {
public:
    ~ColdFireTargetLayer() override;

    GuiCommandSet* gui_commands() override { return window_commands_; }
    ui::DebuggerWindows* windows() override { return windows_.get(); }
    coldfire::ColdFireWindows& coldfire_windows() { return *windows_; }

protected:
    ColdFireTargetLayer(ui::ShellServices& services, ui::ProgramDebugInfo& debug_info,
                        const debugger::TargetLayerOptions& options);

    // The windows over the build's command set, read cache and core (whose "No INTs during step"
    // option the CPU window mirrors). The command set is the one the layer's start-up, poll and
    // shut-down use from then on. Returns the register display the core's own register reads
    // write into.
    coldfire::CfRegisterDisplay& make_windows(coldfire::ColdFireCommandSet& commands, coldfire::CfReadCache& cache,
                                    coldfire::ColdFireOperations& core, std::size_t symbol_name_limit,
                                    std::vector<std::string> register_file_prefixes);
    // The windows and their hooks go (before the command set they show).
    void drop_windows();

    // ---- coldfire::Cfv1SessionUi ----
    void connected() override { runner_->connected(); }
    void show_cpu_pc(std::uint32_t) override;
    void trace_window_refresh() override;
    void memory_window_apply_format(int window) override;
    using coldfire::Cfv1SessionUi::register_block_command;
    void register_block_command(const std::string& pattern, std::uint32_t base, std::uint32_t mask) override;

    ui::ProgramDebugInfo& debug_info_;
    MapFacadeDebugInfo info_;

private:
    std::unique_ptr<ModifyGuiCommands> modify_gui_;
    std::unique_ptr<MapGuiCommands> map_gui_;
    std::unique_ptr<TargetGuiCommands> gui_;
    std::unique_ptr<coldfire::TableRegisterReader> registers_;
    std::unique_ptr<coldfire::ColdFireWindows> windows_;
    GuiCommandSet* window_commands_ = nullptr;
};

}  // namespace varnok::cfapp
