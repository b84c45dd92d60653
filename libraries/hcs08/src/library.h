#pragma once
// What the exports share: one port and one target at a time over the packet layer in its
// library build (a failed transfer ends the export, no dialog is shown, messages are
// discarded), the lazy port enumeration and the options the exports set. One instance per
// process, created on the first call.
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "base/session_state.h"
#include "block_rules.h"
#include "host_prompt.h"
#include "loaders.h"
#include "platform/clock.h"
#include "platform/devices.h"
#include "platform/event_pump.h"
#include "platform/port_io.h"
#include "probe/hcs08/hcs08_probe.h"
#include "probe/interface/cable_stack.h"

namespace varnok::sim::cable {
class Simulator;
}

namespace varnok::tavrin {

// An export's arguments cannot be carried out; nothing has been sent.
struct ArgumentRefused {};

struct LibraryOptions {
    Clock* clock = nullptr;        // null: the simulator's clock, else the system clock
    DeviceProviders devices;       // null members: the platform's (or an installed simulator)
    std::optional<std::filesystem::path> config_dir;  // registry.ini (COM port names)
};

class Hcs08Library final : private CollectorMemory {
public:
    static constexpr std::uint16_t kDllVersion = 122;
    static constexpr std::string_view kVersionText =
        "HCS08 BDM Interface Libraries Version 1.22 (https://www.varnok.example/)";

    explicit Hcs08Library(LibraryOptions options, std::unique_ptr<sim::cable::Simulator> simulator = nullptr);
    // Unloading: target power off when both power options ask for it, then the port closes.
    ~Hcs08Library() override;
    Hcs08Library(const Hcs08Library&) = delete;
    Hcs08Library& operator=(const Hcs08Library&) = delete;

    // The simulated board when VARNOK_SIMULATOR names one, the config folder of the
    // environment.
    static std::unique_ptr<Hcs08Library> from_environment();

    // ---- failures ----
    bool link_good() const { return raw_.link_good(); }
    void fail_link();
    // True after a failed transfer, and after a refused call until the next target call.
    bool cable_error() const { return !link_good() || refused_; }
    void set_refused(bool refused) { refused_ = refused; }
    // Throws ArgumentRefused unless the condition holds.
    static void require(bool condition) {
        if (!condition) throw ArgumentRefused{};
    }

    // ---- ports ----
    // Builds the port list and counts the COM ports when not yet done. False when either
    // failed (the count is then taken again by the next call).
    bool enumerate();
    // Forgets both and enumerates again.
    bool reenumerate();
    // Builds the port list anew (the open port closes).
    void rebuild_port_list();
    std::int32_t port_count(std::int32_t type);
    // The port number of a type and index; 0 when there is none.
    static std::uint16_t port_number(std::int32_t type, int index);
    std::string port_short_text(std::uint16_t port);
    std::string port_long_text(std::uint16_t port);
    std::string usb_serial_number(int n);
    // Closes the open port and opens `port`. False (link failed) when it does not open.
    bool open_link_by_number(std::uint16_t port);
    // Whether the scanned list holds `port` (a port it lacks cannot open).
    bool port_listed(std::uint16_t port);
    bool usb_device_ok();
    void open_by_address(std::uint16_t base);
    void close_port();

    // ---- cable and target ----
    void reset_cable();
    bool force_background();
    bool go_to_background();
    void resume();
    void single_step();
    bool test_for_freeze();
    std::uint8_t read_status();
    std::int32_t read_bdc_frequency();
    bool sync_and_set_speed(std::int32_t sync_argument);
    std::uint8_t read_voltage();
    void power_on(bool hold_bkgd_low);
    void power_off();
    bool load_srecords(const std::string& path, std::int32_t offset);
    bool load_binary(const std::string& path, std::int32_t address);

    // ---- options ----
    void set_protocol_options(bool clock_switch, bool resync_after_run, std::int32_t sync_argument);
    void set_power_options(bool power_during_reset, bool power_off_at_exit, std::int32_t voltage,
                           std::int32_t power_down_delay_ms, std::int32_t power_up_delay_ms);
    void preset_speed(std::uint16_t divider);
    std::uint16_t cable_version() const;
    void set_revision_b() { revision_b_ = true; }
    bool revision_b() const { return revision_b_; }
    bool resync_after_run() const { return resync_after_run_; }
    std::int32_t sync_argument() const { return sync_argument_; }
    bool speed_preset() const { return speed_preset_; }
    // The power options' voltage argument as the programmer link's supply code.
    static std::uint8_t voltage_code(std::int32_t voltage);

    // The core's own layer: the link the port list opened.
    hcs08::bdm::Hcs08Probe& bdm() { return bdm_; }
    // The target: memory, registers, run control, the breakpoint and the status register.
    TargetOperations& target() { return target_; }
    // The core's HCS08 additions (all registers written at once, the clock, security).
    hcs08::bdm::Hcs08Extension& extension() { return extension_; }
    // The cable: identity, divider, power, the background line.
    hcs08::bdm::Hcs08CableControl& cable() { return cable_; }
    // Command bytes the client sends itself.
    hcs08::bdm::Hcs08RawCommands& raw() { return raw_; }
    LibraryBlockRules& block_rules() { return block_rules_; }
    CableStack& cables() { return cables_; }
    sim::cable::Simulator* simulator() { return simulator_.get(); }

private:
    // ---- CollectorMemory ----
    std::uint16_t read_word(std::uint16_t address) override {
        return static_cast<std::uint16_t>(target_.read_memory(address, AccessSize::word).value_or(0));
    }
    void write_word(std::uint16_t address, std::uint16_t value) override {
        target_.write_memory(address, AccessSize::word, value);
    }
    void write_long(std::uint16_t address, std::uint32_t value) override {
        target_.write_memory(address, AccessSize::longword, value);
    }

    CableStackOptions cable_options(const LibraryOptions& options);
    // Opening a port starts the link afresh: speed not preset, divider 0, time-out and poll
    // counts, link good.
    void link_reset();
    // The packet layer lets go of the open port before the port list closes it.
    void release_port();
    bool load(const LoadPlan& plan);

    // Declared first: it outlives everything that talks through its devices.
    std::unique_ptr<sim::cable::Simulator> simulator_;
    DeviceProviders devices_;
    NullEventPump pump_;
    SessionState state_;
    HostUserPrompt host_prompt_;
    HostPowerPrompt power_prompt_;
    CableStack cables_;
    hcs08::bdm::FailExportPolicy policy_;
    hcs08::bdm::Hcs08Probe bdm_;
    TargetOperations& target_ = bdm_.target();
    hcs08::bdm::Hcs08Extension& extension_ = bdm_.extension();
    hcs08::bdm::Hcs08CableControl& cable_ = bdm_.cable();
    hcs08::bdm::Hcs08RawCommands& raw_ = bdm_.raw();
    LibraryBlockRules block_rules_{target_, cable_, extension_};
    ByteCollector collector_{*this};
    std::unique_ptr<PortIo> address_port_;  // init_port_address

    bool serial_counted_ = false;
    int serial_count_ = 0;
    bool refused_ = false;
    bool revision_b_ = false;
    bool resync_after_run_ = true;
    std::int32_t sync_argument_ = 10;
    bool speed_preset_ = false;
};

// The process's library: created on first use (from the environment), destroyed when the
// library is unloaded.
Hcs08Library& library();
// Puts another library in its place and returns the one before (tests).
std::unique_ptr<Hcs08Library> replace_library(std::unique_ptr<Hcs08Library> next);

}  // namespace varnok::tavrin
