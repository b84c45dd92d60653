#pragma once
// One simulated ColdFire board and every interface that reaches it, built from a preset or a
// simulator settings file and installed behind the platform's device factories, the way the
// HCS08 simulator of sim/cable is.
//
// Presets: "cfv1" (a ColdFire V1 part) and "cfv234" (a ColdFire V2 board; a settings file
// picks the V4 board with profile=cfv4). Settings file:
//   [simulator]  family=cfv1|cfv234  interfaces=usb,usb_hs,parallel,serial,udp,usb_programmer
//                serial_device=/dev/ttyS0  udp_ip=127.0.0.1  udp_port=8738
//   [target]     profile=cfv1|cfv2|cfv4  powered=1  secured=0  volts=3.3
//                image=<binary file placed in the part's memory from address 0 (flash, V1)>
//   [cable]      major=4 minor=8 device=VNK USB CFV1 SIM serial=VNK3CF0001 timer_hz=60000000 mini=0
//                base=0x378
// The [cable] values describe the full-speed (FTDI-style) USB cable; the high-speed cable and
// the stand-alone programmer keep their own. A V1 part has no parallel-port cable; a V2/V3/V4
// board has one.
//
// VARNOK_SIM_FAULT strikes a program with a fault at a counted event as it does on the HCS08
// board: "link_lost_while_running": the host's first packet after a GO that set the part
// running gets no answer, and the USB cable that carries the traffic stays silent until the
// host opens it again; "link_lost_while_erasing": the same at the first packet after the
// part's flash has erased its first block (a page or sector, or the whole array);
// "cable_dead": the USB cables and the stand-alone programmer answer nothing from the first
// packet on.
//
// VARNOK_SIM_MEMORY names a file that receives, when the program finishes with the board, the
// V1 part's memory: its flash from address 0, then its RAM (for the "cfv1" part 128 KB of
// flash and 16 KB of RAM from 0x800000, 0x24000 bytes in all). VARNOK_SIM_FLASH names such an
// image whose flash bytes the V1 part holds from the start: what a programmer left in it (a
// missing or short file is an error).
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/clock.h"
#include "sim/cable/board_simulator.h"
#include "sim/cable/programmer.h"
#include "sim/cable/simulator.h"
#include "sim/cable/sim_ftdi.h"
#include "sim/cable/sim_usb_bulk.h"
#include "sim/cable/udp_programmer.h"
#include "sim/cable/wire_log.h"
#include "sim/cable/usb_packet_link.h"
#include "sim/coldfire/cable_firmware.h"
#include "sim/coldfire/v1_target.h"
#include "sim/coldfire/v234_cables.h"
#include "sim/coldfire/v234_target.h"

namespace varnok::sim::coldfire {

struct ColdFireSimulatorConfig {
    cable::SimulatorFamily family = cable::SimulatorFamily::cfv1;
    std::string profile = "cfv1";
    cable::SimulatorInterfaces interfaces; // "parallel": V2/V3/V4 boards only
    bool powered = true;
    bool secured = false;
    double volts = 3.3;
    std::vector<std::uint8_t> image; // V1: placed from address 0 before the part is secured
    CfCablePersonality usb_cable;
    std::string usb_serial = "VNK3CF0001";
    std::string hs_description = "CFV1 SIM HS";
    std::string hs_serial = "VNKHS0002";
    std::uint16_t parallel_base = 0x378;
    std::string serial_device = "/dev/ttyS0";
    std::string udp_ip = "127.0.0.1";
    std::uint16_t udp_port = 8738;
    cable::ProgrammerIdentity programmer;
    cable::SimFault fault = cable::SimFault::none;
    std::filesystem::path memory_image; // empty: none written
    // The part runs as fast as the simulated core goes while the host waits, not at its bus
    // clock in wall time ("pace" as the HCS08 simulator has it). A program's preset or
    // settings file sets it (default fast); the tests' rigs keep time.
    bool fast_pace = false;
};

// The preset "cfv1" or "cfv234", or a settings file of one of those families.
std::optional<ColdFireSimulatorConfig> coldfire_simulator_config(std::string_view value, std::string* error);
// The default configuration of a family.
ColdFireSimulatorConfig coldfire_defaults(cable::SimulatorFamily family);

class ColdFireSimulator final : public cable::BoardSimulator {
public:
    ColdFireSimulator(const ColdFireSimulatorConfig& config, Clock& clock);
    ~ColdFireSimulator() override;
    ColdFireSimulator(const ColdFireSimulator&) = delete;
    ColdFireSimulator& operator=(const ColdFireSimulator&) = delete;

