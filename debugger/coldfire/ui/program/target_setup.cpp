#include "target_setup.h"

#include <QInputDialog>

#include <algorithm>
#include <iostream>

#include "base/timer.h"
#include "debugger/coldfire/ui/coldfire_windows.h"
#include "debugger/coldfire/windows/session_adapters.h"
#include "probe/coldfire/cable_layer.h"
#include "probe/coldfire/cfv1_target.h"
#include "probe/interface/cable_stack.h"
#include "probe/interface/ui/connection_dialog_runner.h"
#include "session/coldfire/command_set.h"
#include "session/settings/ini_access.h"
#include "session/target_commands/debug_info.h"
#include "session/target_commands/map_commands.h"
#include "session/target_commands/modify_commands.h"

namespace varnok::cfapp {

namespace {

using coldfire::Cfv1CommandSet;
using coldfire::ColdFireWindows;

class Cfv1TargetLayer final : public ui::TargetLayer,
                              private coldfire::Cfv1SessionUi,
                              private coldfire::Cfv1Host,
                              private coldfire::CableMessages {
public:
    Cfv1TargetLayer(ui::ShellServices& services, ui::ProgramDebugInfo& debug_info, const TargetSetupOptions& options)
        : services_(services),
          options_(options),
          cables_(cable_options(services)),
          runner_(make_connection_dialog_runner(cables_, options.headless, options.err ? *options.err : std::cerr,
                                                options.dialog_parent)),
          timer_(services.state.clock()),
          cable_(timer_, until_commands_, *this),
          target_(cable_, coldfire::Cfv1Options::debugger(), *this),
          info_(debug_info.map(), debug_info.loader(), debug_info.store()),
          commands_(services.loop, target_, cables_, this, &info_, &services.windows),
          modify_gui_(commands_),
          map_gui_(commands_, debug_info.map(), debug_info.loader(), map_hooks(debug_info), &modify_gui_),
          gui_(commands_, &map_gui_),
          debug_info_(debug_info),
          registers_(target_),
          windows_(std::make_unique<ColdFireWindows>(
              coldfire::ColdFireWindowParts{commands_, debug_info.map(), debug_info.loader(),
                                            commands_.read_cache().cache(), registers_,
                                            target_.settings.no_ints_during_step, &commands_.debug_target()},
              services.colors, options.headless)),
          window_commands_(windows_->gui_commands(&gui_)) {
        target_.set_display(&windows_->register_display());
        debug_info_.set_code_windows(&windows_->map_host());
        debug_info_.set_breakpoint_table(&commands_.breakpoints());
        // Variables on the stack, in registers and in structures are read from this part.
        debug_info_.information().attach_target(&commands_.debug_target());
        debug_info_.loader().set_hooks(
            {.symbol_lists = [this](bool fill) { windows_->symbol_lists_after_load(fill); }});
    }

    ~Cfv1TargetLayer() override {
        debug_info_.loader().set_hooks({});
        debug_info_.set_code_windows(nullptr);
        debug_info_.set_breakpoint_table(nullptr);
        debug_info_.information().attach_target(nullptr);
        target_.set_display(nullptr);
    }

    // ---- ui::TargetLayer ----
    TargetCommandSet& target_commands() override { return commands_; }
    GuiCommandSet* gui_commands() override { return window_commands_; }
    ui::DebuggerWindows* windows() override { return windows_.get(); }
    ColdFireWindows& coldfire_windows() { return *windows_; }
    Cfv1CommandSet& commands() { return commands_; }

    void startup_connect(ui::StartupContext& context) override {
        cables_.scan_and_load(desktop_file());
        const ConnectionSettings& s = cables_.settings();
        coldfire::Cfv1StartupOptions& startup = commands_.startup();
        startup.selected_port = s.port;
        commands_.source_step_option = s.show_hstep_assembly_details;
        show_dialog_ = s.show_dialog;
        commands_.startup_connect(context.arguments);
        // What the command line chose is what the settings keep.
        ConnectionSettings& kept = cables_.settings();
        if (startup.divider_given) {
            kept.io_delay_cnt = static_cast<std::int32_t>(startup.io_delay_cnt);
            kept.io_delay_given = true;
        }
        started_running_ = startup.started_running;
        connected_ = true;
    }
    void run_command_line_file(CommandLoop&) override { commands_.run_command_line_file(); }
    bool started_running() const override { return started_running_; }
    void target_poll() override { commands_.target_poll(); }
    bool target_running() const override { return services_.state.target_running; }
    std::string last_loaded_file() const override { return commands_.last_loaded_file(); }
    void target_shutdown() override {
        commands_.target_shutdown();
        if (connected_) cables_.save(desktop_file());
        cables_.close_port();
    }

private:
    static MapCommandHooks map_hooks(ui::ProgramDebugInfo& debug_info) {
        MapCommandHooks hooks;
        hooks.set_source_path = [&debug_info](const std::string& path) { debug_info.set_source_path(path); };
        return hooks;
    }
    static CableStackOptions cable_options(ui::ShellServices& services) {
        CableStackOptions o;
        o.clock = &services.state.clock();
        o.config_dir = services.state.program_directory;
        StatusOutput* status = &services.status;
        o.status = [status](std::string_view line) { status->write_status_line(line); };
        return o;
    }
    std::filesystem::path desktop_file() const {
        return IniAccess(services_.state).write_path(services_.state.desktop_file_name);
    }

    // ---- coldfire::Cfv1SessionUi ----
    ModalResult show_connection_dialog(int& port_number) override { return runner_->run(port_number); }
    bool connection_dialog_visible() const override { return runner_->visible(); }
    bool show_dialog_before_contacting() const override { return !options_.headless && show_dialog_; }
    void connected() override { runner_->connected(); }
    void set_button_enabled(RunButton button, bool enabled) override {
        services_.main_window.set_button_enabled(ui::run_button_tag(button), enabled);
    }
    void show_target_voltage(std::string_view text) override { services_.mcu_status.show_target_voltage(text); }
    void error_box(std::string_view text) override { services_.dialogs.message_box("Error", text); }
    void show_cpu_pc(std::uint32_t) override { windows_->cf_cpu_window_show_pc(); }
    void memory_window_apply_format(int window) override { windows_->memory_window_apply_format(window); }
    using coldfire::Cfv1SessionUi::register_block_command;
    void register_block_command(const std::string& pattern, std::uint32_t base, std::uint32_t mask) override {
        windows_->register_block_command(pattern, base, mask);
    }
    std::optional<std::string> input_query(std::string_view caption, std::string_view prompt,
                                           std::size_t max_length) override {
        if (options_.headless) return std::nullopt;
        bool ok = false;
        QString text = QInputDialog::getText(options_.dialog_parent, QString::fromStdString(std::string(caption)),
                                             QString::fromStdString(std::string(prompt)), QLineEdit::Normal, {}, &ok);
        if (!ok) return std::nullopt;
        return text.left(static_cast<qsizetype>(max_length)).toStdString();
    }

    // ---- coldfire::Cfv1Host and coldfire::CableMessages: the layers' status lines ----
    void status_line(std::string_view text) override { services_.status.write_status_line(text); }
    void status_text(std::string_view text) override { services_.status.write_status_text(text); }
    bool ask_yes_no(std::string_view question) override {
        return ask_buttons(services_.dialogs, "Confirm", question, "&Yes", "&No", "", 2) == 1;
    }
    bool key_waiting() override {
        services_.state.process_messages();
        return services_.state.key_waiting;
    }

    // A copy: the shell hands its services over in a temporary.
    ui::ShellServices services_;
    TargetSetupOptions options_;
    CableStack cables_;
    std::unique_ptr<ConnectionDialogRunner> runner_;
    HiresTimer timer_;
    // Stands in until the command set makes itself the cable's failure policy.
    coldfire::FailExportOnLinkDown until_commands_;
    coldfire::CableLayer cable_;
    coldfire::Cfv1Target target_;
    MapFacadeDebugInfo info_;
    Cfv1CommandSet commands_;
    // The window commands' chain: the command set's own, then EVAL and the symbols, then MM.
    ModifyGuiCommands modify_gui_;
    MapGuiCommands map_gui_;
    coldfire::Cfv1GuiCommands gui_;
    ui::ProgramDebugInfo& debug_info_;
    coldfire::Cfv1RegisterReader registers_;
    // After the command set, which they show.
    std::unique_ptr<ColdFireWindows> windows_;
    GuiCommandSet* window_commands_;
    bool show_dialog_ = false;
    bool started_running_ = false;
    bool connected_ = false;
};

}  // namespace

ProgramIdentity program_identity() {
    return ProgramIdentity{
        .title = "ColdFire(R) Debugger",
        .version = "Version 1.01",
        .startup_title = "BREVIKCFW Debugger",
        .desktop_file = "cfzsetup.dsk",
        .settings_file = "BREVIKCFW.DEF",
        .startup_macro = "startup.brevik",
        .about_purpose = "In-circuit debugger for ColdFire V1 microcontrollers",
        .about_detail = "through the one-wire background debug interface.",
    };
}

std::unique_ptr<ui::ProgramDebugInfo> make_debug_info(ui::ShellServices& services, bool headless,
                                                      const std::filesystem::path& config_dir,
                                                      const std::filesystem::path& data_dir) {
    return std::make_unique<ui::ProgramDebugInfo>(
        services.loop, services.breakpoints, headless, config_dir, data_dir,
        ui::DebugInfoFamily{debuginfo::make_coldfire_register_map(), debuginfo::ElfReaderOptions::coldfire()});
}

std::unique_ptr<ui::TargetLayer> make_cfv1_target(ui::ShellServices& services, ui::ProgramDebugInfo& debug_info,
                                                  const TargetSetupOptions& options) {
    return std::make_unique<Cfv1TargetLayer>(services, debug_info, options);
}

coldfire::ColdFireWindows* coldfire_windows(ui::TargetLayer& target) {
    auto* layer = dynamic_cast<Cfv1TargetLayer*>(&target);
    return layer ? &layer->coldfire_windows() : nullptr;
}

coldfire::Cfv1CommandSet* cfv1_commands(ui::TargetLayer& target) {
    auto* layer = dynamic_cast<Cfv1TargetLayer*>(&target);
    return layer ? &layer->commands() : nullptr;
}

}  // namespace varnok::cfapp
