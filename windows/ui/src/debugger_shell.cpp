#include "windows/ui/debugger_shell.h"

#include <QAbstractEventDispatcher>
#include <QApplication>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QPointer>

#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <iostream>
#include <system_error>

#include "base/kstring.h"
#include "shell/desktop.h"
#include "windows/ui/code_window.h"
#include "windows/ui/color_editor_dialog.h"
#include "shell/console_dialogs.h"
#include "shell/program_identity.h"
#include "shell/ui/qt_platform.h"
#include "windows/ui/status_window.h"
#include "windows/paced_window_hub.h"
#include "windows/ui/windows.h"

namespace varnok::ui {

namespace {

QString qs(std::string_view s) { return QString::fromLocal8Bit(s.data(), static_cast<qsizetype>(s.size())); }

} // namespace

namespace {
// Nobody sees a run without a display: a macro of STEPs would repaint every window after each
// line for no one. The repaint requests are dropped; a grab still paints what is there. A
// window whose labels change lays itself out again (measuring every label's text) once when
// the message loop is about to wait or the program ends, not after every line.
class DropRepaints final : public QObject {
public:
    using QObject::QObject;

    // Lays out the windows whose layout requests were held back.
    void lay_out_now() {
        const auto widgets = std::move(held_layouts_);
        held_layouts_.clear();
        passing_ = true;
        for (const QPointer<QObject>& w : widgets) {
            if (!w) continue;
            QEvent request(QEvent::LayoutRequest);
            QCoreApplication::sendEvent(w, &request);
        }
        passing_ = false;
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::UpdateRequest) return true;
        if (event->type() != QEvent::LayoutRequest || passing_ || !watched->isWidgetType()) return false;
        if (std::find(held_layouts_.begin(), held_layouts_.end(), watched) == held_layouts_.end())
            held_layouts_.emplace_back(watched);
        return true;
    }

private:
    std::vector<QPointer<QObject>> held_layouts_;
    bool passing_ = false;
};
}  // namespace

// The refresh fan-out's view of the shell's windows and the program's own.
class DebuggerShell::Hub final : public PacedWindowHub {
public:
    explicit Hub(DebuggerShell& shell) : shell_(shell) {}
    void refresh_mcu_status() override {
        if (!shell_.target_) return;
        TargetLayer& t = *shell_.target_;
        shell_.mcu_.refresh(t.target_running(), [&t] { return t.read_bdcscr(); }, t.target_responding());
    }

protected:
    bool seen(Part part) const override {
        DebuggerWindows* windows = shell_.target_ ? shell_.target_->windows() : nullptr;
        if (!windows) return true;
        auto shown = [windows](WindowId id) { return windows->window_seen(id).value_or(true); };
        switch (part) {
        case Part::code1: return shown(WindowId::code1);
        case Part::code2: return shown(WindowId::code2);
        case Part::memory: return shown(WindowId::memory1) || shown(WindowId::memory2);
        case Part::stack: return shown(WindowId::stack);
        case Part::variables: return shown(WindowId::variables);
        case Part::cpu: return shown(WindowId::cpu);
        case Part::count: break;
        }
        return true;
    }

private:
    WindowHub* next() const override { return shell_.target_ ? shell_.target_->windows() : nullptr; }
    DebuggerShell& shell_;
};

namespace {
// Tells the paced refreshes that a window was shown or restored.
class ShownWindows final : public QObject {
public:
    explicit ShownWindows(std::function<void()> shown) : shown_(std::move(shown)) {}

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        const auto type = event->type();
        if ((type == QEvent::Show || type == QEvent::WindowStateChange) && watched->isWidgetType() &&
            static_cast<QWidget*>(watched)->isWindow())
            shown_();
        return false;
    }

private:
    std::function<void()> shown_;
};
}  // namespace

// The command loop's view: the status window, and the main window's run controls, which
// follow the loop's state (a command executing, a macro playing, ready).
class DebuggerShell::LoopView final : public CommandView {
public:
    explicit LoopView(DebuggerShell& shell) : shell_(shell) {}
    void state_text_changed(std::string_view text) override {
        if (shell_.status_window_) shell_.status_window_->state_text_changed(text);
        if (shell_.main_model_) shell_.main_model_->sync_busy();
    }
    void command_box_changed(std::string_view text) override {
        if (shell_.status_window_) shell_.status_window_->command_box_changed(text);
    }
    void show_status_window() override {
        if (shell_.status_window_) shell_.status_window_->show_status_window();
    }

private:
    DebuggerShell& shell_;
};

