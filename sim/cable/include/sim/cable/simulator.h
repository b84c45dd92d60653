#pragma once
// One simulated HCS08 board and every interface that reaches it, built from a preset name or
// a simulator settings file, and installed behind the platform's device factories.
//
// The board is one target; each interface has its own cable firmware in front of it: a
// full-speed (FTDI-style) USB cable, a high-speed (bulk-pipe) USB cable, a cable on a
// parallel port, and the stand-alone programmer on a serial line (COM1), on Ethernet
// (127.0.0.1 on an in-process network) and on USB.
//
// `VARNOK_SIMULATOR` holds either a preset ("hcs08", "hcs08-small", "hcs08-pty-udp") or the
// path of a settings file:
//   [target]     profile=flat60k|small8k  powered=1  secured=0  volts=3.3  flash_timing=0
//   [cable]      transport=usb|usb_hs|parallel  major=4 minor=8 mini=0 timer_hz=60000000
//                device=VNK USB HCS08 SIM  serial=VNK3SIM0001  base=0x378
//   [simulator]  pace=fast|realtime  (default: fast)
//                interfaces=usb,usb_hs,parallel,serial,udp,usb_programmer  (default: all)
//                serial=sim|pty  serial_device=/dev/ttyS0  serial_com=1  sci=com|pty  sci_com=2
//                udp=sim|loopback  udp_ip=127.0.0.1  udp_port=8738
// "transport" names the cable the [cable] values describe (and `cable()` returns); "usb" is
// the FTDI-style full-speed cable, "usb_hs" the high-speed cable, "parallel" the cable on a
// simulated parallel port. The other cables keep their default personalities.
//
// The programmer's serial line and Ethernet are in-process by default ("sim"). With
// serial=pty the line is a real pseudo terminal served by a thread: the serial factory puts its
// slave behind COM<serial_com> (the user's registry.ini is never written) and the host opens it
// with the real termios back end. With udp=loopback the programmer is a real UDP server on
// udp_ip (a 127.x address) and 127.255.255.255, served by a thread (udp_port=0 takes any free
// port); install() puts real sockets behind the platform's UDP factory, kept on this machine.
// "hcs08-pty-udp" is "hcs08" with both.
//
// The target's SCI (its serial line) is COM<sci_com> (COM2 unless set; 0: none) among the
// host's serial ports, as the device that COM has when the user mapped no other: the debugger's SERIAL, SERIALON and terminal window reach the target
// program's serial line through it. With sci=pty (or VARNOK_SIM_SCI=pty) it is a pseudo
// terminal instead, for any terminal program; sci_pty() names it.
//
// "pace" says how the simulated part keeps time while it runs: "fast" runs it as fast as the
// simulated core goes (a host waiting for a halt gets there in the core's own time), and
// "realtime" runs it at its bus clock in wall time. VARNOK_SIM_PACE (fast or realtime), when
// set, overrides the preset or the file.
//
// Two more variables serve tests and demonstrations of a program on the board:
//   VARNOK_SIM_FAULT   a fault that strikes at an event the board counts, never after a time:
//                      "link_lost_while_running": the host's first packet after a GO that set
//                      the target running (its first look at the run, however soon the run
//                      ends) gets no answer, and the USB cable that carries the traffic stays
//                      silent until the host opens it again (the user plugging it back in and
//                      refreshing the connection dialog's list); once.
//                      "link_lost_while_programming": the same at the first packet after the
//                      target's flash has programmed 2048 bytes (a flash programmer in the
//                      middle of its work).
//                      "link_lost_while_erasing": the same at the first packet after the
//                      target's flash has erased its first block (a page, or the whole array):
//                      a module erase cut short.
//                      "cable_dead": the USB cables and the stand-alone programmer are there
//                      but answer nothing, from the first packet on (a cable with broken
//                      firmware, or one that hangs).
//                      "needs_power_cycle": the part is wedged from its power-on.
//   VARNOK_SIM_MEMORY  a file that receives the target's 64 KB memory image when the program
//                      finishes with the board.
//   VARNOK_SIM_FLASH   a 64 KB memory image (as VARNOK_SIM_MEMORY writes it) whose flash bytes
//                      the board's flash holds from the start: what a programmer left in it.
//                      A missing or unreadable file is an error.
#include <chrono>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/child_handover.h"
#include "platform/clock.h"
#include "platform/devices.h"
#include "platform/ftdi_device.h"
#include "platform/port_io.h"
#include "platform/serial_port.h"
#include "sim/cable/sci_line.h"
#include "platform/udp_socket.h"
#include "platform/usb_bulk_device.h"
#include "sim/cable/board_simulator.h"
#include "sim/cable/cable_core.h"
#include "sim/cable/parallel_cable.h"
#include "sim/cable/programmer.h"
#include "sim/cable/pty_programmer.h"
#include "sim/cable/sim_ftdi.h"
#include "sim/cable/sim_usb_bulk.h"
#include "sim/cable/udp_programmer.h"
#include "sim/cable/udp_server.h"
#include "sim/cable/usb_packet_link.h"
#include "sim/cable/wire_log.h"
#include "sim/hcs08/target.h"

