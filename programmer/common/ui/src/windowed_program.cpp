/*
 * Runs the programmer with its full set of windows, from the check for a running instance to the
 * final saving of settings. start() creates the windows first, then the session, then ties the
 * engine's callbacks to the windows, and last arms a timer that runs the current command. Commands
 * from the menu, the pick list and that timer all pass through run_command, which lets one run at
 * a time and turns a further request into an Esc for the first. Keys from the windows meet in
 * forward_key. Most callbacks capture this and test session_ or the terminating state, because
 * windows exist before the session does and events can arrive while the program is closing.
 */
#include "programmer/common/ui/windowed_program.h"

#include <QApplication>
#include <QDialog>
#include <QKeyEvent>
#include <QMessageBox>

#include <iostream>

#include "platform/paths.h"
#include "probe/interface/ui/connection_dialog_runner.h"
#include "programmer/common/desktop_files.h"
#include "programmer/common/ui/instance_listener.h"
#include "programmer/common/ui/color_dialog.h"
#include "shell/ini_access.h"
#include "shell/console_dialogs.h"
#include "shell/program_identity.h"
#include "shell/ui/qt_platform.h"
#include "shell/ui/status_list.h"

namespace varnok::programmer::ui {

namespace {

// Red sits in the lowest byte and blue in the third, and the shifts are done before the masks.
// 0x800000 therefore becomes QColor(0, 0, 128), a dark blue, and 0xD77800 becomes QColor(0, 120,
// 215).
QColor qcolor(ColorValue c) { return QColor(static_cast<int>(c & 0xFF), static_cast<int>(c >> 8 & 0xFF), static_cast<int>(c >> 16 & 0xFF)); }

} // namespace

// Keys typed anywhere while a command runs go to the status window's key handler (Esc asks
// the command to stop), unless a dialog of the command is asking something.
class WindowedProgram::KeyFilter final : public QObject {
public:
    explicit KeyFilter(WindowedProgram& program) : program_(program) {}

protected:
    // Installed on the application object, so it sees a key press before the focused widget does.
    // Returning true consumes the key; a key with no character continues to its normal receiver.
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::KeyPress && program_.session_ && program_.session_->engine().busy() &&
            !QApplication::activeModalWidget()) {
            auto* key = static_cast<QKeyEvent*>(event);
            const char c = key->key() == Qt::Key_Escape ? char(27) : varnok::ui::typed_char(*key);
            if (c != 0 && program_.status_window_) {
                program_.status_window_->key_typed(c);
                return true;
            }
        }
        return QObject::eventFilter(watched, event);
    }

private:
    WindowedProgram& program_;
};

// The memory window's view of the engine's read layer (chip addresses, the 1 KB cache).
class WindowedProgram::EngineMemory final : public WindowMemory {
public:
    // Holds a reference to the engine's memory, so this object must not be used after the session
    // is gone.
    explicit EngineMemory(ProgrammerMemory& memory) : memory_(memory) {}
    std::uint16_t read_byte(std::uint32_t address) override { return memory_.read_byte(address); }
    void write_byte(std::uint32_t address, std::uint8_t value) override { memory_.write_byte(address, value); }
    void write_word(std::uint32_t address, std::uint16_t value) override { memory_.write_word(address, value); }
    bool cache_enabled() const override { return memory_.enabled; }
    void set_cache_enabled(bool on) override { memory_.enabled = on; }
    void invalidate() override { memory_.invalidate(); }

private:
    ProgrammerMemory& memory_;
};

// Sets up what works without a window. Headless runs get a console sink and unattended answers at
// once; otherwise sinks_ stays empty until create_windows adds the status window, which is
// possible because the status output holds the address of sinks_.
WindowedProgram::WindowedProgram(WindowedProgramOptions options) : options_(std::move(options)) {
    pump_ = std::make_unique<varnok::ui::QtEventPump>();
    state_ = std::make_unique<SessionState>(options_.clock ? *options_.clock : system_clock(), *pump_);
    state_->program = options_.family.windowed;
    set_programmer_folders(*state_, options_.config_dir, options_.data_dir);
    std::ostream& err = options_.err ? *options_.err : std::cerr;
    if (options_.headless) {
        console_sink_ = std::make_unique<StdoutStatusSink>(options_.out ? *options_.out : std::cout);
        sinks_.add(console_sink_.get());
        dialogs_ = std::make_unique<varnok::ui::ConsoleDialogs>(err);
        answers_ = std::make_unique<UnattendedAnswers>(err);
    } else {
        dialogs_ = std::make_unique<varnok::ui::QtDialogs>();
        answers_ = std::make_unique<QtAnswers>(state_->program.title);
    }
    status_ = std::make_unique<StatusOutput>(*state_, &sinks_, StatusOptions{2000, true});
    colors_ = std::make_unique<WindowColors>(*state_, [] { QApplication::beep(); });
    colors_->create_list();
}