DebuggerShell::DebuggerShell(ShellOptions options, Clock& clock, TargetFactory make_target)
    : options_(std::move(options)),
      out_(options_.out ? *options_.out : std::cout),
      err_(options_.err ? *options_.err : std::cerr),
      state_(clock, pump_),
      dialogs_(options_.headless ? std::unique_ptr<Dialogs>(std::make_unique<ConsoleDialogs>(
                                      err_, [this] { stdout_sink_.flush_output(); }))
                                 : std::unique_ptr<Dialogs>(std::make_unique<QtDialogs>())),
      // Progress marks are redrawn in place only where a terminal shows them.
      stdout_sink_(out_, false, &out_ == &std::cout && StdoutStatusSink::stdout_is_terminal()),
      status_(state_, &tee_),
      tables_(load_command_tables(state_, *dialogs_, *options_.target_commands)),
      loop_(state_, status_, tables_),
      colors_(state_, [this] { status_.beep(); }),
      hub_(std::make_unique<Hub>(*this)),
      view_(std::make_unique<LoopView>(*this)),
      context_(std::make_unique<QObject>()),
      messages_(options_.messages_folder.empty() ? AppMessages::default_folder() : options_.messages_folder) {
    // Lines before the status window exists are only seen on the console.
    if (options_.headless) tee_.add(&stdout_sink_);
    if (options_.headless && &out_ == &std::cout) {
        // Into a pipe or a file, lines go out many at a time: when the message loop is about
        // to wait, when they have waited a moment, at the end and on a fatal signal.
        console_flush_timer_ = std::make_unique<QTimer>();
        console_flush_timer_->setSingleShot(true);
        console_flush_timer_->setInterval(StdoutStatusSink::kHoldFor);
        QObject::connect(console_flush_timer_.get(), &QTimer::timeout, [this] { stdout_sink_.flush_output(); });
        if (stdout_sink_.hold_lines(STDOUT_FILENO, [this] {
                if (!console_flush_timer_->isActive()) console_flush_timer_->start();
            })) {
            QObject::connect(QAbstractEventDispatcher::instance(), &QAbstractEventDispatcher::aboutToBlock,
                             context_.get(), [this] { stdout_sink_.flush_output(); });
            StopSignals::set_last_words(&StdoutStatusSink::write_held_lines);
        }
    }
    if (options_.headless) {
        auto* drop = new DropRepaints(context_.get());
        qApp->installEventFilter(drop);
        lay_out_held_ = [drop] { drop->lay_out_now(); };
        QObject::connect(QAbstractEventDispatcher::instance(), &QAbstractEventDispatcher::aboutToBlock, drop,
                         [drop] { drop->lay_out_now(); });
    }

    state_.program = options_.identity;
    state_.desktop_file_name = options_.identity.desktop_file;
    std::error_code ec;
    std::filesystem::create_directories(options_.config_dir, ec);
    if (ec) err() << title() << ": cannot create the config folder " << options_.config_dir.string() << ": "
                 << ec.message() << std::endl;
    state_.set_program_directory(options_.config_dir.string());
    state_.data_directory = options_.data_dir.string();

    loop_.set_dialogs(dialogs_.get());
    loop_.set_window_hub(hub_.get());
    state_.on_terminate_request = [] { QCoreApplication::quit(); };

    // The main window's model comes before the target layer: run commands enable and
    // disable its buttons.
    MainWindowHooks main_hooks;
    main_hooks.post_message = [this](std::string_view name) { back_to_editor(name); };
    main_hooks.toggle_window = [this](WindowId id) { toggle_window(id); };
    main_hooks.window_shown = [this](WindowId id) -> std::optional<bool> {
        if (QWidget* w = own_window(id)) return w->isVisible();
        if (DebuggerWindows* windows = target_ ? target_->windows() : nullptr) return windows->window_shown(id);
        return std::nullopt;
    };
    main_hooks.show_about = [this] {
        if (!about_) return;
        about_->setWindowFlags(Qt::Dialog | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint);
        about_->exec();
    };
    main_hooks.last_loaded_file = [this] { return target_->last_loaded_file(); };
    main_hooks.ask_exit = [this] {
        if (options_.headless) return true;
        return ask_buttons(*dialogs_, title(), "Exit Application?", "Yes", "No", "", 2) == 1;
    };
    main_hooks.hints_changed = [this] {
        if (main_window_) main_window_->update_hint_items();
    };
    main_hooks.run_controls_changed = [this] {
        if (main_window_) main_window_->update_run_controls();
    };
    main_model_ = std::make_unique<MainWindowModel>(loop_, std::move(main_hooks));
    // Before a running command lets a click through, the controls show that it runs; a stop
    // signal is taken there too, so a command that waits hears it.
    pump_.before_events = [this] {
        check_stop_signals();
        main_model_->sync_busy();
    };
    if (!options_.headless && QGuiApplication::platformName() != QLatin1String("offscreen")) {
        repaint_pacer_ = std::make_unique<RepaintPacer>();
        QCoreApplication::instance()->installEventFilter(repaint_pacer_.get());
    } else if (QGuiApplication::platformName() == QLatin1String("offscreen")) {
        unseen_paint_filter_ = std::make_unique<UnseenPaintFilter>();
        QCoreApplication::instance()->installEventFilter(unseen_paint_filter_.get());
    }
    set_up_refresh_pacing();
    signals_ = std::make_unique<StopSignals>();
    if (signals_->installed()) {
        // While the message loop waits, the pipe wakes it.
        signal_notifier_ = std::make_unique<QSocketNotifier>(signals_->fd(), QSocketNotifier::Read);
        QObject::connect(signal_notifier_.get(), &QSocketNotifier::activated, [this] { check_stop_signals(); });
    }

    // Windows register their colours from their creation on.
    colors_.create_list();
    ShellServices services{state_, status_, loop_, *dialogs_, *hub_, mcu_, breakpoints_, *main_model_, colors_};
    target_ = make_target ? make_target(services) : nullptr;
    if (!target_) target_ = std::make_unique<BasicTargetLayer>(*options_.target_commands);
    loop_.set_target_commands(&target_->target_commands());

    SessionGuiHooks hooks;
    hooks.quit = [this] {
        if (main_window_) main_window_->close();
        else state_.request_terminate();
    };
    hooks.screen = [] { return primary_screen_info(); };
    hooks.help_available = [] { return false; };
    desktop_ = std::make_unique<DesktopCommands>(
        loop_, colors_,
        [this] {
            if (options_.headless) return false;
            if (!color_editor_) {
                color_editor_ = std::make_unique<ColorEditorDialog>(colors_, state_.clock(), main_window_.get());
                color_editor_->on_help = [this] {
                    // No help file on this system.
                    status_.end_status_text();
                    status_.write_status_line("Error opening Help File");
                };
            }
            return color_editor_->edit();
        },
        target_->gui_commands());
    desktop_->keep_layout = options_.headless;
    gui_ = std::make_unique<SessionGuiCommands>(std::move(hooks), desktop_.get());
    loop_.set_gui_commands(gui_.get());

    if (options_.headless) {
        keyboard_ = std::make_unique<FdKeyboard>(0, [this] {
            err() << title() << ": standard input has ended: no key can stop a command any more; "
                 << "SIGINT (Ctrl+C) or SIGTERM stops it." << std::endl;
        });
    } else {
        auto kb = std::make_unique<QtKeyboard>(state_, [this](const QWidget* window) {
            return window && (window == main_window_.get() || window == status_window_.get());
        });
        qApp->installEventFilter(kb.get());
        keyboard_ = std::move(kb);
    }
    state_.set_keyboard(keyboard_.get());
}

