// The debugger's run control: halt test with capture read, GO with timing, TRACE1, the halt
// waits and the byte write while running; clock-register writes re-measure the clock.
#include "base/probe_host.h"
#include "platform/text.h"
#include "probe/hcs08/bdm.h"

namespace varnok::hcs08::bdm {

namespace {
// What the user typed, blanks anywhere left out ("12 34" is 1234).
std::optional<std::uint32_t> typed_hex(std::string text) {
    std::erase(text, ' ');
    return text::parse_hex(text);
}
} // namespace

bool Hcs08Bdm::clock_register_address(std::uint16_t a) {
    return (a >= 0x000C && a <= 0x000F) || (a >= 0x0038 && a <= 0x003B) || (a >= 0x0048 && a <= 0x004A);
}

void Hcs08Bdm::bdm_write_byte_resync(std::uint16_t address, std::uint8_t value) {
    repeat([&] {
        bdm_put_byte(BdcCommand::WRITE_BYTE);
        bdm_put_byte(static_cast<std::uint8_t>(address >> 8));
        bdm_put_byte(static_cast<std::uint8_t>(address));
        bdm_send_last_byte(value);
    });
    if (clock_register_address(address)) {
        settle_ms(10);
        bdm_set_clock(clock.sync_ms);
    }
}

bool Hcs08Bdm::bdm_target_halted() {
    cable_poll_reset();
    link_state.reply_word = 0;
    const bool halted = (bdm_read_status() & Bdcscr::BDMACT) != 0;
    cable_poll_reset();
    if (halted && hooks_) hooks_->read_capture();
    return halted;
}

void Hcs08Bdm::bdm_go_and_time() {
    const bool kept = identity.reset_check_enabled;
    identity.reset_check_enabled = false;
    // Keys typed before GO must not end the wait at once. Bounded: a key source that never
    // runs dry cannot hold the command here.
    for (int i = 0; i < 1024 && poll_keyboard(state_); ++i) read_key_code(state_);
    run.target_stopped = false;
    security.security_test_pending = true;
    repeat([&] { bdm_send_last_byte(BdcCommand::GO); });
    if (batching()) bdm_flush_packets();
    link_state.reply_word = 0;
    run.go_start_us = state_.timer().read_microseconds_low();
    while (!bdm_target_halted() && !poll_keyboard(state_)) poll_pause();
    run.go_stop_us = state_.timer().read_microseconds_low();
    identity.reset_check_enabled = kept;
}

void Hcs08Bdm::bdm_trace_one() {
    security.security_test_pending = true;
    repeat([&] { bdm_send_last_byte(BdcCommand::TRACE1); });
    if (run.resync_after_go) {
        settle_ms(10);
        cable_poll_reset();
        bdm_set_clock(clock.sync_ms);
        cable_poll_reset();
    }
}

void Hcs08Bdm::wait_for_halt(std::uint32_t limit_ms) {
    link_state.reply_word = 0;
    PollWait wait(state_.clock(), limit_ms);
    while (!bdm_target_halted() && !poll_keyboard(state_)) {
        if (wait.over()) return;
        poll_pause(wait.waited());
        if (hooks_) hooks_->refresh_mcu_status();
    }
}

void Hcs08Bdm::wait_for_halt_or_key(std::uint32_t limit_ms) {
    link_state.reply_word = 0;
    PollWait wait(state_.clock(), limit_ms);
    for (;;) {
        if (bdm_target_halted()) return;
        if (hooks_) hooks_->refresh_mcu_status();
        if (poll_keyboard(state_)) {
            const char key = read_key_char(state_);
            if (key != 'W' && key != 'w') return;
            write_byte_while_running();
        }
        if (wait.over()) return;
        poll_pause(wait.waited());
    }
}

bool Hcs08Bdm::terminal_wait_halt() {
    link_state.reply_word = 0;
    if (bdm_target_halted()) return true;
    poll_pause();
    if (hooks_) hooks_->refresh_mcu_status();
    return false;
}

void Hcs08Bdm::write_byte_while_running() {
    if (!hooks_) return;
    const auto address_text = hooks_->ask_text("  Address? ", 8);
    if (!address_text) return;
    const auto address = typed_hex(*address_text);
    if (!address) return;
    const auto data_text = hooks_->ask_text("Data Byte?", 9);
    if (!data_text) return;
    const auto data = typed_hex(*data_text);
    if (!data || *data > 0xFFFF) return;
    // The target takes one byte: a larger value is refused rather than cut short.
    if (*data > 0xFF) {
        state_.write_status_line("Data byte must be 00 to FF.");
        return;
    }
    bdm_write_byte_resync(static_cast<std::uint16_t>(*address), static_cast<std::uint8_t>(*data));
}

} // namespace varnok::hcs08::bdm
