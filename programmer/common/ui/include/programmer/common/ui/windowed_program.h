#pragma once
// A windowed programmer as a whole (TolvanHCS08, TolvanCFZ): the desktop file, the main
// window with its command buttons and menus, the pick list, configuration, status and memory
// windows, the command line and the connection to the target, the first command run by the
// start-up timer, and the end that stores the connection settings and the remembered files.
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
#include "programmer/common/main_window_model.h"
#include "programmer/common/modify_memory_model.h"
#include "programmer/common/ui/instance_listener.h"
#include "programmer/common/ui/memory_window.h"
#include "programmer/common/ui/programmer_main_window.h"
#include "programmer/common/ui/programmer_windows.h"
#include "programmer/common/ui/qt_answers.h"
#include "programmer/common/ui/status_window.h"
#include "programmer/common/window_models.h"
#include "programmer/common/ui/program_family.h"
#include "shell/dialogs.h"
#include "shell/colors.h"
#include "shell/status_view_model.h"

namespace varnok::programmer::ui {

// Exit code when the user cancels the connection dialog at start-up.
inline constexpr int kStartupCancelled = 1;

struct WindowedProgramOptions {
    ProgramFamily family;
    std::vector<std::string> arguments;
    std::string program_path;
    std::filesystem::path config_dir;
    std::filesystem::path data_dir;
    // Nobody to answer (no display): questions are cancelled, boxes and the connection
    // dialog go to the error stream, status lines also to `out`.
    bool headless = false;
    std::ostream* out = nullptr;  // null: std::cout
    std::ostream* err = nullptr;  // null: std::cerr
    Clock* clock = nullptr;
    DeviceProviders devices;
    // The single-instance lock's folder; empty: no check.
    std::filesystem::path messages_folder;
    // What "Back to Editor" starts when no editor runs; empty: Scrivel beside the program.
    std::filesystem::path editor_program;
};

class WindowedProgram {
public:
    explicit WindowedProgram(WindowedProgramOptions options);
    ~WindowedProgram();
    WindowedProgram(const WindowedProgram&) = delete;
    WindowedProgram& operator=(const WindowedProgram&) = delete;

    // Everything up to the message loop; an exit code when the program ends there.
    std::optional<int> start();
    // start(), the message loop, the end; the exit status.
    int run();
    // The end of the program: the connection settings, the remembered files and the
    // windows' own keys are written. Runs once (run() calls it).
    void shutdown();
    // Ends the program without asking (the session is closing: SIGTERM).
    void request_close();

    // Runs command n the way a button does (execute_programming_command).
    void run_command(int n);
    // Keys typed anywhere (forward_key_to_pick_list).
    void forward_key(char c);

    // ---- the pieces, for tests ----
    SessionState& state() { return *state_; }
    StatusOutput& status() { return *status_; }
    ProgramSession* session() { return session_.get(); }
    ProgrammerWindowsModel& windows_model() { return windows_; }
    ProgrammerMainWindow* window() { return main_.get(); }
    PickListWindow* pick_list() { return pick_; }
    ConfigurationWindow* configuration() { return config_; }
    ProgrammerStatusWindow* status_window() { return status_window_; }
    MemoryWindow* memory_window() { return memory_window_.get(); }
    MemoryWindowModel* memory_model() { return memory_model_.get(); }
    WindowColors& colors() { return *colors_; }
    const std::string& desktop_file() const { return desktop_; }

private:
    class KeyFilter;
    class EngineMemory;

    void create_windows();
    void connect_engine();
    void refresh_pick_list();
    void load_windows();
    void save_windows();
    void register_colors();
    void change_colors();

    WindowedProgramOptions options_;
    std::unique_ptr<EventPump> pump_;
    std::unique_ptr<SessionState> state_;
    std::unique_ptr<StdoutStatusSink> console_sink_;
    varnok::ui::TeeStatusSink sinks_;
    std::unique_ptr<StatusOutput> status_;
    std::unique_ptr<Dialogs> dialogs_;
    std::unique_ptr<Answers> answers_;
    std::unique_ptr<AppMessages> messages_;
    std::unique_ptr<WindowColors> colors_;
    ProgrammerWindowsModel windows_;
    std::unique_ptr<ProgrammerMainWindowModel> main_model_;
    std::unique_ptr<ProgrammerMainWindow> main_;
    PickListWindow* pick_ = nullptr;
    ConfigurationWindow* config_ = nullptr;
    ProgrammerStatusWindow* status_window_ = nullptr;
    std::unique_ptr<AlgorithmSourceWindow> source_window_;
    std::unique_ptr<ProgramSession> session_;
    std::unique_ptr<EngineMemory> engine_memory_;
    std::unique_ptr<MemoryWindowModel> memory_model_;
    std::unique_ptr<MemoryWindow> memory_window_;
    std::unique_ptr<KeyFilter> key_filter_;
    std::unique_ptr<InstanceListener> instance_listener_;
    std::string desktop_;
    bool shut_down_ = false;
    bool in_loop_ = false;
    std::optional<int> exit_status_;
};

} // namespace varnok::programmer::ui
