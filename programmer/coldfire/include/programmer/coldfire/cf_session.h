#pragma once
// One ColdFire programmer as a program runs it, for V1 targets or (V234 on the command line)
// V2/V3/V4 targets: the cable stack over the platform's devices (or the simulator behind
// them), the cable layer and the family's target layer with the build's link-failure policy,
// the object-file loader and the programming engine with the build's failure policy; the
// start-up that reads the command line and the desktop's connection settings and opens the
// port, and the shut-down. TolvanCFZ and CTolvanCFZ differ only in what they pass in here.
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "probe/coldfire/cable_layer.h"
#include "probe/coldfire/cable_probe.h"
#include "probe/coldfire/cf_programmer_target.h"
#include "probe/coldfire/cfv1_probe.h"
#include "probe/coldfire/v234_probe.h"
#include "probe/interface/session_probe_context.h"
#include "programmer/coldfire/engine.h"
#include "programmer/common/program_session.h"
#include "programmer/common/script_prepass.h"

namespace varnok::programmer::coldfire {

// The ColdFire programmers' identity (one program for both families: V234 chooses).
inline constexpr std::string_view kWindowedTitle = "TolvanCFZ Programmer";
// Before the caption of the V2/V3/V4 builds' connection dialog.
inline constexpr std::string_view kConnectionCaptionPrefix = "Tolvan - ";
inline constexpr std::string_view kScriptTitle = "CTolvanCFZ Programmer";
inline constexpr std::string_view kV1Version = "Version 1.01";
inline constexpr std::string_view kV234Version = "Version 1.68";
inline constexpr std::string_view kWindowedDesktop = "Tolvancfz.dsk";
inline constexpr std::string_view kScriptDesktop = "cTolvancfz.dsk";
inline constexpr std::string_view kWindowedChooser = "PRGVIDMD.DEF";
inline constexpr std::string_view kScriptChooser = "CPRGVIDM.DEF";

class CfProgrammerSession final : public ProgramSession {
public:
    CfProgrammerSession(SessionState& state, ProgrammerSetup setup, cf::CfFamily family);
    ~CfProgrammerSession() override;
    CfProgrammerSession(const CfProgrammerSession&) = delete;
    CfProgrammerSession& operator=(const CfProgrammerSession&) = delete;

    ColdFireProgrammerEngine& engine() override { return *engine_; }
    ScriptEngine& script() override { return script_; }
    void script_startup(const std::vector<std::string>& arguments) override;
    std::optional<CommandLineError> windowed_startup(const std::vector<std::string>& arguments) override;
    void shutdown() override;

    CableStack& cables() { return cables_; }
    cf::CfProgrammerTarget& target() { return *target_; }
    // The family's layer; null for the other family.
    cf::Cfv1Probe* v1_probe() { return v1_.get(); }
    cf::Cfv234Probe* v234_probe() { return v234_.get(); }
    const ProgrammerArguments& arguments() const { return arguments_; }

private:
    class Opener;
    class V1Recovery;

    bool v1() const { return family_ == cf::CfFamily::v1; }
    std::unique_ptr<FailurePolicy> make_failure_policy();
    // The cable layer, the family's target layer and the engine over them.
    std::unique_ptr<ColdFireProgrammerEngine> make_engine();
    void apply_arguments();
    // What the connection settings (desktop, command line or dialog) set for the engine and
    // the layer: the bus frequency, and in the V2/V3/V4 build the speed index and delays.
    void take_connection_settings();
    // Opens the port and hands its link to the layer; false when it does not open.
    bool open_chosen_port(int port);
    // The shared start-up over this family's steps.
    StartupFlow startup_flow();

    SessionState& state_;
    ProgrammerSetup setup_;
    cf::CfFamily family_;
    CableStack cables_;
    std::unique_ptr<ConnectionDialogRunner> dialog_;
    SessionProbeContext probe_context_;
    std::unique_ptr<Opener> opener_;
    std::unique_ptr<V1Recovery> recovery_;
    CfProgrammerHost host_;
    std::unique_ptr<cf::LinkFailurePolicy> link_policy_;
    std::unique_ptr<cf::CableLayer> cable_;
    // What the dialog identifies the cable with (made with the cable layer).
    std::unique_ptr<cf::ColdFireCableProbe> cable_probe_;
    std::unique_ptr<cf::Cfv1Probe> v1_;
    std::unique_ptr<cf::Cfv234Probe> v234_;
    // The family's flash-routine runner (in the layer above).
    cf::CfProgrammerTarget* target_ = nullptr;
    std::unique_ptr<FailurePolicy> failures_;
    LineAnswers line_answers_;
    ProgrammerView null_view_;
    ObjectFileLoader objects_;
    std::unique_ptr<ColdFireProgrammerEngine> engine_;
    ScriptEngine script_;
    ScriptPrepass prepass_;
    ProgrammerArguments arguments_;
    bool shut_down_ = false;
};

} // namespace varnok::programmer::coldfire
