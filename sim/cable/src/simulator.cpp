#include "sim/cable/simulator.h"

#include <cstdlib>
#include <filesystem>

#include "platform/ini_file.h"
#include "sim/hcs08/profile.h"
#include "sim/hcs08/text.h"

namespace varnok::sim::cable {

namespace {
bool parse_double(const std::string& text, double& out) {
    char* end = nullptr;
    const double v = std::strtod(text.c_str(), &end);
    if (text.empty() || end != text.c_str() + text.size())
        return false;
    out = v;
    return true;
}
} // namespace

std::optional<SimulatorConfig> simulator_config(std::string_view value, std::string* error) {
    SimulatorConfig config;
    if (hcs08::iequals(value, "hcs08"))
        return config;
    if (hcs08::iequals(value, "hcs08-small")) {
        config.profile = "small8k";
        return config;
    }
    const std::filesystem::path file{std::string(value)};
    std::error_code ec;
    if (!std::filesystem::is_regular_file(file, ec)) {
        if (error)
            *error = "VARNOK_SIMULATOR \"" + std::string(value) +
                     "\" is neither a simulator preset (hcs08, hcs08-small) nor a settings file.";
        return std::nullopt;
    }
    const IniFile ini = IniFile::load(file);
    if (ini.load_status() != IniFile::LoadStatus::loaded) {
        if (error)
            *error = "Cannot read simulator settings \"" + file.string() + "\": " + ini.load_error();
        return std::nullopt;
    }
    config.profile = ini.read_string("target", "profile", config.profile);
    if (!hcs08::builtin_profile(config.profile)) {
        if (error)
            *error = "Simulator settings \"" + file.string() + "\": unknown target profile \"" + config.profile + "\".";
        return std::nullopt;
    }
    config.powered = ini.read_bool("target", "powered", config.powered);
    config.secured = ini.read_bool("target", "secured", config.secured);
    config.real_flash_timing = ini.read_bool("target", "flash_timing", config.real_flash_timing);
    const std::string volts = ini.read_string("target", "volts", "");
    if (!volts.empty() && !parse_double(volts, config.volts)) {
        if (error)
            *error = "Simulator settings \"" + file.string() + "\": volts=\"" + volts + "\" is not a number.";
        return std::nullopt;
    }
    const std::string transport = ini.read_string("cable", "transport", "usb");
    if (hcs08::iequals(transport, "usb")) {
        config.transport = CableTransport::Usb;
    } else if (hcs08::iequals(transport, "usb_hs")) {
        config.transport = CableTransport::UsbHighSpeed;
        config.cable.high_speed = true;
        config.cable.major = 5;
        config.cable.minor = 25;
    } else if (hcs08::iequals(transport, "parallel")) {
        config.transport = CableTransport::Parallel;
        config.cable.parallel = true;
        config.cable.major = 3;
        config.cable.minor = 31;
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
    if (c.major > 9 || c.minor > 99 || c.timer_hz == 0) {
        if (error)
            *error = "Simulator settings \"" + file.string() + "\": cable version or timer out of range.";
        return std::nullopt;
    }
    return config;
}

Simulator::Simulator(const SimulatorConfig& config, Clock& clock) : transport_(config.transport) {
    auto profile = hcs08::builtin_profile(config.profile);
    if (!profile)
        profile = hcs08::builtin_profile("flat60k");
    target_ = std::make_unique<hcs08::Hcs08Target>(std::move(*profile), clock);
    target_->flash().set_real_timing(config.real_flash_timing);
    if (config.secured) {
        const std::uint8_t erased = 0xFF;
        target_->flash().load(target_->profile().nvopt, std::span(&erased, 1));
    }
    target_->set_supply_volts(config.volts);
    if (config.powered)
        target_->power_on();
    core_ = std::make_unique<CableCore>(config.cable, *target_, clock);
    link_ = std::make_unique<UsbPacketLink>(*core_);
    FtdiDeviceInfo info = SimFtdiProvider::default_cable_info();
    info.description = config.usb_description;
    info.serial = config.usb_serial;
    ftdi_ = std::make_unique<SimFtdiProvider>(*link_, clock, std::vector<FtdiDeviceInfo>{info});
    bulk_ = std::make_unique<SimUsbBulkProvider>(*core_, clock,
                                                 "VNK,USB-OV-12 : " + config.usb_description + "," + config.usb_serial +
                                                     ",,,,");
    ports_ = std::make_unique<SimPortIoProvider>(*core_, config.parallel_base);
}

Simulator::~Simulator() {
    if (!installed_)
        return;
    switch (transport_) {
    case CableTransport::Usb: set_ftdi_provider(nullptr); break;
    case CableTransport::UsbHighSpeed: set_usb_bulk_provider(nullptr); break;
    case CableTransport::Parallel: set_port_io_provider(nullptr); break;
    }
}

void Simulator::install() {
    switch (transport_) {
    case CableTransport::Usb: set_ftdi_provider(ftdi_.get()); break;
    case CableTransport::UsbHighSpeed: set_usb_bulk_provider(bulk_.get()); break;
    case CableTransport::Parallel: set_port_io_provider(ports_.get()); break;
    }
    installed_ = true;
}

std::unique_ptr<Simulator> Simulator::from_environment(Clock& clock, std::string* error) {
    const char* value = std::getenv("VARNOK_SIMULATOR");
    if (!value || !*value)
        return nullptr;
    const auto config = simulator_config(value, error);
    if (!config)
        return nullptr;
    return std::make_unique<Simulator>(*config, clock);
}

} // namespace varnok::sim::cable