DebuggerShell::~DebuggerShell() {
    shutdown();
    StopSignals::set_last_words(nullptr);
    signal_notifier_.reset();
    pump_.before_events = nullptr;
    state_.set_keyboard(nullptr);
    status_.set_sink(nullptr);
    loop_.set_view(nullptr);
}

void DebuggerShell::make_arguments_absolute() {
    // A file named on the command line is meant relative to where the program was started,
    // not to the session's working directory; switches stay as they are.
    for (auto& arg : options_.arguments) {
        if (tables_.main.find_first(upper_case(arg)) != no_command) continue;
        if (std::filesystem::path(normalize_separators(arg)).is_absolute()) continue;
        if (auto found = resolve_path(arg)) {
            std::error_code ec;
            const auto absolute = std::filesystem::absolute(*found, ec);
            if (!ec) arg = absolute.string();
        }
    }
}

void DebuggerShell::back_to_editor(std::string_view message) {
    const BackToEditor done = ui::back_to_editor(&messages_, message, options_.editor_program);
    if (done.error) status_.write_error_line(done.line);
    else if (!done.line.empty()) status_.write_status_line(done.line);
}

DebuggerShell::StartResult DebuggerShell::start() {
    if (options_.single_instance && !options_.headless) {
        if (messages_.open()) {
            instance_name_ = instance_message_name(options_.program_path, options_.identity);
            messages_.register_message(instance_name_);
            for (auto name : {kMaximizeIde, kCloseDownApplications, kALaMaximize}) messages_.register_message(name);
            if (messages_.another_instance_running(instance_name_)) return StartResult::second_instance;
            notifier_ = std::make_unique<QSocketNotifier>(messages_.native_handle(), QSocketNotifier::Read);
            QObject::connect(notifier_.get(), &QSocketNotifier::activated, [this] { read_instance_messages(); });
        } else {
            // Without the message folder there is no single-instance check; the program runs.
            err() << title() << ": " << messages_.last_error() << std::endl;
        }
    }

    state_.abort_requested = false;
    QGuiApplication::setApplicationDisplayName(qs(options_.identity.startup_title));
    make_arguments_absolute();
    try {
        create_windows();
        if (state_.abort_requested) return StartResult::failed;

        state_.command_running = true;
        connecting_ = true;
        try {
            StartupContext context{state_, status_, loop_, *dialogs_, options_.arguments};
            target_->startup_connect(context);
        } catch (...) {
            state_.command_running = false;
            connecting_ = false;
            throw;
        }
        state_.command_running = false;
        connecting_ = false;
        if (state_.abort_requested) return StartResult::failed;

        target_->run_command_line_file(loop_);
        if (about_) about_->hide();
        if (status_window_) status_window_->show_status_window();
        if (state_.abort_requested) return StartResult::failed;

        const auto startup_macro = std::filesystem::path(state_.program_directory) / options_.identity.startup_macro;
        if (!target_->started_running() && file_exists(startup_macro.string()))
            loop_.open_macro_file(startup_macro.string());
        if (state_.abort_requested) return StartResult::failed;

        // The first tick comes as soon as the start's own events are done: a macro that only
        // quits does not wait for a timer.
        QTimer::singleShot(0, context_.get(), [this] { pending_tick(); });
        poll_timer_ = std::make_unique<QTimer>();
        QObject::connect(poll_timer_.get(), &QTimer::timeout, [this] { poll_tick(); });
        if (loop_.poll_interval > 0) poll_timer_->start(loop_.poll_interval);
        loop_.start_status_poll();
        main_model_->sync_busy();
    } catch (const CommandException& e) {
        state_.abort_requested = true;
        if (std::string_view(e.what()) != kExitingApplication) status_.write_status_line(e.what());
        return StartResult::failed;
    }
    return state_.abort_requested ? StartResult::failed : StartResult::running;
}

