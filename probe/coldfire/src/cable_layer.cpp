#include "probe/coldfire/cable_layer.h"

#include <algorithm>
#include <cctype>

#include "probe/interface/cable_framing.h"

namespace varnok::coldfire {

namespace {

using namespace std::chrono_literals;

// A command repeated until the link answers gives up after this many rounds: a policy that
// neither rebuilds the link nor throws must not keep a program spinning on a dead cable.
constexpr int kMaxRounds = 10;

} // namespace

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

CableLayer::CableLayer(HiresTimer& timer, LinkFailurePolicy& policy, CableMessages& messages, CableOptions options)
    : timer_(timer), policy_(&policy), messages_(messages), options_(options) {}

void CableLayer::attach(const CableLink& link) {
    if (link.kind == InterfaceKind::usb_cable && link.usb)
        attach_usb(*link.usb);
    else if (link.kind == InterfaceKind::programmer && link.programmer)
        attach_programmer(*link.programmer);
    else
        detach();
}

void CableLayer::attach_usb(UsbCableLink& usb) {
    kind_ = InterfaceKind::usb_cable;
    usb_ = &usb;
    programmer_ = nullptr;
    command_.clear();
}

void CableLayer::attach_programmer(ProgrammerSession& programmer) {
    kind_ = InterfaceKind::programmer;
    programmer_ = &programmer;
    usb_ = nullptr;
    command_.clear();
    reply_.clear();
    reply_pos_ = 0;
}

void CableLayer::detach() {
    kind_ = InterfaceKind::parallel;
    usb_ = nullptr;
    programmer_ = nullptr;
    command_.clear();
}

void CableLayer::settle_milliseconds(std::uint32_t ms) {
    if (!answers_at_once())
        timer_.delay_milliseconds(ms);
}

bool CableLayer::firmware_at_least(unsigned major, unsigned minor) const {
    return version_.major > major || (version_.major == major && version_.minor >= minor);
}

// ---- sending and receiving ----------------------------------------------------------------

void CableLayer::cable_put_byte(std::uint8_t b) {
    if (!link_good() || kind_ == InterfaceKind::parallel)
        return;
    command_.push_back(b);
}

void CableLayer::cable_put_last_byte(std::uint8_t b, std::uint32_t timeout_ms) {
    if (!link_good() || kind_ == InterfaceKind::parallel) {
        command_.clear();
        return;
    }
    command_.push_back(b);
    if (kind_ == InterfaceKind::usb_cable)
        usb_transaction(timeout_ms);
    else
        programmer_transaction(timeout_ms);
    command_.clear();
}

bool CableLayer::wait_for_bytes(std::size_t n, std::chrono::milliseconds limit, bool check_link) {
    const std::uint64_t start = timer_.read_microseconds();
    while (usb_->rx_count() < n) {
        if (usb_->error_status() != 0)
            return false;
        if (check_link && !cable_check_link())
            return false;
        if (timer_.read_microseconds() - start > static_cast<std::uint64_t>(limit.count()) * 1000)
            return false;
        timer_.clock().sleep_for(std::chrono::microseconds(200));
    }
    return true;
}

void CableLayer::usb_transaction(std::uint32_t timeout_ms) {
    // Input that is still waiting belongs to no command of ours.
    usb_->purge();
    const std::vector<std::uint8_t> packet = usb_command_packet(command_);
    ++stats_.usb_packets;
    stats_.bytes_sent += packet.size();
    if (!usb_->write(packet, std::chrono::milliseconds(timeout_ms + 100))) {
        drop_link();
        return;
    }
    // The acknowledgement is polled for at most 1 s. When nothing came and the command's own
    // time-out (+ 50 ms) is not over yet, one byte is still read under the back end's read
    // time-out: a command that takes longer than a second is acknowledged late.
    const std::uint64_t start = timer_.read_microseconds();
    if (!wait_for_bytes(1, std::chrono::milliseconds(std::min<std::uint32_t>(timeout_ms + 50, 1000)), false)) {
        const std::uint64_t waited_ms = (timer_.read_microseconds() - start) / 1000;
        if (usb_->error_status() != 0 || waited_ms >= std::uint64_t{timeout_ms} + 50) {
            drop_link();
            return;
        }
    }
    std::uint8_t ack = 0;
    if (usb_->error_status() != 0 || usb_->read(std::span(&ack, 1)) != 1 || ack != kCableAck)
        drop_link();
}

void CableLayer::programmer_transaction(std::uint32_t timeout_ms) {
    programmer_->set_reply_timeouts(std::chrono::milliseconds(timeout_ms + 225));
    ++stats_.programmer_requests;
    reply_.clear();
    reply_pos_ = 0;
    std::uint8_t type = 0x15;
    std::span<const std::uint8_t> stream(command_);
    if (options_.framing == ProgrammerFraming::escape_command) {
        // An escape leaves its 7 behind and travels as command 8 with the sub-code + 100.
        if (command_.size() < 2 || command_[0] != 7) {
            drop_link();
            return;
        }
        command_[1] = static_cast<std::uint8_t>(command_[1] + 100);
        stream = stream.subspan(1);
        type = 0x08;
    }
    stats_.bytes_sent += stream.size();
    std::vector<std::uint8_t> reply;
    const bool transacted = programmer_->transact(type, stream, reply);
    if (take_programmer_reply(transacted, reply)) {
        reply_ = std::move(reply);
        link_good_ = 0xFFFF;
    } else {
        drop_link();
    }
}

std::uint16_t CableLayer::cable_receive_word() {
    receive_value_ = 0;
    if (!link_good())
        return 0;
    if (kind_ == InterfaceKind::usb_cable) {
        if (!wait_for_bytes(2, 1s, true)) {
            if (usb_->rx_count() < 2)
                drop_link();
            return 0;
        }
        std::uint8_t b[2] = {};
        usb_->read(b);
        receive_value_ = static_cast<std::uint16_t>(b[0] << 8 | b[1]);
    } else if (kind_ == InterfaceKind::programmer) {
        if (reply_pos_ + 2 > reply_.size()) {
            drop_link();
            return 0;
        }
        receive_value_ = static_cast<std::uint16_t>(reply_[reply_pos_] << 8 | reply_[reply_pos_ + 1]);
        reply_pos_ += 2;
    }
    return receive_value_;
}

std::uint8_t CableLayer::cable_receive_byte() {
    receive_value_ = 0;
    if (!link_good())
        return 0;
    if (kind_ == InterfaceKind::usb_cable) {
        if (!wait_for_bytes(1, 1s, true)) {
            if (usb_->rx_count() < 1)
                drop_link();
            return 0;
        }
        std::uint8_t b = 0;
        usb_->read(std::span(&b, 1));
        receive_value_ = b;
    } else if (kind_ == InterfaceKind::programmer) {
        if (reply_pos_ >= reply_.size()) {
            drop_link();
            return 0;
        }
        receive_value_ = reply_[reply_pos_++];
    }
    return static_cast<std::uint8_t>(receive_value_);
}

bool CableLayer::cable_check_link() {
    if (!link_check_)
        return true;
    const bool good = kind_ == InterfaceKind::usb_cable ? link_good() && usb_->error_status() == 0
                      : kind_ == InterfaceKind::programmer ? link_good()
                                                           : false;
    if (good)
        return true;
    ++failures_;
    policy_->link_down(*this);
    return false;
}

void CableLayer::until_answered(const std::function<void()>& command) {
    for (int round = 0; round < kMaxRounds; ++round) {
        command();
        if (cable_check_link())
            return;
    }
    throw CableLinkLost("The interface does not answer.");
}

void CableLayer::cable_reset_link_state() {
    link_good_default_ = 0xFFFF;
    link_good_ = 0xFFFF;
}

// ---- identification -----------------------------------------------------------------------

std::uint16_t CableLayer::cable_read_flash_word(std::uint16_t address) {
    if (kind_ != InterfaceKind::usb_cable)
        return 0;
    std::uint16_t word = 0;
    until_answered([&] {
        cable_put_byte(4);
        cable_put_byte(static_cast<std::uint8_t>(address >> 8));
        cable_put_byte(static_cast<std::uint8_t>(address));
        cable_send_last_byte(2);
        word = cable_receive_word();
    });
    return word;
}

std::uint16_t CableLayer::cable_read_flash_version(std::uint16_t address) {
    cable_put_byte(4);
    cable_put_byte(static_cast<std::uint8_t>(address >> 8));
    cable_put_byte(static_cast<std::uint8_t>(address));
    cable_send_last_byte(4);
    const std::uint16_t w1 = cable_receive_word();
    const std::uint16_t w2 = cable_receive_word();
    version_.major = static_cast<std::uint8_t>((w1 >> 8) - 48);
    version_.text = {static_cast<char>(w1 >> 8), static_cast<char>(w2 >> 8), static_cast<char>(w2 & 0xFF)};
    // The two ASCII digits as a number: the low 8 bits of (tens & 0x7F) x 10 + units - 16.
    version_.minor = static_cast<std::uint8_t>(((w2 >> 8) & 0x7F) * 10 + (w2 & 0xFF) - 16);
    const std::uint16_t marker = cable_read_flash_word(static_cast<std::uint16_t>((address & 0xC000) | 0x3FFE));
    if (marker == 0xFFFF) {
        version_.text = "XXX";
        version_.major = 255;
        version_.minor = 255;
    }
    return marker;
}

std::uint8_t CableLayer::cable_flash_checksum() {
    cable_put_byte(7);
    cable_send_last_byte(0x95);
    return static_cast<std::uint8_t>(cable_receive_word());
}

void CableLayer::cable_start_firmware() {
    cable_put_byte(7);
    cable_send_last_byte_long(0x90);
}

void CableLayer::cable_set_mode(std::uint8_t mode) {
    until_answered([&] {
        cable_put_byte(7);
        cable_put_byte(3);
        cable_send_last_byte(mode);
    });
}

void CableLayer::cable_parse_firmware_version() {
    if (kind_ != InterfaceKind::programmer)
        return;
    version_ = CableVersion{};
    std::string text;
    const bool answered = link_good() && programmer_->firmware_version(text) == 0;
    // Without the start command nothing else has shown that the programmer is there: a
    // programmer that cannot tell its version is not contacted.
    if (!answered && !options_.programmer_start_command)
        drop_link();
    if (answered && text.size() >= 4 && text[1] == '.' &&
        std::isdigit(static_cast<unsigned char>(text[0])) && std::isdigit(static_cast<unsigned char>(text[2])) &&
        std::isdigit(static_cast<unsigned char>(text[3]))) {
        version_.major = static_cast<std::uint8_t>(text[0] - '0');
        version_.minor = static_cast<std::uint8_t>((text[2] - '0') * 10 + (text[3] - '0'));
    }
    version_.text = {static_cast<char>('0' + version_.major % 10), static_cast<char>('0' + version_.minor / 10),
                     static_cast<char>('0' + version_.minor % 10)};
}

void CableLayer::programmer_link_init() {
    if (kind_ != InterfaceKind::programmer)
        return;
    programmer_->set_reply_timeouts(1000ms);
    command_.clear();
    reply_.clear();
    reply_pos_ = 0;
    if (programmer_->is_serial() && programmer_->check_device_id() != 0)
        programmer_->restart_device(1500ms);
    if (options_.programmer_start_command) {
        until_answered([&] {
            cable_put_byte(7);
            cable_send_last_byte(48);
        });
    }
    cable_parse_firmware_version();
}

std::string_view CableLayer::model_text(ModelTable table, std::uint8_t major) {
    const bool v234 = table != ModelTable::cfv1;
    // The V2/V3/V4 programmer knows no 8 and 9; the other tables take them as 6 and 7.
    if ((major == 8 || major == 9) && table != ModelTable::v234_programmer)
        major = static_cast<std::uint8_t>(major - 2);
    switch (major) {
    case 2: return "KORDEL12 ";
    case 3:
    case 4: return "BDM ORVANE ";
    case 5: return v234 ? "USB-OV-CF " : "USB-OV-12 ";
    case 6: return "VORTRA PRO ";
    case 7: return "VORTRA MAX ";
    default: return "VNK Interface ";
    }
}

void CableLayer::cable_detect_interface() {
    link_good_ = link_good_default_;
    command_.clear();
    reply_.clear();
    reply_pos_ = 0;
    // Detection finds out whether the link works: a silent cable ends it with the message
    // below, not in the failure policy (whose recovery detects again).
    const bool checking = link_check_;
    link_check_ = false;
    struct Restore {
        bool& flag;
        bool value;
        ~Restore() { flag = value; }
    } restore{link_check_, checking};
    if (kind_ == InterfaceKind::usb_cable) {
        usb_->purge();
        settle_milliseconds(200);
        cable_read_flash_version(0x4058);
        if (version_.major > 16)
            cable_read_flash_version(0xC058);
        const std::uint8_t check = static_cast<std::uint8_t>(cable_read_flash_word(0x7FFE));
        if (check == cable_flash_checksum() && cable_read_flash_word(0x4000) != 0xFFFF && !windriver())
            cable_start_firmware();
    } else if (kind_ == InterfaceKind::programmer) {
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
    line += version_.text.substr(0, 1) + "." + version_.text.substr(1);
    message(line);
    if (firmware_check_pending_) {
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
    struct Patterns {
        const char* programmer;
        const char* first_backend;
        const char* bulk_ref;
        const char* bulk;
    };
    static constexpr Patterns kV1{"VORTRAPROENS.???", "UNUSED.UUU", "USB20ORVANEREFENS.???", "USB20ORVANEENS.???"};
    static constexpr Patterns kV234{"VORTRAMAXENS.???", "USBOVCF_ENS.???", "USBOVCF20_REF_ENS.???",
                                    "USBOVCF20_ENS.???"};
    const Patterns& p = options_.patterns == FirmwarePatterns::v234 ? kV234 : kV1;
    FirmwareCheckRequest request;
    if (kind_ == InterfaceKind::usb_cable) {
        if (windriver()) {
            std::string name = description();
            std::transform(name.begin(), name.end(), name.begin(),
                           [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
            request.pattern = name.find("REF") != std::string::npos ? p.bulk_ref : p.bulk;
        } else {
            request.pattern = p.first_backend;
        }
    } else if (kind_ == InterfaceKind::programmer) {
        request.pattern = p.programmer;
    } else {
        return;
    }
    request.version_number = version_.major * 100 + version_.minor;
    request.version_text = version_.text.substr(0, 1) + "." + version_.text.substr(1);
    firmware_check_(request);
}

// ---- power --------------------------------------------------------------------------------

void CableLayer::cable_power_on(std::uint8_t voltage_code) {
    until_answered([&] {
        cable_put_byte(7);
        cable_put_byte(35);
        cable_send_last_byte_long(voltage_code);
    });
    if (power_.power_up_delay_ms)
        timer_.delay_milliseconds(power_.power_up_delay_ms);
}

void CableLayer::cable_power_off() {
    until_answered([&] {
        cable_put_byte(7);
        cable_send_last_byte_long(34);
    });
    timer_.delay_milliseconds(power_.power_down_delay_ms + 250);
}

} // namespace varnok::coldfire
