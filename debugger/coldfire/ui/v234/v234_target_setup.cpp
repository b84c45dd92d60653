/*
 * Builds the target side of the debugger for ColdFire V2, V3 and V4 as a stack: cable layer, probe
 * layer, command set, with the windows and connection dialog attached. Settings pass both ways
 * through cables_.settings(): stored or chosen values are pushed into the probe's extension, and
 * the reset delay and port in use are written back for saving. Callers see a plain
 * ui::TargetLayer, from which cfv234_commands recovers the command set.
 */
#include "v234_target_setup.h"

#include <algorithm>

#include "debugger/coldfire/ui/coldfire_target_layer.h"
#include "probe/coldfire/v234_probe.h"
#include "session/coldfire/v234_command_set.h"

namespace varnok::app {

namespace {

class Cfv234TargetLayer final : public cfapp::ColdFireTargetLayer {
public:
    // The body replaces the whole settings object, so it has to run before startup_connect loads
    // the stored values, which would otherwise be lost.
    Cfv234TargetLayer(ui::ShellServices& services, ui::ProgramDebugInfo& debug_info, const Cfv234SetupOptions& options)
        : ColdFireTargetLayer(services, debug_info, options),
          host_(services.loop),
          cable_(services.state.timer(), failure_, messages_, coldfire::V234Options::debugger().cable),
          layer_(cable_, coldfire::V234Options::debugger(), host_),
          commands_(services.loop, layer_, cables_, this, &info_, &services.windows) {
        layer_.target().set_display(&make_windows(commands_, commands_.read_cache().cache(), layer_.target(),
                                                  kV234SymbolNameLimit, {"CFV2", "CFV3", "CFV4"}));
        // The V2/V3/V4 form of the connection dialog and its keys; what it chose reaches the
        // layer whenever it closes.
        cables_.settings() = settings_for(ConnectionFlavour::cfv234_debugger);
        runner_->closed = [this](ModalResult) { take_connection_settings(); };
        // It shows the reset delay in use (the command line's, where it gave one).
        runner_->opening = [this] { cables_.settings().reset_delay = layer_.extension().reset_delay_ms(); };
    }

    ~Cfv234TargetLayer() override {
        // The display is unhooked before the windows go, and both steps happen in the body because
        // commands_, which the windows were made over, is destroyed after it.
        layer_.target().set_display(nullptr);
        drop_windows();
    }

    TargetCommandSet& target_commands() override { return commands_; }
    coldfire::Cfv234CommandSet& commands() { return commands_; }

private:
    // The argument can be ignored: startup_connect passes cables_.settings() itself, the object
    // take_connection_settings reads.
    void read_settings(const ConnectionSettings&) override { take_connection_settings(); }
    void keep_settings(ConnectionSettings& kept) override {
        kept.reset_delay = layer_.extension().reset_delay_ms();
        kept.port = static_cast<PortNumber>(commands_.startup().selected_port);
    }

    // The stored (or just chosen) reset delay, speed index and wait states.
    void take_connection_settings() {
        const ConnectionSettings& s = cables_.settings();
        coldfire::Cfv234Extension& v234 = layer_.extension();
        // Clamping keeps the 16-bit cast from wrapping: 70000 becomes 65535 instead of 4464, and
        // -5 becomes 0.
        v234.set_reset_delay_ms(static_cast<std::uint16_t>(std::clamp(s.reset_delay, 0, 0xFFFF)));
        v234.set_speed_setting(static_cast<std::uint16_t>(std::clamp(s.pci_delay, 0, 0xFFFF)));
        // Zero or less leaves the extension's present count as it is.
        if (s.io_delay_cnt > 0) v234.set_io_delay_count(static_cast<std::uint16_t>(s.io_delay_cnt));
    }

    class Messages final : public coldfire::CableMessages {
    public:
        explicit Messages(StatusOutput& status) : status_(status) {}
        void status_line(std::string_view text) override { status_.write_status_line(text); }

    private:
        StatusOutput& status_;
    };

    static constexpr std::size_t kV234SymbolNameLimit = coldfire::kV234SymbolNameLimit;

    // Declaration order matters from here on: cable_ is handed failure_ and messages_, layer_ is
    // handed cable_ and host_, and commands_ is handed layer_, so each must be constructed before
    // its user.
    coldfire::Cfv234LoopHost host_;
    // Until the command set takes the cable's link failures over.
    coldfire::FailExportOnLinkDown failure_;
    Messages messages_{services_.status};
    coldfire::CableLayer cable_;
    coldfire::Cfv234Probe layer_;
    coldfire::Cfv234CommandSet commands_;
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

std::unique_ptr<ui::TargetLayer> make_cfv234_target(ui::ShellServices& services, ui::ProgramDebugInfo& debug_info,
                                                    const Cfv234SetupOptions& options) {
    return std::make_unique<Cfv234TargetLayer>(services, debug_info, options);
}

// Returns null for a layer of another type; the command set stays owned by the layer.
coldfire::Cfv234CommandSet* cfv234_commands(ui::TargetLayer& target) {
    auto* layer = dynamic_cast<Cfv234TargetLayer*>(&target);
    return layer ? &layer->commands() : nullptr;
}

}  // namespace varnok::app
