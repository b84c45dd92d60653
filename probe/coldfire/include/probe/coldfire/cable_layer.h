#pragma once
// The ColdFire cable layer: the byte commands of the ColdFire programs (debugger, programmers,
// library; V1 and V2/V3/V4 builds) to a USB cable or a stand-alone programmer. A command is
// queued byte by byte; its last byte sends it over the one cable packet link of
// probe/interface (USB packet or programmer request, with the link state), and the reply bytes
// are read back. The layer keeps the cable's firmware version, runs the shared identification
// and power escapes with its own codes, and detects the cable with its status text.
// The builds differ in a few named options (CableOptions): the programmer's framing, the model
// texts, the short time-out, the link start and what follows an identification.
#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/probe_host.h"
#include "base/timer.h"
#include "probe/interface/cable_link.h"
#include "probe/interface/cable_packet_link.h"
#include "probe/interface/link_failure.h"
#include "probe/interface/port_types.h"

namespace varnok::coldfire {

class CableLayer;

// The link went down while link checking is on. Raised by the policies that do not
// reconnect: the library (no message) and the script programmer (with its exit code).
using CableLinkLost = LinkDown;

// What the build does when cable_check_link finds the link down: rebuild it and return (the
// caller then repeats its command), or throw.
using LinkFailurePolicy = varnok::LinkFailurePolicy<CableLayer>;

// Library: the export that was running fails (CommandException without a message).
class FailExportOnLinkDown final : public FailOnLinkDown<CableLayer> {
public:
    FailExportOnLinkDown() : FailOnLinkDown({}, 0) {}
};

// Script programmer: the run ends with its exit code.
class ExitOnLinkDown final : public FailOnLinkDown<CableLayer> {
public:
    explicit ExitOnLinkDown(int exit_code) : FailOnLinkDown("Lost contact with the interface.", exit_code) {}
};

// Debuggers and windowed programmers: the connection dialog until the user gets a port
// going or gives up. The build supplies the dialog and the steps that bring a port up.
class ConnectionRecovery {
public:
    virtual ~ConnectionRecovery() = default;
    enum class Choice { connect, cancel, abort };
    // Show the connection dialog modally.
    virtual Choice show_dialog() = 0;
    // Open the chosen port and attach it to the cable layer; false when it did not open.
    virtual bool open_chosen_port(CableLayer& cable) = 0;
    // Bring the target under debug control again (after the cable was detected).
    virtual bool connect_target() = 0;
    // Cancel or Abort: end the session (`abort_application`); must not return normally.
    [[noreturn]] virtual void abort_session() = 0;
};

class ReconnectOnLinkDown final : public LinkFailurePolicy {
public:
    explicit ReconnectOnLinkDown(ConnectionRecovery& recovery) : recovery_(recovery) {}
    void link_down(CableLayer& cable) override;

private:
    ConnectionRecovery& recovery_;
};

// Where the layer's messages go: status lines of the program, or the library's host routine.
class CableMessages {
public:
    virtual ~CableMessages() = default;
    virtual void status_line(std::string_view text) = 0;
};

// How a command reaches a stand-alone programmer: the whole command as a type 0x15 request
// (V1 builds), or escapes only, as command 8 (V2/V3/V4 builds).
using ProgrammerFraming = varnok::ProgrammerFraming;

// Which model text each firmware major gets.
enum class ModelTable : std::uint8_t {
    cfv1,            // 5 "USB-OV-12 ", 6 and 8 "VORTRA PRO ", 7 and 9 "VORTRA MAX "
    v234_programmer, // 5 "USB-OV-CF ", 6 "VORTRA PRO ", 7 "VORTRA MAX "
    v234_debugger,   // as the programmer, and 8 and 9 as 6 and 7
};

// The cable firmware image name patterns the update check is handed.
enum class FirmwarePatterns : std::uint8_t { cfv1, v234 };

struct CableOptions {
    std::string_view build;
    ProgrammerFraming framing = ProgrammerFraming::bdm_stream;
    ModelTable models = ModelTable::cfv1;
    FirmwarePatterns patterns = FirmwarePatterns::cfv1;
    // The time-out of cable_send_last_byte (the V2/V3/V4 programmer has no short form).
    std::uint32_t short_timeout_ms = 1250;
    // The programmer link starts with escape 7, 48 until it answers.
    bool programmer_start_command = true;
    // An identification ends by putting the cable into mode 8 (escape 7, 3).
    bool mode_after_detection = true;

