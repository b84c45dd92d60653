/*
 * Hands key presses and events to a host object and turns a request to stop into an exception.
 * Each key routine first runs process_messages, which pumps events and moves at most one scripted
 * key into last_key and key_waiting, then reads that one-key buffer. Stopping goes through
 * end_application, which sets the flags, tells the session and throws.
 */
#include "base/probe_host.h"

#include "base/status_output.h"

namespace varnok {

// ---- ScriptedKeyboard ----

void ScriptedKeyboard::press_at_poll(std::uint64_t poll_number, char key) {
    // Goes past equal poll numbers too, so the script stays sorted and keys set for the same poll
    // keep their order.
    auto it = script_.begin();
    while (it != script_.end() && it->first <= poll_number) ++it;
    script_.insert(it, {poll_number, key});
}

std::optional<char> ScriptedKeyboard::poll_key() {
    ++polls_;
    // At most one key leaves per poll: two keys set for poll 3 come out on polls 3 and 4.
    if (!script_.empty() && script_.front().first <= polls_) {
        const char key = script_.front().second;
        script_.pop_front();
        return key;
    }
    return std::nullopt;
}

// ---- ProbeHost ----

ProbeHost::ProbeHost()
    : own_pump_(std::make_unique<NullEventPump>()), clock_(&system_clock()), pump_(own_pump_.get()),
      timer_(*clock_) {}

ProbeHost::ProbeHost(Clock& clock, EventPump& pump) : clock_(&clock), pump_(&pump), timer_(clock) {}

ProbeHost::~ProbeHost() = default;

void ProbeHost::write_status_line(std::string_view text) {
    if (status_) status_->write_status_line(text);
}

void ProbeHost::write_status_text(std::string_view text) {
    if (status_) status_->write_status_text(text);
}

void ProbeHost::end_status_text() {
    if (status_) status_->end_status_text();
}

bool ProbeHost::terminating() const { return terminate_requested_ || pump_->terminating(); }

void ProbeHost::request_terminate() {
    if (terminate_requested_) return;
    // Set before the callback, so a nested request returns early and the callback runs once.
    terminate_requested_ = true;
    if (on_terminate_request) on_terminate_request();
}

void ProbeHost::key_pressed(char key) {
    last_key = key;
    key_waiting = true;
}

void ProbeHost::process_messages() {
    pump_->process_events();
    if (keyboard_) {
        if (auto key = keyboard_->poll_key()) key_pressed(*key);
    }
}

// ---- free routines ----

void end_application(ProbeHost& host) {
    host.key_waiting = true;
    host.session_ending();
    if (!host.terminating()) host.request_terminate();
    throw CommandException(std::string(kExitingApplication));
}

void abort_application(ProbeHost& host) {
    host.abort_requested = true;
    end_application(host);
}

bool poll_keyboard(ProbeHost& host) {
    host.process_messages();
    if (host.terminating()) abort_application(host);
    return host.key_waiting;
}

char read_key_char(ProbeHost& host) {
    host.process_messages();
    const char key = host.key_waiting ? host.last_key : ' ';
    host.key_waiting = false;
    return key;
}

std::uint16_t read_key_code(ProbeHost& host) {
    host.process_messages();
    // Adding 256 marks a real key: 'A' gives 321 and a typed space 288, while 32 means no key. The
    // unsigned cast keeps characters above 127 from going negative.
    const std::uint16_t code =
        host.key_waiting ? static_cast<std::uint16_t>(static_cast<unsigned char>(host.last_key) + 256u) : 32u;
    host.key_waiting = false;
    return code;
}

bool peek_key(ProbeHost& host, char& key) {
    host.process_messages();
    // The key stays waiting; when none waits, this is an old value.
    key = host.last_key;
    return host.key_waiting;
}

void delay_milliseconds(ProbeHost& host, std::uint32_t n) { host.timer().delay_milliseconds(n); }

} // namespace varnok
