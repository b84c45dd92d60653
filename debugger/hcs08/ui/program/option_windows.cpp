/*
 * Creates the windows and services that the option commands use, and answers the load dialog's
 * questions about the port, the flash programmer and the file filter. The constructor does nearly
 * all the work: it reads the remote control's settings from the desktop file, picks console or Qt
 * views by the headless flag and wires callbacks between the parts. A part is built after those it
 * is given, so the load view comes before the load dialog and the modify commands before the map
 * commands. Later calls mostly hand out pointers to these objects, which stay owned here.
 */
#include "platform/tool_set.h"
#include "option_windows.h"

#include "base/kstring.h"
#include "platform/serial_port.h"
#include "platform/tool_set.h"
#include "platform/udp_socket.h"
#include "probe/interface/ui/firmware_update_window.h"
#include "session/hcs08/ui/load_dialog_view.h"
#include "session/remote/ui/udp_form.h"
#include "shell/ini_access.h"
#include "session/terminal/ui/terminal_window.h"
#include "windows/ui/windows.h"

#include <QAction>
#include <QApplication>

namespace varnok::app {

namespace {

// The remote control's address and port, when the desktop names others than 127.0.0.1 and
// 30000 (section "SYNCH", keys "ADDRESS" and "PORT"), and the seconds a silent client keeps
// the session from another ("OWNERTIMEOUT", 0: for ever).
RemoteControlSettings remote_settings(SessionState& state) {
    IniAccess ini(state);
    RemoteControlSettings s;
    s.listen_address = trim_blanks(ini.ini_read_string(state.desktop_file_name, "SYNCH", "ADDRESS", s.listen_address));
    const std::int32_t port = ini.ini_read_integer(state.desktop_file_name, "SYNCH", "PORT", s.default_port);
    // A value outside 1 to 65535 leaves the default port in place. Without the check the cast
    // would wrap, turning 70000 into port 4464.
    if (port > 0 && port <= 0xFFFF) s.default_port = static_cast<std::uint16_t>(port);
    const std::int32_t silence = ini.ini_read_integer(state.desktop_file_name, "SYNCH", "OWNERTIMEOUT",
                                                      static_cast<std::int32_t>(s.owner_silence.count()));
    // Zero is a real setting here, so just a negative value is dropped in favour of the default.
    if (silence >= 0) s.owner_silence = std::chrono::seconds(silence);
    return s;
}

}  // namespace

OptionWindows::OptionWindows(ui::ShellServices& services, CableStack& cables, hcs08::bdm::Hcs08Probe& bdm,
                             hcs08::Hcs08CommandSet& commands, DebugInfo& debug_info, Setup setup)
    : services_(services),
      cables_(cables),
      setup_(std::move(setup)),
      firmware_cable_(bdm.make_firmware_cable([&cables](bool on) { cables.usb().set_reply_expected(on); },
                                              &cables.programmer_link())) {
    // The callbacks that report status lines outlive this constructor, so they copy this pointer
    // and capture no local by reference.
    StatusOutput* status = &services.status;
    terminal_ = std::make_unique<ui::TerminalWindow>(
        services.state, serial_port_provider(), cables.registry(),
        [status](std::string_view line) { status->write_status_line(line); }, setup_.parent);
    // The remote control is a service for other programs on real sockets, whatever stands in
    // for the cables' network.
    remote_ = std::make_unique<ui::UdpRemoteForm>(services.loop, posix_udp_provider(), remote_settings(services.state),
                                                  setup_.connection_dialog_visible, setup_.parent);
    if (setup_.headless) load_view_ = std::make_unique<hcs08::ConsoleLoadDialogView>(services.status);
    else load_view_ = std::make_unique<hcs08::ui::QtLoadDialogView>(setup_.parent);
    // The host base is private, so the conversion has to be written out inside a member;
    // std::make_unique could not make it itself.
    load_dialog_ = std::make_unique<hcs08::Hcs08LoadDialog>(commands, static_cast<LoadDialogHost&>(*this), *load_view_);

    // Image files beside the program: the user's config folder, then the shipped data.
    FirmwareUpdate::Setup firmware;
    firmware.folders = {services.state.program_directory, services.state.data_directory};
    firmware.clock = &services.state.clock();
    firmware.status = [status](std::string_view line) { status->write_status_line(line); };
    if (!setup_.headless) firmware_window_ = std::make_unique<ui::FirmwareUpdateWindow>(setup_.parent);
    // Without a display firmware_window_ is still empty, and the update is given null for its
    // window.
    firmware_ = std::make_unique<FirmwareUpdate>(*firmware_cable_, firmware_window_.get(), std::move(firmware));

    modify_gui_ = std::make_unique<ModifyGuiCommands>(commands, setup_.modify_memory);
    MapCommandHooks hooks;
    hooks.show_source_buttons = [] { ui::MainWindow::show_source_level_buttons(); };
    hooks.set_source_path = [&debug_info](const std::string& path) { debug_info.set_source_path(path); };
    hooks.loaded_file = setup_.loaded_file;
    SessionState* state = &services.state;
    // The file is opened when the hook is called, not at start-up. A failure is reported as a
    // status line and goes no further.
    hooks.open_debug_trace = [this, state, status] {
        const auto file = std::filesystem::path(state->program_directory) / "ieee695.dat";
        if (!debug_trace_.open(file)) status->write_status_line("Cannot create " + file.string() + ".");
    };
    // modify_gui_ is handed over as a plain pointer, so it must outlive this set. The header
    // declares it first, which means it is destroyed after map_gui_.
    map_gui_ = std::make_unique<MapGuiCommands>(commands, debug_info.map(), debug_info.loader(), std::move(hooks),
                                                modify_gui_.get());
}

OptionWindows::~OptionWindows() {
    // The trace is opened on demand, so there may be nothing to finish.
    if (debug_trace_.is_open()) debug_trace_.finish();
}

TerminalPort* OptionWindows::terminal_port() { return &terminal_->terminal(); }

RemoteControl* OptionWindows::remote_control() { return &remote_->remote(); }

bool OptionWindows::show_terminal_window(const std::function<bool()>& poll) {
    // Without a display nobody could press F1 in it: the run waits for the keyboard instead.
    if (setup_.headless) return false;
    return terminal_->run_until_stopped(poll);
}

std::filesystem::path OptionWindows::programmer_path() const {
    return programs_folder() / hcs08::kProgrammerProgram;
}

hcs08::ProgrammerPort OptionWindows::programmer_port() {
    PortList& ports = cables_.ports();
    const PortNumber n = ports.open_port();
    hcs08::ProgrammerPort p;
    p.transport = ports.transport_kind();
    // The address keeps its default for a kind of port that does not need one.
    if (ports.open_kind().needs_address) p.ethernet_address = ports.ethernet_address_text(n);
    p.description = ports.port_description_text(n);
    return p;
}

std::string OptionWindows::object_file_filter() const {
    // An unset callback and an empty answer both fall back to the built-in filter.
    if (setup_.object_file_filter) {
        std::string f = setup_.object_file_filter();
        if (!f.empty()) return f;
    }
    return std::string(hcs08::kObjectFileFilter);
}

}  // namespace varnok::app