void DebuggerShell::create_windows() {
    IniAccess ini(state_);
    // The main window first: its creation makes sure the desktop file exists.
    main_window_ = std::make_unique<MainWindow>(*main_model_, loop_);
    if (auto* qt = dynamic_cast<QtDialogs*>(dialogs_.get())) qt->set_parent(main_window_.get());
    main_window_->on_closed = [this] { state_.request_terminate(); };
    state_.gui_status.set_observer([this] {
        if (main_window_) main_window_->update_controls(gui_control_state(state_.gui_status));
        main_model_->sync_busy();
    });
    main_window_->update_controls(gui_control_state(state_.gui_status));
    QGuiApplication::setApplicationDisplayName(qs(title()));

    std::string desktop_file = state_.desktop_file_name;
    const bool script = std::any_of(options_.arguments.begin(), options_.arguments.end(),
                                    [](const std::string& a) { return upper_case(a) == "-SCRIPTFILE"; });
    load_default_desktop(
        state_, *dialogs_, desktop_file, primary_screen_info(),
        DesktopChoice{options_.identity.title, options_.identity.settings_file, options_.headless, script});
    state_.desktop_file_name = desktop_file;
    WindowLayout main_layout = capture_layout(*main_window_);
    main_layout.visible = true;
    ini.read_window_layout(desktop(), "MAINWIN", main_layout);
    apply_layout(*main_window_, main_layout);
    if (state_.abort_requested) return;

    mcu_window_ = std::make_unique<McuStatusWindow>(mcu_, loop_);
    if (refresh_clock_) mcu_window_->paced_update().set_clock(refresh_clock_);
    mcu_.on_changed = [this] {
        if (mcu_window_) mcu_window_->model_changed();
    };
    WindowLayout mcu_layout = capture_layout(*mcu_window_);
    ini.read_window_layout(desktop(), "MCUSTATUS", mcu_layout);
    apply_layout(*mcu_window_, mcu_layout);
    mcu_.show_trigger_armed(false, 0);
    hub_->refresh_mcu_status();

    about_ = std::make_unique<AboutBox>(options_.identity, main_window_.get());
    about_->hide();

    status_window_ = std::make_unique<StatusWindow>(loop_);
    tee_.add(status_window_.get());
    status_colors_.on_changed = [this] {
        if (status_window_) status_window_->apply_colors(status_colors_);
    };
    status_colors_.register_with(colors_);
    status_window_->apply_colors(status_colors_);
    loop_.set_view(view_.get());
    // Relative names mean the folder the program was started in, as everywhere in a shell;
    // file dialogs open where the desktop says the user last was.
    std::error_code ec;
    const auto current = std::filesystem::current_path(ec);
    state_.working_directory = ec ? state_.program_directory : current.string();
    if (!options_.headless)
        state_.dialog_directory =
            ini.ini_read_string(desktop(), "SETTINGS", "DEFAULT_SOURCE_PATH", state_.program_directory);
    WindowLayout status_layout = capture_layout(*status_window_);
    status_layout.visible = true;
    ini.read_window_layout(desktop(), "STATUS", status_layout);
    apply_layout(*status_window_, status_layout);
    loop_.set_status_panel("Ready");
    loop_.set_status_state("Connecting...");

    breakpoint_window_ = std::make_unique<BreakpointWindow>(breakpoints_, loop_);
    breakpoints_.on_changed = [this] {
        if (breakpoint_window_) breakpoint_window_->model_changed();
    };
    WindowLayout break_layout = capture_layout(*breakpoint_window_);
    ini.read_window_layout(desktop(), "BREAKWIN", break_layout);
    apply_layout(*breakpoint_window_, break_layout);

    // The records SAVEDESK and LOADDESK write and read, in the desktop's order, and the
    // snapshots of these windows.
    desktop_->add_window({40, "STATUS", status_window_.get(), {}, {}});
    desktop_->add_window({50, "MAINWIN", main_window_.get(), {}, {}});
    desktop_->add_window({60, "BREAKWIN", breakpoint_window_.get(), {}, {}});
    desktop_->add_window({80, "MCUSTATUS", mcu_window_.get(), {}, {}});
    desktop_->add_snapshot({20, [this](StatusOutput& s) { breakpoints_.snapshot(s); }});
    desktop_->add_snapshot({40, [this](StatusOutput& s) {
        run_held_refreshes();
        mcu_.snapshot(s);
    }});
    colors_.register_window_color(
        [this](std::uint16_t, ColorValue, ColorValue background) {
            if (!mcu_window_) return;
            QPalette p = mcu_window_->palette();
            p.setColor(QPalette::Window, qt_color(background));
            mcu_window_->setPalette(p);
            mcu_window_->setAutoFillBackground(true);
        },
        "MCU Status Window - Background", 0, 0xFFFFFF, 0, ColorKind::background);
    colors_.read_window_colors(desktop());

    if (DebuggerWindows* windows = target_->windows()) {
        windows->create_windows();
        windows->add_desktop_windows(*desktop_);
        // SNAPSHOT writes the program's windows between the shell's own, in the command's order.
        // A snapshot writes what the windows show now, held refreshes done.
        desktop_->add_snapshot({10, [this, windows](StatusOutput& s) {
            run_held_refreshes();
            windows->snapshot_cpu_window(s);
        }});
        desktop_->add_snapshot({30, [windows](StatusOutput& s) { windows->snapshot_stack_window(s); }});
        desktop_->add_snapshot({50, [windows](StatusOutput& s) { windows->snapshot_code_windows(s); }});
        desktop_->add_snapshot({60, [windows](StatusOutput& s) { windows->snapshot_memory_windows(s); }});
        desktop_->add_snapshot({70, [windows](StatusOutput& s) { windows->snapshot_variables_window(s); }});
        main_model_->hint_settings = windows->hint_settings();
        main_window_->update_hint_items();
    }

    main_window_->repaint();
    status_window_->repaint();
    status_window_->show_status_window();
    loop_.set_status_state("Ready");
}

