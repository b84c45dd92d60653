#pragma once
// A script programmer as a whole (CTolvanHCS08, CTolvanCFZ): the desktop file, the command
// line with its pre-pass, the port, then the command file run through the family's engine,
// and the end with its exit code. It
// runs with its main window (Abort/Quit button, status window), or with no window at all
// (HIDEAPP, or no display), printing its status lines either way so a log can keep them.
#include <filesystem>
#include <iosfwd>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "base/status_output.h"
#include "platform/app_messages.h"
#include "platform/clock.h"
#include "platform/devices.h"
#include "platform/event_pump.h"
#include "programmer/common/script_end.h"
#include "programmer/common/ui/instance_listener.h"
#include "programmer/common/ui/script_main_window.h"
#include "programmer/common/ui/program_family.h"
#include "shell/console_dialogs.h"
#include "shell/status_view_model.h"

namespace varnok::programmer::ui {

// Exit code of a second start while the program runs: the running one comes forward, and
// this one programmed nothing.
inline constexpr int kAlreadyRunning = 59;

struct ScriptProgramOptions {
    ProgramFamily family;
    std::vector<std::string> arguments;
    std::string program_path;
    std::filesystem::path config_dir;
    std::filesystem::path data_dir;
    // No window at all (HIDEAPP without "?", or no display).
    bool console = true;
    // The window exists but nobody can see it (an offscreen platform): it is never kept
    // waiting for Quit.
    bool unseen = false;
    // Where the status lines go besides the window (null: std::cout).
    std::ostream* out = nullptr;
    bool out_is_terminal = false;
    // Keys on standard input stop a running command (Esc); off when standard input carries
    // the command file.
    bool console_keys = false;
    Clock* clock = nullptr;        // null: system_clock()
    DeviceProviders devices;       // null members: the platform's (or the installed simulator's)
    // The folder of the single-instance lock and messages; empty: no single-instance check.
    std::filesystem::path messages_folder;
};

// Whether a script programmer with these arguments runs without a window: HIDEAPP (unless "?"), or
// nothing to show one on (no display and no Qt platform asked for).
bool script_program_console(const std::vector<std::string>& arguments);
// Whether the Qt platform chosen shows nothing to anyone (offscreen, minimal).
bool unseen_platform();

class ScriptProgram {
public:
    explicit ScriptProgram(ScriptProgramOptions options);
    ~ScriptProgram();
    ScriptProgram(const ScriptProgram&) = delete;
    ScriptProgram& operator=(const ScriptProgram&) = delete;

    // Everything up to the window's message loop. An exit code when the program ends here
    // (the console run always does; the window run when its start-up failed and the window
    // is not kept).
    std::optional<int> start();
    // start(), then the message loop of a window run; the exit status.
    int run();

    // The window run's end: the code the process ends with once Quit (or the end of the
    // script) ended the loop; nothing while it runs or waits for Quit.
    std::optional<int> exit_status() const { return exit_status_; }

    // The program's pieces, made by start() (null before, or what start() did not need).
    SessionState& state() { return *state_; }
    StatusOutput& status() { return *status_; }
    ProgramSession* session() { return session_.get(); }
    ScriptEnd* end() { return end_.get(); }
    ScriptMainWindow* window() { return window_.get(); }

private:
    int finish(int code, bool status_window_exists);
    void start_script();
    void quit();

    ScriptProgramOptions options_;
    std::unique_ptr<EventPump> pump_;
    std::unique_ptr<SessionState> state_;
    std::unique_ptr<StdoutStatusSink> console_sink_;
    varnok::ui::TeeStatusSink sinks_;
    std::unique_ptr<StatusOutput> status_;
    std::unique_ptr<varnok::ui::TerminalKeyMode> key_mode_;
    std::unique_ptr<Keyboard> keyboard_;
    std::unique_ptr<AppMessages> messages_;
    std::unique_ptr<ScriptMainWindow> window_;
    std::unique_ptr<InstanceListener> instance_listener_;
    std::unique_ptr<ProgramSession> session_;
    std::unique_ptr<ScriptEnd> end_;
    std::optional<int> exit_status_;
    bool in_loop_ = false;
};

} // namespace varnok::programmer::ui