WindowedProgram::~WindowedProgram() {
    // The filter goes first so that no key event reaches a program that is being taken apart. qApp
    // is null if the application object has already been destroyed.
    if (key_filter_ && qApp) qApp->removeEventFilter(key_filter_.get());
    try {
        // Needed when run() did not get as far as its own shutdown, for instance after an early
        // return from start(). If it did, shut_down_ makes this call do nothing.
        shutdown();
    } catch (...) {
    }
    // Windows before the engine they show; the status window before the status output.
    memory_window_.reset();
    source_window_.reset();
    session_.reset();
    main_.reset();
}

// A value is the exit status of a program that is already over. With nullopt the windows and
// session are ready, the start timer is armed, and the caller enters the event loop.
std::optional<int> WindowedProgram::start() {
    if (!options_.messages_folder.empty()) {
        messages_ = std::make_unique<AppMessages>(options_.messages_folder);
        if (messages_->open()) {
            const std::string name = varnok::ui::instance_message_name(options_.program_path, state_->program);
            messages_->register_message(name);
            for (auto m : {varnok::ui::kMaximizeIde, varnok::ui::kCloseDownApplications, varnok::ui::kALaMaximize})
                messages_->register_message(m);
            // A second start brings the running one forward and ends.
            if (messages_->another_instance_running(name)) {
                exit_status_ = 0;
                return 0;
            }
        }
    }

    // Kept as a member because the layouts, the colours and the settings written at shutdown all
    // go to this same file.
    desktop_ = state_->program.desktop_file;
    const ScreenInfo screen = varnok::ui::primary_screen_info();
    const DesktopResult prepared = prepare_desktop(*state_, dialogs_.get(), desktop_, screen, state_->program.title,
                                                   state_->program.settings_file);
    if (prepared.code != 0) {
        state_->write_status_line(prepared.message);
        if (!prepared.detail.empty()) state_->write_status_line(prepared.detail);
        exit_status_ = prepared.code;
        return prepared.code;
    }
    state_->desktop_file_name = desktop_;

    // The windows come before the session because the setup below needs the main window as the
    // parent of the connection dialog.
    create_windows();
    if (messages_ && messages_->is_open())
        instance_listener_ = std::make_unique<InstanceListener>(
            *messages_, varnok::ui::instance_message_name(options_.program_path, state_->program), main_.get());

    ProgrammerSetup setup;
    setup.build = ProgrammerBuild::windowed;
    setup.desktop_file = IniAccess(*state_).write_path(desktop_);
    setup.config_dir = options_.config_dir;
    if (const auto ini = AppPaths(options_.config_dir, options_.data_dir).find_readable("IEEE695.INI"))
        setup.ieee695_ini = *ini;
    setup.clock = options_.clock;
    setup.devices = options_.devices;
    setup.answers = answers_.get();
    // The engine reports to windows_, and the callbacks set in connect_engine carry those reports
    // on to the widgets.
    setup.view = &windows_;
    const bool headless = options_.headless;
    std::ostream* err = options_.err ? options_.err : &std::cerr;
    QWidget* parent = main_.get();
    setup.make_dialog = [headless, err, parent](CableStack& cables) {
        auto runner = make_connection_dialog_runner(cables, headless, *err, parent);
        // The cast gives null for a runner of another type, and the flag is then skipped.
        if (auto* qt = dynamic_cast<QtConnectionDialogRunner*>(runner.get())) qt->programmer_build = true;
        return runner;
    };
    session_ = options_.family.make_session(*state_, std::move(setup));
    // Connected before windowed_startup, so that changes made during startup already reach the
    // windows.
    connect_engine();

    std::optional<CommandLineError> error;
    // Two ways to fail: a CommandException ends the program with kStartupCancelled, while a
    // returned error is shown first and its code becomes the exit status.
    try {
        error = session_->windowed_startup(options_.arguments);
    } catch (const CommandException&) {
        // The connection dialog was cancelled: the program ends without a target.
        exit_status_ = kStartupCancelled;
        return kStartupCancelled;
    }
    if (error) {
        // Code 32 skips the status line; the error box is shown in any case.
        if (error->code != 32) state_->write_status_line(error->status_line);
        answers_->error_box(error->box);
        exit_status_ = error->code;
        return error->code;
    }
    // What the desktop file remembered.
    ModuleEngine& engine = session_->engine();
    if (engine.object_file_chosen()) windows_.config_text(ConfigField::object_file, "Object File = " + engine.object_file());
    if (engine.serial().loaded()) {
        windows_.config_text(ConfigField::serial_file, "Serial File = " + engine.serial_file());
        windows_.config_text(ConfigField::next_serial, "Next Serial = " + engine.serial().display_text());
    }
    // show_command_pick_list: the start-up timer runs the current command (CM) at once.
    refresh_pick_list();
    // The command runs from a timer, not from inside start(), so it begins when the event loop is
    // turning. Termination is tested again after process_messages, because the events handled
    // there may include a close.
    main_->arm_start([this] {
        if (state_->terminating()) return;
        state_->process_messages();
        if (!state_->terminating()) run_command(session_->engine().current_command());
    });
    return std::nullopt;
}

