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
#include "probe/hcs08/bdm.h"
#include "probe/hcs08/cable_probe.h"
#include "probe/interface/cable_stack.h"
#include "programmer/common/answers.h"
#include "programmer/common/failure_policy.h"
#include "programmer/common/object_image.h"
#include "programmer/common/script_end.h"
#include "programmer/common/script_engine.h"
#include "programmer/common/script_prepass.h"
#include "programmer/hcs08/command_line.h"
#include "programmer/hcs08/engine.h"

namespace varnok::programmer::hcs08 {

// The session's folders for both programmers: the working folder is the current one, the
// desktop files live in the config folder (made here on a first start on this account, so
// they can be written) and the shipped files in the data folder.
void set_programmer_folders(SessionState& state, const std::filesystem::path& config_dir,
                            const std::filesystem::path& data_dir);

// The HCS08 programmers' identity.
inline constexpr std::string_view kWindowedTitle = "TolvanHCS08 Programmer";
inline constexpr std::string_view kScriptTitle = "CTolvanHCS08 Programmer";
inline constexpr std::string_view kProgrammerVersion = "Version 1.52";
inline constexpr std::string_view kWindowedDesktop = "TolvanHCS08.DSK";
inline constexpr std::string_view kScriptDesktop = "CTolvanHCS08.DSK";
inline constexpr std::string_view kWindowedChooser = "PRGVIDMD.DEF";
inline constexpr std::string_view kScriptChooser = "CPRGVIDM.DEF";
inline constexpr std::string_view kDefaultScript = "tolvan.cfg";

struct ProgrammerSetup {
    ProgrammerBuild build = ProgrammerBuild::script;
    // The user's desktop file (connection settings, remembered files).
    std::filesystem::path desktop_file;
    // Where registry.ini is shared with the other programs; nothing: not shared.
    std::optional<std::filesystem::path> config_dir;
    // IEEE695.INI for the object-file loader.
    std::filesystem::path ieee695_ini;
    Clock* clock = nullptr;  // the cables' clock (null: the session's)
    DeviceProviders devices;  // null members: the platform's
    // The windowed build's answers (input boxes, file choosers, questions) and windows; the
    // script build answers from its lines and shows nothing but status lines.
    Answers* answers = nullptr;
    ProgrammerView* view = nullptr;
    // The windowed build's connection dialog, made over the stack's port list and settings.
    std::function<std::unique_ptr<ConnectionDialogRunner>(CableStack&)> make_dialog;
};

class ProgrammerSession {
public:
    ProgrammerSession(SessionState& state, ProgrammerSetup setup);
    ~ProgrammerSession();
    ProgrammerSession(const ProgrammerSession&) = delete;
    ProgrammerSession& operator=(const ProgrammerSession&) = delete;

    SessionState& state() { return state_; }
    CableStack& cables() { return cables_; }
    bdm::Hcs08Bdm& bdm() { return bdm_; }
    Hcs08ProgrammerEngine& engine() { return *engine_; }
    FailurePolicy& failures() { return *failures_; }
    ConnectionDialogRunner* dialog() { return dialog_.get(); }
    PortOpener& opener() { return opener_; }
    const ProgrammerArguments& arguments() const { return arguments_; }
    // The script build's parts.
    ScriptEngine& script() { return script_; }
    LineAnswers& line_answers() { return line_answers_; }
    ScriptPrepass& prepass() { return prepass_; }

    // The script build's start-up: the interface scan, the stored connection settings, the
    // command line (each command file's pre-pass as it is named), the default command file,
    // the port named on the command line, then the port opened and the target brought up.
    // Every failure ends the run: ScriptFinished with its code, after its status line.
    void script_startup(const std::vector<std::string>& arguments);

    // The windowed build's start-up up to a connected target. A command-line error comes
    // back with its code (the program shows the box and ends with it); a port that does not
    // open brings the connection dialog back until one does or the user cancels (which ends
    // the session through abort_application). 32 when no port is open in the end.
    std::optional<CommandLineError> windowed_startup(const std::vector<std::string>& arguments);

    // The remembered files of the desktop's SAVESETTINGS section.
    void read_desktop_settings();
    void write_desktop_settings();
    // Program end: the target's supply off when the settings ask for it; the windowed build
    // also stores the connection settings and the remembered files.
    void shutdown();

private:
    void apply_arguments();
    bool open_chosen_port(PortNumber port);
    std::unique_ptr<bdm::TransferFailurePolicy> make_transfer_policy();
    std::unique_ptr<FailurePolicy> make_failure_policy();

    SessionState& state_;
    ProgrammerSetup setup_;
    CableStack cables_;
    bdm::ReleasingPortOpener opener_;
    std::unique_ptr<ConnectionDialogRunner> dialog_;
    std::unique_ptr<bdm::TransferFailurePolicy> transfer_policy_;
    bdm::Hcs08Bdm bdm_;
    bdm::Hcs08CableProbe probe_;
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