namespace varnok::sim::cable {

enum class CableTransport : std::uint8_t { Usb, UsbHighSpeed, Parallel };
// How the programmer's serial line and Ethernet reach the host: in-process, or through the
// operating system (a pseudo terminal; UDP sockets on the loopback network).
enum class SerialLine : std::uint8_t { simulated, pty };
enum class UdpNetwork : std::uint8_t { simulated, loopback };

// Which interfaces the platform factories report.
struct SimulatorInterfaces {
    bool usb = true;               // full-speed cable (FTDI-style)
    bool usb_hs = true;            // high-speed cable (bulk pipes)
    bool parallel = true;          // cable on a parallel port
    bool serial_programmer = true; // programmer on a serial line
    bool udp_programmer = true;    // programmer on Ethernet
    bool usb_programmer = true;    // programmer on USB (bulk pipes)
};

// A fault the board strikes a program with by itself (VARNOK_SIM_FAULT).
// needs_power_cycle: the part is wedged and refuses background mode (its BDC answers
// nothing) until its power is switched off and on.
enum class SimFault : std::uint8_t { none, link_lost_while_running, link_lost_while_programming,
                                     link_lost_while_erasing, cable_dead, needs_power_cycle };
inline constexpr std::string_view kSimFaultNames = "none, link_lost_while_running, link_lost_while_programming, "
                                                   "link_lost_while_erasing, cable_dead, needs_power_cycle";
// The fault a VARNOK_SIM_FAULT value names ("" and "none": none); nothing for an unknown name.
std::optional<SimFault> sim_fault_from_name(std::string_view name);
// The pace a "fast" or "realtime" value names (any case); nothing for another word.
std::optional<hcs08::Pace> pace_from_name(std::string_view name);
// Pieces every board simulator's settings use: "usb, usb_hs, parallel, serial, udp,
// usb_programmer" (any subset, any case; `why` says what is wrong), a plain number, and
// factories that offer nothing for interfaces the settings leave out.
bool parse_interfaces(const std::string& text, SimulatorInterfaces& out, std::string& why);
bool parse_number(const std::string& text, double& out);
std::unique_ptr<PortIoProvider> no_parallel_ports();
std::unique_ptr<SerialPortProvider> no_serial_ports();

// Default personalities of the cables not named by `transport`.
CablePersonality default_personality(CableTransport transport);
CablePersonality default_programmer_personality();

struct SimulatorConfig {
    CableTransport transport = CableTransport::Usb;
    SimulatorInterfaces interfaces;
    std::uint16_t parallel_base = 0x378;
    std::string profile = "flat60k";
    bool powered = true;
    bool secured = false;
    double volts = 3.3;
    bool real_flash_timing = false;
    hcs08::Pace pace = hcs08::Pace::fast;
    CablePersonality cable;
    std::string usb_description = "VNK USB HCS08 SIM";
    std::string usb_serial = "VNK3SIM0001";
    // The high-speed cable's identification: "VNK,USB-OV-12 : <description>,<serial>,,,,".
    std::string hs_description = "HCS08 SIM HS";
    std::string hs_serial = "VNKHS0001";
    std::string serial_device = "/dev/ttyS0"; // the programmer's serial line (COM1), in-process
    SerialLine serial_line = SerialLine::simulated;
    int serial_com = 1; // COMn that install() maps to the pseudo terminal
    int sci_com = 2;    // COMn that is the target's SCI line (0: none)
    bool sci_pty = false; // the SCI line on a pseudo terminal instead of COM<sci_com>
    UdpNetwork udp_network = UdpNetwork::simulated;
    std::string udp_ip = "127.0.0.1";
    std::uint16_t udp_port = 8738; // loopback: 0 takes any free port
    ProgrammerIdentity programmer;
    SimFault fault = SimFault::none;
    std::filesystem::path memory_image; // empty: none written
    std::filesystem::path flash_image;  // empty: the flash starts erased (but for NVOPT)
};

// A preset name or a settings file path; nullopt with `error` set when neither works.
std::optional<SimulatorConfig> simulator_config(std::string_view value, std::string* error);

// A clock that may be shared between the host's thread and the simulator's service threads:
// each call goes to `clock` under a lock of its own.
class SharedClock final : public Clock {
public:
    explicit SharedClock(Clock& clock) : clock_(clock) {}
    std::chrono::nanoseconds now() const override {
        const std::lock_guard<std::mutex> held(mutex_);
        return clock_.now();
    }
    void sleep_for(std::chrono::nanoseconds duration) override {
        const std::lock_guard<std::mutex> held(mutex_);
        clock_.sleep_for(duration);
    }

private:
    Clock& clock_;
    mutable std::mutex mutex_;
};

class Simulator final : public BoardSimulator, public ChildHandover {
public:
    Simulator(const SimulatorConfig& config, Clock& clock);
    ~Simulator() override;
    SimulatorFamily family() const override { return SimulatorFamily::hcs08; }
    Simulator(const Simulator&) = delete;
    Simulator& operator=(const Simulator&) = delete;

