#pragma once
// The debugger program's body: single instance, the windows in their start-up order, the
// start-up connection of the target layer, the start-up macro, the poll timer and the
// shut-down in its fixed order. A program creates one shell, gives it its target layer
// and runs it; tests drive the same shell offscreen.
#include <QObject>
#include <QSocketNotifier>
#include <QTimer>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <iosfwd>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/app_messages.h"
#include "platform/paths.h"
#include "platform/stop_signals.h"
#include "session/command/command_loop.h"
#include "shell/colors.h"
#include "windows/color_roles.h"
#include "windows/ui/desktop_commands.h"
#include "windows/gui_commands.h"
#include "windows/main_window_model.h"
#include "windows/mcu_status_model.h"
#include "shell/ui/qt_platform.h"
#include "shell/status_view_model.h"
#include "windows/target_layer.h"

namespace varnok::ui {

class MainWindow;
class StatusWindow;
class McuStatusWindow;
class BreakpointWindow;
class AboutBox;
class ColorEditorDialog;

struct ShellOptions {
    // The program's names and files.
    ProgramIdentity identity;
    // The family's target command table (its rows give the keyword table).
    const TargetCommandTable* target_commands = nullptr;
    // No display: status lines go to `out` as well, dialogs are answered on `err` and keys
    // come from stdin; no single-instance check; the desktop's window layout and source
    // folder are neither replaced nor saved; relative names start in the current folder;
    // the exit code says whether a command reported an error.
    bool headless = false;
    // End the program once the start-up macro files have run (nobody could end it without
    // a display).
    bool exit_after_macros = false;
    // The running program's full path (names the single-instance lock and message).
    std::string program_path;
    // Where the instance sockets live; empty: AppMessages::default_folder().
    std::filesystem::path messages_folder;
    bool single_instance = true;
    // The command line after the program name.
    std::vector<std::string> arguments;
    std::filesystem::path config_dir;
    std::filesystem::path data_dir;
    std::ostream* out = nullptr;  // default std::cout
    std::ostream* err = nullptr;  // default std::cerr
    // The editor that "Back to Editor" starts when none is running; empty: Scrivel from the
    // tool set's programs folder.
    std::filesystem::path editor_program;
    // The clock the windows' refreshes are paced on (milliseconds). Empty: the monotonic clock
    // where the windows are on a display, no pacing elsewhere (nobody watches the pictures
    // there, and a refresh at once costs the same as one held).
    std::function<std::int64_t()> refresh_clock;
};

// What a target layer gets to work with.
struct ShellServices {
    SessionState& state;
    StatusOutput& status;
    CommandLoop& loop;
    Dialogs& dialogs;
    WindowHub& windows;
    McuStatusModel& mcu_status;
    BreakpointListModel& breakpoints;
    // The run commands disable and enable their own buttons here.
    MainWindowModel& main_window;
    // The colour registry the program's windows register their colours with.
    WindowColors& colors;
};

using TargetFactory = std::function<std::unique_ptr<TargetLayer>(ShellServices&)>;

// The program's exit codes (DebuggerShell::run()).
enum ShellExitCode : int {
    exit_ok = 0,             // the session ran; without a display: and no command reported an error
    exit_failed = 1,         // the start was given up, or the session was (the target lost for good)
    exit_command_error = 2,  // without a display: a command of the run reported an error
    exit_signal_base = 128,  // + the signal's number: stopped by SIGINT (130) or SIGTERM (143)
};

class DebuggerShell {
public:
    // `make_target` may be empty: the shell then runs with BasicTargetLayer.
    DebuggerShell(ShellOptions options, Clock& clock, TargetFactory make_target = {});
    ~DebuggerShell();
    DebuggerShell(const DebuggerShell&) = delete;
    DebuggerShell& operator=(const DebuggerShell&) = delete;

    enum class StartResult { running, second_instance, failed };
    // Everything up to the message loop. `failed`: the start was given up (the reason is
    // on the status output and in a box); the program should end non-zero. With a display
    // only one instance runs per program and user: a second start asks the first to come
    // forward and says so on the error stream (`second_instance`); a run without a display
    // never takes part in that, so runs from scripts and a window can work side by side.
    StartResult start();
    // start(), the message loop, then shutdown(); the program's exit code (ShellExitCode).
    int run();
    // The status window's destruction: output stopped, working directory saved, log and
    // macro recording closed, macro files closed, target link closed, instance released.
    void shutdown();