    // From $VARNOK_SIMULATOR and $VARNOK_SIM_FAULT: nullptr when the first is unset, or (with
    // `error` set) when it does not name a ColdFire simulator or the fault is unknown.
    static std::unique_ptr<ColdFireSimulator> from_environment(Clock& clock, std::string* error);

    cable::SimulatorFamily family() const override { return family_; }
    void install() override;
    // The program is done with the board: the memory image is written when the settings ask
    // for one (V1 parts). False, with `error` set, when it could not be.
    bool finish(std::string& error) override;
    // The V1 part's flash and then its RAM, as VARNOK_SIM_MEMORY receives them.
    std::vector<std::uint8_t> v1_memory_image() const;

    // The target: exactly one of them exists.
    Cfv1Target* v1() { return v1_.get(); }
    Cfv234Target* v234() { return v234_.get(); }
    // The cables' firmware (V1 or V2/V3/V4 kind, as the target).
    CfCableBase& usb_cable() { return *usb_fw_; }
    CfCableBase& hs_cable() { return *hs_fw_; }
    CfCableBase& programmer_cable() { return *programmer_fw_; }
    cable::ProgrammerCore& programmer() { return *programmer_; }
    cable::UsbPacketLink& usb_link() { return *link_; }
    cable::UsbPacketLink& hs_link() { return hs_bulk_->link(); }
    cable::UdpProgrammer& udp_programmer() { return *udp_programmer_; }

    // The factories install() puts behind the platform (recording into the wire log when
    // one is set).
    FtdiProvider& ftdi() { return logged_ ? *logged_->devices().ftdi : *ftdi_; }
    UsbBulkProvider& usb_bulk() { return logged_ ? *logged_->devices().usb_bulk : *bulk_; }
    PortIoProvider& ports() { return logged_ ? *logged_->devices().port_io : *ports_; }
    SerialPortProvider& serial() { return logged_ ? *logged_->devices().serial : *serial_; }
    UdpSocketProvider& udp() { return logged_ ? *logged_->devices().udp : *udp_; }
    // From now on the factories record the host's traffic in `log` (from_environment sets
    // the one $VARNOK_SIM_WIRE_LOG names).
    void record_wire_traffic(std::shared_ptr<cable::WireLog> log);

private:
    std::unique_ptr<CfCableBase> make_cable(CfCablePersonality personality, Clock& clock);

    cable::SimulatorFamily family_;
    std::unique_ptr<Cfv1Target> v1_;
    std::unique_ptr<Cfv234Target> v234_;
    std::unique_ptr<CfCableBase> usb_fw_, hs_fw_, programmer_fw_;
    std::unique_ptr<cable::UsbPacketLink> link_;
    std::unique_ptr<cable::CableBulkFirmware> hs_bulk_;
    std::unique_ptr<cable::ProgrammerCore> programmer_;
    std::unique_ptr<cable::ProgrammerBulkFirmware> programmer_bulk_;
    std::unique_ptr<cable::UdpProgrammer> udp_programmer_;
    std::unique_ptr<cable::SimFtdiProvider> ftdi_;
    std::unique_ptr<cable::SimUsbBulkProvider> bulk_;
    std::unique_ptr<PortIoProvider> ports_;
    std::unique_ptr<SerialPortProvider> serial_;
    std::unique_ptr<cable::SimUdpSocketProvider> udp_;
    std::unique_ptr<cable::WireLoggedDevices> logged_;
    std::filesystem::path memory_image_;
    bool installed_ = false;
};

} // namespace varnok::sim::coldfire
