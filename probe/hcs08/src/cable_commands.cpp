// Cable commands, escapes and interface identification.
#include <algorithm>

#include "base/probe_host.h"
#include "platform/text.h"
#include "probe/hcs08/bdm.h"

namespace varnok::hcs08::bdm {

std::string Hcs08Bdm::interface_class_name(std::uint8_t major) {
    return std::string(cable_model_text(major, "USB HCS08/HCS12 ORVANE "));
}

// A lost link yields 0 so that an old reply word cannot pass for an answer. A real zero looks the
// same, so a caller that must tell them apart has to check the link.
std::uint16_t Hcs08Bdm::IdentificationChannel::receive_word() {
    bdm_.bdm_receive_reply();
    return link_good() ? static_cast<std::uint16_t>(bdm_.link_state.reply_word) : 0;
}

// Built anew on each call around the shared channel, so it works with the codes and programmer
// that packets_ holds at that moment.
CableIdentification Hcs08Bdm::identification() {
    return CableIdentification(identification_channel_, packets_.codes(), packets_.programmer());
}

bool Hcs08Bdm::high_speed_cable() const { return transport_->high_speed(); }
bool Hcs08Bdm::mini_cable() const { return transport_->mini(); }
std::string Hcs08Bdm::cable_device_name() const { return transport_->device_name(); }

// Brings user settings into the ranges the cable code expects: a voltage of 300 becomes 255 and -5
// becomes 0. Negative delays become 0, since a plain cast would turn -1 into a wait of 4294967295
// ms.
PowerSettings power_settings(const ConnectionSettings& s) {
    PowerSettings p;
    p.use_relays = s.use_relays != 0;
    p.power_off_on_exit = s.power_off_on_exit != 0;
    p.supply_code = static_cast<std::uint8_t>(std::clamp(s.current_voltage, 0, 255));
    p.power_down_delay_ms = static_cast<std::uint32_t>(std::max(s.power_down_delay, 0));
    p.power_up_delay_ms = static_cast<std::uint32_t>(std::max(s.power_up_delay, 0));
    return p;
}

namespace {
// Puts major and minor into one comparable number, so 3.30 becomes 330 and 5.63 becomes 563. The
// feature thresholds below are written in this form.
int version_number(const CableIdentity& id) { return id.cable_version_major * 100 + id.cable_version_minor; }
} // namespace

// A cable without readable memory gives 0 with no traffic at all, which callers that test for
// 0xFFFF take as not blank.
std::uint16_t Hcs08Bdm::cable_read_word(std::uint16_t address) {
    if (!cable_kind().cable_memory) return 0;
    return identification().read_word(address, kNormalTimeoutMs);
}

void Hcs08Bdm::cable_write_word(std::uint16_t address, std::uint16_t value) {
    if (!cable_kind().cable_memory) return;
    // The whole command sits inside repeat, so every pass builds it again from the command byte.
    // Address and value both go high byte first.
    repeat([&] {
        bdm_put_byte(CableCommand::WRITE_WORD);
        bdm_put_byte(static_cast<std::uint8_t>(address >> 8));
        bdm_put_byte(static_cast<std::uint8_t>(address));
        bdm_put_byte(static_cast<std::uint8_t>(value >> 8));
        bdm_send_last_byte(static_cast<std::uint8_t>(value));
    });
}

// Stores the version found at the address, or leaves identity as it was when no answer came. For
// major 4 or 5 it also checks that the flash block is filled.
void Hcs08Bdm::cable_read_version(std::uint16_t address) {
    std::uint16_t w1 = 0, w2 = 0;
    // Words left over from an earlier command are no version.
    if (!identification().read_version_words(address, kNormalTimeoutMs, w1, w2)) return;
    const CableFirmwareVersion v = cable_flash_version(w1, w2);
    identity.cable_version_major = v.major;
    identity.cable_version_text = v.text;
    identity.cable_version_minor = v.minor;
    if (identity.cable_version_major == 4 || identity.cable_version_major == 5) {
        // Looks at the last word of the 16 KB block that holds the address: 0x4058 leads to 0x7FFE
        // and 0xC058 to 0xFFFE. If it reads 0xFFFF the version is replaced by 255, which is above
        // 16 and so makes detect_interface try the block at 0xC000.
        if (cable_read_word(static_cast<std::uint16_t>((address & 0xC000) + 0x3FFE)) == 0xFFFF) {
            identity.cable_version_text = "XXX";
            identity.cable_version_major = 255;
            identity.cable_version_minor = 255;
        }
    }
}

// The value is the flash checksum, not a version. detect_interface compares it with the low byte
// of the word at 0x7FFE.
std::uint8_t Hcs08Bdm::cable_read_version_byte() { return identification().flash_checksum(kNormalTimeoutMs); }

void Hcs08Bdm::programmer_read_version() {
    bool answered = false;
    const CableFirmwareVersion v = identification().programmer_firmware_version(answered);
    identity.cable_version_major = v.major;
    identity.cable_version_minor = v.minor;
    identity.cable_version_text = v.text;
}

void Hcs08Bdm::programmer_link_init() {
    if (!packets_.programmer()) return;
    // The rearm is passed as a callback so that it can run as part of the link start. The version
    // is read only afterwards, over the started link.
    identification().programmer_link_start(std::chrono::milliseconds(750), [this] { packets_.rearm(); },
                                           kLongTimeoutMs);
    programmer_read_version();
}

// Sends the delay-and-sync escape with the wait in milliseconds or in timer ticks, depending on
// the cable. It reads no reply. Waits below 1 ms are raised to 1.
void Hcs08Bdm::cable_delay_ms(std::int32_t ms) {
    if (ms < 1) ms = 1;
    if (cable_kind().ms_delays) {
        const auto v = static_cast<std::uint16_t>(std::min(ms, 0xFFFF));
        bdm_put_byte(CableCommand::ESCAPE);
        bdm_put_byte(Escape::DELAY_AND_SYNC);
        bdm_put_byte(static_cast<std::uint8_t>(v >> 8));
        bdm_put_last_byte(static_cast<std::uint8_t>(v), 2000);
        return;
    }
    // The tick field holds 16 bits (about 24 ms at 2.67 MHz): longer waits are cut to what
    // fits rather than wrapping to a fraction of a millisecond.
    ms = std::min(ms, 24);
    // A tick is 3/8 of a microsecond: 10 ms gives 26666 ticks and 24 ms gives 64000, while 25 ms
    // would give 66666 and no longer fit. In ncl08 mode the count comes from the stored sync value
    // and ms has no part in it.
    std::int64_t ticks = security.ncl08_mode ? std::int64_t{identity.ncl08_sync_value} * 8 / 3
                                             : std::int64_t{ms} * 8000 / 3;
    // Keeps a stored sync value of 0 from sending a zero count, and a large one from wrapping in
    // the two bytes.
    ticks = std::clamp<std::int64_t>(ticks, 1, 0xFFFF);
    bdm_put_byte(CableCommand::ESCAPE);
    bdm_put_byte(Escape::DELAY_AND_SYNC);
    bdm_put_byte(static_cast<std::uint8_t>(ticks >> 8));
    bdm_put_last_byte(static_cast<std::uint8_t>(ticks), static_cast<std::uint32_t>(4 * ms));
}

// Returns the voltage on a scale where 255 is full. A cable that cannot measure also returns 255,
// so cable_check_reset treats its target as powered.
std::uint8_t Hcs08Bdm::cable_read_target_voltage() {
    if (!cable_kind().target_voltage) return 255;
    repeat([&] {
        bdm_put_byte(CableCommand::ESCAPE);
        bdm_send_last_byte(Escape::TARGET_VOLTAGE);
        bdm_receive_reply();
    });
    unsigned v = (link_state.reply_word >> 8) & 0xFF;
    // From major 5 on the raw reading is doubled to reach the same scale: 96 becomes 192, and 144
    // is held at 255 instead of wrapping to 32.
    if (identity.cable_version_major >= 5) v = std::min(255u, 2 * v);
    return static_cast<std::uint8_t>(v);
}

// Cables from 3.30 on have an escape for the line. Older ones drive it through bit 12 of the word
// at 0xFE, which is read first so that the other bits keep their values.
void Hcs08Bdm::cable_line_low() {
    if (version_number(identity) >= 330) {
        bdm_put_byte(CableCommand::ESCAPE);
        bdm_put_byte(Escape::BKGD_LINE);
        bdm_send_last_byte(0);
    } else {
        cable_write_word(0xFE, static_cast<std::uint16_t>(cable_read_word(0xFE) & ~0x1000));
    }
}

// Undoes cable_line_low by the same two routes: 255 in the escape, or bit 12 set again.
void Hcs08Bdm::cable_line_release() {
    if (version_number(identity) >= 330) {
        bdm_put_byte(CableCommand::ESCAPE);
        bdm_put_byte(Escape::BKGD_LINE);
        bdm_send_last_byte(255);
    } else {
        cable_write_word(0xFE, static_cast<std::uint16_t>(cable_read_word(0xFE) | 0x1000));
    }
}

// The escape is used from 3.31, one step later than the one that reads the flag, so a 3.30 cable
// reads by escape but clears through memory.
void Hcs08Bdm::cable_clear_reset_flag() {
    if (version_number(identity) >= 331) {
        bdm_put_byte(CableCommand::ESCAPE);
        bdm_send_last_byte(Escape::CLEAR_RESET_FLAG);
    } else {
        const std::uint16_t w = cable_read_word(0xFE);
        // Bit 13 is written low and then high from a single read, so it ends up set whatever it
        // was before: 0x1000 is written as 0x1000 and then 0x3000.
        cable_write_word(0xFE, static_cast<std::uint16_t>(w & ~0x2000));
        cable_write_word(0xFE, static_cast<std::uint16_t>(w | 0x2000));
    }
}

// Returns 0 for no flag or an unpowered target, 1 when a flag was found and has been cleared here,
// and 2 when the flag is up but its second bit is not, in which case nothing is cleared.
int Hcs08Bdm::cable_check_reset() {
    // 1 V on the 0..255 scale of 5 V.
    if (cable_read_target_voltage() < 51) return 0;
    if (version_number(identity) >= 330) {
        bdm_put_byte(CableCommand::ESCAPE);
        bdm_send_last_byte(Escape::RESET_FLAG);
        bdm_receive_reply();
        // Without an answer there is no flag to report (an old reply is not one).
        if (link_state.link_good_count == 0) return 0;
        const std::uint8_t low = static_cast<std::uint8_t>(link_state.reply_word);
        // A low byte of 0xC0 returns 1, 0x80 returns 2, and 0x40 returns 0 because bit 7 must be
        // set first.
        if (!(low & 0x80)) return 0;
        if (low & 0x40) {
            cable_clear_reset_flag();
            return 1;
        }
        return 2;
    }
    // Older cables keep the same two signals in bits 15 and 13 of this word: 0xA000 returns 1 and
    // 0x8000 returns 2.
    const std::uint16_t w = cable_read_word(0x6F);
    if (!(w & 0x8000)) return 0;
    if (w & 0x2000) {
        cable_clear_reset_flag();
        return 1;
    }
    return 2;
}

void Hcs08Bdm::cable_poll_reset() {
    if (!identity.reset_check_enabled) return;
    // Switching the check off while it runs makes a nested poll return at once.
    identity.reset_check_enabled = false;
    const bool was_running = state_.command_running;
    state_.command_running = true;
    // The destructor puts both flags back on every way out, exceptions included. command_running
    // returns to its earlier value, so a poll inside a running command does not mark that command
    // as finished.
    struct Restore {
        Hcs08Bdm& self;
        bool running;
        ~Restore() {
            self.state_.command_running = running;
            self.identity.reset_check_enabled = true;
        }
    } restore{*this, was_running};
    cable_check_reset();
}

// Sends the stored count and returns whether the link is good afterwards. Cables below major 3 are
// refused without traffic.
bool Hcs08Bdm::cable_set_io_delay() {
    if (identity.cable_version_major < 3) return false;
    // The clock shown is the base divided by the count plus one: a base of 24000000 and a count of
    // 2 show 8000000 Hz. A count of 0 is still sent but not shown.
    if (hooks_ && clock.IO_DELAY_CNT != 0)
        hooks_->show_bdc_frequency(std::to_string(divider_base() / 1000 / (clock.IO_DELAY_CNT + 1u)) + "000 Hz");
    repeat([&] {
        bdm_put_byte(CableCommand::ESCAPE);
        bdm_put_byte(Escape::SET_DIVIDER);
        bdm_put_byte(static_cast<std::uint8_t>(clock.IO_DELAY_CNT >> 8));
        bdm_send_last_byte_long(static_cast<std::uint8_t>(clock.IO_DELAY_CNT));
        bdm_receive_reply();
    });
    return link_state.link_good_count != 0;
}

void Hcs08Bdm::cable_power_on(std::uint8_t supply_code) {
    identification().power_on(supply_code, kLongTimeoutMs);
    if (power.power_up_delay_ms != 0) settle_ms(power.power_up_delay_ms);
}

// Waits 250 ms beyond the configured delay, so even a delay of 0 leaves the supply time to fall.
void Hcs08Bdm::cable_power_off() {
    identification().power_off(kLongTimeoutMs);
    settle_ms(power.power_down_delay_ms + 250);
}

// Acts only if both settings ask for it and the link is good, and then only on cables that can
// switch power.
void Hcs08Bdm::target_power_off_at_exit() {
    if (!power.use_relays || !power.power_off_on_exit || link_state.link_good_count == 0) return;
    if (cable_kind().power_relays || (high_speed_cable() && mini_cable())) cable_power_off();
}

// Finds the cable on the open port, reads its version and sets the features that depend on it. The
// slow handshake stays on until the version is known. The link state after the port's branch
// decides whether the rest runs.
void Hcs08Bdm::detect_interface() {
    rearm_transport();
    link_state.slow_handshake = true;
    // An HCS08 part that sees BKGD low at power-on starts in active background mode, so the line
    // goes low before the supply comes on and is released only after it has settled.
    auto switch_power_on = [&] {
        cable_line_low();
        cable_power_on(power.supply_code);
        settle_ms(10);
        cable_line_release();
        settle_ms(10);
    };
    if (on_parallel() && parallel_.attached()) {
        const std::uint16_t base = parallel_.base_address();
        const auto control = static_cast<std::uint16_t>(base + 2);
        // The control register lies two above the port's base. Bit 2 drops while the wake data is
        // put out and held for 20 ms, then rises again; the cable gets 200 ms before the first
        // read.
        lpt_write(control, 7);
        settle_ms(1);
        lpt_write(control, 3);
        lpt_write(base, identity.cable_wake_data);
        settle_ms(20);
        lpt_write(control, 7);
        settle_ms(200);
        cable_read_version(0x8058);
        if (link_state.link_good_count != 0 && identity.cable_version_major > 16) cable_read_version(0xC058);
    } else if (packets_.usb()) {
        packets_.usb()->purge();
        settle_ms(200);
        cable_read_version(0x4058);
        if (link_state.link_good_count != 0 && identity.cable_version_major > 16) cable_read_version(0xC058);
        if (link_state.link_good_count != 0) {
            // The firmware is started only if the checksum matches the stored byte, the word at
            // 0x4000 is not erased flash, and the cable is a major 4 or 5 that is not high-speed.
            if ((cable_read_word(0x7FFE) & 0xFF) == cable_read_version_byte() && cable_read_word(0x4000) != 0xFFFF &&
                !high_speed_cable() && (identity.cable_version_major == 4 || identity.cable_version_major == 5))
                identification().start_firmware(kLongTimeoutMs);
            if (high_speed_cable() && mini_cable() && power.use_relays) switch_power_on();
        }
    } else if (packets_.programmer()) {
        programmer_link_init();
        programmer_read_version();
        if (power.use_relays) switch_power_on();
    } else {
        // Nothing of the port's class is open.
        link_state.link_good_count = 0;
    }
    if (link_state.link_good_count == 0) {
        state_.write_status_line("Could not contact VNK Hardware Interface. Check Power and Connections.");
        // Clears what an earlier detection may have set, so that block commands are not tried on a
        // dead link.
        identity.cable_block_capable = false;
        return;
    }
    const int version = version_number(identity);
    identity.cable_block_capable = version >= 320;
    // Only versions 4.00 to 4.03 keep the slow handshake.
    link_state.slow_handshake = version >= 400 && version <= 403;
    const std::string& t = identity.cable_version_text;
    // Turns "563" into "5.63" and drops further characters. A text shorter than three is shown as
    // it is, which also keeps the indexing in range.
    const std::string shown = t.size() >= 3 ? std::string{t[0], '.', t[1], t[2]} : t;
    state_.write_status_line(interface_class_name(identity.cable_version_major) + "detected - Flash Version " + shown);

    if (identity.firmware_check_pending) {
        // Cleared before the callback runs, so a later detection does not ask again. Major 3 uses
        // up the request without a check.
        identity.firmware_check_pending = false;
        if (identity.cable_version_major != 3) {
            FirmwareCheckRequest request;
            request.transport = link_.transport;
            request.version_number = version;
            request.version_text = shown;
            static constexpr FirmwareImagePatterns kPatterns{"VORTRAPROENS.???", "USBORVANEENS.???",
                                                             "USB20ORVANEREFENS.???", "USB20ORVANEENS.???"};
            request.pattern = on_parallel() ? std::string("ORVANEENS.???") : firmware_image_pattern(packets_, kPatterns);
            // One evaluation board takes an image of its own and an escape before it.
            const bool eval_board = !on_parallel() && reference_board(packets_) && version == 563 &&
                                    text::icontains(cable_device_name(), "ZIRARE128");
            if (eval_board) request.pattern = "USB20ORVANEREFENS_QEPROTOS.???";
            if (eval_board && send_eval_board_escape) {
                bdm_put_byte(CableCommand::ESCAPE);
                bdm_send_last_byte_long(Escape::EVAL_BOARD);
            }
            if (firmware_check_) firmware_check_(request);
        }
    }
    identification().set_mode(8, kNormalTimeoutMs);
    // Comes last so that the cable just detected runs with the count already held here.
    cable_set_io_delay();
}

} // namespace varnok::hcs08::bdm