    // From $VARNOK_SIMULATOR, $VARNOK_SIM_PACE, $VARNOK_SIM_FAULT and $VARNOK_SIM_MEMORY:
    // nullptr when the first is unset, or (with `error` set) when it names neither a preset
    // nor a readable settings file, a server it asks for cannot start, or the pace or the
    // fault is unknown.
    static std::unique_ptr<Simulator> from_environment(Clock& clock, std::string* error);
    // The same, installed: what a program does first when it may run on the board.
    static std::unique_ptr<Simulator> install_from_environment(Clock& clock, std::string* error);
    // The program is done with the board: the memory image is written when the settings ask
    // for one. False, with `error` set, when it could not be.
    bool finish(std::string& error) override;

    // Why a pseudo terminal or UDP server the settings ask for could not start; "" when all
    // did (or none was asked for).
    const std::string& start_error() const { return start_error_; }

    // The clock the board runs on: the one given, made safe to share with the service
    // threads. Host code in the same process uses this one while they run.
    Clock& clock() { return clock_; }
    // The board's lock: the service threads carry out every request under it. Hold it to look
    // at or change the board (target, cores, fault switches) from another thread meanwhile.
    std::unique_lock<std::recursive_mutex> lock() { return std::unique_lock<std::recursive_mutex>(board_lock_); }

