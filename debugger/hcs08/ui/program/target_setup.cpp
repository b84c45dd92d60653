#include "target_setup.h"

#include <QInputDialog>

#include <algorithm>
#include <iostream>

#include "debugger/hcs08/ui/hcs08_windows.h"
#include "probe/hcs08/hcs08_probe.h"
#include "probe/hcs08/hcs08_register_numbers.h"
#include "probe/interface/cable_stack.h"
#include "probe/interface/ui/connection_dialog_runner.h"
#include "session/hcs08/bdm_link.h"
#include "session/hcs08/command_set.h"
#include "session/settings/ini_access.h"
#include "option_windows.h"
#include "power_cycle_prompt.h"

namespace varnok::app {

namespace {

class Hcs08TargetLayer final : public ui::TargetLayer, private hcs08::Hcs08SessionUi, private hcs08::bdm::DebuggerHooks {
public:
    Hcs08TargetLayer(ui::ShellServices& services, DebugInfo& debug_info, const TargetSetupOptions& options)
        : services_(services),
          options_(options),
          cables_(cable_options(services)),
          opener_(bdm_, cables_),
          runner_(make_connection_dialog_runner(cables_, options.headless, options.err ? *options.err : std::cerr,
                                                options.dialog_parent)),
          policy_(services.state, *runner_, opener_),
          bdm_(services.state, policy_),
          cable_probe_(bdm_.make_cable_probe([this] { return cables_.link_for_open_port(); })),
          core_(bdm_.target()),
          link_(bdm_, opener_),
          info_(debug_info.map(), debug_info.loader(), debug_info.store()),
          commands_(services.loop, core_, link_, this, &info_, &services.windows),
          gui_(commands_),
          debug_info_(debug_info),
          windows_(std::make_unique<hcs08::Hcs08Windows>(commands_, debug_info.map(), debug_info.loader(),
                                                             services.colors, options.headless)),
          window_commands_(windows_->gui_commands(&gui_)),
          power_prompt_(options.headless,
                        [status = &services.status](std::string_view line) { status->write_status_line(line); },
                        options.err) {
        debug_info_.set_code_windows(&windows_->map_host());
        // Variables on the stack, in registers and in structures are read from this target.
        debug_info_.information().attach_target(&commands_.debug_target());
        bdm_.set_debugger_hooks(this);
        bdm_.set_power_prompt(&power_prompt_);
        // The connection dialog shows what the cable on the open port really reports.
        runner_->set_probe(cable_probe_.get());
        // Whatever the packet layer still has queued goes out before the port closes.
        link_.set_close_hook([this] {
            bdm_.release_link();
            cables_.close_port();
        });
        OptionWindows::Setup setup;
        setup.headless = options.headless;
        setup.parent = options.dialog_parent;
        setup.connection_dialog_visible = [this] { return runner_->visible(); };
        setup.object_file_filter = [&debug_info] { return debug_info.loader().load_dialog_filter(); };
        setup.loaded_file = [this](const std::string& file) {
            hloadmap_file_ = file;
            hloadmap_over_ = commands_.last_loaded_file();
        };
        setup.modify_memory = windows_->memory_windows().modify_form(options.headless);
        options_windows_ =
            std::make_unique<OptionWindows>(services_, cables_, bdm_, commands_, debug_info, std::move(setup));
        gui_.set_next(options_windows_->gui_commands());
        bdm_.cable().set_firmware_check([this](const FirmwareCheckRequest& r) { options_windows_->check_interface_firmware(r); });
    }

    ~Hcs08TargetLayer() override {
        bdm_.set_power_prompt(nullptr);
        debug_info_.set_code_windows(nullptr);
        debug_info_.information().attach_target(nullptr);
    }

    // ---- ui::TargetLayer ----
    TargetCommandSet& target_commands() override { return commands_; }
    GuiCommandSet* gui_commands() override { return window_commands_; }
    ui::DebuggerWindows* windows() override { return windows_.get(); }
    hcs08::Hcs08Windows& hcs08_windows() { return *windows_; }
    hcs08::bdm::PowerPrompt* installed_power_prompt() const { return bdm_.power_prompt(); }

