/*
 * Drives the interface between host and target: it sends and receives command bytes, identifies
 * the cable or programmer, and switches target power. The link_good flag is shared by these steps:
 * once it is false, sends are dropped and receives give 0 until detection or a reset of the link
 * state sets it again. A caller therefore sends a command and then asks cable_check_link, which
 * hands a failure to the replaceable policy. One such policy reconnects by running detection
 * again, which is why detection itself works with the check switched off.
 */
#include "probe/coldfire/cable_layer.h"

#include <algorithm>
#include <cctype>

namespace varnok::coldfire {

namespace {

using namespace std::chrono_literals;

// A command repeated until the link answers gives up after this many rounds: a policy that
// neither rebuilds the link nor throws must not keep a program spinning on a dead cable.
constexpr int kMaxRounds = 10;

} // namespace

// Returns only when a port is open, detection finds a good link and the target connects. A failure
// of one of these shows the dialog again, so the command that failed can be repeated once this
// returns.
void ReconnectOnLinkDown::link_down(CableLayer& cable) {
    for (;;) {
        switch (recovery_.show_dialog()) {
        case ConnectionRecovery::Choice::cancel:
        case ConnectionRecovery::Choice::abort:
            recovery_.abort_session();
        case ConnectionRecovery::Choice::connect:
            break;
        }
        if (!recovery_.open_chosen_port(cable))
            continue;
        cable.cable_detect_interface();
        if (cable.link_good() && recovery_.connect_target())
            return;
    }
}

CablePacketOptions packet_options(const CableOptions& options) {
    CablePacketOptions o;
    o.framing = options.framing;
    // This family's cable answers the checksum and the firmware start at codes of its own.
    o.codes.flash_checksum = 0x95;
    o.codes.start_firmware = 0x90;
    return o;
}

CableLayer::CableLayer(HiresTimer& timer, LinkFailurePolicy& policy, CableMessages& messages, CableOptions options)
    : timer_(timer), policy_(&policy), messages_(messages), options_(options),
      link_(link_state_, stats_, timer.clock(), packet_options(options)) {}

void CableLayer::attach(const CableLink& link) { link_.attach(link); }

void CableLayer::attach_usb(UsbCableLink& usb) {
    CableLink link;
    link.transport = TransportKind::usb_cable;
    link.usb = &usb;
    link_.attach(link);
}

void CableLayer::attach_programmer(ProgrammerSession& programmer) {
    CableLink link;
    link.transport = TransportKind::usb_programmer;
    link.programmer = &programmer;
    link_.attach(link);
}

void CableLayer::detach() { link_.detach(); }

void CableLayer::settle_milliseconds(std::uint32_t ms) {
    if (!answers_at_once())
        timer_.delay_milliseconds(ms);
}

// The minor number counts only when the major numbers are equal: 5.0 satisfies a request for 4.2,
// while 4.1 does not. The 255.255 that stands for an unknown version also passes such a request.
bool CableLayer::firmware_at_least(unsigned major, unsigned minor) const {
    return version_.major > major || (version_.major == major && version_.minor >= minor);
}

// ---- sending and receiving ----------------------------------------------------------------

void CableLayer::cable_put_byte(std::uint8_t b) {
    if (!link_good() || !link_.attached())
        return;
    link_.put_byte(b);
}

void CableLayer::cable_put_last_byte(std::uint8_t b, std::uint32_t timeout_ms) {
    // The last byte closes a command, so on a dead link it is not enough to drop it as
    // cable_put_byte does: the link is also told that the command begun earlier will not be
    // completed.
    if (!link_good() || !link_.attached()) {
        link_.abandon_command();
        return;
    }
    link_.put_last_byte(b, timeout_ms);
}

std::uint16_t CableLayer::cable_receive_word() {
    // Cleared first so that a failed receive leaves 0 and not the previous answer. The link is
    // tested again after the transfer because receiving can itself bring it down. A genuine 0
    // looks the same as a failure, so the link state has to be checked as well.
    receive_value_ = 0;
    if (!link_good() || !link_.attached())
        return 0;
    link_.receive_reply();
    if (link_good())
        receive_value_ = static_cast<std::uint16_t>(link_state_.reply_word);
    return receive_value_;
}

std::uint8_t CableLayer::cable_receive_byte() {
    receive_value_ = 0;
    if (!link_good() || !link_.attached())
        return 0;
    link_.receive_reply_byte();
    if (link_good())
        receive_value_ = static_cast<std::uint8_t>(link_state_.reply_word);
    return static_cast<std::uint8_t>(receive_value_);
}

// True means the last command needs no repeat, which is also the answer while checking is
// disabled. The failure is counted before the policy runs, because a policy may leave by an
// exception. If it returns instead, false asks the caller to send the command again.
bool CableLayer::cable_check_link() {
    if (!link_check_enabled())
        return true;
    if (link_.attached() && link_.transfer_ok())
        return true;
    link_.count_failure();
    policy_->link_down(*this);
    return false;
}

// The command can run several times, so it must send everything it needs from its beginning and
// must not depend on what an earlier round left half done.
void CableLayer::until_answered(const std::function<void()>& command) {
    repeat_until_transferred(kMaxRounds, command, [this] { return cable_check_link(); },
                             [] { throw CableLinkLost("The interface does not answer."); });
}

void CableLayer::cable_reset_link_state() {
    // Detection takes its starting state from this default, and a nonzero value lets it begin with
    // a good link.
    link_good_default_ = 0xFFFF;
    set_link_good(true);
}

// ---- identification -----------------------------------------------------------------------

std::uint16_t CableLayer::cable_read_flash_word(std::uint16_t address) {
    if (!attached() || !kind().cable_memory)
        return 0;
    return identification().read_word(address, options_.short_timeout_ms);
}

std::uint16_t CableLayer::cable_read_flash_version(std::uint16_t address) {
    std::uint16_t w1 = 0, w2 = 0;
    // A cable that is there answers its version at once: a silent one is known after the
    // short wait, also in the build whose commands all wait the long time-out.
    identification().read_version_words(address, std::min(options_.short_timeout_ms, kShortTimeoutMs), w1, w2);
    version_ = cable_flash_version(w1, w2);
    // The marker word is the last word of the 16K block that holds the version: address 0x4058
    // gives 0x7FFE, and 0xC058 gives 0xFFFE. A marker of 0xFFFF overrides the version just read
    // with 255.255.
    const std::uint16_t marker = cable_read_flash_word(static_cast<std::uint16_t>((address & 0xC000) | 0x3FFE));
    if (marker == 0xFFFF) {
        version_.text = "XXX";
        version_.major = 255;
        version_.minor = 255;
    }
    return marker;
}

std::uint8_t CableLayer::cable_flash_checksum() { return identification().flash_checksum(options_.short_timeout_ms); }

void CableLayer::cable_start_firmware() { identification().start_firmware(kLongTimeoutMs); }

void CableLayer::cable_set_mode(std::uint8_t mode) { identification().set_mode(mode, options_.short_timeout_ms); }

void CableLayer::cable_parse_firmware_version() {
    if (!programmer())
        return;
    bool answered = false;
    version_ = identification().programmer_firmware_version(answered);
    // Without the start command nothing else has shown that the programmer is there: a
    // programmer that cannot tell its version is not contacted.
    if (!answered && !options_.programmer_start_command)
        drop_link();
}

void CableLayer::programmer_link_init() {
    if (!programmer())
        return;
    identification().programmer_link_start(1000ms, [this] { link_.rearm(); },
                                           options_.programmer_start_command ? options_.short_timeout_ms : 0);
    cable_parse_firmware_version();
}

std::string_view CableLayer::model_text(ModelTable table, std::uint8_t major) {
    // The V2/V3/V4 programmer knows no 8 and 9; the other tables take them as 6 and 7.
    return cable_model_text(major, table == ModelTable::cfv1 ? "USB-OV-12 " : "USB-OV-CF ",
                            table != ModelTable::v234_programmer);
}

void CableLayer::cable_detect_interface() {
    set_link_good(link_good_default_ != 0);
    link_.rearm();
    // Detection finds out whether the link works: a silent cable ends it with the message
    // below, not in the failure policy (whose recovery detects again).
    const bool checking = link_check_enabled();
    set_link_check(false);
    // Puts the check flag back on each way out, exceptions included. Since it lives until the
    // method returns, the firmware check and the identified hook below also run with checking off.
    struct Restore {
        bool& flag;
        bool value;
        ~Restore() { flag = value; }
    } restore{link_state_.transfer_check_enabled, checking};
    if (usb()) {
        usb()->purge();
        settle_milliseconds(200);
        cable_read_flash_version(0x4058);
        // A major number above 16, which includes the 255 set for a missing marker, means no
        // usable version in the first block, so the one at 0xC058 is tried.
        if (version_.major > 16)
            cable_read_flash_version(0xC058);
        // Only the low byte of the marker word is compared with the checksum the cable reports.
        // The firmware is started only if they agree, the word at 0x4000 is not blank and the
        // WinDriver back end is not in use.
        const std::uint8_t check = static_cast<std::uint8_t>(cable_read_flash_word(0x7FFE));
        if (check == cable_flash_checksum() && cable_read_flash_word(0x4000) != 0xFFFF && !windriver())
            cable_start_firmware();
    } else if (programmer()) {
        programmer_link_init();
        cable_parse_firmware_version();
    } else {
        drop_link();
    }
    if (!link_good()) {
        message("Could not contact VNK Hardware Interface. Check Power and Connections.");
        return;
    }
    std::string line(interface_model_text(version_.major));
    line += "detected - Flash Version ";
    line += version_.shown();
    message(line);
    if (firmware_check_pending_) {
        // Cleared before the call, so a later or nested detection does not ask for the firmware
        // file again.
        firmware_check_pending_ = false;
        select_cable_firmware_file();
    }
    if (options_.mode_after_detection)
        cable_set_mode(8);
    if (identified_hook_)
        identified_hook_();
}

void CableLayer::select_cable_firmware_file() {
    if (!firmware_check_)
        return;
    // Image name patterns: programmer, first back end, bulk-pipe back end with "REF" in its
    // description, other bulk-pipe cables.
    static constexpr FirmwareImagePatterns kV1{"VORTRAPROENS.???", "UNUSED.UUU", "USB20ORVANEREFENS.???",
                                               "USB20ORVANEENS.???"};
    static constexpr FirmwareImagePatterns kV234{"VORTRAMAXENS.???", "USBOVCF_ENS.???", "USBOVCF20_REF_ENS.???",
                                                 "USBOVCF20_ENS.???"};
    if (!link_.attached())
        return;
    FirmwareCheckRequest request;
    request.pattern = firmware_image_pattern(link_, options_.patterns == FirmwarePatterns::v234 ? kV234 : kV1);
    // Major and minor are packed into one number for comparison: version 5.12 becomes 512.
    request.version_number = version_.major * 100 + version_.minor;
    request.version_text = version_.shown();
    firmware_check_(request);
}

// ---- power --------------------------------------------------------------------------------

void CableLayer::cable_power_on(std::uint8_t voltage_code) {
    identification().power_on(voltage_code, kLongTimeoutMs);
    if (power_.power_up_delay_ms)
        timer_.delay_milliseconds(power_.power_up_delay_ms);
}

void CableLayer::cable_power_off() {
    identification().power_off(kLongTimeoutMs);
    // At least 250 ms pass even when the configured delay is 0; a delay of 1000 gives 1250 ms.
    timer_.delay_milliseconds(power_.power_down_delay_ms + 250);
}

} // namespace varnok::coldfire
