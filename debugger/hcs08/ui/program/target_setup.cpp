/*
 * Assembles the HCS08 target layer: one object that owns the probe, the link over it, the command
 * set and the windows, and forwards requests between them. Commands are built on the probe's
 * target operations and the link, while the private hook and session overrides carry news back to
 * the windows and services. The parts refer to one another, so the member order fixes both
 * construction and teardown. Connection settings pass through in both directions, with the reset
 * delay held in the command set's start-up options. Callers get the layer by its base type and use
 * the free functions to reach what is specific to HCS08.
 */
#include "target_setup.h"

#include <algorithm>

#include "debugger/hcs08/ui/hcs08_windows.h"
#include "probe/hcs08/hcs08_probe.h"
#include "probe/hcs08/hcs08_register_numbers.h"
#include "probe/interface/cable_stack.h"
#include "probe/interface/ui/qt_prompts.h"
#include "session/hcs08/bdm_link.h"
#include "session/hcs08/command_set.h"
#include "option_windows.h"

namespace varnok::app {

namespace {

class Hcs08TargetLayer final : public debugger::CableTargetLayer<hcs08::Hcs08SessionUi, hcs08::Hcs08CommandSet>,
                               private hcs08::bdm::DebuggerHooks {
public:
    // Members are built in the order they are declared below, whatever the order of this list. The
    // opener, the policy and the probe form a ring: opener_ is handed bdm_ before bdm_ is
    // constructed, so the opener's constructor must not use the probe yet. A new member has to be
    // declared after the ones its initializer uses.
    Hcs08TargetLayer(ui::ShellServices& services, DebugInfo& debug_info, const TargetSetupOptions& options)
        : CableTargetLayer(services, options),
          opener_(bdm_, cables_),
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
        attach_commands(commands_);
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
        setup.board = options.board;
        setup.connection_dialog_visible = [this] { return runner_->visible(); };
        setup.object_file_filter = [&debug_info] { return debug_info.loader().load_dialog_filter(); };
        // Notes the command set's own last file along with the one HLOADMAP loaded, so that
        // last_loaded_file can tell whether another load came later.
        setup.loaded_file = [this](const std::string& file) {
            hloadmap_file_ = file;
            hloadmap_over_ = commands_.last_loaded_file();
        };
        setup.modify_memory = windows_->memory_windows().modify_form(options.headless);
        options_windows_ =
            std::make_unique<OptionWindows>(services_, cables_, bdm_, commands_, debug_info, std::move(setup));
        // gui_ was built before options_windows_ existed, so the map, symbol and memory command
        // sets are chained on here.
        gui_.set_next(options_windows_->gui_commands());
        bdm_.cable().set_firmware_check([this](const FirmwareCheckRequest& r) { options_windows_->check_interface_firmware(r); });
        // The dialog shows the reset delay in use, and what it was closed with is used from the
        // next reset on and kept.
        runner_->opening = [this] { cables_.settings().reset_delay = commands_.startup().reset_delay_ms; };
        // The dialog's result is ignored, so the delay is taken over however the dialog was
        // closed.
        runner_->closed = [this](ModalResult) { use_reset_delay(cables_.settings().reset_delay); };
    }

    ~Hcs08TargetLayer() override {
        // power_prompt_ is declared last and so destroyed first; bdm_ must not keep a pointer to
        // it through the rest of the teardown.
        bdm_.set_power_prompt(nullptr);
        // The debug information belongs to the caller and may live on after this layer, so it has
        // to let go of the code windows and the target before they are destroyed.
        debug_info_.set_code_windows(nullptr);
        debug_info_.information().attach_target(nullptr);
    }

    // ---- ui::TargetLayer ----
    TargetCommandSet& target_commands() override { return commands_; }
    GuiCommandSet* gui_commands() override { return window_commands_; }
    ui::DebuggerWindows* windows() override { return windows_.get(); }
    hcs08::Hcs08Windows& hcs08_windows() { return *windows_; }
    PowerPrompt* installed_power_prompt() const { return bdm_.power_prompt(); }