// Builds the main window and its children while session_ is still null, which is why the hooks
// that need the engine test for it. The order matters: the model before the window that refers to
// it, the windows before register_colors, whose callbacks use them, and the colours before the
// stored values are read.
void WindowedProgram::create_windows() {
    MainWindowHooks hooks;
    hooks.command_running = [this] { return session_ && session_->engine().busy(); };
    // Does the same as typing Esc: both fields together tell a running command to stop.
    hooks.break_request = [this] {
        state_->last_key = 27;
        state_->key_waiting = true;
    };
    hooks.run_command = [this](int n) { run_command(n); };
    hooks.back_to_editor = [this] {
        // An empty line means there is nothing to report.
        const auto done = varnok::ui::back_to_editor(messages_.get(), varnok::ui::kMaximizeIde, options_.editor_program);
        if (done.line.empty()) return;
        state_->end_status_text();
        state_->write_status_line(done.line);
    };
    hooks.change_colors = [this] { change_colors(); };
    // Reads colours and layouts back from the desktop file, dropping changes that save_desktop has
    // not written.
    hooks.reload_desktop = [this] {
        colors_->read_window_colors(desktop_);
        load_windows();
    };
    hooks.save_desktop = [this] {
        colors_->write_window_colors(desktop_);
        save_windows();
    };
    hooks.show_about = [this] {
        QMessageBox::about(main_.get(), "About",
                           QString::fromStdString(state_->program.title + " " + state_->program.version + "\n" +
                                                  state_->program.about_purpose + "\n" +
                                                  std::string(varnok::ui::kAboutPlatform)));
    };
    hooks.ask_exit = [this] {
        // Nobody can answer a question in a headless run, so leaving is simply granted.
        if (options_.headless) return true;
        return QMessageBox::question(main_.get(), QString::fromStdString(state_->program.title),
                                     "Exit Application?", QMessageBox::Yes | QMessageBox::No) == QMessageBox::Yes;
    };
    main_model_ = std::make_unique<ProgrammerMainWindowModel>(std::move(hooks));
    main_ = std::make_unique<ProgrammerMainWindow>(*main_model_, varnok::ui::main_window_caption(state_->program));
    main_->busy_step = [this] {
        if (session_) session_->engine().busy_indicator().step();
    };
    main_->forward_key = [this](char c) { forward_key(c); };
    main_->closed = [this] { state_->request_terminate(); };
    // Leaves the event loop if run() has entered it. During start() the request is noticed by the
    // terminating() tests instead.
    state_->on_terminate_request = [this] {
        if (in_loop_) QCoreApplication::exit(0);
    };
    // The dialog helpers were made in the constructor, before there was a main window to serve as
    // parent. In a headless run they have other types and both casts give null.
    if (auto* qt = dynamic_cast<QtAnswers*>(answers_.get())) qt->set_parent(main_.get());
    if (auto* qt = dynamic_cast<varnok::ui::QtDialogs*>(dialogs_.get())) qt->set_parent(main_.get());

    // Each of the three windows is placed in a frame by add_child. Later code therefore shows,
    // raises, loads and saves parentWidget() rather than the window itself.
    pick_ = new PickListWindow;
    pick_->forward_key = [this](char c) { forward_key(c); };
    pick_->set_choose_inactive_rows(options_.family.choose_inactive_rows);
    config_ = new ConfigurationWindow(windows_);
    config_->forward_key = [this](char c) { forward_key(c); };
    status_window_ = new ProgrammerStatusWindow(*status_);
    status_window_->command_running = [this] { return session_ && session_->engine().busy(); };
    status_window_->forward_key = [this](char c) { forward_key(c); };
    main_->add_child(pick_);
    main_->add_child(config_);
    main_->add_child(status_window_);
    sinks_.add(status_window_);
    // Must exist before register_colors, because the colour callback of the configuration window
    // also paints this window's list.
    source_window_ = std::make_unique<AlgorithmSourceWindow>(main_.get());
    register_colors();
    colors_->read_window_colors(desktop_);
    load_windows();
    main_->show();
    key_filter_ = std::make_unique<KeyFilter>(*this);
    qApp->installEventFilter(key_filter_.get());
}