int DebuggerShell::run() {
    StopSignals::set_starting(true);
    const StartResult result = start();
    StopSignals::set_starting(false);
    if (result == StartResult::second_instance) {
        err() << title() << ": already running for this user (" << options_.program_path
             << "); asked it to come forward. This start ends without running its command line." << std::endl;
        return exit_ok;
    }
    // A signal that came during the start ends the program now.
    if (result == StartResult::running) check_stop_signals();
    if (result == StartResult::running && !state_.terminating()) QApplication::exec();
    shutdown();
    if (stop_signal_) return exit_signal_base + stop_signal_;
    if (state_.abort_requested || result == StartResult::failed) return exit_failed;
    if (options_.headless && state_.errors_reported > 0) {
        err() << title() << ": " << state_.errors_reported << (state_.errors_reported == 1 ? " error" : " errors")
             << " reported; exit code " << static_cast<int>(exit_command_error) << "." << std::endl;
        return exit_command_error;
    }
    return exit_ok;
}

std::ostream& DebuggerShell::err() {
    stdout_sink_.flush_output();
    return err_;
}

void DebuggerShell::shutdown() {
    if (shut_down_) return;
    shut_down_ = true;
    if (poll_timer_) poll_timer_->stop();
    if (refresh_timer_) refresh_timer_->stop();
    state_.status_output_stopped = true;
    // Where the dialogs were last, for the next start; a run without a display leaves the
    // user's desktop as it was.
    if (status_window_ && !options_.headless) {
        const std::string& folder =
            state_.dialog_directory.empty() ? state_.working_directory : state_.dialog_directory;
        IniAccess(state_).ini_write_string(desktop(), "SETTINGS", "DEFAULT_SOURCE_PATH", folder);
    }
    if (status_.logging()) status_.close_log_file(true);
    loop_.shutdown();
    try {
        target_->target_shutdown();
    } catch (const std::exception& e) {
        err() << title() << ": " << e.what() << std::endl;
    }
    notifier_.reset();
    messages_.release_instance();
    // A partial line still open reaches the console now, not never.
    stdout_sink_.flush();
    // The windows as they end (for a screenshot), laid out.
    if (lay_out_held_) lay_out_held_();
}

