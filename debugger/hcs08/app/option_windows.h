#pragma once
// The windows and services behind BrevikHCS08's option commands: the terminal window and
// its serial port (SERIAL, SERIALON, SERIALOFF, GO in serial terminal mode), the UDP remote
// control's form (SYNCH) and the load dialog (HLOADDIALOG, the main window's load button).
// All are created at start-up, hidden.
#include <QWidget>

#include <filesystem>
#include <functional>
#include <memory>

#include "probe/interface/cable_stack.h"
#include "session/hcs08/command_set.h"
#include "session/hcs08/load_dialog.h"
#include "session/ui/debugger_shell.h"

namespace varnok::ui {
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
    };
    OptionWindows(ui::ShellServices& services, CableStack& cables, hcs08::Hcs08CommandSet& commands, Setup setup);
    ~OptionWindows() override;

    TerminalPort* terminal_port();
    RemoteControl* remote_control();
    bool show_terminal_window(const std::function<bool()>& poll);
    hcs08::Hcs08LoadDialog* load_dialog() { return load_dialog_.get(); }

private:
    // ---- LoadDialogHost ----
    std::filesystem::path programmer_path() const override;
    hcs08::ProgrammerPort programmer_port() override;
    void release_port() override { cables_.ports().release_port(); }
    void reacquire_port() override { cables_.ports().reacquire_port(); }
    std::string object_file_filter() const override;

    ui::ShellServices services_;
    CableStack& cables_;
    Setup setup_;
    std::unique_ptr<ui::TerminalWindow> terminal_;
    std::unique_ptr<ui::UdpRemoteForm> remote_;
    std::unique_ptr<hcs08::LoadDialogView> load_view_;
    std::unique_ptr<hcs08::Hcs08LoadDialog> load_dialog_;
};

}  // namespace varnok::app