// Ties the engine to the windows in both directions and builds the memory window, which needs the
// engine's memory and so could not be made in create_windows. The callbacks use the windows
// without null tests, so this must follow create_windows.
void WindowedProgram::connect_engine() {
    ModuleEngine& engine = session_->engine();
    CommandSlots& slots = engine.slots();
    slots.on_control_enabled = [this](int command, bool enabled) { main_->set_command_enabled(command, enabled); };
    slots.on_trim_item_visible = [this](bool visible) { main_->set_trim_item_visible(visible); };
    slots.on_pick_list_changed = [this] { refresh_pick_list(); };
    windows_.on_panel_changed = [this] { status_window_->set_status_state(windows_.panel()); };
    // A change of the configuration data redraws the window and also settles whether the trim
    // button can be seen.
    windows_.changed = [this] {
        config_->refresh();
        main_->set_trim_button_visible(windows_.trim_visible());
    };
    windows_.on_show_source = [this] {
        source_window_->set_lines(windows_.source());
        // exec is modal: the callback returns to the engine when the user closes the window.
        source_window_->exec();
    };
    // The memory window: one, created hidden, over the engine's read layer.
    engine_memory_ = std::make_unique<EngineMemory>(engine.memory());
    memory_model_ = std::make_unique<MemoryWindowModel>(*engine_memory_, engine.memory().options().wrap);
    memory_window_ = std::make_unique<MemoryWindow>(*memory_model_, *state_, main_.get());
    // Registered here and not in register_colors, because the memory window did not exist then.
    // The colours are read a second time below so that this late entry gets its stored value too.
    colors_->register_window_color(
        [this](std::uint16_t, ColorValue fg, ColorValue bg) {
            QPalette p = memory_window_->rows()->palette();
            p.setColor(QPalette::WindowText, qcolor(fg));
            p.setColor(QPalette::Window, qcolor(bg));
            memory_window_->rows()->setPalette(p);
            memory_window_->rows()->update();
        },
        "Memory Window 1 - Text Color", 0, 0xFFFFFF, 10, ColorKind::both);
    colors_->read_window_colors(desktop_);
    IniAccess ini(*state_);
    // The counterpart of the value written in shutdown(); without an entry the window starts at
    // address 0.
    memory_model_->set_base_address(static_cast<std::uint32_t>(ini.ini_read_integer(desktop_, "SETTINGS", "MEMORYSTART1", 0)));
    WindowLayout layout = varnok::ui::capture_layout(*memory_window_);
    ini.read_window_layout(desktop_, "MEMORY1", layout);
    layout.visible = false;  // the memory window keeps its visibility
    varnok::ui::apply_layout(*memory_window_, layout);
    windows_.on_show_memory = [this](std::uint32_t address, std::uint32_t low, std::uint32_t high, std::int64_t offset) {
        // A range the model refuses gives a beep, and the window is not opened.
        if (!memory_model_->set_range(address, low, high, offset)) {
            QApplication::beep();
            return;
        }
        memory_window_->exec();
    };
    // Comes last, when on_pick_list_changed and the other slot callbacks are in place to receive
    // what it reports.
    slots.build_command_pick_list();
}