void DebuggerShell::pending_tick() {
    // The tick plays macro files from the message loop; a command running in a nested
    // message loop then is not interrupted by it: the tick comes again.
    if (state_.command_running) {
        QTimer::singleShot(1, context_.get(), [this] { pending_tick(); });
        return;
    }
    loop_.pending_command_tick();
    main_model_->sync_busy();
    // Without a display nobody could end the program: it ends with its macros.
    if (options_.exit_after_macros && !state_.terminating() && loop_.macro_level_count() == 0)
        state_.request_terminate();
}

void DebuggerShell::set_up_refresh_pacing() {
    refresh_clock_ = options_.refresh_clock;
    if (!refresh_clock_ && !options_.headless && QGuiApplication::platformName() != QLatin1String("offscreen")) {
        auto started = std::make_shared<QElapsedTimer>();
        started->start();
        refresh_clock_ = [started] { return static_cast<std::int64_t>(started->elapsed()); };
    }
    if (!refresh_clock_) return;
    refresh_timer_ = std::make_unique<QTimer>();
    refresh_timer_->setSingleShot(true);
    QObject::connect(refresh_timer_.get(), &QTimer::timeout, [this] {
        if (state_.terminating()) return;
        try {
            hub_->timer_fired(state_.command_running);
        } catch (const CommandException& e) {
            status_.write_status_line(e.what());
        }
    });
    hub_->set_pacing(refresh_clock_, [this](std::int64_t delay_ms) {
        refresh_timer_->start(static_cast<int>(std::min<std::int64_t>(delay_ms, PacedWindowHub::kRoundMs)));
    });
    auto* shown = new ShownWindows([this] { hub_->window_shown(); });
    shown->setParent(context_.get());
    qApp->installEventFilter(shown);
    hub_->set_flush_frame([this](const std::function<void()>& work) {
        if (DebuggerWindows* windows = target_ ? target_->windows() : nullptr) windows->with_read_cache(work);
        else work();
    });
}

