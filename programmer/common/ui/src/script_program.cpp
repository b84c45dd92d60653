/*
 * Takes one script from program start to exit status, on the console or in a window. The
 * constructor prepares the event pump, session state and status output; start() then checks for a
 * running instance, prepares the desktop file, builds the window if one is wanted, and creates the
 * session. On the console the script runs inside start() itself, while with a window a timer runs
 * it from the loop that run() enters. Both ways lead to finish(), which settles whether the
 * program ends or the window stays, and leaves the status in exit_status_.
 */
#include "programmer/common/ui/script_program.h"

#include <QApplication>
#include <QMdiSubWindow>

#include <cstdlib>
#include <iostream>

#include "platform/paths.h"
#include "programmer/common/desktop_files.h"
#include "programmer/common/ui/instance_listener.h"
#include "shell/ini_access.h"
#include "shell/console_dialogs.h"
#include "shell/program_identity.h"
#include "shell/ui/qt_platform.h"
#include "shell/ui/status_list.h"

namespace varnok::programmer::ui {

namespace {

// A variable that exists but is empty counts as not set.
bool set(const char* name) {
    const char* v = std::getenv(name);
    return v && *v;
}

} // namespace

// Compares just the start of the value, because Qt allows options after the platform name:
// "offscreen:" followed by settings counts as unseen too.
bool unseen_platform() {
    const char* qpa = std::getenv("QT_QPA_PLATFORM");
    if (!qpa) return false;
    const std::string p(qpa);
    return p.rfind("offscreen", 0) == 0 || p.rfind("minimal", 0) == 0;
}

// The console is used for a hidden script or when none of the three variables names a display.
// With QT_QPA_PLATFORM=offscreen and no DISPLAY the result is false, so the window is still built,
// on a platform that shows nothing.
bool script_program_console(const std::vector<std::string>& arguments) {
    if (script_hidden(arguments)) return true;
    return !set("DISPLAY") && !set("WAYLAND_DISPLAY") && !set("QT_QPA_PLATFORM");
}

ScriptProgram::ScriptProgram(ScriptProgramOptions options) : options_(std::move(options)) {
    // The pump comes first because the session state is constructed with a reference to it.
    if (options_.console) pump_ = std::make_unique<NullEventPump>();
    else pump_ = std::make_unique<varnok::ui::QtEventPump>();
    state_ = std::make_unique<SessionState>(options_.clock ? *options_.clock : system_clock(), *pump_);
    state_->program = options_.family.script;
    set_programmer_folders(*state_, options_.config_dir, options_.data_dir);
    std::ostream& out = options_.out ? *options_.out : std::cout;
    console_sink_ = std::make_unique<StdoutStatusSink>(out, false, options_.out_is_terminal);
    sinks_.add(console_sink_.get());
    // The output is given the address of sinks_, so the status window that start() adds later is
    // reached through the same list.
    status_ = std::make_unique<StatusOutput>(*state_, &sinks_, StatusOptions{2000, true});
    if (options_.console && options_.console_keys) {
        // ESC must reach a running command as it is typed, not with the next Enter.
        key_mode_ = std::make_unique<varnok::ui::TerminalKeyMode>(0);
        keyboard_ = std::make_unique<varnok::ui::FdKeyboard>(0);
        state_->set_keyboard(keyboard_.get());
    }
}

// An exception must not leave a destructor, so a failing shutdown is swallowed and the members are
// still released in order.
ScriptProgram::~ScriptProgram() {
    // The session's shut-down may still write status lines.
    try {
        if (session_) session_->shutdown();
    } catch (...) {
    }
    // The session goes before the window, because the window's status list is one of the sinks the
    // session may write to.
    session_.reset();
    window_.reset();
}

// Returns the exit status, or -1 when the window is to stay open; in that case exit_status_ is
// left alone. If code is 5, exit_application gives 0 and exit_process gives 5. Before end_ exists
// the action stays exit_process, so the code passes through unchanged.
int ScriptProgram::finish(int code, bool status_window_exists) {
    ScriptEndAction action = ScriptEndAction::exit_process;
    if (end_) {
        // A console run and an unseen window are both marked hidden before finish_script chooses
        // the action.
        end_->flags.hidden = options_.console || options_.unseen;
        action = end_->finish_script(code, session_ && session_->engine().quit_requested(), status_window_exists);
    } else if (code != 0 && status_window_exists) {
        state_->write_status_line("ERROR " + std::to_string(code) + " during script!");
    }
    if (window_ && end_) window_->show_result(*end_);
    if (action == ScriptEndAction::keep_window) return -1;
    const int status = action == ScriptEndAction::exit_application ? 0 : code;
    exit_status_ = status;
    return status;
}

// A value means the program is already over and is its exit status; nullopt means the caller has
// to enter the event loop.
std::optional<int> ScriptProgram::start() {
    const std::vector<std::string>& args = options_.arguments;

    // A second start brings the running one forward and ends; it programmed nothing.
    if (!options_.messages_folder.empty()) {
        messages_ = std::make_unique<AppMessages>(options_.messages_folder);
        if (messages_->open()) {
            const std::string name = varnok::ui::instance_message_name(options_.program_path, state_->program);
            messages_->register_message(name);
            for (auto m : {varnok::ui::kMaximizeIde, varnok::ui::kCloseDownApplications, varnok::ui::kALaMaximize})
                messages_->register_message(m);
            if (messages_->another_instance_running(name)) {
                state_->write_status_line(state_->program.title + " is already running.");
                exit_status_ = kAlreadyRunning;
                return kAlreadyRunning;
            }
        }
    }

    // The desktop file, before any window reads its layout.
    std::string desktop = state_->program.desktop_file;
    const ScreenInfo screen = options_.console ? ScreenInfo{} : varnok::ui::primary_screen_info();
    const DesktopResult prepared =
        prepare_desktop(*state_, nullptr, desktop, screen, state_->program.title, state_->program.settings_file);
    if (prepared.code != 0) {
        state_->write_status_line(prepared.message);
        if (!prepared.detail.empty()) state_->write_status_line(prepared.detail);
        // No window and no end_ exist yet, so this returns the code as it is and adds no further
        // status line.
        return finish(prepared.code, false);
    }
    state_->desktop_file_name = desktop;

    if (!options_.console) {
        // The hooks look up session_ and end_ at the time of the call. Both are created after the
        // window, hence the null tests.
        ScriptWindowHooks hooks;
        hooks.start_script = [this] { start_script(); };
        hooks.busy_step = [this] {
            if (session_) session_->engine().busy_indicator().step();
        };
        hooks.abort = [this] {
            if (end_ && !end_->finished()) end_->abort_pressed();
        };
        hooks.quit = [this] { quit(); };
        hooks.finished = [this] { return end_ && end_->finished(); };
        window_ = std::make_unique<ScriptMainWindow>(
            *status_, varnok::ui::main_window_caption(state_->program), std::move(hooks));
        IniAccess ini(*state_);
        WindowLayout main_layout = varnok::ui::capture_layout(*window_);
        main_layout.left = main_layout.top = 0;
        main_layout.visible = true;
        ini.read_window_layout(desktop, "MAINWIN", main_layout);
        // Set once more because the layout just read may carry a stored hidden state, and the main
        // window has to appear. The status window below gets the same treatment.
        main_layout.visible = true;
        varnok::ui::apply_layout(*window_, main_layout);
        WindowLayout status_layout = varnok::ui::capture_layout(*window_->status_frame());
        status_layout.visible = true;
        ini.read_window_layout(desktop, "STATUS", status_layout);
        status_layout.visible = true;
        varnok::ui::apply_layout(*window_->status_frame(), status_layout);
        // Lines written from here on reach the window as well as the console sink.
        sinks_.add(&window_->status_window());
        window_->status_window().command_running = [this] { return session_ && session_->engine().busy(); };
        // A request that comes while start() is still at work has no loop to leave; in_loop_ is
        // set by run() just before exec().
        state_->on_terminate_request = [this] {
            if (in_loop_) QCoreApplication::exit(0);
        };
        window_->show();
        if (messages_ && messages_->is_open())
            instance_listener_ = std::make_unique<InstanceListener>(
                *messages_, varnok::ui::instance_message_name(options_.program_path, state_->program), window_.get());
    }

    ProgrammerSetup setup;
    setup.build = ProgrammerBuild::script;
    setup.desktop_file = IniAccess(*state_).write_path(desktop);
    setup.config_dir = options_.config_dir;
    if (const auto ini = AppPaths(options_.config_dir, options_.data_dir).find_readable("IEEE695.INI"))
        setup.ieee695_ini = *ini;
    setup.clock = options_.clock;
    setup.devices = options_.devices;
    session_ = options_.family.make_session(*state_, std::move(setup));
    end_ = std::make_unique<ScriptEnd>(*state_, session_->engine().busy_indicator());
    // The marks count only as whole arguments: "!" on its own sets the flag, "abc!" does not.
    end_->flags.keep_on_failure = std::find(args.begin(), args.end(), "!") != args.end();
    end_->flags.keep_always = std::find(args.begin(), args.end(), "?") != args.end();

    // Startup itself can end the script by throwing ScriptFinished. If finish() then answers -1,
    // nullopt sends the caller into the event loop without arming the start timer, so the script
    // is not run.
    try {
        session_->script_startup(args);
    } catch (const ScriptFinished& f) {
        const int status = finish(f.code(), true);
        if (status >= 0) return status;
        return std::nullopt;  // the window stays with Quit
    }
    if (options_.console) {
        start_script();
        // The status is empty if start_script returned early because of termination or if finish()
        // answered -1; both give 0 here.
        return exit_status_.value_or(0);
    }
    window_->arm_script_start();
    return std::nullopt;
}

// Termination is tested on both sides of process_messages, since handling the waiting events can
// itself bring a request to close.
void ScriptProgram::start_script() {
    if (state_->terminating()) return;
    state_->process_messages();
    if (state_->terminating()) return;
    int code = 0;
    try {
        code = session_->script().run_script();
    } catch (const CommandException&) {
        // The application is closing: the stored code stands.
        if (!exit_status_) exit_status_ = end_ ? end_->stored_code() : 0;
        return;
    } catch (const std::exception& e) {
        state_->end_status_text();
        state_->write_status_line(std::string("WARNING!!!! = ") + e.what());
        // Any other standard exception is reported and then treated like a cancelled script, so
        // finish() still runs and the window shows a result.
        code = exit_code::cancelled;
    }
    const int status = finish(code, true);
    if (status >= 0 && in_loop_) QCoreApplication::exit(status);
}

// The status is stored before termination is requested. The terminate callback leaves the loop
// with 0, but run() prefers exit_status_ to the loop's own value, so the stored code is what the
// process returns.
void ScriptProgram::quit() {
    const int code = end_ ? end_->stored_code() : 0;
    exit_status_ = code;
    state_->request_terminate();
    if (in_loop_) QCoreApplication::exit(code);
}

int ScriptProgram::run() {
    if (auto code = start()) return *code;
    in_loop_ = true;
    const int loop = QApplication::exec();
    in_loop_ = false;
    return exit_status_.value_or(loop);
}

} // namespace varnok::programmer::ui
