#include "v234_target_setup.h"

#include <algorithm>
#include <iostream>

#include "debuginfo/readers/debug_information.h"
#include "debuginfo/register_map.h"
#include "probe/coldfire/v234_target.h"
#include "probe/interface/cable_stack.h"
#include "probe/interface/ui/connection_dialog_runner.h"
#include "session/coldfire/v234_command_set.h"
#include "session/settings/ini_access.h"
#include "session/target_commands/debug_info.h"
#include "session/ui/text_question.h"

namespace varnok::app {

namespace {

// The debug information of the program: the ColdFire register map and ELF flavour, its status
// lines in the session and its nested command lines through the command loop. Headless, the
// load-address question is answered Yes (what files from the GNU tools need).
class Cfv234DebugInfo final : public debuginfo::MapHost {
public:
    explicit Cfv234DebugInfo(CommandLoop& loop) : context_(loop.state()) {
        debuginfo::DebugInformationSetup setup;
        setup.registers = debuginfo::make_coldfire_register_map();
        setup.elf = debuginfo::ElfReaderOptions::coldfire();
        setup.host = this;
        setup.execute_command_line = [&loop](std::string_view line) { loop.execute_nested_command_line(line); };
        info_ = std::make_unique<debuginfo::DebugInformation>(context_, std::move(setup));
    }
    debuginfo::DebugInformation& info() { return *info_; }
    void set_breakpoint_rows(std::vector<std::string>) override {}

private:
    debuginfo::SessionDebugContext context_;
    std::unique_ptr<debuginfo::DebugInformation> info_;
};

class Cfv234TargetLayer final : public ui::TargetLayer, private coldfire::Cfv1SessionUi {
public:
    Cfv234TargetLayer(ui::ShellServices& services, const ui::ShellOptions& shell, const Cfv234SetupOptions& options)
        : services_(services),
          options_(options),
          cables_(cable_options(services)),
          runner_(make_connection_dialog_runner(cables_, options.headless, std::cerr, nullptr)),
          host_(services.loop),
          cable_(services.state.timer(), failure_, messages_, coldfire::V234Options::debugger().cable),
          layer_(cable_, coldfire::V234Options::debugger(), host_),
          debug_(services.loop),
          info_(debug_.info().map(), debug_.info().loader(), debug_.info().store()),
          commands_(services.loop, layer_, cables_, this, &info_, &services.windows) {
        (void)shell;
    }

    TargetCommandSet& target_commands() override { return commands_; }

    void startup_connect(ui::StartupContext& context) override {
        cables_.scan_and_load(desktop_file());
        const ConnectionSettings& s = cables_.settings();
        commands_.startup().selected_port = static_cast<int>(s.port);
        layer_.bdm.reset_delay_ms = static_cast<std::uint16_t>(std::clamp(s.reset_delay, 0, 0xFFFF));
        layer_.speeds.setting = static_cast<std::uint16_t>(std::clamp(s.pci_delay, 0, 0xFFFF));
        if (s.io_delay_cnt > 0) layer_.bdm.io_delay_count = static_cast<std::uint16_t>(s.io_delay_cnt);
        show_dialog_ = s.show_dialog;
        commands_.startup_connect(context.arguments);
        ConnectionSettings& kept = cables_.settings();
        kept.reset_delay = layer_.bdm.reset_delay_ms;
        kept.port = static_cast<PortNumber>(commands_.startup().selected_port);
        started_running_ = commands_.startup().started_running;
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

    // ---- the session UI ----
    ModalResult show_connection_dialog(int& port) override { return runner_->run(port); }
    bool connection_dialog_visible() const override { return runner_->visible(); }
    bool show_dialog_before_contacting() const override { return !options_.headless && show_dialog_; }
    void set_button_enabled(RunButton, bool) override {}
    void error_box(std::string_view text) override { services_.dialogs.message_box("Error", text); }
    std::optional<std::string> input_query(std::string_view caption, std::string_view prompt,
                                           std::size_t max_length) override {
        return ui::ask_text_line(options_.headless, std::cerr, nullptr, caption, prompt, max_length);
    }

    class Messages final : public coldfire::CableMessages {
    public:
        explicit Messages(StatusOutput& status) : status_(status) {}
        void status_line(std::string_view text) override { status_.write_status_line(text); }

    private:
        StatusOutput& status_;
    };

    ui::ShellServices services_;
    Cfv234SetupOptions options_;
    CableStack cables_;
    std::unique_ptr<ConnectionDialogRunner> runner_;
    coldfire::Cfv234LoopHost host_;
    // Until the command set takes the cable's link failures over.
    coldfire::FailExportOnLinkDown failure_;
    Messages messages_{services_.status};
    coldfire::CableLayer cable_;
    coldfire::Cfv234Target layer_;
    Cfv234DebugInfo debug_;
    MapFacadeDebugInfo info_;
    coldfire::Cfv234CommandSet commands_;
    bool show_dialog_ = false;
    bool started_running_ = false;
    bool connected_ = false;
};

}  // namespace

ProgramIdentity cfv234_program_identity() {
    return ProgramIdentity{
        .title = "ColdFire(R) Debugger",
        .version = "Version 1.70",
        .startup_title = "BREVIKCFW Debugger",
        .desktop_file = "cfzsetup.dsk",
        .settings_file = "BREVIKCFW234.DEF",
        .startup_macro = "startup.brevik",
        .about_purpose = "In-circuit debugger for ColdFire V2, V3 and V4 cores",
        .about_detail = "through the background debug interface.",
    };
}

std::unique_ptr<ui::TargetLayer> make_cfv234_target(ui::ShellServices& services, const ui::ShellOptions& shell,
                                                    const Cfv234SetupOptions& options) {
    return std::make_unique<Cfv234TargetLayer>(services, shell, options);
}

}  // namespace varnok::app