// Sets up the list again from the engine's current rows and selects the row of the current
// command. The callbacks handed over keep a reference to the engine's slots, so the list must not
// be used once the session is gone.
void WindowedProgram::refresh_pick_list() {
    if (!session_ || !pick_) return;
    ModuleEngine& engine = session_->engine();
    CommandSlots& slots = engine.slots();
    PickItemText text = [&slots](std::uint16_t position, std::string& out, bool& available) {
        bool active = false;
        out = slots.pick_list_item_text(position, active);
        available = active;
    };
    pick_->setup("Choose Programming Function", std::move(text),
                 [this, &slots](int row) {
                     const auto& rows = slots.rows();
                     // Rows are counted from 1 and the vector from 0, so row 3 runs rows[2]. Row 0
                     // or a row past the end is ignored.
                     if (row >= 1 && static_cast<std::size_t>(row) <= rows.size())
                         run_command(rows[static_cast<std::size_t>(row) - 1].command);
                 },
                 slots.pick_list_row_of_command(engine.current_command()), static_cast<int>(slots.rows().size()));
}

// Single way into the engine for commands. The pick list is locked while the command runs, then
// unlocked and rebuilt, since a command can change which entries are available. Errors end up as
// status lines and do not leave this method as a CommandException.
void WindowedProgram::run_command(int n) {
    if (!session_ || state_->terminating()) return;
    ModuleEngine& engine = session_->engine();
    // A second command never starts while one runs: the click asks the first to stop.
    if (engine.busy()) {
        state_->last_key = 27;
        state_->key_waiting = true;
        return;
    }
    // Help does not take over the screen: the pick list stays enabled and the focus stays where it
    // was.
    const bool help = n == command::HE;
    if (!help) {
        pick_->list()->setEnabled(false);
        // Brings the output to the front and puts the focus on it, so the user sees the progress
        // and Esc lands in the window that handles it.
        if (auto* frame = status_window_->parentWidget()) frame->raise();
        status_window_->list()->setFocus();
    }
    try {
        engine.execute_command(n);
    } catch (const CommandException& e) {
        // This text marks the end of the application and is not an error, so no line is written
        // for it.
        if (std::string_view(e.what()) != kExitingApplication) {
            state_->end_status_text();
            state_->write_status_line(e.what());
        }
    }
    // The program is closing, so the windows are neither unlocked nor brought forward again.
    if (state_->terminating()) return;
    pick_->list()->setEnabled(true);
    refresh_pick_list();
    if (!help) {
        if (auto* frame = pick_->parentWidget()) frame->raise();
        pick_->list()->setFocus();
    }
    // The command may have changed the bytes on display.
    if (memory_window_->isVisible()) memory_window_->refresh();
}

// Decides where a typed key goes. While a command runs it goes to the status window, where Esc
// stops the command; otherwise the pick list comes forward and receives it. Without a pick list or
// during termination there is just a beep.
void WindowedProgram::forward_key(char c) {
    if (!pick_ || state_->terminating()) {
        QApplication::beep();
        return;
    }
    if (session_ && session_->engine().busy()) {
        status_window_->key_typed(c);
        return;
    }
    if (auto* frame = pick_->parentWidget()) {
        frame->show();
        frame->raise();
    }
    pick_->bring_forward();
    // Esc brings the pick list forward but is not typed into it.
    if (c != 27) pick_->type_char(c);
}

