/*
 * Builds a complete simulated ColdFire bench in memory: one target part, three cable firmwares on
 * top of it, and the device providers through which a host program finds those cables. Settings
 * start from family defaults, are overlaid by a settings file, and are then overridden by
 * environment variables before the simulator is constructed. The constructor works from the target
 * outwards, because each layer is handed the one before it. install() then registers the providers
 * globally, and the destructor withdraws them. For V1 parts the memory contents can be loaded at
 * the start and written out by finish(), so one run can continue from the last.
 */
#include "sim/coldfire/simulator.h"

#include <sys/prctl.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "platform/ini_file.h"
#include "sim/cable/simulator.h"
#include "platform/text.h"

namespace varnok::sim::coldfire {

namespace {

using cable::SimulatorFamily;
using text::iequals;

} // namespace

// Only cfv234 is adjusted here; other families keep the initial values of the config struct. Both
// presets and settings files start from this result.
ColdFireSimulatorConfig coldfire_defaults(SimulatorFamily family) {
    ColdFireSimulatorConfig c;
    c.family = family;
    if (family == SimulatorFamily::cfv234) {
        c.profile = "cfv2";
        c.usb_cable.major = 5;
        c.usb_cable.minor = 10;
        c.usb_cable.device_name = "VNK USB-OV-CF SIM";
        c.usb_serial = "VNK3CZ0001";
        c.hs_description = "CFV234 SIM HS";
    }
    return c;
}

// Accepts a preset name, in either letter case, or the path of a settings file. On refusal it
// returns nullopt and, if error is not null, puts the reason there.
std::optional<ColdFireSimulatorConfig> coldfire_simulator_config(std::string_view value, std::string* error) {
    const auto family = cable::simulator_family(value, error);
    if (!family)
        return std::nullopt;
    // The family parser is shared with the HCS08 simulators, so a value it accepts can still be
    // one this program cannot drive.
    if (*family == SimulatorFamily::hcs08) {
        if (error)
            *error = "VARNOK_SIMULATOR \"" + std::string(value) +
                     "\" names an HCS08 simulator; this program drives ColdFire targets (presets cfv1, cfv234).";
        return std::nullopt;
    }
    ColdFireSimulatorConfig config = coldfire_defaults(*family);
    // Set before the presets return, so they run fast too. A settings file without a pace key ends
    // up the same, since its default is "fast".
    config.fast_pace = true;
    if (iequals(value, "cfv1") || iequals(value, "cfv234"))
        return config;
    const std::string file(value);
    auto bad = [&](const std::string& what) -> std::optional<ColdFireSimulatorConfig> {
        if (error)
            *error = "Simulator settings \"" + file + "\": " + what;
        return std::nullopt;
    };
    const IniFile ini = IniFile::load(std::filesystem::path(file));
    // Here and below the value already in config is passed as the fallback, so a key missing from
    // the file leaves the family default in place.
    config.profile = ini.read_string("target", "profile", config.profile);
    const auto part = builtin_part(config.profile);
    if (!part)
        return bad("unknown target profile \"" + config.profile + "\" (known: cfv1, cfv2, cfv4).");
    // Both sides are yes/no answers to "is this V1?", so every other profile pairs with the other
    // family. With family cfv234, profile cfv4 gives false != false and passes, while cfv1 gives
    // true != false and is refused.
    if ((part->family == Family::v1) != (*family == SimulatorFamily::cfv1))
        return bad("profile \"" + config.profile + "\" does not belong to family " +
                   std::string(cable::family_name(*family)) + ".");
    const std::string pace = ini.read_string("simulator", "pace", "fast");
    const auto named = cable::pace_from_name(pace);
    if (!named)
        return bad("pace=\"" + pace + "\" is neither fast nor realtime.");
    config.fast_pace = *named == hcs08::Pace::fast;
    config.powered = ini.read_bool("target", "powered", config.powered);
    config.secured = ini.read_bool("target", "secured", config.secured);
    if (const std::string image = ini.read_string("target", "image", ""); !image.empty()) {
        if (*family != SimulatorFamily::cfv1)
            return bad("image= is for ColdFire V1 parts.");
        // Relative to the settings file's folder.
        const auto path = std::filesystem::path(file).parent_path() / image;
        // A file that cannot be opened yields no bytes, so the empty test below also catches a
        // missing file. The upper limit, 0x20000, is 131072 bytes.
        std::ifstream in(path, std::ios::binary);
        config.image.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
        if (config.image.empty() || config.image.size() > 0x20000)
            return bad("image \"" + path.string() + "\" is empty, missing or larger than the flash.");
    }
    const std::string volts = ini.read_string("target", "volts", "");
    if (!volts.empty() && !cable::parse_number(volts, config.volts))
        return bad("volts=\"" + volts + "\" is not a number.");
    auto& c = config.usb_cable;
    // A negative number turns into a huge unsigned one, for example -1 into 4294967295, so the
    // upper limits checked below refuse it as well.
    c.major = static_cast<unsigned>(ini.read_int("cable", "major", static_cast<int>(c.major)));
    c.minor = static_cast<unsigned>(ini.read_int("cable", "minor", static_cast<int>(c.minor)));
    c.mini = ini.read_bool("cable", "mini", c.mini);
    c.timer_hz = static_cast<std::uint32_t>(ini.read_int("cable", "timer_hz", static_cast<int>(c.timer_hz)));
    c.device_name = ini.read_string("cable", "device", c.device_name);
    config.usb_serial = ini.read_string("cable", "serial", config.usb_serial);
    if (c.major > 9 || c.minor > 99 || c.timer_hz == 0)
        return bad("cable version or timer out of range.");
    // Kept as an int until the range is checked. Narrowed first, 66424 would wrap to 888 and pass
    // as a valid address.
    const int base = ini.read_int("cable", "base", config.parallel_base);
    if (base <= 64 || base > 0xFFFF)
        return bad("base=" + std::to_string(base) + " is not a parallel-port address.");
    config.parallel_base = static_cast<std::uint16_t>(base);
    const std::string interfaces = ini.read_string("simulator", "interfaces", "");
    std::string why;
    if (!interfaces.empty() && !cable::parse_interfaces(interfaces, config.interfaces, why))
        return bad(why);
    config.serial_device = ini.read_string("simulator", "serial_device", config.serial_device);
    config.udp_ip = ini.read_string("simulator", "udp_ip", config.udp_ip);
    // Checked before narrowing for the same reason as base: 65537 would otherwise become port 1.
    const int port = ini.read_int("simulator", "udp_port", config.udp_port);
    if (port < 1 || port > 0xFFFF)
        return bad("udp_port " + std::to_string(port) + " is not a UDP port.");
    config.udp_port = static_cast<std::uint16_t>(port);
    return config;
}

// Chooses by which target exists, so the constructor must create v1_ or v234_ before calling this;
// with neither set it would dereference a null pointer.
std::unique_ptr<CfCableBase> ColdFireSimulator::make_cable(CfCablePersonality personality, Clock& clock) {
    if (v1_)
        return std::make_unique<Cfv1CableFirmware>(std::move(personality), *v1_, clock);
    return std::make_unique<Cfv234CableFirmware>(std::move(personality), *v234_, clock);
}

ColdFireSimulator::ColdFireSimulator(const ColdFireSimulatorConfig& config, Clock& clock)
    : family_(config.family), memory_image_(config.memory_image) {
    // coldfire_simulator_config() refuses unknown profiles in a settings file; the fallback covers
    // a config filled in by other code.
    auto part = builtin_part(config.profile);
    if (!part)
        part = builtin_part(config.family == SimulatorFamily::cfv1 ? "cfv1" : "cfv2");
    // The part's own family decides which target is built, not config.family. It is read now
    // because the part is moved from below.
    const bool v1 = part->family == Family::v1;
    if (v1) {
        v1_ = std::make_unique<Cfv1Target>(std::move(*part), clock);
        if (!config.image.empty())
            v1_->load(0, config.image);
        if (config.secured) {
            // Cfv1Target starts with 0xFE, unsecured, in this option byte, and 0xFF makes the part
            // secured. It is loaded after the image so that it overrides whatever option byte the
            // image carries.
            const std::uint8_t erased = 0xFF;
            v1_->load(v1_->profile().flash.nvopt, std::span(&erased, 1));
        }
        v1_->set_supply_volts(config.volts);
        v1_->set_fast_pace(config.fast_pace);
        // At the realtime pace the cable sleeps out every frame's wire time: the kernel's
        // default slack (some 50 us a sleep) would add up over the thousands of frames of a
        // program and verify.
        if (!config.fast_pace)
            ::prctl(PR_SET_TIMERSLACK, 1000UL);
        // Powering on resets the core and lets it run, so flash contents, option byte and pace
        // must be settled by now. A V1 part left unpowered refuses every debug command.
        if (config.powered)
            v1_->power_on();
    } else {
        v234_ = std::make_unique<Cfv234Target>(std::move(*part), clock);
        v234_->set_fast_pace(config.fast_pace);
        if (config.powered)
            v234_->power_on();
    }

    // All three firmwares are built whatever interfaces are enabled. Config.interfaces only
    // decides which ones the host can find, so the code below can use them without null checks.
    usb_fw_ = make_cable(config.usb_cable, clock);
    CfCablePersonality hs;
    hs.high_speed = true;
    hs.major = 5;
    hs.minor = 25;
    // With the cfv234 defaults this gives "USB-OV-12 : CFV234 SIM HS". The bulk firmware's
    // identification string below repeats the same text, so change both together.
    hs.device_name = "USB-OV-12 : " + config.hs_description;
    hs_fw_ = make_cable(hs, clock);
    CfCablePersonality prog;
    prog.programmer = true;
    prog.major = 6;
    prog.minor = 25;
    prog.device_name = "VORTRA PRO SIM";
    programmer_fw_ = make_cable(prog, clock);

    const cable::SimulatorInterfaces& on = config.interfaces;
    link_ = std::make_unique<cable::UsbPacketLink>(*usb_fw_);
    FtdiDeviceInfo info = cable::SimFtdiProvider::default_cable_info();
    info.description = config.usb_cable.device_name;
    info.serial = config.usb_serial;
    // With usb off the provider is still created, with an empty list: the host finds no cable, but
    // install() still has an object to register.
    std::vector<FtdiDeviceInfo> ftdi_devices;
    if (on.usb)
        ftdi_devices.push_back(info);
    ftdi_ = std::make_unique<cable::SimFtdiProvider>(*link_, clock, std::move(ftdi_devices));

    hs_bulk_ = std::make_unique<cable::CableBulkFirmware>(
        *hs_fw_, "VNK,USB-OV-12 : " + config.hs_description + "," + config.hs_serial + ",,,,");
    programmer_ = std::make_unique<cable::ProgrammerCore>(*programmer_fw_, clock, config.programmer);
    programmer_bulk_ = std::make_unique<cable::ProgrammerBulkFirmware>(*programmer_);
    bulk_ = std::make_unique<cable::SimUsbBulkProvider>(clock);
    if (on.usb_hs)
        bulk_->add_device(*hs_bulk_, 0x0503, hs.device_name);
    if (on.usb_programmer)
        bulk_->add_device(*programmer_bulk_, 0x0601, "VORTRA PRO SIM");

    // The parallel cable works on the V2/V3/V4 target directly, without a cable firmware. A V1
    // part gets the provider without ports even when the parallel interface is on.
    if (v234_ && on.parallel)
        ports_ = std::make_unique<BdmParallelPortProvider>(*v234_, config.parallel_base);
    else
        ports_ = cable::no_parallel_ports();
    if (on.serial_programmer)
        serial_ = std::make_unique<cable::SimSerialProvider>(*programmer_, clock, config.serial_device);
    else
        serial_ = cable::no_serial_ports();
    udp_programmer_ = std::make_unique<cable::UdpProgrammer>(*programmer_);
    udp_ = std::make_unique<cable::SimUdpSocketProvider>(*udp_programmer_, clock, config.udp_ip, config.udp_port);
    udp_->set_programmer_present(on.udp_programmer);
    // Link faults are set on both the USB and the high-speed link, so the outcome does not depend
    // on which cable the host opens. Only cable_dead reaches the programmer too.
    if (config.fault == cable::SimFault::link_lost_while_running) {
        link_->faults().lost_after_go = true;
        hs_bulk_->link().faults().lost_after_go = true;
    }
    if (config.fault == cable::SimFault::link_lost_while_erasing) {
        link_->faults().lost_after_flash_erases = 1;
        hs_bulk_->link().faults().lost_after_flash_erases = 1;
    }
    if (config.fault == cable::SimFault::cable_dead) {
        link_->faults().dead = true;
        hs_bulk_->link().faults().dead = true;
        programmer_->faults().dead = true;
    }
}

// The global providers are raw pointers to objects this simulator owns, so they must be cleared
// before the members go. A simulator that was never installed leaves them alone, as they may
// belong to another.
ColdFireSimulator::~ColdFireSimulator() {
    if (installed_) {
        set_ftdi_provider(nullptr);
        set_usb_bulk_provider(nullptr);
        set_port_io_provider(nullptr);
        set_serial_port_provider(nullptr);
        set_udp_socket_provider(nullptr);
        // The run clock is cleared only if it is still this part's, so a clock set by someone else
        // since then survives.
        if (v234_ && target_run_clock() == &v234_->part_clock()) set_target_run_clock(nullptr);
    }
}

// From here on the host code reaches this object through global pointers, so it must outlive their
// use. Installing replaces whatever providers were set before.
void ColdFireSimulator::install() {
    set_ftdi_provider(&ftdi());
    set_usb_bulk_provider(&usb_bulk());
    set_port_io_provider(&ports());
    set_serial_port_provider(&serial());
    set_udp_socket_provider(&udp());
    // At the fast pace the part's speed, as the host measures it, is the part's own.
    if (v234_ && v234_->fast_pace()) set_target_run_clock(&v234_->part_clock());
    installed_ = true;
}

// Any earlier logging wrapper is dropped first, so a null log simply turns logging off. The new
// wrapper gets plain pointers; the providers stay owned by the simulator.
void ColdFireSimulator::record_wire_traffic(std::shared_ptr<cable::WireLog> log) {
    logged_.reset();
    if (!log)
        return;
    DeviceProviders inner;
    inner.port_io = ports_.get();
    inner.ftdi = ftdi_.get();
    inner.usb_bulk = bulk_.get();
    inner.serial = serial_.get();
    inner.udp = udp_.get();
    logged_ = std::make_unique<cable::WireLoggedDevices>(inner, std::move(log));
}

// A null result has two meanings: no simulator was asked for, in which case error is untouched, or
// a setting was refused. Callers must look at error to tell them apart.
std::unique_ptr<ColdFireSimulator> ColdFireSimulator::from_environment(Clock& clock, std::string* error) {
    const char* value = std::getenv("VARNOK_SIMULATOR");
    if (!value || !*value)
        return nullptr;
    auto config = coldfire_simulator_config(value, error);
    if (!config)
        return nullptr;
    const char* fault_name = std::getenv("VARNOK_SIM_FAULT");
    const auto fault = cable::sim_fault_from_name(fault_name ? fault_name : "");
    // The HCS08 board's flash programmer and wedged-part faults have no ColdFire counterpart yet: the list the
    // message gives is the ColdFire boards' own.
    constexpr std::string_view kColdFireFaults = "none, link_lost_while_running, link_lost_while_erasing, cable_dead";
    if (!fault || *fault == cable::SimFault::link_lost_while_programming ||
        *fault == cable::SimFault::needs_power_cycle) {
        if (error)
            *error = "VARNOK_SIM_FAULT: " +
                     std::string(fault ? "the ColdFire boards do not simulate the fault \""
                                       : "unknown fault \"") +
                     std::string(fault_name) + "\" (known: " + std::string(kColdFireFaults) + ").";
        return nullptr;
    }
    config->fault = *fault;
    // Overrides the pace from the settings file. An empty variable counts as unset, here and for
    // the memory and flash variables.
    if (const char* pace_name = std::getenv("VARNOK_SIM_PACE"); pace_name && *pace_name) {
        const auto pace = cable::pace_from_name(pace_name);
        if (!pace) {
            if (error)
                *error = "VARNOK_SIM_PACE: unknown pace \"" + std::string(pace_name) + "\" (known: fast, realtime).";
            return nullptr;
        }
        config->fast_pace = *pace == hcs08::Pace::fast;
    }
    if (const char* memory = std::getenv("VARNOK_SIM_MEMORY"); memory && *memory) {
        if (config->family != SimulatorFamily::cfv1) {
            if (error)
                *error = "VARNOK_SIM_MEMORY: the memory image is written for ColdFire V1 parts only.";
            return nullptr;
        }
        // Only the path is kept now; finish() writes the file.
        config->memory_image = memory;
    }
    if (const char* flash = std::getenv("VARNOK_SIM_FLASH"); flash && *flash) {
        // What a program left in the part (its VARNOK_SIM_MEMORY): the flash bytes are the
        // image's first ones.
        const auto part = builtin_part(config->profile);
        const auto flash_region = std::find_if(part->regions.begin(), part->regions.end(),
                                               [](const Region& r) { return r.kind == RegionKind::flash; });
        std::ifstream in(flash, std::ios::binary);
        std::vector<std::uint8_t> image((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        if (config->family != SimulatorFamily::cfv1 || flash_region == part->regions.end()) {
            if (error)
                *error = "VARNOK_SIM_FLASH: the flash image is read for ColdFire V1 parts only.";
            return nullptr;
        }
        // The image is loaded from address 0, so it must reach the end of the flash region, not
        // just match its size. A flash of 0x20000 bytes at base 0 needs at least 131072 bytes.
        if (!in.is_open() || image.size() < flash_region->base + flash_region->size) {
            if (error)
                *error = "VARNOK_SIM_FLASH: no flash image \"" + std::string(flash) + "\" of " +
                         std::to_string(flash_region->base + flash_region->size) + " bytes or more.";
            return nullptr;
        }
        // A saved memory image goes on with RAM after the flash. Those bytes are cut off, since
        // loading would place them at the addresses that follow the flash.
        image.resize(flash_region->base + flash_region->size);
        // Replaces any image= named in the settings file.
        config->image = std::move(image);
    }
    auto simulator = std::make_unique<ColdFireSimulator>(*config, clock);
    simulator->record_wire_traffic(cable::WireLog::from_environment());
    return simulator;
}

// Flash and RAM regions are joined in profile order with no gaps, so an offset in the result is
// not always an address. If a flash of 0x20000 bytes comes first, the next region starts at offset
// 0x20000 wherever it is mapped. Without a V1 target the result is empty.
std::vector<std::uint8_t> ColdFireSimulator::v1_memory_image() const {
    std::vector<std::uint8_t> image;
    if (!v1_)
        return image;
    for (const Region& r : v1_->profile().regions) {
        if (r.kind != RegionKind::flash && r.kind != RegionKind::ram)
            continue;
        // Comparing the distance from the base avoids computing base + size, which could wrap to 0
        // for a region ending at the top of the 32-bit range and end the loop at once.
        for (std::uint32_t a = r.base; a - r.base < r.size; ++a)
            image.push_back(v1_->peek(a).value_or(0xFF));
    }
    return image;
}

// Having no path set counts as success. The destructor does not write the image, so this must be
// called while the simulator still exists.
bool ColdFireSimulator::finish(std::string& error) {
    if (memory_image_.empty())
        return true;
    return cable::write_memory_image(memory_image_, v1_memory_image(), error);
}

} // namespace varnok::sim::coldfire
