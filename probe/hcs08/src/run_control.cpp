// Running the target, background entry and the waits for active background, with the
// debugger's halt test (capture read), timed GO, TRACE1, halt waits and byte write while running.
#include "base/probe_host.h"
#include "platform/text.h"
#include "probe/hcs08/run_control.h"

namespace varnok::hcs08::bdm {

namespace {
// What the user typed, blanks anywhere left out ("12 34" is 1234).
std::optional<std::uint32_t> typed_hex(std::string text) {
    std::erase(text, ' ');
    return text::parse_hex(text);
}
} // namespace

// Makes up to 200 status reads with no pause of its own between them. In the debugger build each
// try is the full halt test, which also reads the capture once the target has stopped.
bool Hcs08RunControl::bdm_wait_active() {
    for (int i = 0; i < 200; ++i) {
        if (debugger_build() ? bdm_target_halted() : bdc_.bdm_status_active()) return true;
    }
    return false;
}

// False means a key or the time limit, without telling which. A limit_ms of 0 sets no limit, so
// only active background or a key ends the wait.
bool Hcs08RunControl::bdm_wait_active_or_key(std::uint32_t limit_ms) {
    codec_.set_reply_word(0);
    PollWait wait(codec_.state().clock(), limit_ms);
    for (;;) {
        if (bdc_.bdm_status_active()) {
            // The time this run took becomes the expected time of the next wait. After 40 ms,
            // poll_pause can sleep through the first 30 ms and then poll without rest until 50 ms.
            last_routine_wait_ = wait.waited();
            return true;
        }
        if (poll_keyboard(codec_.state())) return false;
        if (wait.over()) return false;
        // Between polls the program's events run and time passes (a real cable), so the wait
        // never spins on the link.
        codec_.poll_pause(wait.waited(), last_routine_wait_);
    }
}

// Here ms is only the grace time after the first wait has given up: 2000 allows 1000 more polls
// with a 1 ms delay after each. Nothing is returned, so the caller reads the status again.
void Hcs08RunControl::bdm_wait_active_ms(std::uint32_t ms, std::uint32_t limit_ms) {
    if (bdm_wait_active_or_key(limit_ms)) return;
    codec_.state().write_status_line(" Canceling ... ");
    for (std::uint32_t i = 0; i < ms / 2; ++i) {
        if (bdc_.bdm_status_active()) return;
        codec_.delay_ms(1);
    }
}

void Hcs08RunControl::bdm_go() {
    if (debugger_build()) target_stopped_ = false;
    bdc_.security_stale();
    codec_.repeat([&] {
        cable_.cable_poll_reset();
        codec_.bdm_send_last_byte(BdcCommand::GO);
    });
    // A GO left in the queue would not start the target, and the caller would wait for a program
    // that is not running.
    if (codec_.batching()) codec_.bdm_flush_packets();
    // The program just started may change the clock that the BDC speed follows, so the speed is
    // measured again after it has had time to do so.
    if (debugger_build() && resync_after_go_) {
        cable_.cable_poll_reset();
        codec_.settle_ms(100);
        clock_.bdm_set_clock(clock_.sync_ms());
        cable_.cable_poll_reset();
    }
}

bool Hcs08RunControl::bdm_enter_background() {
    // The later commands depend on the right speed, so the clock is measured first and a failed
    // sync ends the attempt.
    clock_.bdm_set_clock(clock_.sync_ms());
    if (!clock_.sync_ok()) return false;
    if (!bdc_.bdm_enable_bdc()) return false;
    // With both bits set the target is already in active background, and BACKGROUND is not sent.
    if ((bdc_.bdm_read_status() & (Bdcscr::ENBDM | Bdcscr::BDMACT)) == (Bdcscr::ENBDM | Bdcscr::BDMACT))
        return bdm_wait_active();
    codec_.repeat([&] { codec_.bdm_send_last_byte(BdcCommand::BACKGROUND); });
    return bdm_wait_active();
}

bool Hcs08RunControl::bdm_target_halted() {
    cable_.cable_poll_reset();
    codec_.set_reply_word(0);
    const bool halted = (bdc_.bdm_read_status() & Bdcscr::BDMACT) != 0;
    cable_.cable_poll_reset();
    // The capture is read only once the target has halted, and only when a debugger is attached.
    if (halted && hooks_.debugger()) hooks_.debugger()->read_capture();
    return halted;
}

void Hcs08RunControl::bdm_go_and_time() {
    const bool kept = cable_.identity().reset_check_enabled;
    cable_.set_reset_check_enabled(false);
    // Keys typed before GO must not end the wait at once. Bounded: a key source that never
    // runs dry cannot hold the command here.
    for (int i = 0; i < 1024 && poll_keyboard(codec_.state()); ++i) read_key_code(codec_.state());
    target_stopped_ = false;
    bdc_.security_stale();
    codec_.repeat([&] { codec_.bdm_send_last_byte(BdcCommand::GO); });
    if (codec_.batching()) codec_.bdm_flush_packets();
    codec_.set_reply_word(0);
    // The start is taken after GO has left the queue, so time spent queued is not counted. The
    // stop is taken after the poll that saw the halt or a key, and can be late by one poll and its
    // pause.
    go_start_us_ = codec_.state().timer().read_microseconds_low();
    while (!bdm_target_halted() && !poll_keyboard(codec_.state())) codec_.poll_pause();
    go_stop_us_ = codec_.state().timer().read_microseconds_low();
    cable_.set_reset_check_enabled(kept);
}

void Hcs08RunControl::bdm_trace_one() {
    bdc_.security_stale();
    codec_.repeat([&] { codec_.bdm_send_last_byte(BdcCommand::TRACE1); });
    if (resync_after_go_) {
        // This wait also sends a queued TRACE1 first, so the clock is measured after the step.
        codec_.settle_ms(10);
        cable_.cable_poll_reset();
        clock_.bdm_set_clock(clock_.sync_ms());
        cable_.cable_poll_reset();
    }
}

void Hcs08RunControl::wait_for_halt(std::uint32_t limit_ms) {
    codec_.set_reply_word(0);
    PollWait wait(codec_.state().clock(), limit_ms);
    // The halt test comes first, so a target that has stopped ends the wait before the keyboard is
    // looked at.
    while (!bdm_target_halted() && !poll_keyboard(codec_.state())) {
        if (wait.over()) return;
        codec_.poll_pause(wait.waited());
        if (hooks_.debugger()) hooks_.debugger()->refresh_mcu_status();
    }
}

void Hcs08RunControl::wait_for_halt_or_key(std::uint32_t limit_ms) {
    codec_.set_reply_word(0);
    PollWait wait(codec_.state().clock(), limit_ms);
    for (;;) {
        if (bdm_target_halted()) return;
        if (hooks_.debugger()) hooks_.debugger()->refresh_mcu_status();
        if (poll_keyboard(codec_.state())) {
            const char key = read_key_char(codec_.state());
            // W asks for a byte to write and the wait then goes on; another key ends it and is
            // used up. Time spent at the prompts counts towards limit_ms.
            if (key != 'W' && key != 'w') return;
            write_byte_while_running();
        }
        if (wait.over()) return;
        codec_.poll_pause(wait.waited());
    }
}

// Does a single round of the wait and returns, so the caller can do its own work between rounds.
bool Hcs08RunControl::terminal_wait_halt() {
    codec_.set_reply_word(0);
    if (bdm_target_halted()) return true;
    codec_.poll_pause();
    if (hooks_.debugger()) hooks_.debugger()->refresh_mcu_status();
    return false;
}

void Hcs08RunControl::write_byte_while_running() {
    if (!hooks_.debugger()) return;
    const auto address_text = hooks_.debugger()->ask_text("  Address? ", 8);
    // A cancelled prompt or text that is not a hex number ends the command before anything is
    // written.
    if (!address_text) return;
    const auto address = typed_hex(*address_text);
    if (!address) return;
    const auto data_text = hooks_.debugger()->ask_text("Data Byte?", 9);
    if (!data_text) return;
    const auto data = typed_hex(*data_text);
    if (!data || *data > 0xFFFF) return;
    // The target takes one byte: a larger value is refused rather than cut short.
    if (*data > 0xFF) {
        codec_.state().write_status_line("Data byte must be 00 to FF.");
        return;
    }
    bdc_.bdm_write_byte_resync(static_cast<std::uint16_t>(*address), static_cast<std::uint8_t>(*data));
}

} // namespace varnok::hcs08::bdm
