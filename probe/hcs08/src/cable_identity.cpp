// Cable commands, escapes and interface identification.
#include <algorithm>

#include "base/probe_host.h"
#include "platform/text.h"
#include "probe/hcs08/cable_identity.h"

namespace varnok::hcs08::bdm {

Hcs08Cable::Hcs08Cable(Hcs08PacketCodec& codec, const Hcs08BuildHooks& hooks) : codec_(codec), hooks_(hooks) {}

std::string Hcs08Cable::interface_class_name(std::uint8_t major) {
    return std::string(cable_model_text(major, "USB HCS08/HCS12 ORVANE "));
}

// Returns 0 when the link is down, because the codec may still hold the word of an earlier reply.
// Zero alone therefore does not prove that the cable answered.
std::uint16_t Hcs08Cable::IdentificationChannel::receive_word() {
    codec_.bdm_receive_reply();
    return link_good() ? static_cast<std::uint16_t>(codec_.reply_word()) : 0;
}

// Returned by value and made for each use, so a change of codes or programmer in the packet layer
// is picked up by the next command.
CableIdentification Hcs08Cable::identification() {
    return CableIdentification(identification_channel_, codec_.packets().codes(), codec_.packets().programmer());
}

// Limits the supply code to one byte and the delays to zero or more. A voltage of 256 becomes 255
// where a bare cast would give 0, and a delay of -1 becomes 0 where it would give more than 49
// days.
PowerSettings power_settings(const ConnectionSettings& s) {
    PowerSettings p;
    p.use_relays = s.use_relays != 0;
    p.power_off_on_exit = s.power_off_on_exit != 0;
    p.supply_code = static_cast<std::uint8_t>(std::clamp(s.current_voltage, 0, 255));
    p.power_down_delay_ms = static_cast<std::uint32_t>(std::max(s.power_down_delay, 0));
    p.power_up_delay_ms = static_cast<std::uint32_t>(std::max(s.power_up_delay, 0));
    return p;
}

// Cables without accessible memory answer 0 here and nothing is sent. The bit tests in
// cable_check_reset then see no flag.
std::uint16_t Hcs08Cable::cable_read_word(std::uint16_t address) {
    if (!codec_.cable_kind().cable_memory) return 0;
    return identification().read_word(address, kNormalTimeoutMs);
}

void Hcs08Cable::cable_write_word(std::uint16_t address, std::uint16_t value) {
    if (!codec_.cable_kind().cable_memory) return;
    // Each pass of repeat must queue all five bytes, since a partial command would shift address
    // and value. The last call ends the packet.
    codec_.repeat([&] {
        codec_.bdm_put_byte(CableCommand::WRITE_WORD);
        codec_.bdm_put_byte(static_cast<std::uint8_t>(address >> 8));
        codec_.bdm_put_byte(static_cast<std::uint8_t>(address));
        codec_.bdm_put_byte(static_cast<std::uint8_t>(value >> 8));
        codec_.bdm_send_last_byte(static_cast<std::uint8_t>(value));
    });
}

// Fills the identity from the two version words at the address. Without an answer the earlier
// identity stays, so callers look at the link before they rely on the version.
void Hcs08Cable::cable_read_version(std::uint16_t address) {
    std::uint16_t w1 = 0, w2 = 0;
    // Words left over from an earlier command are no version.
    if (!identification().read_version_words(address, kNormalTimeoutMs, w1, w2)) return;
    const CableFirmwareVersion v = cable_flash_version(w1, w2);
    identity_.cable_version_major = v.major;
    identity_.cable_version_text = v.text;
    identity_.cable_version_minor = v.minor;
    if (identity_.cable_version_major == 4 || identity_.cable_version_major == 5) {
        // The address picks a 16 KB block and the test reads its last word: 0x8058 gives 0x8000 +
        // 0x3FFE = 0xBFFE. An erased word there means that the version is not to be used, and
        // major 255 sends detect_interface on to the block at 0xC000.
        if (cable_read_word(static_cast<std::uint16_t>((address & 0xC000) + 0x3FFE)) == 0xFFFF) {
            identity_.cable_version_text = "XXX";
            identity_.cable_version_major = 255;
            identity_.cable_version_minor = 255;
        }
    }
}

// Gives the checksum of the cable's flash, which detect_interface needs to decide whether the
// firmware can be started.
std::uint8_t Hcs08Cable::cable_read_version_byte() { return identification().flash_checksum(kNormalTimeoutMs); }

void Hcs08Cable::programmer_read_version() {
    bool answered = false;
    const CableFirmwareVersion v = identification().programmer_firmware_version(answered);
    identity_.cable_version_major = v.major;
    identity_.cable_version_minor = v.minor;
    identity_.cable_version_text = v.text;
}

// Does nothing without a programmer. Otherwise it starts the link, with the packet layer's rearm
// handed over as a step of that start, and then fills the identity from the programmer's version.
void Hcs08Cable::programmer_link_init() {
    if (!codec_.packets().programmer()) return;
    identification().programmer_link_start(std::chrono::milliseconds(750), [this] { codec_.packets().rearm(); },
                                           kLongTimeoutMs);
    programmer_read_version();
}

// Besides waiting, the escape makes the cable measure SYNC. The replies are left unread for
// measure_bdc_clock, which must fetch them before another command is sent.
void Hcs08Cable::cable_delay_ms(std::int32_t ms) {
    if (ms < 1) ms = 1;
    if (codec_.cable_kind().ms_delays) {
        // Here the field counts milliseconds, so waits up to 65535 ms fit and longer ones are cut
        // to that.
        const auto v = static_cast<std::uint16_t>(std::min(ms, 0xFFFF));
        codec_.bdm_put_byte(CableCommand::ESCAPE);
        codec_.bdm_put_byte(Escape::DELAY_AND_SYNC);
        codec_.bdm_put_byte(static_cast<std::uint8_t>(v >> 8));
        codec_.bdm_put_last_byte(static_cast<std::uint8_t>(v), 2000);
        return;
    }
    // The tick field holds 16 bits (about 24 ms at 2.67 MHz): longer waits are cut to what
    // fits rather than wrapping to a fraction of a millisecond.
    ms = std::min(ms, 24);
    // Ticks are 8/3 per microsecond, so 1 ms gives 2666 and 24 ms gives 64000. In ncl08 mode the
    // stored sync value takes the place of the wait: 300 gives 800 ticks whatever ms is.
    std::int64_t ticks = ncl08_mode_ ? std::int64_t{identity_.ncl08_sync_value} * 8 / 3
                                             : std::int64_t{ms} * 8000 / 3;
    // The lower bound matters for a sync value of 0, the upper one for values whose ticks exceed
    // 16 bits.
    ticks = std::clamp<std::int64_t>(ticks, 1, 0xFFFF);
    codec_.bdm_put_byte(CableCommand::ESCAPE);
    codec_.bdm_put_byte(Escape::DELAY_AND_SYNC);
    codec_.bdm_put_byte(static_cast<std::uint8_t>(ticks >> 8));
    codec_.bdm_put_last_byte(static_cast<std::uint8_t>(ticks), static_cast<std::uint32_t>(4 * ms));
}

// The reading is the high byte of the reply word. Cables without this ability report 255, which
// lets the reset check go on instead of taking the target as unpowered.
std::uint8_t Hcs08Cable::cable_read_target_voltage() {
    if (!codec_.cable_kind().target_voltage) return 255;
    codec_.repeat([&] {
        codec_.bdm_put_byte(CableCommand::ESCAPE);
        codec_.bdm_send_last_byte(Escape::TARGET_VOLTAGE);
        codec_.bdm_receive_reply();
    });
    unsigned v = (codec_.reply_word() >> 8) & 0xFF;
    // Cables from major 5 on report half the scale, so 60 becomes 120. The cap stops readings of
    // 128 and more from wrapping to a low voltage.
    if (identity_.cable_version_major >= 5) v = std::min(255u, 2 * v);
    return static_cast<std::uint8_t>(v);
}

// Pulls the background line low, by escape from 3.30 on and otherwise by clearing bit 12 of the
// word at 0xFE. That word also holds the reset flag's bit 13, so it is read and changed, not
// overwritten.
void Hcs08Cable::cable_line_low() {
    if (identity_.version_number() >= 330) {
        codec_.bdm_put_byte(CableCommand::ESCAPE);
        codec_.bdm_put_byte(Escape::BKGD_LINE);
        codec_.bdm_send_last_byte(0);
    } else {
        cable_write_word(0xFE, static_cast<std::uint16_t>(cable_read_word(0xFE) & ~0x1000));
    }
}

// The counterpart of cable_line_low. Each call to that method needs this one after it, or the line
// stays low.
void Hcs08Cable::cable_line_release() {
    if (identity_.version_number() >= 330) {
        codec_.bdm_put_byte(CableCommand::ESCAPE);
        codec_.bdm_put_byte(Escape::BKGD_LINE);
        codec_.bdm_send_last_byte(255);
    } else {
        cable_write_word(0xFE, static_cast<std::uint16_t>(cable_read_word(0xFE) | 0x1000));
    }
}

// Version 3.30 already reads the flag by escape but takes the memory route here, because the
// clearing escape is used only from 3.31.
void Hcs08Cable::cable_clear_reset_flag() {
    if (identity_.version_number() >= 331) {
        codec_.bdm_put_byte(CableCommand::ESCAPE);
        codec_.bdm_send_last_byte(Escape::CLEAR_RESET_FLAG);
    } else {
        // One read serves both writes, so the other bits are the same in each. Bit 13 goes low and
        // then high: 0x3000 is written as 0x1000 and then as 0x3000.
        const std::uint16_t w = cable_read_word(0xFE);
        cable_write_word(0xFE, static_cast<std::uint16_t>(w & ~0x2000));
        cable_write_word(0xFE, static_cast<std::uint16_t>(w | 0x2000));
    }
}

// Gives 1 for a flag that has just been cleared, 2 for one that is up without its second bit and
// is left alone, and 0 otherwise. Calling it has a side effect: after a result of 1 the flag is
// gone for the next caller.
int Hcs08Cable::cable_check_reset() {
    // 1 V on the 0..255 scale of 5 V.
    if (cable_read_target_voltage() < 51) return 0;
    if (identity_.version_number() >= 330) {
        codec_.bdm_put_byte(CableCommand::ESCAPE);
        codec_.bdm_send_last_byte(Escape::RESET_FLAG);
        codec_.bdm_receive_reply();
        // Without an answer there is no flag to report (an old reply is not one).
        if (!codec_.link_good()) return 0;
        const std::uint8_t low = static_cast<std::uint8_t>(codec_.reply_word());
        // Bit 7 decides whether there is anything to report and bit 6 whether it is cleared: 0xC5
        // gives 1, 0x85 gives 2 and 0x45 gives 0.
        if (!(low & 0x80)) return 0;
        if (low & 0x40) {
            cable_clear_reset_flag();
            return 1;
        }
        return 2;
    }
    // Before 3.30 the same decision uses bits 15 and 13 of a memory word, so 0xA000 gives 1 and
    // 0x8000 gives 2.
    const std::uint16_t w = cable_read_word(0x6F);
    if (!(w & 0x8000)) return 0;
    if (w & 0x2000) {
        cable_clear_reset_flag();
        return 1;
    }
    return 2;
}

// Runs the reset check for its clearing effect and drops the result. The enable flag also serves
// as a lock: it is off during the check, so a poll made from inside returns at once.
void Hcs08Cable::cable_poll_reset() {
    if (!identity_.reset_check_enabled) return;
    identity_.reset_check_enabled = false;
    const bool was_running = codec_.state().command_running;
    codec_.state().command_running = true;
    // Restores the flags from a destructor so that an exception cannot leave polling disabled or
    // the command state stuck. The earlier running state is kept because the poll may happen
    // within another command.
    struct Restore {
        Hcs08Cable& self;
        bool running;
        ~Restore() {
            self.codec_.state().command_running = running;
            self.identity_.reset_check_enabled = true;
        }
    } restore{*this, was_running};
    cable_check_reset();
}

// Passes io_delay_count_ to the cable, so bdm_set_clock stores a new count before calling this.
// Returns false for majors below 3 and when the link is lost.
bool Hcs08Cable::cable_set_io_delay() {
    if (identity_.cable_version_major < 3) return false;
    // Shows the rate rounded down to whole kilohertz: a base of 24000000 and a count of 6 give
    // 24000 / 7 = 3428, shown as 3428000 Hz.
    if (hooks_.debugger() && io_delay_count_ != 0)
        hooks_.debugger()->show_bdc_frequency(std::to_string(divider_base() / 1000 / (io_delay_count_ + 1u)) + "000 Hz");
    codec_.repeat([&] {
        codec_.bdm_put_byte(CableCommand::ESCAPE);
        codec_.bdm_put_byte(Escape::SET_DIVIDER);
        codec_.bdm_put_byte(static_cast<std::uint8_t>(io_delay_count_ >> 8));
        codec_.bdm_send_last_byte_long(static_cast<std::uint8_t>(io_delay_count_));
        codec_.bdm_receive_reply();
    });
    return codec_.link_good();
}

void Hcs08Cable::cable_power_on(std::uint8_t supply_code) {
    identification().power_on(supply_code, kLongTimeoutMs);
    // The wait lets the target's supply rise before anything talks to it.
    if (power_.power_up_delay_ms != 0) codec_.settle_ms(power_.power_up_delay_ms);
}

// A configured delay of 1000 ms waits 1250 ms in all.
void Hcs08Cable::cable_power_off() {
    identification().power_off(kLongTimeoutMs);
    codec_.settle_ms(power_.power_down_delay_ms + 250);
}

// Leaves the target powered unless relays are in use, power-off on exit is set and the link still
// works. The cable must also switch power, by its kind or as a high-speed mini cable.
void Hcs08Cable::target_power_off_at_exit() {
    if (!power_.use_relays || !power_.power_off_on_exit || !codec_.link_good()) return;
    if (codec_.cable_kind().power_relays || (high_speed_cable() && mini_cable())) cable_power_off();
}

// Goes from port to working cable: wake it, read the version, switch target power on where
// configured, then derive the features from the version and send mode and divider. It begins with
// the slow handshake, as the cable's speed is not known yet. Each branch reports failure only
// through the codec's link state.
void Hcs08Cable::detect_interface() {
    codec_.rearm_transport();
    codec_.set_slow_handshake(true);
    // The order matters: an HCS08 part samples BKGD as it leaves power-on reset and enters active
    // background mode if it is low. Releasing the line before the supply has settled would let the
    // part run its program.
    auto switch_power_on = [&] {
        cable_line_low();
        cable_power_on(power_.supply_code);
        codec_.settle_ms(10);
        cable_line_release();
        codec_.settle_ms(10);
    };
    if (codec_.on_parallel() && codec_.parallel_attached()) {
        const std::uint16_t base = codec_.parallel_base();
        const auto control = static_cast<std::uint16_t>(base + 2);
        // A wake pulse on the parallel port: bit 2 of the control register is low from the second
        // write until the third, with the wake data on the data lines. The 200 ms that follow come
        // before the first command.
        codec_.lpt_write(control, 7);
        codec_.settle_ms(1);
        codec_.lpt_write(control, 3);
        codec_.lpt_write(base, identity_.cable_wake_data);
        codec_.settle_ms(20);
        codec_.lpt_write(control, 7);
        codec_.settle_ms(200);
        cable_read_version(0x8058);
        // A major above 16 is no usable version, which includes the 255 set for an erased block,
        // so the second block is read.
        if (codec_.link_good() && identity_.cable_version_major > 16) cable_read_version(0xC058);
    } else if (codec_.packets().usb()) {
        codec_.packets().usb()->purge();
        codec_.settle_ms(200);
        cable_read_version(0x4058);
        if (codec_.link_good() && identity_.cable_version_major > 16) cable_read_version(0xC058);
        if (codec_.link_good()) {
            // Starting needs a matching checksum and a first word that is not erased, so a cable
            // with incomplete flash is not started.
            if ((cable_read_word(0x7FFE) & 0xFF) == cable_read_version_byte() && cable_read_word(0x4000) != 0xFFFF &&
                !high_speed_cable() && (identity_.cable_version_major == 4 || identity_.cable_version_major == 5))
                identification().start_firmware(kLongTimeoutMs);
            if (high_speed_cable() && mini_cable() && power_.use_relays) switch_power_on();
        }
    } else if (codec_.packets().programmer()) {
        programmer_link_init();
        programmer_read_version();
        if (power_.use_relays) switch_power_on();
    } else {
        // Nothing of the port's class is open.
        codec_.drop_link();
    }
    // Everything after this talks to the cable or depends on its version, so a dead link ends the
    // detection here.
    if (!codec_.link_good()) {
        codec_.state().write_status_line("Could not contact VNK Hardware Interface. Check Power and Connections.");
        identity_.cable_block_capable = false;
        return;
    }
    const int version = identity_.version_number();
    identity_.cable_block_capable = version >= 320;
    // Replaces the cautious setting from the start: 403 still needs the slow handshake, 404 does
    // not.
    codec_.set_slow_handshake(version >= 400 && version <= 403);
    const std::string& t = identity_.cable_version_text;
    // "330" is shown as "3.30". The length test guards the three index accesses.
    const std::string shown = t.size() >= 3 ? std::string{t[0], '.', t[1], t[2]} : t;
    codec_.state().write_status_line(interface_class_name(identity_.cable_version_major) + "detected - Flash Version " + shown);

    if (identity_.firmware_check_pending) {
        // Reset before the request goes out, so the check is made once even if detection runs
        // again from the callback.
        identity_.firmware_check_pending = false;
        if (identity_.cable_version_major != 3) {
            FirmwareCheckRequest request;
            request.transport = codec_.link().transport;
            request.version_number = version;
            request.version_text = shown;
            static constexpr FirmwareImagePatterns kPatterns{"VORTRAPROENS.???", "USBORVANEENS.???",
                                                             "USB20ORVANEREFENS.???", "USB20ORVANEENS.???"};
            request.pattern = codec_.on_parallel() ? std::string("ORVANEENS.???") : firmware_image_pattern(codec_.packets(), kPatterns);
            // One evaluation board takes an image of its own and an escape before it.
            const bool eval_board = !codec_.on_parallel() && reference_board(codec_.packets()) && version == 563 &&
                                    text::icontains(cable_device_name(), "ZIRARE128");
            if (eval_board) request.pattern = "USB20ORVANEREFENS_QEPROTOS.???";
            // The special image pattern applies either way; only the escape depends on this
            // switch, and it goes out before the callback sees the request.
            if (eval_board && send_eval_board_escape_) {
                codec_.bdm_put_byte(CableCommand::ESCAPE);
                codec_.bdm_send_last_byte_long(Escape::EVAL_BOARD);
            }
            if (firmware_check_) firmware_check_(request);
        }
    }
    // Mode first, then the stored divider, so the cable matches the host's count when detection
    // ends.
    identification().set_mode(8, kNormalTimeoutMs);
    cable_set_io_delay();
}

} // namespace varnok::hcs08::bdm