// Runs once at startup and again for each reload of the desktop. Each layout starts from the
// window's present state, which then serves as the default for the read.
void WindowedProgram::load_windows() {
    IniAccess ini(*state_);
    // A null frame is skipped. After the layout is applied, width and height are each raised to
    // the minimum hint: a stored 300 by 200 with a hint of 340 by 180 becomes 340 by 200.
    auto load = [&](QWidget* w, const char* name, bool apply_visibility) {
        if (!w) return;
        WindowLayout l = varnok::ui::capture_layout(*w);
        ini.read_window_layout(desktop_, name, l);
        // Puts the present visibility back over the stored one, so reloading the desktop neither
        // opens nor hides the memory window.
        if (!apply_visibility) l.visible = w->isVisible();
        varnok::ui::apply_layout(*w, l);
        // A stored size smaller than what the window shows (another font, more lines) grows.
        w->resize(w->size().expandedTo(w->minimumSizeHint()));
    };
    load(pick_ ? pick_->parentWidget() : nullptr, "PROGRAMMING_CHOICE_WINDOW", true);
    load(config_ ? config_->parentWidget() : nullptr, "PROGRAMMER_STATUS", true);
    load(status_window_ ? status_window_->parentWidget() : nullptr, "STATUS", true);
    WindowLayout main_layout = varnok::ui::capture_layout(*main_);
    // The top left corner of the screen is the starting value for the read, in place of wherever
    // the window is now.
    main_layout.left = main_layout.top = 0;
    ini.read_window_layout(desktop_, "MAINWIN", main_layout);
    // Overrides a stored hidden state, since without its main window the program could not be
    // reached.
    main_layout.visible = true;
    varnok::ui::apply_layout(*main_, main_layout);
    // Null on the first call from create_windows and present on later reloads.
    if (memory_window_) load(memory_window_.get(), "MEMORY1", false);
}

// Uses the same section names as load_windows, so a layout saved here is found again there. The
// frames are saved, not the windows inside them.
void WindowedProgram::save_windows() {
    IniAccess ini(*state_);
    const ScreenInfo screen = varnok::ui::primary_screen_info();
    auto save = [&](QWidget* w, const char* name) {
        if (w) ini.write_window_layout(desktop_, name, varnok::ui::capture_layout(*w), screen);
    };
    save(pick_->parentWidget(), "PROGRAMMING_CHOICE_WINDOW");
    save(memory_window_.get(), "MEMORY1");
    save(config_->parentWidget(), "PROGRAMMER_STATUS");
    save(status_window_->parentWidget(), "STATUS");
    save(main_.get(), "MAINWIN");
}

// Gives each colour a name, default foreground and background, an index and a kind. The index
// comes back to the callback, which is how one callback can serve several entries; the callbacks
// run later and use the windows through this.
void WindowedProgram::register_colors() {
    auto status_apply = [this](std::uint16_t index, ColorValue fg, ColorValue bg) {
        // Entries 0, 1 and the text of 3 are members of the status window, while the background
        // and highlight live in the list's palette. The palette is set and the rows are redrawn
        // for each index, so a change of a member alone becomes visible too.
        QPalette p = status_window_->list()->palette();
        switch (index) {
        case 0: status_window_->command_colour = qcolor(fg); break;
        case 1: status_window_->response_colour = qcolor(fg); break;
        case 2: p.setColor(QPalette::Base, qcolor(bg)); break;
        case 3:
            status_window_->selected_text_colour = qcolor(fg);
            p.setColor(QPalette::Highlight, qcolor(bg));
            p.setColor(QPalette::HighlightedText, qcolor(fg));
            break;
        default: break;
        }
        status_window_->list()->setPalette(p);
        status_window_->list()->viewport()->update();
    };
    colors_->register_window_color(status_apply, "Status Window - Dialog Commands", 0x800000, 0, 0, ColorKind::foreground);
    colors_->register_window_color(status_apply, "Status Window - Dialog Responses", 0, 0, 1, ColorKind::foreground);
    colors_->register_window_color(status_apply, "Status Window - Dialog Background", 0, 0xFFFFFF, 2, ColorKind::background);
    colors_->register_window_color(status_apply, "Status Window - Dialog Selected", 0, 0xD77800, 3, ColorKind::both);
    auto panel_apply = [this](std::uint16_t, ColorValue fg, ColorValue bg) {
        QPalette p = status_window_->state_panel()->palette();
        p.setColor(QPalette::WindowText, qcolor(fg));
        p.setColor(QPalette::Window, qcolor(bg));
        // A label does not paint its own background by default, so the Window colour would have no
        // effect without this.
        status_window_->state_panel()->setAutoFillBackground(true);
        status_window_->state_panel()->setPalette(p);
    };
    // The command field is hidden in the programmers; its entry is kept for the desktop file.
    colors_->register_window_color([](std::uint16_t, ColorValue, ColorValue) {}, "Status Window - Commandbox Text", 0,
                                   0xFFFFFF, 4, ColorKind::both);
    colors_->register_window_color(panel_apply, "Status Window - Status Bar", 0x800000, 0xC0C0C0, 5, ColorKind::both);
    auto pick_apply = [this](std::uint16_t index, ColorValue fg, ColorValue bg) {
        QPalette p = pick_->list()->palette();
        if (index == 0) {
            p.setColor(QPalette::Text, qcolor(fg));
            p.setColor(QPalette::Base, qcolor(bg));
        } else if (index == 1) {
            p.setColor(QPalette::HighlightedText, qcolor(fg));
            p.setColor(QPalette::Highlight, qcolor(bg));
        } else if (index == 2) {
            // The disabled colours are kept by the pick list window itself, while the normal and
            // selected ones go into the palette.
            pick_->set_disabled_colours(qcolor(fg), qcolor(bg));
        }
        pick_->list()->setPalette(p);
    };
    colors_->register_window_color(pick_apply, "Programming Command Window - Normal", 0, 0xFFFFFF, 0, ColorKind::both);
    colors_->register_window_color(pick_apply, "Programming Command Window - Selected", 0xFFFFFF, 0x800000, 1,
                                   ColorKind::both);
    colors_->register_window_color(pick_apply, "Programming Command Window - Disabled", 0x808080, 0xFFFFFF, 2,
                                   ColorKind::both);
    auto config_apply = [this](std::uint16_t, ColorValue fg, ColorValue bg) {
        QPalette p = config_->palette();
        p.setColor(QPalette::WindowText, qcolor(fg));
        p.setColor(QPalette::Window, qcolor(bg));
        config_->setAutoFillBackground(true);
        config_->setPalette(p);
        // The source window has no entry of its own and follows the colours of the configuration
        // window.
        source_window_->list()->setPalette(p);
    };
    colors_->register_window_color(config_apply, "Prog Status Window - Text", 0x800000, 0xFFFFFF, 0, ColorKind::both);
}

