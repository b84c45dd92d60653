#pragma once
// The windows and services behind BrevikHCS08's option commands: the terminal window and
// its serial port (SERIAL, SERIALON, SERIALOFF, GO in serial terminal mode), the UDP remote
// control's form (SYNCH), the load dialog (HLOADDIALOG, the main window's load button) and
// the cable firmware update that identification starts. All are created at start-up, hidden.
// Beside them, the GUI commands over the program's maps and symbols and over target memory
// (MAP, SYMBOL, EVAL, HLOADMAP, MM, UPLOAD_SREC and the rest of their sets).
#include <QWidget>

#include <filesystem>
#include <functional>
#include <memory>

#include "platform/child_handover.h"
#include "probe/hcs08/hcs08_probe.h"
#include "probe/interface/cable_stack.h"
#include "probe/interface/firmware_update.h"
#include "base/trace.h"
#include "debug_info.h"
#include "session/hcs08/command_set.h"
#include "session/hcs08/load_dialog.h"
#include "session/target_commands/map_commands.h"
#include "session/target_commands/modify_commands.h"
#include "windows/ui/debugger_shell.h"

namespace varnok::ui {
class FirmwareUpdateWindow;
class TerminalWindow;
class UdpRemoteForm;
}  // namespace varnok::ui

namespace varnok::app {

class OptionWindows final : private hcs08::LoadDialogHost {
public:
    struct Setup {
        bool headless = false;
        QWidget* parent = nullptr;
        // The connection dialog is up (remote requests are then only acknowledged).
        std::function<bool()> connection_dialog_visible;
        // The object loaders' file filter for the load dialog's browse button.
        std::function<std::string()> object_file_filter;
        // HLOADMAP loaded a file: the main window's reload button loads it again.
        std::function<void(const std::string&)> loaded_file;
        // MM with an address only: the modify-memory form (empty: no form to show).
        std::function<void(int size, std::uint32_t address)> modify_memory;
        // The simulated board the flash programmer is to program (none: a real target).
        ChildHandover* board = nullptr;
    };
    OptionWindows(ui::ShellServices& services, CableStack& cables, hcs08::bdm::Hcs08Probe& bdm,
                  hcs08::Hcs08CommandSet& commands, DebugInfo& debug_info, Setup setup);
    ~OptionWindows() override;

    TerminalPort* terminal_port();
    RemoteControl* remote_control();
    bool show_terminal_window(const std::function<bool()>& poll);
    hcs08::Hcs08LoadDialog* load_dialog() { return load_dialog_.get(); }
    // The first of the GUI command sets over maps, symbols and memory.
    GuiCommandSet* gui_commands() { return map_gui_.get(); }
    // Identification found the interface: an image newer than its firmware is offered.
    void check_interface_firmware(const FirmwareCheckRequest& request) { firmware_->check_interface_firmware(request); }

private:
    // ---- LoadDialogHost ----
    std::filesystem::path programmer_path() const override;
    hcs08::ProgrammerPort programmer_port() override;
    void release_port() override { cables_.ports().release_port(); }
    void reacquire_port() override { cables_.ports().reacquire_port(); }
    std::vector<std::pair<std::string, std::string>> hand_over_target() override {
        return setup_.board ? setup_.board->hand_over() : std::vector<std::pair<std::string, std::string>>{};
    }
    void take_back_target() override {
        if (setup_.board) setup_.board->take_back();
    }
    std::string object_file_filter() const override;

    ui::ShellServices services_;
    CableStack& cables_;
    Setup setup_;
    std::unique_ptr<ui::TerminalWindow> terminal_;
    std::unique_ptr<ui::UdpRemoteForm> remote_;
    std::unique_ptr<hcs08::LoadDialogView> load_view_;
    std::unique_ptr<hcs08::Hcs08LoadDialog> load_dialog_;
    std::unique_ptr<FirmwareCable> firmware_cable_;
    std::unique_ptr<ui::FirmwareUpdateWindow> firmware_window_;
    std::unique_ptr<FirmwareUpdate> firmware_;
    TraceFile debug_trace_;  // "ieee695.dat" once DEBUGINT opened it
    std::unique_ptr<ModifyGuiCommands> modify_gui_;
    std::unique_ptr<MapGuiCommands> map_gui_;
};

}  // namespace varnok::app
