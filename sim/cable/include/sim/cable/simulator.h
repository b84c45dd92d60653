#pragma once
// One simulated HCS08 set-up (target, cable firmware, USB link) built from a preset name or a
// simulator settings file, and installed behind the platform's USB device factory.
//
// `VARNOK_SIMULATOR` holds either a preset ("hcs08", "hcs08-small") or the path of a settings
// file:
//   [target]  profile=flat60k|small8k  powered=1  secured=0  volts=3.3  flash_timing=0
//   [cable]   transport=usb|usb_hs|parallel  major=4 minor=8 mini=0 timer_hz=60000000
//             device=VNK USB HCS08 SIM  serial=VNK3SIM0001  base=0x378
// "usb" is the FTDI-style full-speed cable, "usb_hs" the high-speed (bulk frame) cable,
// "parallel" the register-level cable on a simulated parallel port.
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "platform/clock.h"
#include "platform/ftdi_device.h"
#include "sim/cable/cable_core.h"
#include "platform/port_io.h"
#include "platform/usb_bulk_device.h"
#include "sim/cable/parallel_cable.h"
#include "sim/cable/sim_ftdi.h"
#include "sim/cable/sim_usb_bulk.h"
#include "sim/cable/usb_packet_link.h"
#include "sim/hcs08/target.h"

namespace varnok::sim::cable {

enum class CableTransport : std::uint8_t { Usb, UsbHighSpeed, Parallel };

struct SimulatorConfig {
    CableTransport transport = CableTransport::Usb;
    std::uint16_t parallel_base = 0x378;
    std::string profile = "flat60k";
    bool powered = true;
    bool secured = false;
    double volts = 3.3;
    bool real_flash_timing = false;
    CablePersonality cable;
    std::string usb_description = "VNK USB HCS08 SIM";
    std::string usb_serial = "VNK3SIM0001";
};

// A preset name or a settings file path; nullopt with `error` set when neither works.
std::optional<SimulatorConfig> simulator_config(std::string_view value, std::string* error);

class Simulator {
public:
    Simulator(const SimulatorConfig& config, Clock& clock);
    ~Simulator();
    Simulator(const Simulator&) = delete;
    Simulator& operator=(const Simulator&) = delete;

    // From $VARNOK_SIMULATOR: nullptr when it is unset, or (with `error` set) when it names
    // neither a preset nor a readable settings file.
    static std::unique_ptr<Simulator> from_environment(Clock& clock, std::string* error);

    hcs08::Hcs08Target& target() { return *target_; }
    CableCore& cable() { return *core_; }
    UsbPacketLink& usb_link() { return *link_; }
    FtdiProvider& ftdi() { return *ftdi_; }
    UsbBulkProvider& usb_bulk() { return *bulk_; }
    PortIoProvider& ports() { return *ports_; }

    // Make the platform factory of the configured transport hand out the simulated cable until
    // destruction.
    void install();

private:
    std::unique_ptr<hcs08::Hcs08Target> target_;
    std::unique_ptr<CableCore> core_;
    std::unique_ptr<UsbPacketLink> link_;
    std::unique_ptr<SimFtdiProvider> ftdi_;
    std::unique_ptr<SimUsbBulkProvider> bulk_;
    std::unique_ptr<SimPortIoProvider> ports_;
    CableTransport transport_;
    bool installed_ = false;
};

} // namespace varnok::sim::cable