bool DebuggerShell::refreshes_held() const { return hub_->holding(); }

void DebuggerShell::run_held_refreshes() {
    hub_->flush(true);
    if (mcu_window_) mcu_window_->paced_update().flush();
}

void DebuggerShell::poll_tick() {
    if (!loop_.poll_timer_enabled() || state_.terminating() || state_.command_running) return;
    if (!options_.headless && QGuiApplication::applicationState() != Qt::ApplicationActive) return;
    poll_timer_->stop();
    try {
        target_->target_poll();
    } catch (const CommandException& e) {
        status_.write_status_line(e.what());
    }
    if (!state_.terminating() && loop_.poll_interval > 0) poll_timer_->start(loop_.poll_interval);
}

void DebuggerShell::read_instance_messages() {
    messages_.poll([this](const std::string& name) {
        if (upper_case(name) != upper_case(instance_name_)) return;
        ++forward_requests_;
        if (main_window_) main_window_->bring_forward();
        if (options_.headless)
            err() << title() << ": a second start asked this instance to come forward." << std::endl;
    });
}

void DebuggerShell::check_stop_signals() {
    if (!signals_) return;
    while (const auto signal = signals_->take()) {
        if (stop_signal_ != 0) {
            // A second one: the command is not waited for any more.
            err() << title() << ": " << StopSignals::name(*signal) << " again - ending now." << std::endl;
            if (!state_.terminating()) state_.request_terminate();
            continue;
        }
        stop_signal_ = *signal;
        err() << title() << ": " << StopSignals::name(*signal) << " - stopping." << std::endl;
        // The program ends as asked: no "Exit Application?" question, which no one may be
        // there to answer.
        main_model_->confirm_exit = false;
        // As a key: a running command stops (its target too, its breakpoint bytes put back)
        // and so does a playing macro file.
        state_.last_key = kKeyEscape;
        state_.key_waiting = true;
        state_.macro_abort_requested = true;
    }
    // The program ends once no command runs any more; the start-up's connection (which may
    // retry a dead cable for a long time) is no command to wait for.
    if (stop_signal_ && (!state_.command_running || connecting_) && !state_.terminating()) state_.request_terminate();
}

QWidget* DebuggerShell::own_window(WindowId id) const {
    switch (id) {
    case WindowId::status: return status_window_.get();
    case WindowId::mcu_status: return mcu_window_.get();
    case WindowId::breakpoints: return breakpoint_window_.get();
    default: return nullptr;
    }
}

void DebuggerShell::toggle_window(WindowId id) {
    if (QWidget* w = own_window(id)) {
        w->setVisible(!w->isVisible());
        return;
    }
    // Code, memory, variables, CPU and stack windows come with the program's windows.
    if (DebuggerWindows* windows = target_->windows(); windows && windows->toggle_window(id)) return;
    status_.write_status_line("Window not available in this version.");
}


} // namespace varnok::ui