    SessionState& state() { return state_; }
    StatusOutput& status() { return status_; }
    CommandLoop& loop() { return loop_; }
    Dialogs& dialogs() { return *dialogs_; }
    TargetLayer& target() { return *target_; }
    MainWindowModel& main_model() { return *main_model_; }
    MainWindow* main_window() const { return main_window_.get(); }
    StatusWindow* status_window() const { return status_window_.get(); }
    McuStatusWindow* mcu_window() const { return mcu_window_.get(); }
    BreakpointWindow* breakpoint_window() const { return breakpoint_window_.get(); }
    McuStatusModel& mcu_model() { return mcu_; }
    WindowColors& colors() { return colors_; }
    // The colour editor once COLORS has shown it.
    ColorEditorDialog* color_editor() const { return color_editor_.get(); }
    BreakpointListModel& breakpoint_model() { return breakpoints_; }
    // SAVEDESK, LOADDESK and SNAPSHOT: windows register their records and snapshots here.
    DesktopCommands& desktop_commands() { return *desktop_; }
    const std::string& instance_name() const { return instance_name_; }
    // How often a second start asked this one to come forward.
    int forward_requests() const { return forward_requests_; }
    bool headless() const { return options_.headless; }

    // The one-shot tick after start-up that plays the opened macro files.
    void pending_tick();
    // The status poll tick (the timer calls it; tests may too).
    void poll_tick();
    // Reads waiting instance messages (the socket notifier calls it).
    void read_instance_messages();
    // "Back to Editor": the running editor comes forward on the message; with none running,
    // one is started (or the status window says why it could not be).
    void back_to_editor(std::string_view message);
    // Show or hide one of the shell's windows (the Windows menu).
    void toggle_window(WindowId id);
    QWidget* own_window(WindowId id) const;  // the status, MCU status and breakpoint windows
    // SIGINT and SIGTERM: the first stops a running command as a key does (its target is
    // stopped, every breakpoint byte put back) and any macro file, then the program ends
    // (the log closed, the exit code 128 + the signal); a second ends it at once. The event
    // pump and the message loop call this; tests may too.
    void check_stop_signals();
    // The signal that is ending the program, or 0.
    int stop_signal() const { return stop_signal_; }
    // Window refreshes held back while they kept coming (a macro of STEPs): they run when no
    // command runs at the next round, or when something reads the windows' contents.
    bool refreshes_held() const;
    void run_held_refreshes();

private:
    class Hub;
    class LoopView;
    std::string desktop() const { return state_.desktop_file_name; }
    const std::string& title() const { return options_.identity.title; }
    void create_windows();
    void set_up_refresh_pacing();
    void make_arguments_absolute();
    // The error stream, after the console lines held before it (so they keep their order
    // where both streams go to one file).
    std::ostream& err();

    ShellOptions options_;
    std::ostream& out_;
    std::ostream& err_;
    QtEventPump pump_;
    std::unique_ptr<RepaintPacer> repaint_pacer_;
    std::unique_ptr<UnseenPaintFilter> unseen_paint_filter_;
    SessionState state_;
    std::unique_ptr<Dialogs> dialogs_;
    StdoutStatusSink stdout_sink_;
    TeeStatusSink tee_;
    StatusOutput status_;
    CommandTables tables_;
    CommandLoop loop_;
    McuStatusModel mcu_;
    BreakpointListModel breakpoints_;
    WindowColors colors_;
    std::unique_ptr<Hub> hub_;
    std::unique_ptr<LoopView> view_;
    // Receiver of the shell's one-shot timers: they die with the shell.
    std::unique_ptr<QObject> context_;
    // Before the target layer, which enables and disables its buttons.
    std::unique_ptr<MainWindowModel> main_model_;
    std::unique_ptr<TargetLayer> target_;
    // The desktop commands over the windows.
    std::unique_ptr<DesktopCommands> desktop_;
    std::unique_ptr<SessionGuiCommands> gui_;
    std::unique_ptr<Keyboard> keyboard_;
    AppMessages messages_;
    std::string instance_name_;
    int forward_requests_ = 0;
    bool shut_down_ = false;
    std::unique_ptr<QSocketNotifier> notifier_;
    std::unique_ptr<StopSignals> signals_;
    std::unique_ptr<QSocketNotifier> signal_notifier_;
    int stop_signal_ = 0;
    bool connecting_ = false;  // the start-up connects to the target
    std::unique_ptr<QTimer> poll_timer_;
    // The clock window refreshes are paced on (none: not paced), and the timer that wakes
    // the held ones.
    std::function<std::int64_t()> refresh_clock_;
    std::unique_ptr<QTimer> refresh_timer_;
    // Without a display: lays out the windows whose layout waits (see DropRepaints).
    std::function<void()> lay_out_held_;
    // Writes the console lines held for a pipe or a file soon after they start to wait.
    std::unique_ptr<QTimer> console_flush_timer_;
    // The status window's colours, in the colour editor and the desktop file.
    ColorRoleSet status_colors_{status_window_color_roles()};
    // Windows last: they refer to everything above.
    std::unique_ptr<MainWindow> main_window_;
    std::unique_ptr<McuStatusWindow> mcu_window_;
    std::unique_ptr<AboutBox> about_;
    std::unique_ptr<StatusWindow> status_window_;
    std::unique_ptr<BreakpointWindow> breakpoint_window_;
    std::unique_ptr<ColorEditorDialog> color_editor_;
};

} // namespace varnok::ui