    static CableOptions cfv1();
    static CableOptions v234_programmer();
    static CableOptions v234_debugger();
};

inline CableOptions CableOptions::cfv1() {
    CableOptions o;
    o.build = "cfv1";
    return o;
}

inline CableOptions CableOptions::v234_programmer() {
    CableOptions o;
    o.build = "v234 programmer";
    o.framing = ProgrammerFraming::escape_command;
    o.models = ModelTable::v234_programmer;
    o.patterns = FirmwarePatterns::v234;
    o.short_timeout_ms = 3000;
    o.programmer_start_command = false;
    o.mode_after_detection = false;
    return o;
}

inline CableOptions CableOptions::v234_debugger() {
    CableOptions o = v234_programmer();
    o.build = "v234 debugger";
    o.models = ModelTable::v234_debugger;
    o.short_timeout_ms = 1250;
    return o;
}

using CableVersion = varnok::CableFirmwareVersion;

struct CablePower {
    bool use_relays = false;          // USE_VORTRAPRO_RELAYS / power control enabled
    bool power_off_on_exit = false;   // VortraPro_poweroffonexit
    std::uint8_t voltage_code = 0xFF; // VortraPro_currentvoltage
    std::uint32_t power_down_delay_ms = 250;
    std::uint32_t power_up_delay_ms = 250;
};

// The firmware image name pattern and version the cable firmware update compares.
struct FirmwareCheckRequest {
    std::string pattern;
    std::string version_text; // "4.08"
    int version_number = 0;   // major x 100 + minor
};

using CableStats = CableTransferStats;

// This family's cable codes: the cable's own checksum and firmware start escapes.
CablePacketOptions packet_options(const CableOptions& options);

class CableLayer final : private CableCommandChannel {
public:
    static constexpr std::uint32_t kShortTimeoutMs = 1250;
    static constexpr std::uint32_t kLongTimeoutMs = 3000;

    // All must outlive the layer.
    CableLayer(HiresTimer& timer, LinkFailurePolicy& policy, CableMessages& messages,
               CableOptions options = CableOptions::cfv1());

    const CableOptions& options() const { return options_; }

    // ---- the open interface (set by the port list when a port opens) ----
    void attach_usb(UsbCableLink& usb);
    void attach_programmer(ProgrammerSession& programmer);
    // The link the port list handed over: its USB cable or programmer, or (parallel port,
    // nothing open) no interface of this layer.
    void attach(const CableLink& link);
    void detach();
    // The class of what is attached (a parallel port's with nothing attached).
    const CableKind& kind() const { return link_.kind(); }
    bool attached() const { return link_.attached(); }
    // A USB cable on the bulk-pipe (WinDriver-style) back end: `UsbBackend` 1.
    bool windriver() const { return link_.high_speed(); }
    std::string description() const { return link_.device_name(); }
    UsbCableLink* usb() const { return link_.usb(); }
    ProgrammerSession* programmer() const { return link_.programmer(); }
    // An in-process cable (the simulator): its replies are there when a write returns.
    bool answers_at_once() const { return link_.answers_at_once(); }
    // Waits `ms` for a real cable or target to settle; a cable that answers at once needs none.
    void settle_milliseconds(std::uint32_t ms);
    // Returns the policy it replaces (a caller that runs a step under its own puts it back).
    LinkFailurePolicy& set_policy(LinkFailurePolicy& policy) { return *std::exchange(policy_, &policy); }