    hcs08::Hcs08Target& target() { return *target_; }
    // The cable `transport` names.
    CableCore& cable();
    CableCore& usb_cable() { return *usb_core_; }
    CableCore& hs_cable() { return *hs_core_; }
    CableCore& parallel_cable() { return *parallel_core_; }
    CableCore& programmer_cable() { return *programmer_cable_; }
    ProgrammerCore& programmer() { return *programmer_; }
    // Fault switches of the full-speed and the high-speed cable's packet handling.
    UsbPacketLink& usb_link() { return *link_; }
    UsbPacketLink& hs_link() { return hs_firmware_->link(); }
    UdpProgrammer& udp_programmer() { return *udp_programmer_; }
    // The programmer on a pseudo terminal and on real UDP sockets: null unless the settings
    // ask for them and they started.
    PtyProgrammer* pty_programmer() { return pty_.get(); }
    // The target's SCI line on a pseudo terminal (sci=pty): null otherwise.
    SciPty* sci_pty() { return sci_pty_.get(); }
    UdpProgrammerServer* udp_server() { return udp_server_.get(); }

    FtdiProvider& ftdi() { return *ftdi_; }
    UsbBulkProvider& usb_bulk() { return *bulk_; }
    PortIoProvider& ports() { return *ports_; }
    SerialPortProvider& serial() { return *serial_; }
    SimUdpSocketProvider& udp() { return *udp_; }

    // The factories install() puts behind the platform, for host code handed them directly
    // (tests that run side by side on boards of their own); recording into the wire log when
    // one is set.
    DeviceProviders devices();
    // From now on the factories record the host's traffic in `log` (from_environment sets
    // the one $VARNOK_SIM_WIRE_LOG names).
    void record_wire_traffic(std::shared_ptr<WireLog> log);
    // Make every platform device factory hand out the simulated interfaces (and nothing of
    // the real hardware) until destruction.
    void install() override;

    // A program started from this one (a flash programmer) works on this board: it starts
    // with this part's memory (VARNOK_SIM_FLASH) and leaves its own (VARNOK_SIM_MEMORY), whose
    // flash this part takes back when it has ended. The files live in a private folder.
    std::vector<std::pair<std::string, std::string>> hand_over() override;
    void take_back() override;

private:
    // The part's 64 KB, as a memory image holds them.
    std::vector<std::uint8_t> memory_contents();
    // The flash addresses of a memory image file into the part.
    void load_flash_image(const std::filesystem::path& file);
    std::filesystem::path handover_folder_;
    std::recursive_mutex board_lock_;
    SharedClock clock_;
    std::unique_ptr<hcs08::Hcs08Target> target_;
    std::unique_ptr<CableCore> usb_core_, hs_core_, parallel_core_, programmer_cable_;
    std::unique_ptr<UsbPacketLink> link_;
    std::unique_ptr<CableBulkFirmware> hs_firmware_;
    std::unique_ptr<ProgrammerCore> programmer_;
    std::unique_ptr<ProgrammerBulkFirmware> programmer_firmware_;
    std::unique_ptr<UdpProgrammer> udp_programmer_;
    std::unique_ptr<SimFtdiProvider> ftdi_;
    std::unique_ptr<SimUsbBulkProvider> bulk_;
    std::unique_ptr<PortIoProvider> ports_;
    std::unique_ptr<SerialPortProvider> serial_;
    std::unique_ptr<SimUdpSocketProvider> udp_;
    // Declared after the cores they serve, so they stop before those go.
    std::unique_ptr<PtyProgrammer> pty_;
    std::unique_ptr<UdpProgrammerServer> udp_server_;
    std::unique_ptr<SciPty> sci_pty_;
    std::unique_ptr<UdpSocketProvider> installed_udp_; // what install() puts behind UDP
    std::shared_ptr<WireLog> wire_log_;
    std::unique_ptr<WireLoggedDevices> logged_;
    CableTransport transport_;
    UdpNetwork udp_network_;
    std::filesystem::path memory_image_;
    std::string start_error_;
    bool installed_ = false;
};

} // namespace varnok::sim::cable