    bool target_responding() const override { return bdm_.extension().clock_sync_ok(); }
    std::uint8_t read_bdcscr() override {
        // Without a connection the cable is not asked at all. Zero is also the answer when the
        // read fails, so it does not prove that the register was read.
        if (!connected_) return 0;
        return static_cast<std::uint8_t>(core_.read_debug_register(hcs08::hcs08_debug_register::kBdcscr).value_or(0));
    }
    std::string last_loaded_file() const override {
        // Whichever load came last: HLOADMAP's, or a HLOAD or LOADV after it.
        if (!hloadmap_file_.empty() && commands_.last_loaded_file() == hloadmap_over_) return hloadmap_file_;
        return commands_.last_loaded_file();
    }

private:
    void use_reset_delay(std::int32_t ms) {
        // Clamped before narrowing: 70000 becomes 65535, where a bare cast would give 4464, and -5
        // becomes 0. The link is then given the clamped value, so it and the start-up options
        // agree.
        commands_.startup().reset_delay_ms = static_cast<std::uint16_t>(std::clamp(ms, 0, 0xFFFF));
        link_.set_reset_delay(commands_.startup().reset_delay_ms);
    }
    void read_settings(const ConnectionSettings& stored) override {
        // Goes through use_reset_delay so that a stored value out of range is limited too.
        use_reset_delay(stored.reset_delay);
        bdm_.cable().set_power(hcs08::bdm::power_settings(stored));
        commands_.source_step_option = stored.show_hstep_assembly_details;
    }
    void keep_settings(ConnectionSettings& kept) override {
        const hcs08::StartupOptions& startup = commands_.startup();
        kept.reset_delay = startup.reset_delay_ms;
        // The kept delay count is replaced when the start-up options were given a divider;
        // otherwise the earlier one stays.
        if (startup.divider_given) {
            kept.io_delay_cnt = static_cast<std::int32_t>(startup.io_delay_cnt);
            kept.io_delay_given = true;
        }
    }

    // ---- hcs08::Hcs08SessionUi ----
    bool hot_sync_mode() const override { return runner_->last_result() == ModalResult::hotsync; }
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

    // ---- hcs08::bdm::DebuggerHooks ----
    void show_bdc_frequency(std::string_view text) override { services_.mcu_status.show_bdc_frequency(text); }
    void before_connect() override {
        // What was known of the target belongs to the earlier connection, so neither the stopped
        // flag nor the cached reads may carry over.
        commands_.target_stopped = false;
        commands_.invalidate_read_cache();
    }
    void refresh_mcu_status() override { services_.windows.refresh_mcu_status(); }
    std::optional<std::string> ask_text(std::string_view prompt, std::size_t max_length) override {
        return input_query("", prompt, max_length);
    }

    hcs08::bdm::ReleasingPortOpener opener_;
    hcs08::bdm::ReconnectPolicy policy_;
    hcs08::bdm::Hcs08Probe bdm_;
    std::unique_ptr<CableProbe> cable_probe_;
    // Refers into bdm_, so it must stay declared after it.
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
};

}  // namespace

PowerPrompt* installed_power_prompt(ui::TargetLayer& target) {
    // The layer's type sits in the unnamed namespace, so code outside has to come this way. For
    // another kind of target layer the answer is null.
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

// The layer keeps a reference to debug_info and calls it from its destructor, so debug_info must
// outlive the returned object.
std::unique_ptr<ui::TargetLayer> make_hcs08_target(ui::ShellServices& services, DebugInfo& debug_info,
                                                   const TargetSetupOptions& options) {
    return std::make_unique<Hcs08TargetLayer>(services, debug_info, options);
}

hcs08::Hcs08Windows* hcs08_windows(ui::TargetLayer& target) {
    auto* layer = dynamic_cast<Hcs08TargetLayer*>(&target);
    return layer ? &layer->hcs08_windows() : nullptr;
}

}  // namespace varnok::app
