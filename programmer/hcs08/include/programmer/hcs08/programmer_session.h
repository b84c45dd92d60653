#pragma once
// One HCS08 programmer as a program runs it: the cable stack over the platform's devices (or
// the simulator behind them), the packet layer with the build's transfer-failure policy, the
// object-file loader and the programming engine with the build's failure policy; the start-up
// that reads the command line and the desktop's connection settings and opens the port, and
// the shut-down. The windowed and the script program differ only in what they pass in here.
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "base/session_state.h"
#include "probe/hcs08/hcs08_probe.h"
#include "probe/interface/cable_stack.h"
#include "programmer/common/answers.h"
#include "programmer/common/failure_policy.h"
#include "programmer/common/object_image.h"
#include "programmer/common/script_end.h"
#include "programmer/common/script_engine.h"
#include "programmer/common/script_prepass.h"
#include "programmer/common/command_line.h"
#include "programmer/common/program_session.h"
#include "programmer/hcs08/engine.h"

namespace varnok::programmer::hcs08 {

// The HCS08 programmers' identity.
inline constexpr std::string_view kWindowedTitle = "TolvanHCS08 Programmer";
inline constexpr std::string_view kScriptTitle = "CTolvanHCS08 Programmer";
inline constexpr std::string_view kProgrammerVersion = "Version 1.52";
inline constexpr std::string_view kWindowedDesktop = "TolvanHCS08.DSK";
inline constexpr std::string_view kScriptDesktop = "CTolvanHCS08.DSK";
inline constexpr std::string_view kWindowedChooser = "PRGVIDMD.DEF";
inline constexpr std::string_view kScriptChooser = "CPRGVIDM.DEF";

class ProgrammerSession final : public ProgramSession {
public:
    ProgrammerSession(SessionState& state, ProgrammerSetup setup);
    ~ProgrammerSession() override;
    ProgrammerSession(const ProgrammerSession&) = delete;
    ProgrammerSession& operator=(const ProgrammerSession&) = delete;

    SessionState& state() { return state_; }
    CableStack& cables() { return cables_; }
    bdm::Hcs08Probe& bdm() { return bdm_; }
    Hcs08ProgrammerEngine& engine() override { return *engine_; }
    FailurePolicy& failures() { return *failures_; }
    ConnectionDialogRunner* dialog() { return dialog_.get(); }
    PortOpener& opener() { return opener_; }
    const ProgrammerArguments& arguments() const { return arguments_; }
    // The script build's parts.
    ScriptEngine& script() override { return script_; }
    LineAnswers& line_answers() { return line_answers_; }
    ScriptPrepass& prepass() { return prepass_; }

    void script_startup(const std::vector<std::string>& arguments) override;

    std::optional<CommandLineError> windowed_startup(const std::vector<std::string>& arguments) override;

    // The remembered files of the desktop's SAVESETTINGS section (read by the start-up).
    void write_desktop_settings();
    void shutdown() override;

private:
    void apply_arguments();
    // The connection settings the packet layer uses at each reset (delay, power control).
    void take_connection_settings();
    bool open_chosen_port(PortNumber port);
    // The shared start-up over this family's steps.
    StartupFlow startup_flow();
    std::unique_ptr<bdm::TransferFailurePolicy> make_transfer_policy();
    std::unique_ptr<FailurePolicy> make_failure_policy();

    SessionState& state_;
    ProgrammerSetup setup_;
    CableStack cables_;
    bdm::ReleasingPortOpener opener_;
    std::unique_ptr<ConnectionDialogRunner> dialog_;
    std::unique_ptr<bdm::TransferFailurePolicy> transfer_policy_;
    bdm::Hcs08Probe bdm_;
    std::unique_ptr<CableProbe> cable_probe_;
    std::unique_ptr<FailurePolicy> failures_;
    LineAnswers line_answers_;
    ProgrammerView null_view_;
    ObjectFileLoader objects_;
    std::unique_ptr<Hcs08ProgrammerEngine> engine_;
    ScriptEngine script_;
    ScriptPrepass prepass_;
    ProgrammerArguments arguments_;
    bool shut_down_ = false;
};

} // namespace varnok::programmer::hcs08
