#pragma once
// What every debugger's target layer does alike around its family's command set: the
// interface scan and the stored connection settings (the desktop file), the connection dialog,
// the session UI over the shell's services (run buttons, target voltage, error boxes, the
// input box), the start-up connection with the settings it reads before and keeps after, and
// the command-line file, poll and shut-down the shell asks for.
//
// `FamilyUi` is the family's session UI (a TargetSessionUi with the connection dialog), which
// the layer implements for its command set; `Commands` is the family's command set. A family's
// layer derives from it, makes its cable, core and command set (handing the command set this
// as its session UI) and attaches the command set in its constructor.
#include <QWidget>

#include <cassert>
#include <cstddef>
#include <filesystem>
#include <iosfwd>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "platform/child_handover.h"
#include "probe/interface/cable_stack.h"
#include "probe/interface/connection_dialog_runner.h"
#include "session/target_commands/command_line_start.h"
#include "windows/ui/debugger_shell.h"
#include "windows/main_window_model.h"

namespace varnok::debugger {

struct TargetLayerOptions {
    bool headless = false;
    std::ostream* err = nullptr;  // the console dialog's stream (default std::cerr)
    QWidget* dialog_parent = nullptr;
    // The simulated board, which a program the debugger starts on the target (the flash
    // programmer) is handed; none on real hardware.
    ChildHandover* board = nullptr;
};

// The cable stack of a debugger: the shell's clock, config folder and status lines.
CableStackOptions cable_stack_options(ui::ShellServices& services);
// The console dialog without a display, else the window.
std::unique_ptr<ConnectionDialogRunner> make_dialog_runner(CableStack& cables, const TargetLayerOptions& options);
// Where the connection settings are kept: the program's desktop file.
std::filesystem::path desktop_file(SessionState& state);
// The input box; without a display the question and its safe answer (none) on the error stream.
std::optional<std::string> ask_input(const TargetLayerOptions& options, std::string_view caption,
                                    std::string_view prompt, std::size_t max_length);

template <class FamilyUi, class Commands>
class CableTargetLayer : public ui::TargetLayer, protected FamilyUi {
public:
    // ---- ui::TargetLayer ----
    // The stored settings, then the command line's switches and the first connection; what the
    // command line chose is what the settings keep.
    void startup_connect(ui::StartupContext& context) override {
        cables_.scan_and_load(desktop_file());
        const ConnectionSettings& stored = cables_.settings();
        CommandLineStartup& startup = command_set().startup();
        startup.selected_port = static_cast<int>(stored.port);
        show_dialog_ = stored.show_dialog;
        read_settings(stored);
        command_set().startup_connect(context.arguments);
        keep_settings(cables_.settings());
        started_running_ = startup.started_running;
        connected_ = true;
    }
    void run_command_line_file(CommandLoop&) override { command_set().run_command_line_file(); }
    bool started_running() const override { return started_running_; }
    void target_poll() override { command_set().target_poll(); }
    bool target_running() const override { return services_.state.target_running; }
    std::string last_loaded_file() const override { return commands_->last_loaded_file(); }
    void target_shutdown() override {
        command_set().target_shutdown();
        save_and_close();
    }

protected:
    CableTargetLayer(ui::ShellServices& services, const TargetLayerOptions& options)
        : services_(services),
          options_(options),
          cables_(cable_stack_options(services)),
          runner_(make_dialog_runner(cables_, options)) {}

    // The derived layer's command set, made after this part.
    void attach_commands(Commands& commands) { commands_ = &commands; }
    Commands& command_set() {
        assert(commands_);
        return *commands_;
    }

    // The stored settings the family's layers take before the command line is read, and what
    // of the command line's choice they keep.
    virtual void read_settings(const ConnectionSettings&) {}
    virtual void keep_settings(ConnectionSettings&) {}

    std::filesystem::path desktop_file() const { return debugger::desktop_file(services_.state); }
    // Saves the connection settings when a connection was made, and closes the port.
    void save_and_close() {
        if (connected_) cables_.save(desktop_file());
        cables_.close_port();
    }

    // ---- the family's session UI ----
    ModalResult show_connection_dialog(int& port_number) override { return runner_->run(port_number); }
    bool connection_dialog_visible() const override { return runner_->visible(); }
    bool show_dialog_before_contacting() const override { return !options_.headless && show_dialog_; }
    void set_button_enabled(RunButton button, bool enabled) override {
        services_.main_window.set_button_enabled(ui::run_button_tag(button), enabled);
    }
    void show_target_voltage(std::string_view text) override { services_.mcu_status.show_target_voltage(text); }
    void error_box(std::string_view text) override { services_.dialogs.message_box("Error", text); }
    std::optional<std::string> input_query(std::string_view caption, std::string_view prompt,
                                           std::size_t max_length) override {
        return ask_input(options_, caption, prompt, max_length);
    }

    // A copy: the shell hands its services over in a temporary.
    ui::ShellServices services_;
    TargetLayerOptions options_;
    CableStack cables_;
    std::unique_ptr<ConnectionDialogRunner> runner_;
    bool show_dialog_ = false;
    bool started_running_ = false;
    bool connected_ = false;

private:
    Commands* commands_ = nullptr;
};

}  // namespace varnok::debugger
