/*
 * Connects the debugger to its cables and asks the user which one to use. CableConnection owns the
 * USB, serial, UDP and SAP links and the port list over them; it scans, loads and saves the
 * settings, and opens and closes ports. The two dialog runners share one contract, run(port), one
 * answering by itself on a console and the other showing a window. RunnerDialog translates their
 * result for the HCS08 side.
 */
#include "connection.h"

#include <ostream>

#include "platform/ftdi_device.h"
#include "platform/ini_file.h"
#include "platform/serial_port.h"
#include "platform/udp_socket.h"
#include "platform/usb_bulk_device.h"
#include "probe/interface/ui/connection_dialog.h"

namespace varnok::app {

// ---- dialogs ----

ModalResult ConsoleConnectionDialog::run(int& port) {
    err_ << connection_text::caption << ": " << connection_text::no_target << std::endl;
    // The model is made on the first run that has a port list and is then kept; without a list the
    // answer is given with no cable details.
    if (ports_ && !model_) model_ = std::make_unique<ConnectionDialogModel>(*ports_, settings_, probe_);
    if (model_) {
        model_->form_show();
        if (!model_->cable_identified && ports_->port_open()) model_->identify_cable();
        if (model_->cable_identified)
            err_ << connection_text::caption << ": " << cable_state_summary(*model_) << std::endl;
    }
    // Nobody can press Abort here, so the number of Connect answers is limited; past it each run
    // aborts, which lets a caller that keeps retrying come to an end.
    const ModalResult result = answers_ >= kConnectAnswers ? ModalResult::abort : ModalResult::connect;
    // Closing stores the choices (and lets go of the background line) as the window does.
    if (model_) model_->form_close(result);
    if (result == ModalResult::abort) {
        err_ << connection_text::caption << ": no display to ask on - Abort." << std::endl;
        return ModalResult::abort;
    }
    ++answers_;
    // Read after form_close, which may have stored a new choice. On Abort the caller's port is
    // left untouched.
    port = settings_.port;
    err_ << connection_text::caption << ": no display to ask on - Connect (port " << port << ")." << std::endl;
    return ModalResult::connect;
}

QtConnectionDialogRunner::QtConnectionDialogRunner(PortList& ports, ConnectionSettings& settings, QWidget* parent)
    : ports_(ports), settings_(settings), parent_(parent) {}

// The comparison leaves a host registered by someone else in place. If run was never called,
// model_ is null and at most a null host is set to null again.
QtConnectionDialogRunner::~QtConnectionDialogRunner() {
    // The model is the port box host only while it exists.
    if (ports_.port_box_host() == model_.get()) ports_.set_port_box_host(nullptr);
}

ModalResult QtConnectionDialogRunner::run(int& port) {
    // Model and host registration last from the first run to the destructor, while the window is
    // built anew each time.
    if (!model_) {
        model_ = std::make_unique<ConnectionDialogModel>(ports_, settings_, probe_);
        ports_.set_port_box_host(model_.get());
    }
    ConnectionDialog dialog(*model_, parent_);
    // The flag covers the modal run, during which other code can still ask whether the dialog is
    // visible.
    visible_ = true;
    const ModalResult result = dialog.run();
    visible_ = false;
    // Set for every result, Abort included, unlike the console runner.
    port = settings_.port;
    return result;
}

hcs08::bdm::DialogResult RunnerDialog::show_modal(int& port_number) {
    const ModalResult result = runner_.run(port_number);
    // Rewritten on each run, so an earlier hotsync choice doesn't carry over.
    hot_sync_ = result == ModalResult::hotsync;
    switch (result) {
    case ModalResult::connect: return hcs08::bdm::DialogResult::connect;
    case ModalResult::hotsync: return hcs08::bdm::DialogResult::no_hotsync;
    case ModalResult::abort: return hcs08::bdm::DialogResult::abort;
    default: return hcs08::bdm::DialogResult::close;
    }
}

// ---- the interface layer ----

CableConnection::CableConnection(CableConnectionOptions options)
    : options_(std::move(options)), registry_(options_.config_dir / SharedSettings::file_name) {
    Clock& clock = options_.clock ? *options_.clock : system_clock();
    auto status = options_.status;
    // Each object is built over references to earlier ones: usb_link_ needs usb_, sap_ needs
    // serial_, udp_ and usb_, and programmer_ needs sap_. The port list comes last and gets plain
    // pointers, so ownership stays with this class.
    usb_ = std::make_unique<UsbCableBackends>(ftdi_provider(), usb_bulk_provider(), clock);
    usb_link_ = std::make_unique<hcs08::bdm::UsbBackendsCableLink>(*usb_);
    serial_ = std::make_unique<SerialHolder>(serial_port_provider(), clock, &registry_, status);
    udp_ = std::make_unique<UdpLink>(udp_socket_provider(), clock, UdpLinkSettings{}, status);
    sap_ = std::make_unique<SapLink>(*serial_, *udp_, *usb_, prompt_, clock, status);
    programmer_ = std::make_unique<hcs08::bdm::SapProgrammerSession>(*sap_);
    PortListServices services;
    services.usb = usb_.get();
    services.registry = &registry_;
    services.programmer = sap_.get();
    services.status = status;
    services.clock = &clock;
    ports_ = std::make_unique<PortList>(services);
}

CableConnection::~CableConnection() {
    // An exception leaving a destructor would terminate the program, so a failed close is dropped.
    try {
        close_port();
    } catch (...) {
    }
}

void CableConnection::scan_and_load(const std::filesystem::path& desktop_file) {
    try {
        ports_->mark_unscanned();
        ports_->scan_interfaces();
    } catch (const std::exception& e) {
        // A failed scan is reported but not fatal, and the stored settings are still loaded.
        if (options_.status) options_.status(e.what());
    }
    IniSettingsStore store(desktop_file, options_.status);
    load_connection_settings(store, settings_, ports_.get());
    // The file itself is asked, since settings_.port doesn't tell a stored number from a default.
    // With no PORT entry and at least one USB cable found, port 21 and the USB selection are set
    // together; a stored port wins over a cable found.
    if (IniFile::load(desktop_file).read_string("STARTUP", "PORT", "").empty() && ports_->usb_cable_count() > 0) {
        settings_.port = 21;
        settings_.selection = InterfaceSelection::usb_cable;
    }
}

void CableConnection::save(const std::filesystem::path& desktop_file) {
    IniSettingsStore store(desktop_file, options_.status);
    // Port 0 is passed when no port is open.
    save_connection_settings(store, settings_, ports_->port_open() ? ports_->open_port() : PortNumber{0},
                             ports_->open_ethernet_ip());
}

bool CableConnection::open_port_number(int port_number, hcs08::bdm::CableLink& link) {
    // The range test comes before the hook and the cast, so 0 or a negative number returns false
    // with nothing touched.
    if (port_number < 1 || port_number > kMaxPortNumber) return false;
    if (options_.before_open) options_.before_open(port_number);
    // On failure settings_.port and link keep their old values, although before_open has already
    // run.
    if (!ports_->open_port_number(static_cast<PortNumber>(port_number))) return false;
    settings_.port = static_cast<PortNumber>(port_number);
    link = link_for_open_port();
    return true;
}

hcs08::bdm::CableLink CableConnection::link_for_open_port() {
    return hcs08::bdm::open_port_cable_link(*ports_, *usb_link_, *programmer_);
}

void CableConnection::close_port() {
    // Does nothing when no port is open, so repeated calls are fine.
    if (ports_ && ports_->port_open()) ports_->close_current_port();
}

}  // namespace varnok::app
