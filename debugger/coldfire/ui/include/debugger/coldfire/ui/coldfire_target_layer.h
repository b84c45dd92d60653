#pragma once
// What BrevikCFW's two builds (ColdFire V1, and V2/V3/V4) share around their command sets: the
// debug information of a ColdFire program, the interface scan and stored connection settings,
// the connection dialog, the session UI over the shell's services (run buttons, error boxes,
// the input box, the CPU window's PC), and the ColdFire windows with their chain of window
// commands (the command set's own, EVAL and the symbols, MM, then ASM, SHOWCODE, MD, VAR and
// the rest), which reach the core's registers through its target operation table.
//
// A build's layer derives from it, makes its cable, core and command set (handing the command
// set this as its session UI), then calls make_windows(); its destructor calls
// drop_windows() before its own members go.
#include <QWidget>

#include <filesystem>
#include <iosfwd>
#include <memory>

#include "debugger/coldfire/ui/coldfire_windows.h"
#include "probe/interface/cable_stack.h"
#include "probe/interface/connection_dialog_runner.h"
#include "probe/interface/debug_target.h"
#include "session/coldfire/coldfire_command_set.h"
#include "session/target_commands/debug_info.h"
#include "session/ui/debugger_shell.h"
#include "session/ui/program_debug_info.h"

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

struct ColdFireLayerOptions {
    bool headless = false;
    std::ostream* err = nullptr;  // the console dialog's stream (default std::cerr)
    QWidget* dialog_parent = nullptr;
};

class ColdFireTargetLayer : public ui::TargetLayer, protected coldfire::Cfv1SessionUi {
public:
    ~ColdFireTargetLayer() override;

    GuiCommandSet* gui_commands() override { return window_commands_; }
    ui::DebuggerWindows* windows() override { return windows_.get(); }
    coldfire::ColdFireWindows& coldfire_windows() { return *windows_; }

protected:
    ColdFireTargetLayer(ui::ShellServices& services, ui::ProgramDebugInfo& debug_info,
                        const ColdFireLayerOptions& options);

    // The windows over the build's command set, read cache and core (whose "No INTs during step"
    // option the CPU window mirrors). Returns the register display the core's own register
    // reads write into.
    coldfire::CfRegisterDisplay& make_windows(coldfire::ColdFireCommandSet& commands, coldfire::CfReadCache& cache,
                                    coldfire::ColdFireOperations& core, std::size_t symbol_name_limit);
    // The windows and their hooks go (before the command set they show).
    void drop_windows();

    std::filesystem::path desktop_file() const;
    // Saves the connection settings when a connection was made, and closes the port.
    void save_and_close();

    // ---- coldfire::Cfv1SessionUi ----
    ModalResult show_connection_dialog(int& port_number) override { return runner_->run(port_number); }
    bool connection_dialog_visible() const override { return runner_->visible(); }
    bool show_dialog_before_contacting() const override { return !options_.headless && show_dialog_; }
    void connected() override { runner_->connected(); }
    void set_button_enabled(RunButton button, bool enabled) override;
    void show_target_voltage(std::string_view text) override;
    void error_box(std::string_view text) override;
    void show_cpu_pc(std::uint32_t) override;
    void trace_window_refresh() override;
    void memory_window_apply_format(int window) override;
    using coldfire::Cfv1SessionUi::register_block_command;
    void register_block_command(const std::string& pattern, std::uint32_t base, std::uint32_t mask) override;
    std::optional<std::string> input_query(std::string_view caption, std::string_view prompt,
                                           std::size_t max_length) override;

    // A copy: the shell hands its services over in a temporary.
    ui::ShellServices services_;
    ColdFireLayerOptions options_;
    CableStack cables_;
    std::unique_ptr<ConnectionDialogRunner> runner_;
    ui::ProgramDebugInfo& debug_info_;
    MapFacadeDebugInfo info_;
    bool show_dialog_ = false;
    bool started_running_ = false;
    bool connected_ = false;

private:
    std::unique_ptr<ModifyGuiCommands> modify_gui_;
    std::unique_ptr<MapGuiCommands> map_gui_;
    std::unique_ptr<TargetGuiCommands> gui_;
    std::unique_ptr<coldfire::TableRegisterReader> registers_;
    std::unique_ptr<coldfire::ColdFireWindows> windows_;
    GuiCommandSet* window_commands_ = nullptr;
};

}  // namespace varnok::cfapp