    void startup_connect(ui::StartupContext& context) override {
        cables_.scan_and_load(desktop_file());
        const ConnectionSettings& s = cables_.settings();
        hcs08::StartupOptions& startup = commands_.startup();
        startup.selected_port = s.port;
        startup.reset_delay_ms = static_cast<std::uint16_t>(std::clamp(s.reset_delay, 0, 0xFFFF));
        bdm_.cable().set_power(hcs08::bdm::power_settings(s));
        commands_.source_step_option = s.show_hstep_assembly_details;
        show_dialog_ = s.show_dialog;
        commands_.startup_connect(context.arguments);
        // What the command line chose is what the settings keep.
        ConnectionSettings& kept = cables_.settings();
        kept.reset_delay = startup.reset_delay_ms;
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
    std::uint8_t read_bdcscr() override {
        if (!connected_) return 0;
        return static_cast<std::uint8_t>(core_.read_debug_register(hcs08::hcs08_debug_register::kBdcscr).value_or(0));
    }
    std::string last_loaded_file() const override {
        // Whichever load came last: HLOADMAP's, or a HLOAD or LOADV after it.
        if (!hloadmap_file_.empty() && commands_.last_loaded_file() == hloadmap_over_) return hloadmap_file_;
        return commands_.last_loaded_file();
    }
    void target_shutdown() override {
        commands_.target_shutdown();
        if (connected_) cables_.save(desktop_file());
    }

private:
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

    // ---- hcs08::Hcs08SessionUi ----
    ModalResult show_connection_dialog(int& port_number) override { return runner_->run(port_number); }
    bool connection_dialog_visible() const override { return runner_->visible(); }
    void set_button_enabled(hcs08::RunButton button, bool enabled) override {
        services_.main_window.set_button_enabled(ui::run_button_tag(button), enabled);
    }
    bool show_dialog_before_contacting() const override { return !options_.headless && show_dialog_; }
    bool hot_sync_mode() const override { return runner_->last_result() == ModalResult::hotsync; }
    void show_target_voltage(std::string_view text) override { services_.mcu_status.show_target_voltage(text); }
    void error_box(std::string_view text) override { services_.dialogs.message_box("Error", text); }
    TerminalPort* terminal_port() override { return options_windows_->terminal_port(); }
    RemoteControl* remote_control() override { return options_windows_->remote_control(); }
    bool show_terminal_window(const std::function<bool()>& poll) override {
        return options_windows_->show_terminal_window(poll);
    }
    hcs08::Hcs08LoadDialog* load_dialog() override { return options_windows_->load_dialog(); }
    void show_cpu_pc(std::uint32_t) override { windows_->show_cpu_pc(); }
    void trace_window_refresh() override { windows_->trace_window_refresh(); }
    void show_bsa_setup() override { windows_->show_bsa_setup(); }
    void show_stack_window_modal() override { windows_->show_stack_window_modal(); }
    void memory_window_apply_format(int window) override { windows_->memory_window_apply_format(window); }
    void register_block_command(const std::string& pattern) override { windows_->register_block_command(pattern); }
    std::optional<std::string> input_query(std::string_view caption, std::string_view prompt,
                                           std::size_t max_length) override {
        if (options_.headless) return std::nullopt;
        bool ok = false;
        QString text = QInputDialog::getText(options_.dialog_parent, QString::fromStdString(std::string(caption)),
                                             QString::fromStdString(std::string(prompt)), QLineEdit::Normal, {}, &ok);
        if (!ok) return std::nullopt;
        return text.left(static_cast<qsizetype>(max_length)).toStdString();
    }

    // ---- hcs08::bdm::DebuggerHooks ----
    void show_bdc_frequency(std::string_view text) override { services_.mcu_status.show_bdc_frequency(text); }
    void before_connect() override {
        commands_.target_stopped = false;
        commands_.invalidate_read_cache();
    }
    void refresh_mcu_status() override { services_.windows.refresh_mcu_status(); }
    std::optional<std::string> ask_text(std::string_view prompt, std::size_t max_length) override {
        return input_query("", prompt, max_length);
    }

    // A copy: the shell hands its services over in a temporary.
    ui::ShellServices services_;
    TargetSetupOptions options_;
    CableStack cables_;
    hcs08::bdm::ReleasingPortOpener opener_;
    std::unique_ptr<ConnectionDialogRunner> runner_;
    hcs08::bdm::ReconnectPolicy policy_;
    hcs08::bdm::Hcs08Probe bdm_;
    std::unique_ptr<CableProbe> cable_probe_;
    TargetOperations& core_;
    hcs08::Hcs08BdmLink link_;
    hcs08::MapFacadeDebugInfo info_;
    hcs08::Hcs08CommandSet commands_;
    hcs08::Hcs08GuiCommands gui_;
    std::unique_ptr<OptionWindows> options_windows_;
    std::string hloadmap_file_;  // the last file HLOADMAP loaded
    std::string hloadmap_over_;  // the download group's last file then
    DebugInfo& debug_info_;
    // After the command set, which they show.
    std::unique_ptr<hcs08::Hcs08Windows> windows_;
    GuiCommandSet* window_commands_;
    PowerCyclePrompt power_prompt_;
    bool show_dialog_ = false;
    bool started_running_ = false;
    bool connected_ = false;
};

}  // namespace

hcs08::bdm::PowerPrompt* installed_power_prompt(ui::TargetLayer& target) {
    auto* layer = dynamic_cast<Hcs08TargetLayer*>(&target);
    return layer ? layer->installed_power_prompt() : nullptr;
}

ProgramIdentity program_identity() {
    return ProgramIdentity{
        .title = "BREVIKHCS08 - HCS08 In-Circuit Debugger",
        .version = "Version 1.46",
        .startup_title = "BREVIK08Z - 68HCS08 Debugger",
        .desktop_file = "BREVIKHCS08.dsk",
        .settings_file = "BREVIKHCS08.DEF",
        .startup_macro = "startup.brevik",
        .about_purpose = "In-circuit debugger for HCS08 microcontrollers",
        .about_detail = "through the background debug interface.",
    };
}

std::unique_ptr<ui::TargetLayer> make_hcs08_target(ui::ShellServices& services, DebugInfo& debug_info,
                                                   const TargetSetupOptions& options) {
    return std::make_unique<Hcs08TargetLayer>(services, debug_info, options);
}

hcs08::Hcs08Windows* hcs08_windows(ui::TargetLayer& target) {
    auto* layer = dynamic_cast<Hcs08TargetLayer*>(&target);
    return layer ? &layer->hcs08_windows() : nullptr;
}

}  // namespace varnok::app
