#include "debugger/coldfire/ui/coldfire_target_layer.h"

#include <iostream>

#include "debugger/coldfire/windows/table_register_reader.h"
#include "probe/interface/ui/connection_dialog_runner.h"
#include "session/settings/ini_access.h"
#include "session/target_commands/map_commands.h"
#include "session/target_commands/memory_commands.h"
#include "session/target_commands/modify_commands.h"
#include "session/ui/text_question.h"
#include "session/ui/windows.h"

namespace varnok::cfapp {

namespace {

CableStackOptions cable_options(ui::ShellServices& services) {
    CableStackOptions o;
    o.clock = &services.state.clock();
    o.config_dir = services.state.program_directory;
    StatusOutput* status = &services.status;
    o.status = [status](std::string_view line) { status->write_status_line(line); };
    return o;
}

}  // namespace

std::unique_ptr<ui::ProgramDebugInfo> make_coldfire_debug_info(ui::ShellServices& services, bool headless,
                                                               const std::filesystem::path& config_dir,
                                                               const std::filesystem::path& data_dir) {
    return std::make_unique<ui::ProgramDebugInfo>(
        services.loop, services.breakpoints, headless, config_dir, data_dir,
        ui::DebugInfoFamily{debuginfo::make_coldfire_register_map(), debuginfo::ElfReaderOptions::coldfire()});
}

ColdFireTargetLayer::ColdFireTargetLayer(ui::ShellServices& services, ui::ProgramDebugInfo& debug_info,
                                         const ColdFireLayerOptions& options)
    : services_(services),
      options_(options),
      cables_(cable_options(services)),
      runner_(make_connection_dialog_runner(cables_, options.headless, options.err ? *options.err : std::cerr,
                                            options.dialog_parent)),
      debug_info_(debug_info),
      info_(debug_info.map(), debug_info.loader(), debug_info.store()) {}

ColdFireTargetLayer::~ColdFireTargetLayer() { drop_windows(); }

coldfire::CfRegisterDisplay& ColdFireTargetLayer::make_windows(coldfire::ColdFireCommandSet& commands,
                                                     coldfire::CfReadCache& cache, coldfire::ColdFireOperations& core,
                                                     std::size_t symbol_name_limit) {
    MapCommandHooks hooks;
    ui::ProgramDebugInfo* info = &debug_info_;
    hooks.set_source_path = [info](const std::string& path) { info->set_source_path(path); };
    hooks.show_source_buttons = [] { ui::MainWindow::show_source_level_buttons(); };
    registers_ = std::make_unique<coldfire::TableRegisterReader>(core);
    windows_ = std::make_unique<coldfire::ColdFireWindows>(
        coldfire::ColdFireWindowParts{commands, debug_info_.map(), debug_info_.loader(), cache, *registers_,
                                      core, &commands.debug_target(), symbol_name_limit,
                                      &commands.trace_ring()},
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
    debug_info_.loader().set_hooks({.symbol_lists = [windows](bool fill) { windows->symbol_lists_after_load(fill); }});
    return windows_->register_display();
}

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

std::filesystem::path ColdFireTargetLayer::desktop_file() const {
    return IniAccess(services_.state).write_path(services_.state.desktop_file_name);
}

void ColdFireTargetLayer::save_and_close() {
    if (connected_) cables_.save(desktop_file());
    cables_.close_port();
}

void ColdFireTargetLayer::set_button_enabled(RunButton button, bool enabled) {
    services_.main_window.set_button_enabled(ui::run_button_tag(button), enabled);
}

void ColdFireTargetLayer::show_target_voltage(std::string_view text) { services_.mcu_status.show_target_voltage(text); }

void ColdFireTargetLayer::error_box(std::string_view text) { services_.dialogs.message_box("Error", text); }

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

std::optional<std::string> ColdFireTargetLayer::input_query(std::string_view caption, std::string_view prompt,
                                                            std::size_t max_length) {
    return ui::ask_text_line(options_.headless, options_.err ? *options_.err : std::cerr, options_.dialog_parent,
                             caption, prompt, max_length);
}

}  // namespace varnok::cfapp
