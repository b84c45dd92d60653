#include "library.h"

#include <algorithm>

#include "platform/paths.h"
#include "probe/interface/port_types.h"
#include "sim/select/simulator_select.h"

namespace varnok::tavrin {

namespace {

using hcs08::bdcscr::BDMACT;

// The wait a client gives SYNC measurements: at least a millisecond, at most what the cable's
// 16-bit delay field holds.
std::int32_t sync_wait(std::int32_t ms) { return std::clamp(ms, 1, 0xFFFF); }

}  // namespace

Hcs08Library::Hcs08Library(LibraryOptions options, std::unique_ptr<sim::cable::Simulator> simulator)
    : simulator_(std::move(simulator)),
      devices_(options.devices),
      state_(options.clock ? *options.clock : simulator_ ? simulator_->clock() : system_clock(), pump_),
      cables_(cable_options(options)),
      bdm_(state_, policy_) {
    // Loaded: nothing open yet, so every target call fails until a port opens.
    raw_.drop_link();
    cable_.set_io_delay_count(15);
    // Resume and single step re-synchronise here, with the client's sync argument.
    extension_.set_resync_after_go(false);
    cable_.set_eval_board_escape(false);
    bdm_.set_block_policy(&block_rules_);
}

Hcs08Library::~Hcs08Library() {
    try {
        if (link_good()) cable_.target_power_off_at_exit();
    } catch (...) {
        // The process is letting go of the library: nobody is left to tell.
    }
    try {
        release_port();
        std::string error;
        if (simulator_) simulator_->finish(error);
    } catch (...) {
    }
}

std::unique_ptr<Hcs08Library> Hcs08Library::from_environment() {
    LibraryOptions options;
    options.config_dir = AppPaths::from_environment().config_dir();
    std::string error;
    auto simulator = sim::hcs08_simulator_from_environment(system_clock(), &error);
    if (simulator) simulator->install();
    if (!simulator && !error.empty()) {
        // VARNOK_SIMULATOR asks for a board the library cannot build: it then sees no
        // interface at all rather than reaching for real cables the caller did not mean.
        sim::cable::SimulatorConfig none;
        none.interfaces = {.usb = false, .usb_hs = false, .parallel = false, .serial_programmer = false,
                           .udp_programmer = false, .usb_programmer = false};
        simulator = std::make_unique<sim::cable::Simulator>(none, system_clock());
        options.devices = simulator->devices();
    }
    return std::make_unique<Hcs08Library>(options, std::move(simulator));
}

CableStackOptions Hcs08Library::cable_options(const LibraryOptions& options) {
    CableStackOptions o;
    o.clock = &state_.clock();
    o.devices = options.devices;
    o.config_dir = options.config_dir;
    o.prompt = &host_prompt_;
    return o;
}

// ---------------------------------------------------------------- failures

void Hcs08Library::fail_link() {
    raw_.drop_link();
    block_rules_.forget();
}

// ---------------------------------------------------------------- ports

bool Hcs08Library::enumerate() {
    PortList& ports = cables_.ports();
    try {
        if (!ports.scanned()) {
            // Scanning closes whatever port is open.
            close_port();
            ports.scan_interfaces();
        }
        if (!serial_counted_) {
            // Consecutive COM ports from COM1, as many as the port list can open.
            int n = 0;
            while (n < kSerialPorts && ports.serial_present(n + 1)) ++n;
            serial_count_ = n;
            serial_counted_ = true;
        }
        return true;
    } catch (...) {
        // Counted again by the next call that enumerates.
        return false;
    }
}

bool Hcs08Library::reenumerate() {
    cables_.ports().mark_unscanned();
    serial_counted_ = false;
    return enumerate();
}

void Hcs08Library::rebuild_port_list() {
    close_port();
    cables_.ports().mark_unscanned();
    cables_.ports().scan_interfaces();
}

std::int32_t Hcs08Library::port_count(std::int32_t type) {
    enumerate();
    const CableKind* kind = cable_kind_of_library_type(type);
    if (!kind) return 0;
    return kind->library_count == LibraryCount::from_the_first ? serial_count_ : cables_.ports().present_count(*kind);
}

std::uint16_t Hcs08Library::port_number(std::int32_t type, int index) { return port_number_for(type, index); }

std::string Hcs08Library::port_short_text(std::uint16_t port) { return cables_.ports().port_list_line(port); }

std::string Hcs08Library::port_long_text(std::uint16_t port) { return cables_.ports().port_description_text(port); }

std::string Hcs08Library::usb_serial_number(int n) {
    if (n < 1 || n > cables_.ports().usb_cable_count()) return {};
    return cables_.usb().cable_serial(n);
}

bool Hcs08Library::port_listed(std::uint16_t port) {
    enumerate();
    return port >= 1 && port <= kMaxPortNumber && cables_.ports().port_address(port) != 0;
}

void Hcs08Library::link_reset() {
    speed_preset_ = false;
    cable_.set_io_delay_count(0);
    raw_.set_link_counts(0xFFFF, 32);
    extension_.security_stale();
    refused_ = false;
    block_rules_.forget();
}

void Hcs08Library::release_port() {
    bdm_.release_link();
    cables_.close_port();
    if (address_port_) {
        address_port_->release();
        address_port_.reset();
    }
    block_rules_.forget();
}

bool Hcs08Library::open_link_by_number(std::uint16_t port) {
    release_port();
    link_reset();
    CableLink link;
    const bool opened = cables_.open_port_number(port, link);
    bdm_.set_link(cables_.link_for_open_port());
    if (!opened) {
        fail_link();
        return false;
    }
    if (link.port) link.port->write_control(7);
    return true;
}

bool Hcs08Library::usb_device_ok() {
    return bdm_.link().usb && cables_.ports().port_open() &&
           cables_.usb().cable_error_status() == 0;
}

void Hcs08Library::open_by_address(std::uint16_t base) {
    release_port();
    link_reset();
    CableLink link;  // a parallel port
    auto opened = devices_.port_io_or_platform().open(base);
    if (opened && opened.device->claim()) {
        address_port_ = std::move(opened.device);
        address_port_->write_control(7);
        link.port = address_port_.get();
    }
    // No device check: a port that did not open fails the first transfer.
    bdm_.set_link(link);
}

void Hcs08Library::close_port() {
    release_port();
    fail_link();
}

// ---------------------------------------------------------------- cable and target

void Hcs08Library::reset_cable() {
    block_rules_.forget();
    extension_.security_stale();
    // Identification reloads the link-good flag first.
    cable_.detect_interface();
}

bool Hcs08Library::force_background() {
    block_rules_.forget();
    bdm_.set_power_prompt(find_host_prompt() ? &power_prompt_ : nullptr);
    // The debugger's connect: cable identified afresh (flag reloaded), target reset into
    // background (power cycled where the options allow), PC from the reset vector, then the
    // breakpoint register's 0x0555/0x0AAA self test.
    const bool ok = extension_.connect_with_reset() && link_good();
    block_rules_.saw_halted(ok);
    return ok;
}

bool Hcs08Library::go_to_background() {
    block_rules_.forget();
    const bool ok = target_.halt();
    block_rules_.saw_halted(ok);
    return ok;
}

void Hcs08Library::resume() {
    block_rules_.forget();
    target_.resume();
    // The clock may have moved while the target ran: the cable measures it again.
    if (resync_after_run_) {
        raw_.delay_ms(100);
        extension_.set_clock(sync_argument_);
    }
}

void Hcs08Library::single_step() {
    block_rules_.forget();
    // The client polls for the halt (test_for_freeze).
    extension_.start_step();
    if (resync_after_run_) {
        raw_.delay_ms(static_cast<std::uint32_t>(sync_argument_));
        extension_.set_clock(sync_argument_);
    }
}

std::uint8_t Hcs08Library::read_status() {
    const auto status =
        static_cast<std::uint8_t>(target_.read_debug_register(hcs08::hcs08_debug_register::kBdcscr).value_or(0));
    block_rules_.saw_halted((status & BDMACT) != 0);
    return status;
}

bool Hcs08Library::test_for_freeze() { return (read_status() & BDMACT) != 0; }

std::int32_t Hcs08Library::read_bdc_frequency() { return extension_.measure_bdc_clock_retry(sync_argument_); }

bool Hcs08Library::sync_and_set_speed(std::int32_t sync_argument) {
    const bool measured = extension_.set_clock(sync_wait(sync_argument));
    return measured && extension_.bdc_frequency() != 0;
}

std::uint8_t Hcs08Library::read_voltage() { return cable_.cable_read_target_voltage(); }

void Hcs08Library::power_on(bool hold_bkgd_low) {
    if (!link_good() || !bdm_.cable_kind().power_relays) return;
    block_rules_.forget();
    if (hold_bkgd_low) cable_.cable_line_low();
    cable_.cable_power_on(cable_.power().supply_code);
    raw_.delay_ms(10);
    cable_.cable_line_release();
    raw_.delay_ms(10);
}

void Hcs08Library::power_off() {
    if (!link_good() || !bdm_.cable_kind().power_relays) return;
    block_rules_.forget();
    cable_.cable_power_off();
}

bool Hcs08Library::load(const LoadPlan& plan) {
    const auto* records = std::get_if<std::vector<LoadRecord>>(&plan);
    if (!records || !link_good()) return false;
    write_load(collector_, *records);
    return true;
}

bool Hcs08Library::load_srecords(const std::string& path, std::int32_t offset) {
    return load(plan_srecord_load(path, offset));
}

bool Hcs08Library::load_binary(const std::string& path, std::int32_t address) {
    return load(plan_binary_load(path, address));
}

// ---------------------------------------------------------------- options

void Hcs08Library::set_protocol_options(bool clock_switch, bool resync_after_run, std::int32_t sync_argument) {
    extension_.set_use_bus_clock(clock_switch);
    resync_after_run_ = resync_after_run;
    sync_argument_ = sync_wait(sync_argument);
    extension_.set_sync_ms(sync_argument_);
}

std::uint8_t Hcs08Library::voltage_code(std::int32_t voltage) {
    switch (voltage) {
    case 0:
    case 2: return 0;
    case 3:
    case 128: return 128;
    default: return 255;
    }
}

void Hcs08Library::set_power_options(bool power_during_reset, bool power_off_at_exit, std::int32_t voltage,
                                     std::int32_t power_down_delay_ms, std::int32_t power_up_delay_ms) {
    hcs08::bdm::PowerSettings power = cable_.power();
    power.use_relays = power_during_reset;
    power.power_off_on_exit = power_off_at_exit;
    power.supply_code = voltage_code(voltage);
    power.power_down_delay_ms = static_cast<std::uint32_t>(std::max(power_down_delay_ms, 0));
    power.power_up_delay_ms = static_cast<std::uint32_t>(std::max(power_up_delay_ms, 0));
    cable_.set_power(power);
}

void Hcs08Library::preset_speed(std::uint16_t divider) {
    cable_.set_io_delay_count(divider);
    speed_preset_ = true;
}

std::uint16_t Hcs08Library::cable_version() const {
    return static_cast<std::uint16_t>(cable_.identity().version_number());
}

// ---------------------------------------------------------------- the process's instance

namespace {

struct Holder {
    std::unique_ptr<Hcs08Library> library;
};

// Constructed, at the first call, after whatever the first library built (platform
// factories, the simulator), so it is destroyed before them when the library unloads.
Holder& holder(std::unique_ptr<Hcs08Library> (*make)()) {
    static Holder h{make ? make() : nullptr};
    return h;
}

}  // namespace

Hcs08Library& library() {
    Holder& h = holder(&Hcs08Library::from_environment);
    if (!h.library) h.library = Hcs08Library::from_environment();
    return *h.library;
}

std::unique_ptr<Hcs08Library> replace_library(std::unique_ptr<Hcs08Library> next) {
    Holder& h = holder(nullptr);
    std::swap(h.library, next);
    return next;
}

}  // namespace varnok::tavrin
