/*
 * Builds a simulated HCS08 board from a preset, a settings file and environment variables, and
 * offers it to the host through USB, parallel, serial and UDP providers. The cable cores and the
 * programmer work on one shared target under one board lock, which the service threads take too.
 * install() registers the providers for the whole process and the destructor takes them out again.
 * Memory leaves the board as an image file at the end, or travels through a temporary folder to
 * another program and back.
 */
#include "sim/cable/simulator.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>

#include <sys/prctl.h>
#include <unistd.h>

#include "platform/devices.h"
#include "platform/ini_file.h"
#include "platform/text.h"
#include "sim/cable/sci_line.h"
#include "sim/hcs08/profile.h"

namespace varnok::sim::cable {

namespace {
// Fills the place of a parallel port that is switched off, so callers get an empty list and a
// readable failure instead of a null provider.
class NoPorts final : public PortIoProvider {
public:
    std::vector<ParallelPortInfo> list_ports() override { return {}; }
    OpenResult<PortIo> open(std::uint16_t) override {
        return OpenResult<PortIo>::failure("No simulated parallel port.");
    }
};

class NoSerialPorts final : public SerialPortProvider {
public:
    std::vector<std::string> list_ports() override { return {}; }
    OpenResult<SerialPort> open(const std::string& path, const SerialSettings&) override {
        return OpenResult<SerialPort>::failure("No simulated serial port \"" + path + "\".");
    }
};
} // namespace

// The whole text has to be a number: "3.3" is taken, while "3.3V" and an empty text are refused
// with `out` unchanged. strtod() itself allows leading blanks.
bool parse_number(const std::string& text, double& out) {
    char* end = nullptr;
    const double v = std::strtod(text.c_str(), &end);
    if (text.empty() || end != text.c_str() + text.size())
        return false;
    out = v;
    return true;
}

// Starts with everything off, so the list names exactly what is to be on. `out` is written only
// after the last word has been recognised; an unknown word leaves it as it was and fills `why`.
bool parse_interfaces(const std::string& text, SimulatorInterfaces& out, std::string& why) {
    SimulatorInterfaces chosen{false, false, false, false, false, false};
    std::size_t start = 0;
    while (start <= text.size()) {
        // Without another comma the word runs to the end of the text. For "usb,udp" the words end
        // at 3 and 7, and start moves to 4 and then to 8, which ends the loop.
        const std::size_t comma = std::min(text.find(',', start), text.size());
        const std::string word(text::trim(std::string_view(text).substr(start, comma - start)));
        start = comma + 1;
        // Empty words are skipped, so a doubled or trailing comma does no harm, and a text of
        // commas alone switches everything off.
        if (word.empty())
            continue;
        bool* flag = text::iequals(word, "usb")              ? &chosen.usb
                     : text::iequals(word, "usb_hs")         ? &chosen.usb_hs
                     : text::iequals(word, "parallel")       ? &chosen.parallel
                     : text::iequals(word, "serial")         ? &chosen.serial_programmer
                     : text::iequals(word, "udp")            ? &chosen.udp_programmer
                     : text::iequals(word, "usb_programmer") ? &chosen.usb_programmer
                                                              : nullptr;
        if (!flag) {
            why = "unknown interface \"" + word + "\" (known: usb, usb_hs, parallel, serial, udp, usb_programmer).";
            return false;
        }
        *flag = true;
    }
    out = chosen;
    return true;
}

std::unique_ptr<PortIoProvider> no_parallel_ports() { return std::make_unique<NoPorts>(); }
std::unique_ptr<SerialPortProvider> no_serial_ports() { return std::make_unique<NoSerialPorts>(); }

// The plain USB cable keeps the defaults of CablePersonality; the other two differ in their flag
// and version.
CablePersonality default_personality(CableTransport transport) {
    CablePersonality p;
    switch (transport) {
    case CableTransport::Usb: break;
    case CableTransport::UsbHighSpeed:
        p.high_speed = true;
        p.major = 5;
        p.minor = 25;
        break;
    case CableTransport::Parallel:
        p.parallel = true;
        p.major = 3;
        p.minor = 31;
        break;
    }
    return p;
}

CablePersonality default_programmer_personality() {
    CablePersonality p;
    p.programmer = true;
    p.major = 6;
    p.minor = 25;
    return p;
}

// A preset name returns at once with few changes to the defaults. Any other value must belong to
// the HCS08 family and is then read as the path of a settings file. On failure the result is
// nullopt, and `error`, which may be null, gets the reason.
std::optional<SimulatorConfig> simulator_config(std::string_view value, std::string* error) {
    SimulatorConfig config;
    if (text::iequals(value, "hcs08"))
        return config;
    if (text::iequals(value, "hcs08-small")) {
        config.profile = "small8k";
        return config;
    }
    if (text::iequals(value, "hcs08-pty-udp")) {
        config.serial_line = SerialLine::pty;
        config.udp_network = UdpNetwork::loopback;
        return config;
    }
    const auto family = simulator_family(value, error);
    if (!family)
        return std::nullopt;
    if (*family != SimulatorFamily::hcs08) {
        if (error)
            *error = "VARNOK_SIMULATOR \"" + std::string(value) + "\" names a ColdFire simulator (" +
                     std::string(family_name(*family)) +
                     "); this program drives HCS08 targets (presets hcs08, hcs08-small, hcs08-pty-udp).";
        return std::nullopt;
    }
    const std::filesystem::path file{std::string(value)};
    const IniFile ini = IniFile::load(file);
    if (ini.load_status() != IniFile::LoadStatus::loaded) {
        if (error)
            *error = "Cannot read simulator settings \"" + file.string() + "\": " + ini.load_error();
        return std::nullopt;
    }
    // The current value is passed as the fallback here and in most reads below, so a key that is
    // not in the file keeps the default.
    config.profile = ini.read_string("target", "profile", config.profile);
    // Checked here so that a misspelt name is reported; the Simulator constructor would quietly
    // take flat60k instead.
    if (!hcs08::builtin_profile(config.profile)) {
        if (error)
            *error = "Simulator settings \"" + file.string() + "\": unknown target profile \"" + config.profile + "\".";
        return std::nullopt;
    }
    const std::string pace = ini.read_string("simulator", "pace", "fast");
    if (const auto named = pace_from_name(pace)) {
        config.pace = *named;
    } else {
        if (error)
            *error = "Simulator settings \"" + file.string() + "\": pace=\"" + pace + "\" is neither fast nor realtime.";
        return std::nullopt;
    }
    config.powered = ini.read_bool("target", "powered", config.powered);
    config.secured = ini.read_bool("target", "secured", config.secured);
    // At the realtime pace the flash takes its time too, unless the file says otherwise.
    config.real_flash_timing = ini.read_bool("target", "flash_timing",
                                             config.real_flash_timing || config.pace == hcs08::Pace::realtime);
    // Read as text and not as a number, so that a value such as "3.3V" is reported instead of
    // being replaced by a default.
    const std::string volts = ini.read_string("target", "volts", "");
    if (!volts.empty() && !parse_number(volts, config.volts)) {
        if (error)
            *error = "Simulator settings \"" + file.string() + "\": volts=\"" + volts + "\" is not a number.";
        return std::nullopt;
    }
    // The transport's personality is put in before the version keys are read, so the file can
    // override it: usb_hs without major and minor stays at 5.25, and with minor=30 it becomes
    // 5.30.
    const std::string transport = ini.read_string("cable", "transport", "usb");
    if (text::iequals(transport, "usb")) {
        config.transport = CableTransport::Usb;
    } else if (text::iequals(transport, "usb_hs")) {
        config.transport = CableTransport::UsbHighSpeed;
        config.cable = default_personality(config.transport);
    } else if (text::iequals(transport, "parallel")) {
        config.transport = CableTransport::Parallel;
        config.cable = default_personality(config.transport);
    } else {
        if (error)
            *error = "Simulator settings \"" + file.string() + "\": unknown cable transport \"" + transport + "\".";
        return std::nullopt;
    }
    config.parallel_base = static_cast<std::uint16_t>(ini.read_int("cable", "base", config.parallel_base));
    auto& c = config.cable;
    c.major = static_cast<unsigned>(ini.read_int("cable", "major", static_cast<int>(c.major)));
    c.minor = static_cast<unsigned>(ini.read_int("cable", "minor", static_cast<int>(c.minor)));
    c.mini = ini.read_bool("cable", "mini", c.mini);
    c.timer_hz = static_cast<std::uint32_t>(ini.read_int("cable", "timer_hz", static_cast<int>(c.timer_hz)));
    config.usb_description = ini.read_string("cable", "device", config.usb_description);
    config.usb_serial = ini.read_string("cable", "serial", config.usb_serial);
    c.device_name = config.usb_description;
    // The device and serial keys describe the cable of the chosen transport. For usb_hs they also
    // go into the hs fields, from which the constructor builds the identification text.
    if (config.transport == CableTransport::UsbHighSpeed) {
        config.hs_description = config.usb_description;
        config.hs_serial = config.usb_serial;
    }
    const std::string interfaces = ini.read_string("simulator", "interfaces", "");
    std::string why;
    // A missing or empty list keeps the default interfaces, unlike a list of commas alone.
    if (!interfaces.empty() && !parse_interfaces(interfaces, config.interfaces, why)) {
        if (error)
            *error = "Simulator settings \"" + file.string() + "\": " + why;
        return std::nullopt;
    }
    config.serial_device = ini.read_string("simulator", "serial_device", config.serial_device);
    // Reports and yields nullopt, so that a check below can do both in one return statement.
    auto bad = [&](const std::string& what) {
        if (error)
            *error = "Simulator settings \"" + file.string() + "\": " + what;
        return std::nullopt;
    };
    const std::string serial = ini.read_string("simulator", "serial", "sim");
    if (text::iequals(serial, "sim"))
        config.serial_line = SerialLine::simulated;
    else if (text::iequals(serial, "pty"))
        config.serial_line = SerialLine::pty;
    else
        return bad("serial=\"" + serial + "\" is neither sim nor pty.");
    config.serial_com = ini.read_int("simulator", "serial_com", config.serial_com);
    if (config.serial_com < 1 || config.serial_com > 9)
        return bad("serial_com=" + std::to_string(config.serial_com) + " is not a COM port from 1 to 9.");
    const std::string sci = ini.read_string("simulator", "sci", "com");
    if (text::iequals(sci, "pty")) config.sci_pty = true;
    else if (!text::iequals(sci, "com")) return bad("sci=" + sci + " is neither com nor pty.");
    // Unlike serial_com, 0 is allowed here and leaves the SCI without a COM number.
    config.sci_com = ini.read_int("simulator", "sci_com", config.sci_com);
    if (config.sci_com < 0 || config.sci_com > 9)
        return bad("sci_com=" + std::to_string(config.sci_com) + " is not a COM port from 1 to 9 (or 0 for none).");
    const std::string udp = ini.read_string("simulator", "udp", "sim");
    if (text::iequals(udp, "sim"))
        config.udp_network = UdpNetwork::simulated;
    else if (text::iequals(udp, "loopback"))
        config.udp_network = UdpNetwork::loopback;
    else
        return bad("udp=\"" + udp + "\" is neither sim nor loopback.");
    const bool loopback = config.udp_network == UdpNetwork::loopback;
    config.udp_ip = ini.read_string("simulator", "udp_ip", config.udp_ip);
    if (loopback && (!is_loopback_address(config.udp_ip) || is_broadcast_address(config.udp_ip)))
        return bad("udp_ip=" + config.udp_ip + " is not on this machine (udp=loopback serves 127.x.y.z only).");
    // The range is tested on the int, before the cast to 16 bits would turn 65537 into 1. Port 0
    // is accepted with loopback only.
    const int udp_port = ini.read_int("simulator", "udp_port", config.udp_port);
    if (udp_port < (loopback ? 0 : 1) || udp_port > 0xFFFF)
        return bad("udp_port " + std::to_string(udp_port) + " is not a UDP port.");
    config.udp_port = static_cast<std::uint16_t>(udp_port);
    // A negative major or minor became a huge number in the cast to unsigned, so the upper limits
    // catch it too.
    if (c.major > 9 || c.minor > 99 || c.timer_hz == 0) {
        if (error)
            *error = "Simulator settings \"" + file.string() + "\": cable version or timer out of range.";
        return std::nullopt;
    }
    return config;
}

// Goes from the inside out: target, cable cores, host-side providers, locks, service threads, then
// faults. A pseudo-terminal or UDP server that cannot start does not throw; its message is added
// to start_error_, which the caller must look at after construction.
Simulator::Simulator(const SimulatorConfig& config, Clock& given_clock)
    : clock_(given_clock), transport_(config.transport), udp_network_(config.udp_network),
      memory_image_(config.memory_image) {
    Clock& clock = clock_;
    // An unknown profile name falls back to flat60k, since the target cannot be built without a
    // profile.
    auto profile = hcs08::builtin_profile(config.profile);
    if (!profile)
        profile = hcs08::builtin_profile("flat60k");
    target_ = std::make_unique<hcs08::Hcs08Target>(std::move(*profile), clock);
    target_->flash().set_real_timing(config.real_flash_timing);
    // Only the flash addresses of the image are taken; RAM and registers start as usual.
    if (!config.flash_image.empty()) load_flash_image(config.flash_image);
    // In the HCS08 option byte only the security bits 1:0 mean unsecured, so the erased value 0xFF
    // secures the part. This comes after the flash image, whose own option byte it replaces, and
    // before the power comes on.
    if (config.secured) {
        const std::uint8_t erased = 0xFF;
        target_->flash().load(target_->profile().nvopt, std::span(&erased, 1));
    }
    target_->set_supply_volts(config.volts);
    target_->set_pace(config.pace);
    if (config.powered)
        target_->power_on();

    // Only the core of the chosen transport gets the configured cable; the others keep the
    // defaults of their kind.
    auto personality = [&](CableTransport t) {
        return t == config.transport ? config.cable : default_personality(t);
    };
    CablePersonality hs = personality(CableTransport::UsbHighSpeed);
    if (config.transport != CableTransport::UsbHighSpeed)
        hs.device_name = "USB-OV-12 : " + config.hs_description;
    // The four cores are built whichever interfaces are on. The switches further down decide only
    // what the host can find, so cable() has a core to return for each transport.
    usb_core_ = std::make_unique<CableCore>(personality(CableTransport::Usb), *target_, clock);
    hs_core_ = std::make_unique<CableCore>(hs, *target_, clock);
    parallel_core_ = std::make_unique<CableCore>(personality(CableTransport::Parallel), *target_, clock);
    programmer_cable_ = std::make_unique<CableCore>(default_programmer_personality(), *target_, clock);
    programmer_ = std::make_unique<ProgrammerCore>(*programmer_cable_, clock, config.programmer);

    const SimulatorInterfaces& on = config.interfaces;
    link_ = std::make_unique<UsbPacketLink>(*usb_core_);
    FtdiDeviceInfo info = SimFtdiProvider::default_cable_info();
    info.description = config.usb_description;
    info.serial = config.usb_serial;
    std::vector<FtdiDeviceInfo> ftdi_devices;
    if (on.usb)
        ftdi_devices.push_back(info);
    // With USB off the provider still exists and has an empty device list.
    ftdi_ = std::make_unique<SimFtdiProvider>(*link_, clock, std::move(ftdi_devices));

    hs_firmware_ = std::make_unique<CableBulkFirmware>(
        *hs_core_, "VNK,USB-OV-12 : " + config.hs_description + "," + config.hs_serial + ",,,,");
    programmer_firmware_ = std::make_unique<ProgrammerBulkFirmware>(*programmer_);
    // The provider keeps plain pointers to the two firmware objects, which stay owned by the
    // simulator. With both on, usb_hs is added first and gets the lower bus address.
    bulk_ = std::make_unique<SimUsbBulkProvider>(clock);
    if (on.usb_hs)
        bulk_->add_device(*hs_firmware_, 0x0503, hs.device_name);
    if (on.usb_programmer)
        bulk_->add_device(*programmer_firmware_, 0x0601, "VORTRA PRO SIM");

    if (on.parallel)
        ports_ = std::make_unique<SimPortIoProvider>(*parallel_core_, config.parallel_base);
    else
        ports_ = no_parallel_ports();
    if (on.serial_programmer && config.serial_line == SerialLine::simulated)
        serial_ = std::make_unique<SimSerialProvider>(*programmer_, clock, config.serial_device);
    else
        serial_ = no_serial_ports();
    udp_programmer_ = std::make_unique<UdpProgrammer>(*programmer_);
    udp_ = std::make_unique<SimUdpSocketProvider>(*udp_programmer_, clock, config.udp_ip, config.udp_port);
    // With the loopback network the programmer is reached through the server started below, so it
    // is absent from the simulated network.
    udp_->set_programmer_present(on.udp_programmer && config.udp_network == UdpNetwork::simulated);

    // Every way into the board takes its lock, so the service threads below and the host's
    // thread never meet inside it.
    for (CableCore* core : {usb_core_.get(), hs_core_.get(), parallel_core_.get(), programmer_cable_.get()})
        core->set_lock(&board_lock_);
    // The locks have to be in place before the threads below start to enter the board.
    programmer_->set_lock(&board_lock_);
    // serial_ holds the empty provider at this point. It is replaced once the pseudo-terminal
    // runs; after a failure the message is kept and the host finds no serial port.
    if (on.serial_programmer && config.serial_line == SerialLine::pty) {
        pty_ = std::make_unique<PtyProgrammer>(*programmer_, board_lock_);
        if (pty_->running()) {
            serial_ = std::make_unique<PtySerialProvider>(*pty_, config.serial_com);
        } else {
            start_error_ = pty_->error();
            pty_.reset();
            serial_ = no_serial_ports();
        }
    }
    // The target's own serial line, ahead of the programmer's lines.
    if (config.sci_pty) {
        // On a pseudo-terminal the SCI gets no COM number. In the other branch it does, unless the
        // programmer already has that port: sci_com 1 gives way to a serial_device of /dev/ttyS0.
        // The new provider then wraps the old serial_, so other paths still reach the programmer.
        sci_pty_ = std::make_unique<SciPty>(*target_, board_lock_);
        if (!sci_pty_->running()) {
            start_error_ += (start_error_.empty() ? "" : " ") + sci_pty_->error();
            sci_pty_.reset();
        }
    } else if (config.sci_com != 0 && !(config.serial_line == SerialLine::pty && config.serial_com == config.sci_com) &&
               config.serial_device != "/dev/ttyS" + std::to_string(config.sci_com - 1))
        serial_ = std::make_unique<SciSerialProvider>(*target_, board_lock_, clock_, config.sci_com, std::move(serial_));
    // Shares udp_programmer_ with the simulated network, but its thread enters under the board
    // lock passed here.
    if (on.udp_programmer && config.udp_network == UdpNetwork::loopback) {
        udp_server_ = std::make_unique<UdpProgrammerServer>(*udp_programmer_, board_lock_, config.udp_ip,
                                                             config.udp_port);
        if (!udp_server_->running()) {
            start_error_ += (start_error_.empty() ? "" : " ") + udp_server_->error();
            udp_server_.reset();
        }
    }
    // The link faults are set on both USB links, because the host may use either of them.
    if (config.fault == SimFault::link_lost_while_running) {
        usb_link().faults().lost_after_go = true;
        hs_link().faults().lost_after_go = true;
    }
    if (config.fault == SimFault::link_lost_while_programming) {
        // The loss comes partway through a longer programming run; a run with fewer than 2048
        // programs does not reach it.
        constexpr unsigned kProgrammedBeforeLoss = 2048;
        usb_link().faults().lost_after_flash_programs = kProgrammedBeforeLoss;
        hs_link().faults().lost_after_flash_programs = kProgrammedBeforeLoss;
    }
    if (config.fault == SimFault::link_lost_while_erasing) {
        usb_link().faults().lost_after_flash_erases = 1;
        hs_link().faults().lost_after_flash_erases = 1;
    }
    if (config.fault == SimFault::cable_dead) {
        usb_link().faults().dead = true;
        hs_link().faults().dead = true;
        programmer_->faults().dead = true;
    }
    if (config.fault == SimFault::needs_power_cycle)
        target_->refuse_background_until_power_cycle();
}

// Providers are unregistered only if this object installed them, so a simulator that was never
// installed leaves those of others alone. That happens before the objects behind them go away.
Simulator::~Simulator() {
    if (!handover_folder_.empty()) {
        // With an error code a folder that cannot be removed is ignored instead of throwing out of
        // the destructor.
        std::error_code ec;
        std::filesystem::remove_all(handover_folder_, ec);
    }
    if (installed_) {
        set_ftdi_provider(nullptr);
        set_usb_bulk_provider(nullptr);
        set_port_io_provider(nullptr);
        set_serial_port_provider(nullptr);
        set_udp_socket_provider(nullptr);
        set_installed_devices_keep_wall_time(false);
    }
    // The service threads stop before anything they serve goes away.
    udp_server_.reset();
    pty_.reset();
}

CableCore& Simulator::cable() {
    switch (transport_) {
    case CableTransport::Usb: return *usb_core_;
    case CableTransport::UsbHighSpeed: return *hs_core_;
    case CableTransport::Parallel: return *parallel_core_;
    }
    return *usb_core_;
}

// The pointers returned stay owned by the simulator. The loopback provider and the logging wrapper
// are therefore made once and kept, and later calls return the same ones.
DeviceProviders Simulator::devices() {
    if (udp_network_ == UdpNetwork::loopback && !installed_udp_) {
        // The platform's own POSIX back end, kept on this machine.
        installed_udp_ = std::make_unique<LoopbackUdpProvider>(posix_udp_provider());
    }
    DeviceProviders d;
    d.port_io = ports_.get();
    d.ftdi = ftdi_.get();
    d.usb_bulk = bulk_.get();
    d.serial = serial_.get();
    d.udp = installed_udp_ ? installed_udp_.get() : static_cast<UdpSocketProvider*>(udp_.get());
    if (!wire_log_)
        return d;
    if (!logged_)
        logged_ = std::make_unique<WireLoggedDevices>(d, wire_log_);
    return logged_->devices();
}

// Dropping the wrapper makes devices() build a new one around the new log. Pointers from an
// earlier logged devices() call end with it, so set the log before install().
void Simulator::record_wire_traffic(std::shared_ptr<WireLog> log) {
    wire_log_ = std::move(log);
    logged_.reset();
}

// Registers the providers for the whole process. They point into this object, which must stay
// alive while they are in use; installed_ tells the destructor to undo it.
void Simulator::install() {
    const DeviceProviders d = devices();
    set_ftdi_provider(d.ftdi);
    set_usb_bulk_provider(d.usb_bulk);
    set_port_io_provider(d.port_io);
    set_serial_port_provider(d.serial);
    set_udp_socket_provider(d.udp);
    // The timer slack is given in nanoseconds, so 1000 means 1 us. It is set for the calling
    // thread, which should therefore be the one that polls.
    if (target_->pace() == hcs08::Pace::realtime) {
        set_installed_devices_keep_wall_time(true);
        // The host's short rests between polls of the running part end when asked, not up to
        // the default 50 us later (threads started from here on inherit it).
        prctl(PR_SET_TIMERSLACK, 1000UL, 0, 0, 0);
    }
    installed_ = true;
}

// An empty name means no fault, while an unknown one gives nullopt, so the caller can tell a
// misspelling from a variable that is not set.
std::optional<SimFault> sim_fault_from_name(std::string_view name) {
    if (name.empty() || text::iequals(name, "none"))
        return SimFault::none;
    if (text::iequals(name, "link_lost_while_running"))
        return SimFault::link_lost_while_running;
    if (text::iequals(name, "link_lost_while_programming"))
        return SimFault::link_lost_while_programming;
    if (text::iequals(name, "link_lost_while_erasing"))
        return SimFault::link_lost_while_erasing;
    if (text::iequals(name, "cable_dead"))
        return SimFault::cable_dead;
    if (text::iequals(name, "needs_power_cycle"))
        return SimFault::needs_power_cycle;
    return std::nullopt;
}

std::optional<hcs08::Pace> pace_from_name(std::string_view name) {
    if (text::iequals(name, "fast"))
        return hcs08::Pace::fast;
    if (text::iequals(name, "realtime"))
        return hcs08::Pace::realtime;
    return std::nullopt;
}

// Null has two meanings: with VARNOK_SIMULATOR unset or empty no simulator is wanted and `error`
// is left alone; otherwise something failed and `error` tells what. The other variables are
// applied after the settings and override them.
std::unique_ptr<Simulator> Simulator::from_environment(Clock& clock, std::string* error) {
    const char* value = std::getenv("VARNOK_SIMULATOR");
    if (!value || !*value)
        return nullptr;
    auto config = simulator_config(value, error);
    if (!config)
        return nullptr;
    if (const char* pace_name = std::getenv("VARNOK_SIM_PACE"); pace_name && *pace_name) {
        const auto pace = pace_from_name(pace_name);
        if (!pace) {
            if (error)
                *error = "VARNOK_SIM_PACE: unknown pace \"" + std::string(pace_name) + "\" (known: fast, realtime).";
            return nullptr;
        }
        // Choosing fast here does not switch off a flash timing that the settings asked for.
        config->pace = *pace;
        // The realtime pace is the part's own time, its flash's included.
        if (*pace == hcs08::Pace::realtime) config->real_flash_timing = true;
    }
    const char* fault_name = std::getenv("VARNOK_SIM_FAULT");
    const auto fault = sim_fault_from_name(fault_name ? fault_name : "");
    // An unset variable counts as no fault, so fault_name is not null when the message is built.
    if (!fault) {
        if (error)
            *error = "VARNOK_SIM_FAULT: unknown fault \"" + std::string(fault_name) + "\" (known: " +
                     std::string(kSimFaultNames) + ").";
        return nullptr;
    }
    config->fault = *fault;
    // Works in both directions: com also switches off a pseudo-terminal that the settings file
    // asked for.
    if (const char* sci = std::getenv("VARNOK_SIM_SCI"); sci && *sci) {
        if (!text::iequals(sci, "pty") && !text::iequals(sci, "com")) {
            if (error) *error = "VARNOK_SIM_SCI: \"" + std::string(sci) + "\" is neither com nor pty.";
            return nullptr;
        }
        config->sci_pty = text::iequals(sci, "pty");
    }
    if (const char* image = std::getenv("VARNOK_SIM_MEMORY"); image && *image)
        config->memory_image = image;
    // The path is tested here because load_flash_image() returns nothing through which a missing
    // file could be reported.
    if (const char* flash = std::getenv("VARNOK_SIM_FLASH"); flash && *flash) {
        config->flash_image = flash;
        std::error_code ec;
        if (!std::filesystem::is_regular_file(config->flash_image, ec)) {
            if (error)
                *error = "VARNOK_SIM_FLASH: no flash image \"" + config->flash_image.string() + "\".";
            return nullptr;
        }
    }
    auto simulator = std::make_unique<Simulator>(*config, clock);
    // Set before anybody asks for devices(), so that the log has the traffic from the first
    // transfer on.
    simulator->record_wire_traffic(WireLog::from_environment());
    // A service that did not start makes the whole simulator fail here, rather than leaving the
    // user with a board that lacks a line they asked for.
    if (!simulator->start_error().empty()) {
        if (error)
            *error = "VARNOK_SIMULATOR \"" + std::string(value) + "\": " + simulator->start_error();
        return nullptr;
    }
    return simulator;
}

std::unique_ptr<Simulator> Simulator::install_from_environment(Clock& clock, std::string* error) {
    auto simulator = from_environment(clock, error);
    if (simulator)
        simulator->install();
    // The user opens the target's serial line with a terminal program: it must be named.
    if (simulator && simulator->sci_pty())
        std::cerr << "Simulated target's serial line (SCI): " << simulator->sci_pty()->slave_path() << std::endl;
    return simulator;
}

// Takes at most 64 KiB, the whole 16-bit address space, counted from address 0. A shorter file
// loads just the bytes it has. The board is locked only after the file has been read.
void Simulator::load_flash_image(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    std::vector<char> image(0x10000);
    in.read(image.data(), static_cast<std::streamsize>(image.size()));
    const auto n = static_cast<std::size_t>(std::max<std::streamsize>(in.gcount(), 0));
    const auto board = lock();
    target_->flash().load(0, std::span(reinterpret_cast<const std::uint8_t*>(image.data()), n));
}

std::vector<std::uint8_t> Simulator::memory_contents() {
    std::vector<std::uint8_t> image(0x10000);
    // The programmer's service threads share the board.
    const auto board = lock();
    // The counter is wider than an address: a 16-bit one would wrap from 0xFFFF to 0 and never end
    // the loop.
    for (std::uint32_t a = 0; a < image.size(); ++a)
        image[a] = target_->peek(static_cast<std::uint16_t>(a));
    return image;
}

// Having no image path is a success, as there is nothing to write. The target is read here, so
// this has to be called while the simulator still exists.
bool Simulator::finish(std::string& error) {
    if (memory_image_.empty())
        return true;
    return write_memory_image(memory_image_, memory_contents(), error);
}

// Writes the memory to a file and returns the environment variables for the next program, which
// starts from given.bin and leaves its own memory in left.bin. An empty result means that the
// handover failed and no folder remains. take_back() completes the exchange.
std::vector<std::pair<std::string, std::string>> Simulator::hand_over() {
    take_back();  // a handover left over from a program that never ended
    std::string folder = (std::filesystem::temp_directory_path() / "varnok_board_XXXXXX").string();
    // mkdtemp() replaces the X characters in place, so `folder` holds the real name afterwards.
    if (!::mkdtemp(folder.data()))
        return {};
    // Remembered as soon as the folder exists, so the destructor can remove it if take_back() is
    // never called.
    handover_folder_ = folder;
    const auto given = handover_folder_ / "given.bin";
    std::string error;
    if (!write_memory_image(given, memory_contents(), error)) {
        std::error_code ec;
        std::filesystem::remove_all(handover_folder_, ec);
        handover_folder_.clear();
        return {};
    }
    return {{"VARNOK_SIM_FLASH", given.string()}, {"VARNOK_SIM_MEMORY", (handover_folder_ / "left.bin").string()}};
}

// Does nothing without a handover, so it can be called at any time. The folder is removed whether
// or not an image came back.
void Simulator::take_back() {
    if (handover_folder_.empty())
        return;
    const auto left = handover_folder_ / "left.bin";
    std::error_code ec;
    // Only a full image of 64 KiB is accepted. If the other program left none, or a cut one, the
    // flash stays as it was before the handover.
    if (std::filesystem::file_size(left, ec) == 0x10000 && !ec)
        load_flash_image(left);
    std::filesystem::remove_all(handover_folder_, ec);
    handover_folder_.clear();
}

} // namespace varnok::sim::cable
