#pragma once
// The debugger's way to its cable: the interface scan over the platform's devices (real or
// simulated), the stored connection settings, the port that is open and the packet layer's
// link to it, and the connection dialog the packet layer and the link recovery show.
#include <functional>
#include <iosfwd>
#include <memory>
#include <optional>
#include <string>

#include "platform/clock.h"
#include "platform/shared_settings.h"
#include "probe/hcs08/bdm.h"
#include "probe/hcs08/policies.h"
#include "probe/hcs08/port_links.h"
#include "probe/interface/connection_dialog_model.h"
#include "probe/interface/connection_settings.h"
#include "probe/interface/port_list.h"
#include "probe/interface/sap_link.h"
#include "probe/interface/serial_holder.h"
#include "probe/interface/udp_link.h"
#include "probe/interface/user_prompt.h"
#include "probe/usb/usb_cable_backends.h"

class QWidget;

namespace varnok::app {

// How the connection dialog is put to the user: the Qt window, or (without a display) a
// console stand-in.
class ConnectionDialogRunner {
public:
    virtual ~ConnectionDialogRunner() = default;
    // Shows the dialog modally; `port` is the port chosen on Connect or Hotsync.
    virtual ModalResult run(int& port) = 0;
    virtual bool visible() const { return false; }
};

// Without a display nobody can press a button: the dialog's text goes to the error stream
// and Connect is taken for the port already chosen, a few times in a row; then Abort, so a
// run that has lost its cable for good ends instead of waiting for ever. Given the port
// list, it identifies the cable as the window would (there is no start-up prompt to spare
// it) and prints what the cable reports.
class ConsoleConnectionDialog final : public ConnectionDialogRunner {
public:
    static constexpr int kConnectAnswers = 3;
    ConsoleConnectionDialog(std::ostream& err, ConnectionSettings& settings, PortList* ports = nullptr)
        : err_(err), settings_(settings), ports_(ports) {}
    ModalResult run(int& port) override;
    // A connection came back: the next loss gets its answers afresh.
    void connected() { answers_ = 0; }
    // What identifies the cable while the dialog is up (may be null: the cable then shows as
    // not answering). Must outlive the dialog.
    void set_probe(CableProbe* probe) { probe_ = probe; }

private:
    std::ostream& err_;
    ConnectionSettings& settings_;
    PortList* ports_;
    CableProbe* probe_ = nullptr;
    std::unique_ptr<ConnectionDialogModel> model_;
    int answers_ = 0;
};

// The Qt connection dialog over its model (made when first shown).
class QtConnectionDialogRunner final : public ConnectionDialogRunner {
public:
    QtConnectionDialogRunner(PortList& ports, ConnectionSettings& settings, QWidget* parent);
    ~QtConnectionDialogRunner() override;
    ModalResult run(int& port) override;
    bool visible() const override { return visible_; }
    // As ConsoleConnectionDialog::set_probe.
    void set_probe(CableProbe* probe) { probe_ = probe; }
    // The model, once the dialog was shown.
    ConnectionDialogModel* model() const { return model_.get(); }

private:
    PortList& ports_;
    ConnectionSettings& settings_;
    QWidget* parent_;
    CableProbe* probe_ = nullptr;
    std::unique_ptr<ConnectionDialogModel> model_;
    bool visible_ = false;
};

struct CableConnectionOptions {
    Clock* clock = nullptr;
    std::filesystem::path config_dir;
    // Status lines of the interface layer.
    std::function<void(std::string_view)> status;
    // Called before a port is opened (the simulator's cable is plugged back in).
    std::function<void(int port)> before_open;
};

// The interface layer the program runs with, and the packet layer's opener over it.
class CableConnection final : public hcs08::bdm::PortOpener {
public:
    explicit CableConnection(CableConnectionOptions options);
    ~CableConnection() override;
    CableConnection(const CableConnection&) = delete;
    CableConnection& operator=(const CableConnection&) = delete;

    PortList& ports() { return *ports_; }
    ConnectionSettings& settings() { return settings_; }
    SharedSettings& registry() { return registry_; }

    // Scans the interfaces (a failing scan leaves the list as it got) and loads the stored
    // settings from the desktop file; a desktop without a stored port chooses the first USB
    // cable when there is one.
    void scan_and_load(const std::filesystem::path& desktop_file);
    void save(const std::filesystem::path& desktop_file);

    // hcs08::bdm::PortOpener: opens port n of the list and gives the link to what is open.
    bool open_port_number(int port_number, hcs08::bdm::CableLink& link) override;
    // The link to the open port (kind and the one device pointer of that kind).
    hcs08::bdm::CableLink link_for_open_port();
    void close_port();

private:
    CableConnectionOptions options_;
    SharedSettings registry_;
    std::unique_ptr<UsbCableBackends> usb_;
    std::unique_ptr<hcs08::bdm::UsbBackendsCableLink> usb_link_;
    std::unique_ptr<SerialHolder> serial_;
    std::unique_ptr<UdpLink> udp_;
    SafeUserPrompt prompt_;
    std::unique_ptr<SapLink> sap_;
    std::unique_ptr<hcs08::bdm::SapProgrammerSession> programmer_;
    std::unique_ptr<PortList> ports_;
    ConnectionSettings settings_;
};

// The packet layer's dialog over a runner; the reconnect policy shows it on a lost link.
class RunnerDialog final : public hcs08::bdm::ConnectionDialog {
public:
    explicit RunnerDialog(ConnectionDialogRunner& runner) : runner_(runner) {}
    hcs08::bdm::DialogResult show_modal(int& port_number) override;
    // The last answer was Hotsync (the reconnect may skip the reset).
    bool hot_sync() const { return hot_sync_; }

private:
    ConnectionDialogRunner& runner_;
    bool hot_sync_ = false;
};

}  // namespace varnok::app
