#pragma once
// One programmer as a program runs it, whatever the family: the engine with the build's
// failure policy over the family's target stack, the script build's command loop, the
// start-up that reads the command line and the desktop's connection settings and opens the
// port, and the shut-down. The windowed and the script programs (programmer/common/ui) drive
// a family's session only through this.
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/session_state.h"
#include "platform/devices.h"
#include "probe/interface/cable_stack.h"
#include "probe/interface/connection_dialog_runner.h"
#include "programmer/common/answers.h"
#include "programmer/common/command_line.h"
#include "programmer/common/module_engine.h"
#include "programmer/common/script_engine.h"
#include "programmer/common/script_prepass.h"

namespace varnok::programmer {

// The session's folders for every programmer: the working folder is the current one, the
// desktop files live in the config folder (made here on a first start on this account, so
// they can be written) and the shipped files in the data folder.
void set_programmer_folders(SessionState& state, const std::filesystem::path& config_dir,
                            const std::filesystem::path& data_dir);

// The script builds' default command file.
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

class ProgramSession {
public:
    virtual ~ProgramSession() = default;

    virtual ModuleEngine& engine() = 0;
    virtual ScriptEngine& script() = 0;
    // The script build's start-up: the interface scan, the stored connection settings, the
    // command line (each command file's pre-pass as it is named), the default command file,
    // the port named on the command line, then the port opened and the target brought up.
    // Every failure ends the run: ScriptFinished with its code, after its status line.
    virtual void script_startup(const std::vector<std::string>& arguments) = 0;
    // The windowed build's start-up up to a connected target. A command-line error comes
    // back with its code (the program shows the box and ends with it); a port that does not
    // open brings the connection dialog back until one does or the user cancels (which ends
    // the session through abort_application). 32 when no port is open in the end.
    virtual std::optional<CommandLineError> windowed_startup(const std::vector<std::string>& arguments) = 0;
    // Program end: the target's supply off when the settings ask for it; the windowed build
    // also stores the connection settings and the remembered files.
    virtual void shutdown() = 0;
};

// The cable stack of a session: the setup's clock (else the session's) and devices, its
// status lines into the session's.
CableStackOptions programmer_stack_options(SessionState& state, const ProgrammerSetup& setup);
// A script start-up failure: its status line, then the run ends with `code`.
[[noreturn]] void end_script_run(SessionState& state, int code, std::string_view line);

// The start-up every family runs the same way: the interface scan and the stored settings,
// the command line (the script build: the command file and its pre-pass, or the default
// one), the port named on the command line, then the port opened and the target brought up.
// The family's own steps are the hooks.
struct StartupFlow {
    StartupFlow(SessionState& state_, const ProgrammerSetup& setup_, CableStack& cables_, ModuleEngine& engine_,
                ProgrammerArguments& arguments_, CommandLineKeys keys_ = CommandLineKeys::hcs08)
        : state(state_), setup(setup_), cables(cables_), engine(engine_), arguments(arguments_), keys(keys_) {}
    SessionState& state;
    const ProgrammerSetup& setup;
    CableStack& cables;
    ModuleEngine& engine;
    ProgrammerArguments& arguments;
    CommandLineKeys keys = CommandLineKeys::hcs08;
    // The script build's command loop and pre-pass.
    ScriptEngine* script = nullptr;
    ScriptPrepass* prepass = nullptr;
    // The windowed build's dialog (null: none; a port that does not open then ends it).
    ConnectionDialogRunner* dialog = nullptr;
    // After the stored settings are read, before the command line.
    std::function<void()> after_load;
    // The command line's settings handed to the engine and the target layer.
    std::function<void()> apply_arguments;
    // Opens a port for the target layer; false when it does not open.
    std::function<bool(int port)> open_port;
    // The script build: the port opened and the interface brought up (a link failure ends
    // the run with its code); false when the port does not open.
    std::function<bool(int port)> script_open_port;
    // The windowed build: the target brought up on the open port.
    std::function<void()> connect_target;
};
// ProgramSession::script_startup and ProgramSession::windowed_startup over a family's steps.
void run_script_startup(const StartupFlow& flow, const std::vector<std::string>& arguments);
std::optional<CommandLineError> run_windowed_startup(const StartupFlow& flow, const std::vector<std::string>& arguments);

// The remembered files of the desktop's SAVESETTINGS section, read into the engine at a
// windowed start-up and written at its end (`algorithm_file`: the chosen module's file).
void read_remembered_files(SessionState& state, ModuleEngine& engine, const std::filesystem::path& desktop_file);
void write_remembered_files(SessionState& state, ModuleEngine& engine, const std::filesystem::path& desktop_file,
                            const std::string& algorithm_file);

} // namespace varnok::programmer
