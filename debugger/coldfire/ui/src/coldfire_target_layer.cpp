/*
 * Holds the part of the target layer that does not depend on one ColdFire command set: it makes
 * the debug information with ColdFire's register map and ELF options, and builds the windows and
 * GUI commands over the commands and core a derived class supplies. A derived class calls
 * make_windows() once those exist and drop_windows() before they go away. The window requests at
 * the end do nothing while there are no windows.
 */
#include "debugger/coldfire/ui/coldfire_target_layer.h"

#include "windows/coldfire/table_register_reader.h"
#include "session/target_commands/map_commands.h"
#include "session/target_commands/memory_commands.h"
#include "session/target_commands/modify_commands.h"
#include "windows/ui/windows.h"

namespace varnok::cfapp {

std::unique_ptr<ui::ProgramDebugInfo> make_coldfire_debug_info(ui::ShellServices& services, bool headless,
                                                               const std::filesystem::path& config_dir,
                                                               const std::filesystem::path& data_dir) {
    return std::make_unique<ui::ProgramDebugInfo>(
        services.loop, services.breakpoints, headless, config_dir, data_dir,
        ui::DebugInfoFamily{debuginfo::make_coldfire_register_map(), debuginfo::ElfReaderOptions::coldfire()});
}

// The debug information must outlive this layer, because drop_windows() still detaches things from
// it during destruction.
ColdFireTargetLayer::ColdFireTargetLayer(ui::ShellServices& services, ui::ProgramDebugInfo& debug_info,
                                         const debugger::TargetLayerOptions& options)
    : CableTargetLayer(services, options),
      debug_info_(debug_info),
      info_(debug_info.map(), debug_info.loader(), debug_info.store()) {}

ColdFireTargetLayer::~ColdFireTargetLayer() { drop_windows(); }

// Builds from the inside out: windows_ reads through registers_, map_gui_ takes modify_gui_, gui_
// takes map_gui_, and the windows' own commands take gui_. The returned display belongs to
// windows_, so it is valid only until drop_windows().
coldfire::CfRegisterDisplay& ColdFireTargetLayer::make_windows(coldfire::ColdFireCommandSet& commands,
                                                     coldfire::CfReadCache& cache, coldfire::ColdFireOperations& core,
                                                     std::size_t symbol_name_limit,
                                                     std::vector<std::string> register_file_prefixes) {
    attach_commands(commands);
    MapCommandHooks hooks;
    ui::ProgramDebugInfo* info = &debug_info_;
    hooks.set_source_path = [info](const std::string& path) { info->set_source_path(path); };
    hooks.show_source_buttons = [] { ui::MainWindow::show_source_level_buttons(); };
    registers_ = std::make_unique<coldfire::TableRegisterReader>(core);
    windows_ = std::make_unique<coldfire::ColdFireWindows>(
        coldfire::ColdFireWindowParts{commands, debug_info_.map(), debug_info_.loader(), cache, *registers_,
                                      core, &commands.debug_target(), symbol_name_limit,
                                      &commands.trace_ring(), std::move(register_file_prefixes)},
        services_.colors, options_.headless);
    modify_gui_ =
        std::make_unique<ModifyGuiCommands>(commands, windows_->memory_windows().modify_form(options_.headless));
    map_gui_ = std::make_unique<MapGuiCommands>(commands, debug_info_.map(), debug_info_.loader(), std::move(hooks),
                                                modify_gui_.get());
    gui_ = std::make_unique<TargetGuiCommands>(commands, map_gui_.get());
    window_commands_ = windows_->gui_commands(gui_.get());
    debug_info_.set_code_windows(&windows_->map_host());
    // Variables on the stack, in registers and in structures are read from this part.
    debug_info_.information().attach_target(&commands.debug_target());
    coldfire::ColdFireWindows* windows = windows_.get();
    // The hook holds a plain pointer to the windows, so it has to be cleared before they are
    // destroyed, or a later load would call into a dead object.
    debug_info_.loader().set_hooks({.symbol_lists = [windows](bool fill) { windows->symbol_lists_after_load(fill); }});
    return windows_->register_display();
}

// The first line makes a second call harmless, which matters because a derived destructor may call
// this before the base destructor does. The debug information is detached while the windows still
// exist; then the windows go before the reader they use, and the GUI commands go in the reverse of
// the order they were made.
void ColdFireTargetLayer::drop_windows() {
    if (!windows_) return;
    debug_info_.loader().set_hooks({});
    debug_info_.set_code_windows(nullptr);
    debug_info_.information().attach_target(nullptr);
    window_commands_ = nullptr;
    windows_.reset();
    registers_.reset();
    gui_.reset();
    map_gui_.reset();
    modify_gui_.reset();
}

// The address passed in is not used; the windows are only told to show the PC.
void ColdFireTargetLayer::show_cpu_pc(std::uint32_t) {
    if (windows_) windows_->cf_cpu_window_show_pc();
}

void ColdFireTargetLayer::trace_window_refresh() {
    if (windows_) windows_->trace_window_refresh();
}

void ColdFireTargetLayer::memory_window_apply_format(int window) {
    if (windows_) windows_->memory_window_apply_format(window);
}

void ColdFireTargetLayer::register_block_command(const std::string& pattern, std::uint32_t base, std::uint32_t mask) {
    if (windows_) windows_->register_block_command(pattern, base, mask);
}

}  // namespace varnok::cfapp
