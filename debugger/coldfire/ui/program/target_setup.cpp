/*
 * Builds the ColdFire V1 debugger's target layer by stacking a timer, a cable layer, a probe and a
 * command set, each constructed over the ones before it, and hands it out behind the general
 * ui::TargetLayer interface. The same object is the message sink of the cable and the host of the
 * probe, so their status lines and questions end up in the shell's services. Connection choices
 * travel through cables_.settings() into the probe's extension, and the reset delay in use travels
 * back when settings are kept.
 */
#include "target_setup.h"

#include <algorithm>

#include "base/timer.h"
#include "debugger/coldfire/ui/coldfire_target_layer.h"
#include "probe/coldfire/cable_layer.h"
#include "probe/coldfire/cfv1_probe.h"
#include "session/coldfire/command_set.h"

namespace varnok::cfapp {

namespace {

using coldfire::Cfv1CommandSet;
using coldfire::ColdFireWindows;

class Cfv1TargetLayer final : public ColdFireTargetLayer, private coldfire::Cfv1Host, private coldfire::CableMessages {
public:
    Cfv1TargetLayer(ui::ShellServices& services, ui::ProgramDebugInfo& debug_info, const TargetSetupOptions& options)
        : ColdFireTargetLayer(services, debug_info, options),
          timer_(services.state.clock()),
          cable_(timer_, until_commands_, *this),
          layer_(cable_, coldfire::Cfv1Options::debugger(), *this),
          commands_(services.loop, layer_, cables_, this, &info_, &services.windows) {
        // The windows are built in the body because they need commands_, its read cache and the
        // probe's core, which exist only after the initialiser list. The register display that
        // comes back is then given to the core, so that its register reads reach the CPU window.
        layer_.target().set_display(&make_windows(commands_, commands_.read_cache().cache(), layer_.target(),
                                                  coldfire::kV1SymbolNameLimit, {"CFV1"}));
        // The V1 form of the connection dialog and its keys; what it chose reaches the target
        // whenever it closes.
        cables_.settings() = settings_for(ConnectionFlavour::cfv1_debugger);
        runner_->closed = [this](ModalResult) { take_connection_settings(); };
        // It shows the reset delay in use (the command line's, where it gave one).
        runner_->opening = [this] { cables_.settings().reset_delay = static_cast<std::int32_t>(layer_.extension().reset_delay_ms()); };
    }

    // The windows refer to commands_ and layer_, which are members of this class and are already
    // gone when the base destructor runs. They are therefore dropped here, after the core has let
    // go of the display they own.
    ~Cfv1TargetLayer() override {
        layer_.target().set_display(nullptr);
        drop_windows();
    }

    // ---- ui::TargetLayer ----
    TargetCommandSet& target_commands() override { return commands_; }
    Cfv1CommandSet& commands() { return commands_; }

private:
    // Only the step option is taken from the argument; the connection values are read from
    // cables_.settings().
    void read_settings(const ConnectionSettings& stored) override {
        commands_.source_step_option = stored.show_hstep_assembly_details;
        take_connection_settings();
    }
    void keep_settings(ConnectionSettings& kept) override {
        // Read back from the probe rather than from the dialog's settings, so the delay really in
        // use is what gets stored. The divider is written only when startup gave one; otherwise
        // those two fields stay as they came.
        kept.reset_delay = static_cast<std::int32_t>(layer_.extension().reset_delay_ms());
        if (commands_.startup().divider_given) {
            kept.io_delay_cnt = static_cast<std::int32_t>(commands_.startup().io_delay_cnt);
            kept.io_delay_given = true;
        }
    }

    // The stored (or just chosen) reset delay, secure-erase permission and trim reference; the
    // command line's switches come after and win. (The BDM divider is measured at each
    // connection; only IO_DELAY_CNT on the command line fixes it.)
    void take_connection_settings() {
        const ConnectionSettings& s = cables_.settings();
        coldfire::Cfv1Extension& v1 = layer_.extension();
        // A negative delay becomes 0 before the cast; without the clamp, -1 would turn into
        // 4294967295 ms.
        v1.set_reset_delay_ms(static_cast<std::uint32_t>(std::max(s.reset_delay, 0)));
        v1.set_erase_allowed(s.erase_allowed);
        v1.set_trim_reference(s.trim_reference_hz, s.trim_override);
    }

    // ---- coldfire::Cfv1Host and coldfire::CableMessages: the layers' status lines ----
    void status_line(std::string_view text) override { services_.status.write_status_line(text); }
    void status_text(std::string_view text) override { services_.status.write_status_text(text); }
    bool ask_yes_no(std::string_view question) override {
        // Only result 1 counts as consent; any other result is a no.
        return ask_buttons(services_.dialogs, "Confirm", question, "&Yes", "&No", "", 2) == 1;
    }
    bool key_waiting() override {
        // Pending events are handled first, so that a key press still in the queue can set the
        // flag before it is read.
        services_.state.process_messages();
        return services_.state.key_waiting;
    }

    // Declaration order matters from here to commands_: each member takes references to earlier
    // ones, and destruction in reverse order removes the users before what they use.
    HiresTimer timer_;
    // Stands in until the command set makes itself the cable's failure policy.
    coldfire::FailExportOnLinkDown until_commands_;
    coldfire::CableLayer cable_;
    coldfire::Cfv1Probe layer_;
    Cfv1CommandSet commands_;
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
    return make_coldfire_debug_info(services, headless, config_dir, data_dir);
}

std::unique_ptr<ui::TargetLayer> make_cfv1_target(ui::ShellServices& services, ui::ProgramDebugInfo& debug_info,
                                                  const TargetSetupOptions& options) {
    return std::make_unique<Cfv1TargetLayer>(services, debug_info, options);
}

coldfire::ColdFireWindows* coldfire_windows(ui::TargetLayer& target) {
    auto* layer = dynamic_cast<ColdFireTargetLayer*>(&target);
    return layer ? &layer->coldfire_windows() : nullptr;
}

coldfire::Cfv1CommandSet* cfv1_commands(ui::TargetLayer& target) {
    // The cast names the V1 class itself, so a different ColdFireTargetLayer gives null here
    // although coldfire_windows() accepts it.
    auto* layer = dynamic_cast<Cfv1TargetLayer*>(&target);
    return layer ? &layer->commands() : nullptr;
}

}  // namespace varnok::cfapp
