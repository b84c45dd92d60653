#include "session/remote/udp_remote_control.h"

#include "base/kstring.h"
#include "base/status_output.h"

namespace varnok {

namespace {

constexpr std::uint8_t kMarker1 = 0x10;
constexpr std::uint8_t kMarker2 = 0x02;
constexpr std::uint8_t kRequest = 'M';
constexpr std::uint8_t kAnswer = 'A';
// The log keeps the newest lines: a peer that floods the port cannot fill the memory.
constexpr std::size_t kLogLines = 2000;

std::string endpoint_text(const UdpEndpoint& e) { return e.address + ":" + std::to_string(e.port); }

}  // namespace

UdpRemoteControl::UdpRemoteControl(CommandLoop& loop, UdpSocketProvider& sockets, RemoteControlSettings settings,
                                   Hooks hooks)
    : loop_(loop), state_(loop.state()), sockets_(sockets), settings_(std::move(settings)), hooks_(std::move(hooks)) {}

bool UdpRemoteControl::open_udp_test_port(std::uint16_t port, bool show_form, std::string& error) {
    // A new SYNCH replaces the listening client and ends the session of the old one.
    socket_.reset();
    client_.reset();
    pending_.clear();
    break_sent_ = false;
    stranger_told_ = false;
    request_on_ = false;
    receive_on_ = false;
    OpenResult<UdpSocket> opened = sockets_.bind(port, settings_.listen_address);
    if (opened) {
        socket_ = std::move(opened.device);
        receive_on_ = true;
    } else {
        error = opened.error;
    }
    if (hooks_.show_form) hooks_.show_form(show_form);
    return socket_ != nullptr;
}

std::string UdpRemoteControl::format_bytes(const std::vector<std::uint8_t>& bytes) {
    std::string text;
    for (std::uint8_t b : bytes) {
        const char c = b < 32 || b > 127 ? '.' : static_cast<char>(b);
        text += "      $" + byte_to_hex(b) + ":'" + c + "'";
    }
    return text;
}

void UdpRemoteControl::add_log(std::string line) {
    if (log_.size() >= kLogLines) log_.erase(log_.begin(), log_.begin() + static_cast<std::ptrdiff_t>(kLogLines / 4));
    log_.push_back(std::move(line));
    if (hooks_.logged) hooks_.logged(log_.back());
}

void UdpRemoteControl::receive_tick(std::chrono::milliseconds wait) {
    receive_on_ = false;
    // A bound on one tick's work: a flood must not keep the program from its own events.
    constexpr int kMostPerTick = 4096;
    for (int n = 0; n < kMostPerTick && socket_; ++n) {
        // One byte more than the buffer shows a datagram that does not fit.
        const UdpDatagram d = socket_->receive_from(kRemoteBufferSize + 1, n == 0 ? wait : std::chrono::milliseconds(0));
        if (d.status != UdpReceiveStatus::datagram) break;
        // A request to act on: the rest waits for the next tick, after it ran.
        if (handle(d)) break;
    }
    receive_on_ = socket_ != nullptr;
}

bool UdpRemoteControl::handle(const UdpDatagram& d) {
    if (d.data.size() > kRemoteBufferSize) {
        add_log("Ignored Packet : longer than " + std::to_string(kRemoteBufferSize) + " bytes from " +
                endpoint_text(d.from));
        return false;
    }
    // Before anything else: a datagram of another user neither acts nor opens the session.
    const SenderCheck sender = hooks_.check_sender ? hooks_.check_sender(d.from) : check_local_udp_sender(d.from);
    if (!sender.same_user) {
        const std::string why = "from " + endpoint_text(d.from) + ", " + sender.reason;
        add_log("Ignored Packet : " + why);
        // Once per session in the status window too, which is there when the form is not (not
        // into the middle of a line a running command is writing).
        StatusOutput* status = state_.status();
        if (!stranger_told_ && status && !status->partial_line_open()) {
            status->write_status_line("UDP remote control: ignored a datagram " + why + ".");
            stranger_told_ = true;
        }
        return false;
    }
    const bool from_client = client_ && d.from.address == client_->address && d.from.port == client_->port;
    const auto now = state_.clock().now();
    const bool client_gone = client_ && settings_.owner_silence.count() > 0 &&
                             now - client_heard_ > std::chrono::nanoseconds(settings_.owner_silence);
    if (client_ && !from_client && !client_gone) {
        add_log("Ignored Packet : from " + endpoint_text(d.from) + ", not the client of this session");
        return false;
    }
    add_log("Got Packet : " + format_bytes(d.data));
    if (d.data.size() < kRemoteRequestSize) {
        add_log("Ignored Packet : shorter than a request");
        return false;
    }
    if (d.data[4] != kMarker1 || d.data[5] != kMarker2 || d.data[6] != kRequest) return false;
    const auto reply_port = static_cast<std::uint16_t>(d.data[2] | d.data[3] << 8);
    if (reply_port == 0) {
        add_log("Ignored Packet : no reply port");
        return false;
    }
    // The first good request opens the session; one from another sender takes over a session
    // whose client has been silent too long.
    if (client_ && !from_client)
        add_log("Session taken over by " + endpoint_text(d.from) + ": " + endpoint_text(*client_) + " silent for " +
                std::to_string(std::chrono::duration_cast<std::chrono::seconds>(now - client_heard_).count()) + " s");
    client_ = d.from;
    client_heard_ = now;

    const bool dialog = hooks_.connection_dialog_visible && hooks_.connection_dialog_visible();
    const char what = static_cast<char>(d.data[7]);
    std::string request;
    if ((what == 'T' || what == 'G') && !dialog && !state_.target_running) request = what == 'T' ? "Step" : "Go";
    if (what == 'B' && !dialog && state_.target_running) request = "Stop";
    if (!request.empty()) {
        pending_ = request;
        break_sent_ = false;
        request_on_ = true;
    }

    std::vector<std::uint8_t> reply = d.data;
    reply[6] = kAnswer;
    reply[2] = static_cast<std::uint8_t>(socket_->local_port());
    reply[3] = static_cast<std::uint8_t>(socket_->local_port() >> 8);
    if (!socket_->send_to(UdpEndpoint{d.from.address, reply_port}, reply)) {
        add_log("Send failed : " + socket_->last_error());
        return !request.empty();
    }
    add_log("Send Buffer : " + format_bytes(reply));
    return !request.empty();
}

void UdpRemoteControl::request_tick() {
    request_on_ = false;
    if (!socket_ || pending_.empty()) return;
    if (state_.command_running) {
        // As a line typed while a command runs (its Enter is the key): the running GO or step
        // loop ends as if a key had been pressed. Once per request: the command's own end
        // must not see the break again.
        if (!break_sent_) state_.key_pressed(kKeyEnter);
        break_sent_ = true;
        // The break is the stop; "Stop" is no command to run afterwards.
        if (pending_ == "Stop") {
            pending_.clear();
            break_sent_ = false;
        } else {
            request_on_ = true;  // the step or go runs as soon as the command has ended
        }
        return;
    }
    break_sent_ = false;
    if (pending_ == "Stop") {
        pending_.clear();
        return;
    }
    const std::string line = pending_;
    pending_.clear();
    loop_.set_status_panel("Executing");
    loop_.execute_command_line(line);
    loop_.set_status_panel("Ready");
}

}  // namespace varnok
