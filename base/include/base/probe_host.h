#pragma once
// What the wire layer (the packet layers, algorithm-file readers and firmware updates under
// probe/) asks of the program it works for, and no more: status lines, the clock and timer,
// the keys that stop a long transfer, whether the program is ending, and ending the session.
// A debugger's or programmer's session state is one (SessionState); a test may make a bare
// one.
#include <cstdint>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>

#include "platform/clock.h"
#include "platform/event_pump.h"
#include "base/keyboard.h"
#include "base/timer.h"

namespace varnok {

class StatusOutput;

// Ends a command (the command loop prints its message as a status line) or, with the
// message kExitingApplication, the whole session. Carries nothing but its message.
class CommandException : public std::runtime_error {
public:
    explicit CommandException(const std::string& message = {}) : std::runtime_error(message) {}
};

inline constexpr std::string_view kExitingApplication = "Exiting Application...";

class ProbeHost {
public:
    // Uses the process clock and no event pump (command-line tools).
    ProbeHost();
    // The clock and pump must outlive the host.
    ProbeHost(Clock& clock, EventPump& pump);
    ProbeHost(const ProbeHost&) = delete;
    ProbeHost& operator=(const ProbeHost&) = delete;
    virtual ~ProbeHost();

    bool abort_requested = false;
    bool command_running = false;
    bool key_waiting = false;
    char last_key = ' ';               // the last character typed
    // Times the link to the target was lost and brought back (through the connection dialog):
    // a command during which this grows did not do what it was asked.
    std::uint32_t link_losses = 0;

    Clock& clock() const { return *clock_; }
    EventPump& pump() const { return *pump_; }
    HiresTimer& timer() { return timer_; }
    void set_keyboard(Keyboard* keyboard) { keyboard_ = keyboard; }
    Keyboard* keyboard() const { return keyboard_; }
    // The status output of this program (attached by StatusOutput itself); may be null.
    StatusOutput* status() const { return status_; }
    void attach_status(StatusOutput* status) { status_ = status; }
    // Forward to status() when a status output is attached; nothing otherwise.
    void write_status_line(std::string_view text);
    void write_status_text(std::string_view text);
    void end_status_text();

    // True once the program is ending (asked by abort_application or by the pump).
    bool terminating() const;
    // Asks the program to end: sets the flag that terminating() reports and calls the
    // hook (a windowed program quits its event loop there).
    void request_terminate();
    std::function<void()> on_terminate_request;

    // A key typed while a command runs, from whatever keyboard (the status window's key
    // handler, a program's keyboard through process_messages): it is waiting for the command.
    virtual void key_pressed(char key);
    // One message-processing step: the event pump, then the keyboard.
    void process_messages();

    // The session ends from some depth (end_application): what else the program stops then.
    virtual void session_ending() {}

private:
    std::unique_ptr<NullEventPump> own_pump_;
    Clock* clock_;
    EventPump* pump_;
    HiresTimer timer_;
    Keyboard* keyboard_ = nullptr;
    StatusOutput* status_ = nullptr;
    bool terminate_requested_ = false;
};

// Ends the session from any depth: sets abort_requested and key_waiting, lets the program
// stop what it runs (session_ending), asks it to terminate (unless it already is) and throws
// CommandException(kExitingApplication).
[[noreturn]] void abort_application(ProbeHost& host);
// Ends the session from any depth because a command asked for it (GOEXIT): as
// abort_application, but abort_requested is left alone, so the end does not count as a
// failure.
[[noreturn]] void end_application(ProbeHost& host);

// ---- keyboard and delays for commands that loop until a key is pressed ----
// Process messages; when the program is terminating, abort_application; return
// key_waiting (not cleared).
bool poll_keyboard(ProbeHost& host);
// Process messages; last_key when a key is waiting, else a blank; clears key_waiting.
char read_key_char(ProbeHost& host);
// Process messages; last_key + 256 when a key is waiting, else 32; clears key_waiting.
std::uint16_t read_key_code(ProbeHost& host);
// Process messages; copy last_key to `key`; return key_waiting (not cleared).
bool peek_key(ProbeHost& host, char& key);
// Wait n milliseconds on the host's clock (0 returns at once). It does not process
// messages: it is used inside target transactions that must not be interleaved.
void delay_milliseconds(ProbeHost& host, std::uint32_t n);

} // namespace varnok
