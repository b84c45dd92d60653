#pragma once
// What a debugger program plugs into the window layer: its target command set and the
// start-up connection, poll and shut-down around it. The HCS08 program adapts its target
// layer to this; BasicTargetLayer stands in while a program has none (command-line file
// and macro switches only, every target command answers that it is not available).
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "session/command/command_loop.h"
#include "windows/debugger_windows.h"

namespace varnok::ui {

struct StartupContext {
    SessionState& state;
    StatusOutput& status;
    CommandLoop& loop;
    Dialogs& dialogs;
    const std::vector<std::string>& arguments;  // after the program name
};

class TargetLayer {
public:
    virtual ~TargetLayer() = default;
    virtual TargetCommandSet& target_commands() = 0;
    // Window commands the target layer owns (REG/STATUS); null when none.
    virtual GuiCommandSet* gui_commands() { return nullptr; }
    // The program's own windows (code, CPU, ...); null when it has none.
    virtual DebuggerWindows* windows() { return nullptr; }
    // Command-line switches, interface scan, opening the port and the first connect. A bad
    // switch or a connection given up ends the start through abort_application.
    virtual void startup_connect(StartupContext& context) = 0;
    // The object file named on the command line becomes load commands (once).
    virtual void run_command_line_file(CommandLoop& loop) = 0;
    // Started with RUNNING: the start-up macro is not run.
    virtual bool started_running() const { return false; }
    // The status window's poll tick.
    virtual void target_poll() {}
    virtual bool target_running() const { return false; }
    // The background-debug status register, read for the MCU status window while running.
    virtual std::uint8_t read_bdcscr() { return 0; }
    // False while the part gives no answer to the background-debug link (no clock measured
    // at the last synchronisation): the MCU status window says so.
    virtual bool target_responding() const { return true; }
    virtual std::string last_loaded_file() const { return {}; }
    // Closes the link and saves the connection settings.
    virtual void target_shutdown() {}
};

// A program without a target layer: reads -scriptfile, RUNNING, QUIET and an object file
// name from the command line and runs nothing against a target.
class BasicTargetLayer final : public TargetLayer {
public:
    explicit BasicTargetLayer(const TargetCommandTable& table) : commands_(table) {}
    TargetCommandSet& target_commands() override { return commands_; }
    void startup_connect(StartupContext& context) override;
    void run_command_line_file(CommandLoop& loop) override;
    bool started_running() const override { return running_; }
    std::string last_loaded_file() const override { return file_; }

private:
    struct SwitchRow;
    static const SwitchRow switch_rows[];
    void switch_running(StartupContext& context, std::size_t& i);
    void switch_quiet(StartupContext& context, std::size_t& i);
    void switch_script_file(StartupContext& context, std::size_t& i);
    void switch_file_name(StartupContext& context, std::size_t& i);

    NullTargetCommandSet commands_;
    bool running_ = false;
    bool file_pending_ = false;
    std::string file_;
};

// The command-line error "D": message 67, then the box naming the word, then the end.
[[noreturn]] void invalid_command_line_parameter(StartupContext& context, std::string_view word);

} // namespace varnok::ui