    // ---- link state ----
    bool link_good() const override { return link_.link_good(); }
    void set_link_good(bool on) { link_state_.link_good_count = on ? 0xFFFF : 0; }
    bool link_check_enabled() const { return link_state_.transfer_check_enabled; }
    void set_link_check(bool on) { link_state_.transfer_check_enabled = on; }
    std::uint16_t receive_value() const { return receive_value_; }
    // Counts every failed exchange (a lost link, a reply that did not come, a recovery):
    // an access that sees it change did not get its reply, whatever the words read.
    std::uint32_t failures() const { return link_.failures(); }
    // The cable packet link this layer talks through.
    CablePacketLink& packet_link() { return link_; }

    // ---- sending and receiving ----
    void cable_put_byte(std::uint8_t b);
    void cable_put_last_byte(std::uint8_t b, std::uint32_t timeout_ms);
    void cable_send_last_byte(std::uint8_t b) { cable_put_last_byte(b, options_.short_timeout_ms); }
    void cable_send_last_byte_long(std::uint8_t b) { cable_put_last_byte(b, kLongTimeoutMs); }
    std::uint16_t cable_receive_word();
    std::uint8_t cable_receive_byte();
    // True when checking is off or the link answers; otherwise the failure policy runs and
    // the result is false (the caller repeats its command) unless the policy throws.
    bool cable_check_link();
    // Repeat `command` until cable_check_link passes (a bounded number of times).
    void until_answered(const std::function<void()>& command);
    void cable_reset_link_state();

    // ---- identification ----
    std::uint16_t cable_read_flash_word(std::uint16_t address);
    std::uint16_t cable_read_flash_version(std::uint16_t address);
    std::uint8_t cable_flash_checksum();
    void cable_start_firmware();
    void cable_parse_firmware_version();
    void programmer_link_init();
    void cable_set_mode(std::uint8_t mode);
    void cable_detect_interface();
    const CableVersion& version() const { return version_; }
    // What a detection found (a program restoring its state, tests).
    void set_version(CableVersion version) { version_ = std::move(version); }
    // The model text for a firmware major ("BDM ORVANE "): in a table, and in this build's
    // table.
    static std::string_view model_text(ModelTable table, std::uint8_t major);
    std::string_view interface_model_text(std::uint8_t major) const { return model_text(options_.models, major); }
    // True when the firmware is `major`.`minor` or later.
    bool firmware_at_least(unsigned major, unsigned minor) const;
    // Called once per run, after the first detection that found the cable (the firmware
    // update decides whether to offer a new image).
    // A detection found the cable at some time in this run.
    bool identified_once() const { return !firmware_check_pending_; }
    void set_firmware_check(std::function<void(const FirmwareCheckRequest&)> check) { firmware_check_ = std::move(check); }
    // Run at the end of every identification that found the link good (the V2/V3/V4 builds
    // send the interface's shift speed again).
    void set_identified_hook(std::function<void()> hook) { identified_hook_ = std::move(hook); }

    // ---- power ----
    CablePower& power() { return power_; }
    void cable_power_on(std::uint8_t voltage_code);
    void cable_power_off();

    const CableStats& stats() const { return stats_; }
    HiresTimer& timer() { return timer_; }

private:
    // CableCommandChannel: identification's way to the cable.
    void put_byte(std::uint8_t b) override { cable_put_byte(b); }
    void put_last_byte(std::uint8_t b, std::uint32_t timeout_ms) override { cable_put_last_byte(b, timeout_ms); }
    std::uint16_t receive_word() override { return cable_receive_word(); }
    void repeat(const std::function<void()>& command) override { until_answered(command); }
    CableIdentification identification() { return CableIdentification(*this, link_.codes(), link_.programmer()); }

    void select_cable_firmware_file();
    void message(std::string_view text) { messages_.status_line(text); }
    void drop_link() { link_.fail(); }

    HiresTimer& timer_;
    LinkFailurePolicy* policy_;
    CableMessages& messages_;
    CableOptions options_;
    CableLinkState link_state_;
    CableStats stats_;
    CablePacketLink link_;

    std::uint16_t link_good_default_ = 0xFFFF;
    std::uint16_t receive_value_ = 0;
    CableVersion version_;
    bool firmware_check_pending_ = true;
    std::function<void(const FirmwareCheckRequest&)> firmware_check_;
    std::function<void()> identified_hook_;
    CablePower power_;
};

} // namespace varnok::coldfire
