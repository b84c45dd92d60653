#pragma once
// The cable stack every program and test rig builds its way to a cable with: the USB back
// ends, the serial line and UDP link of the stand-alone programmer, the programmer link, the
// port list over them, the stored connection settings, and the link for whatever port is
// open. A packet layer opens ports through it (PortOpener) and talks through the link it
// hands over.
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string_view>

#include "platform/clock.h"
#include "platform/devices.h"
#include "platform/shared_settings.h"
#include "probe/interface/cable_link.h"
#include "probe/interface/connection_settings.h"
#include "probe/interface/port_list.h"
#include "probe/interface/sap_link.h"
#include "probe/interface/serial_holder.h"
#include "probe/interface/udp_link.h"
#include "probe/interface/user_prompt.h"
#include "probe/usb/usb_cable_backends.h"

namespace varnok {

struct CableStackOptions {
    Clock* clock = nullptr;  // null: system_clock()
    // The device factories; null members: the platform's.
    DeviceProviders devices;
    // Where registry.ini is kept (serial port names, virtual parallel ports, Ethernet
    // addresses); nothing: nothing is shared with other programs.
    std::optional<std::filesystem::path> config_dir;
    // Status lines of the interface layer.
    std::function<void(std::string_view)> status;
    UdpLinkSettings udp;
    // The first block number of the UDP link; 0: a random one (tests fix it).
    std::uint16_t udp_first_block = 0;
    // The programmer link's questions; null: No to every question, nothing shown.
    UserPrompt* prompt = nullptr;
};

class CableStack final : public PortOpener {
public:
    explicit CableStack(CableStackOptions options = {});
    ~CableStack() override;
    CableStack(const CableStack&) = delete;
    CableStack& operator=(const CableStack&) = delete;

    PortList& ports() { return *ports_; }
    ConnectionSettings& settings() { return settings_; }
    // Null without a config folder.
    SharedSettings* registry() { return registry_ ? &*registry_ : nullptr; }
    UsbCableBackends& usb() { return *usb_; }
    UsbCableLink& usb_link() { return *usb_link_; }
    SapLink& programmer_link() { return *sap_; }
    ProgrammerSession& programmer_session() { return *programmer_; }
    SerialHolder& serial() { return *serial_; }
    UdpLink& udp() { return *udp_; }
    Clock& clock() const { return clock_; }

    // Scans the interfaces (a failing scan leaves the list as it got) and loads the stored
    // settings from the desktop file; a desktop without a stored port chooses the first USB
    // cable when there is one.
    void scan_and_load(const std::filesystem::path& desktop_file);
    // Stores the settings; the port and IP are the open ones when something is open.
    void save(const std::filesystem::path& desktop_file);

    // PortOpener: opens port n of the list (it becomes the settings' port) and gives the
    // link to what is open. A port that does not open leaves the one that was open as it was.
    bool open_port_number(int port_number, CableLink& link) override;
    // The link to the open port; with none open, the last port's kind and nothing to talk
    // through. It points into this stack: take it again after each open.
    CableLink link_for_open_port();
    void close_port();

private:
    void status(std::string_view line) const;

    CableStackOptions options_;
    Clock& clock_;
    std::optional<SharedSettings> registry_;
    std::unique_ptr<UsbCableBackends> usb_;
    std::unique_ptr<UsbBackendsCableLink> usb_link_;
    std::unique_ptr<SerialHolder> serial_;
    std::unique_ptr<UdpLink> udp_;
    SafeUserPrompt safe_prompt_;
    std::unique_ptr<SapLink> sap_;
    std::unique_ptr<SapProgrammerSession> programmer_;
    std::unique_ptr<PortList> ports_;
    ConnectionSettings settings_;
};

} // namespace varnok