// The flag is cleared before the dialog opens, so afterwards it speaks for this dialog alone. New
// colours last for this run unless the desktop is saved, which is what the status line tells the
// user.
void WindowedProgram::change_colors() {
    colors_->changed = false;
    ColorDialog dialog(*colors_, state_->clock(), main_.get());
    dialog.exec();
    if (colors_->changed) {
        state_->end_status_text();
        state_->write_status_text("Colors have changed. Use the SAVEDESK menu option to save color change.");
    }
}

// Stores the last settings and closes the session, at most once. The flag is set before the work
// starts, so a call that throws is not repeated by the destructor.
void WindowedProgram::shutdown() {
    if (shut_down_) return;
    shut_down_ = true;
    // start() ended before there was a session, so no settings have to be kept.
    if (!session_) return;
    IniAccess ini(*state_);
    // Written before the session shuts down, while the engine can still be asked for its options.
    ini.ini_write_string(desktop_, "SETTINGS", "DEFAULT_SOURCE_PATH", session_->engine().options().default_directory);
    // The address goes into the file as a signed number: 0x80000000 is written as -2147483648, and
    // the cast in connect_engine turns it back into the same address.
    if (memory_model_) ini.ini_write_integer(desktop_, "SETTINGS", "MEMORYSTART1", static_cast<std::int32_t>(memory_model_->base()));
    session_->shutdown();
}

// Ends the program from outside its menus. Esc is set first so a running command stops, then open
// dialogs are rejected, and after that termination is requested and the loop is left.
void WindowedProgram::request_close() {
    if (main_) main_->closing_confirmed = true;
    state_->last_key = 27;
    state_->key_waiting = true;
    // A visible dialog may be running its own event loop inside a command. Rejecting it lets that
    // command return, so the program can come to its end.
    for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* d = qobject_cast<QDialog*>(w); d && d->isVisible()) d->reject();
    state_->request_terminate();
    if (in_loop_) QCoreApplication::exit(0);
}

int WindowedProgram::run() {
    if (auto code = start()) return *code;
    // Only the program's own loop is ended by the program's end (an exit without a running
    // loop would make the next dialog of the process return at once).
    in_loop_ = true;
    QApplication::exec();
    in_loop_ = false;
    // Done here, while the windows still exist, and not left to the destructor; exceptions from it
    // also reach the caller this way.
    shutdown();
    // The value returned by the loop is not used: unless a status was stored, a normal end gives
    // 0.
    return exit_status_.value_or(0);
}

} // namespace varnok::programmer::ui
