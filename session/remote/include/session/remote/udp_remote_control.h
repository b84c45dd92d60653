#pragma once
// UDP remote control (SYNCH): another program asks the debugger to step, go or stop with a
// datagram and gets it back as the acknowledgement. Requests become the command lines
// "Step" and "Go", run through the command loop like typed ones; a stop request breaks the
// running command as a key would.
//
// Datagram: bytes 0-1 echoed; 2-3 the port the reply goes to (low byte first), in the reply
// this debugger's own port; 4 = 0x10, 5 = 0x02; 6 = "M" in a request, "A" in the reply;
// 7 = "T" step, "G" go, "B" break; the rest echoed. At most 1536 bytes.
//
// Safety: the port listens on 127.0.0.1 unless the settings name another address; only a
// datagram from a socket of the user this program runs as is heard (the kernel's socket
// table says whose it is), so another account on the machine can neither drive the target
// nor take the session; a datagram shorter than a request or longer than the buffer is
// dropped; the first good
// request opens the session and from then on only its sender (address and port) is heard
// and answered, until the next SYNCH, or until it has been silent longer than the settings'
// owner_silence (a client that restarted gets a new port): then the next good request takes
// the session over.
//
// The form's two timers drive it: receive_tick() every 50 ms while receive_timer_on(),
// request_tick() as soon as the event loop comes round whenever request_timer_on() (a
// request that broke a running command then runs between that command and the next line
// of a playing macro file).
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "base/session_state.h"
#include "platform/socket_owner.h"
#include "platform/udp_socket.h"
#include "session/command/command_loop.h"
#include "session/target_commands/session_services.h"

namespace varnok {

inline constexpr std::uint16_t kRemoteControlPort = 30000;
inline constexpr std::size_t kRemoteBufferSize = 1536;
inline constexpr std::size_t kRemoteRequestSize = 8;

struct RemoteControlSettings {
    std::string listen_address = "127.0.0.1";
    std::uint16_t default_port = kRemoteControlPort;
    // How long the session's client may be silent before another may take the session; zero:
    // never.
    std::chrono::seconds owner_silence{30};
};

class UdpRemoteControl final : public RemoteControl {
public:
    struct Hooks {
        // The connection dialog is up: requests are acknowledged but not acted on.
        std::function<bool()> connection_dialog_visible;
        // SYNCH shows or hides the form.
        std::function<void(bool)> show_form;
        // A line was added to the log (the form shows it).
        std::function<void(const std::string&)> logged;
        // Whose socket sent a datagram; unset: this machine's socket tables against getuid().
        std::function<SenderCheck(const UdpEndpoint&)> check_sender;
    };

    UdpRemoteControl(CommandLoop& loop, UdpSocketProvider& sockets, RemoteControlSettings settings, Hooks hooks);

    // ---- RemoteControl ----
    std::uint16_t default_port() const override { return settings_.default_port; }
    bool open_udp_test_port(std::uint16_t port, bool show_form, std::string& error) override;

    // ---- the form's timers ----
    bool receive_timer_on() const { return receive_on_; }
    bool request_timer_on() const { return request_on_; }
    // One receive poll: every datagram queued, waiting up to `wait` for the first; it stops
    // early once a request is pending (the next tick goes on), so a flood of other datagrams
    // cannot hold the client's request back.
    void receive_tick(std::chrono::milliseconds wait = std::chrono::milliseconds(10));
    // Runs the pending request, or breaks the command that runs now.
    void request_tick();

    // ---- what the form and tests look at ----
    bool listening() const { return socket_ != nullptr; }
    std::uint16_t local_port() const { return socket_ ? socket_->local_port() : 0; }
    const std::optional<UdpEndpoint>& client() const { return client_; }
    const std::string& pending_request() const { return pending_; }
    const std::vector<std::string>& log() const { return log_; }
    void clear_log() { log_.clear(); }
    const RemoteControlSettings& settings() const { return settings_; }

    // "      $hh:'c'" for each byte (bytes below 32 and above 127 as ".").
    static std::string format_bytes(const std::vector<std::uint8_t>& bytes);

private:
    void add_log(std::string line);
    // True when the datagram made a request pending.
    bool handle(const UdpDatagram& d);

    CommandLoop& loop_;
    SessionState& state_;
    UdpSocketProvider& sockets_;
    RemoteControlSettings settings_;
    Hooks hooks_;
    std::unique_ptr<UdpSocket> socket_;
    std::optional<UdpEndpoint> client_;
    std::chrono::nanoseconds client_heard_{};  // when the client last sent a good request
    bool receive_on_ = false;
    bool request_on_ = false;
    std::string pending_;
    bool break_sent_ = false;  // the pending request broke the command that runs
    bool stranger_told_ = false;  // the status window was told of a datagram of another user
    std::vector<std::string> log_;
};

}  // namespace varnok
