/*
 * Serves the simulated UDP programmer on loopback sockets from a service thread. The
 * UdpProgrammerServer constructor binds a unicast and a broadcast socket to one port, tries a
 * third for foreign-sender copies, and then starts serve, which polls and passes each readable
 * socket to answer. There the request runs under the board lock and the answers go back to the
 * sender. On the host's side, LoopbackUdpProvider wraps the sockets of another provider so that
 * they bind and send within 127.x.y.z only.
 */
#include "sim/cable/udp_server.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <vector>

#include "service_thread.h"

namespace varnok::sim::cable {

namespace {

std::string errno_text(const std::string& what) { return what + ": " + std::strerror(errno); }

// Takes a numeric IPv4 address only; inet_pton looks up no host names.
bool to_address(const std::string& ip, std::uint16_t port, sockaddr_in& out) {
    out = {};
    out.sin_family = AF_INET;
    out.sin_port = htons(port);
    return ::inet_pton(AF_INET, ip.c_str(), &out.sin_addr) == 1;
}

// A non-blocking datagram socket bound to ip:port; -1 with `error` set when that fails.
int bound_socket(const std::string& ip, std::uint16_t port, std::string& error) {
    sockaddr_in address{};
    if (!to_address(ip, port, address)) {
        error = "Not an IPv4 address: \"" + ip + "\"";
        return -1;
    }
    const int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd < 0) {
        error = errno_text("Cannot create a UDP socket for the simulated programmer");
        return -1;
    }
    if (::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
        // The text is made before the close, which could overwrite errno.
        error = errno_text("Cannot bind the simulated programmer to " + ip + ":" + std::to_string(port));
        ::close(fd);
        return -1;
    }
    return fd;
}

// Leaving -1 behind makes a second call harmless.
void close_fd(int& fd) {
    if (fd >= 0)
        ::close(fd);
    fd = -1;
}

// The host's socket on the loopback network (see LoopbackUdpProvider).
class LoopbackUdpSocket final : public UdpSocket {
public:
    explicit LoopbackUdpSocket(std::unique_ptr<UdpSocket> socket) : socket_(std::move(socket)) {}

    std::uint16_t local_port() const override { return socket_->local_port(); }
    bool set_broadcast(bool enabled) override { return socket_->set_broadcast(enabled); }
    bool send_to(const UdpEndpoint& to, std::span<const std::uint8_t> data) override {
        // An old refusal must not hide the inner socket's own error, which last_error returns once
        // this is empty.
        refused_.clear();
        // This test comes before the loopback test, which would refuse a broadcast such as
        // 192.168.1.255. The port is kept and only the address is replaced.
        if (is_broadcast_address(to.address))
            return socket_->send_to({kLoopbackBroadcast, to.port}, data);
        if (!is_loopback_address(to.address)) {
            refused_ = "Cannot send to " + to.address + ": the simulated network is this machine only";
            return false;
        }
        return socket_->send_to(to, data);
    }
    UdpDatagram receive_from(std::size_t max_size, std::chrono::milliseconds timeout) override {
        return socket_->receive_from(max_size, timeout);
    }
    const std::string& last_error() const override { return refused_.empty() ? socket_->last_error() : refused_; }

private:
    std::unique_ptr<UdpSocket> socket_;
    std::string refused_;
};

} // namespace

bool is_loopback_address(const std::string& address) {
    in_addr a{};
    return ::inet_pton(AF_INET, address.c_str(), &a) == 1 && (ntohl(a.s_addr) >> 24) == 127;
}

UdpProgrammerServer::UdpProgrammerServer(UdpProgrammer& programmer, std::recursive_mutex& board_lock, std::string ip,
                                         std::uint16_t port)
    : programmer_(programmer), board_lock_(board_lock), ip_(std::move(ip)), port_(port),
      thread_(std::make_unique<detail::ServiceThread>()) {
    if (!is_loopback_address(ip_) || is_broadcast_address(ip_)) {
        error_ = "The simulated Ethernet programmer serves on this machine only; \"" + ip_ +
                 "\" is not a 127.x.y.z address.";
        return;
    }
    unicast_ = bound_socket(ip_, port_, error_);
    if (unicast_ < 0)
        return;
    // With port 0 the system picks the port, so it is read back here: the two sockets below must
    // be bound to the same number.
    sockaddr_in bound{};
    socklen_t length = sizeof bound;
    ::getsockname(unicast_, reinterpret_cast<sockaddr*>(&bound), &length);
    port_ = ntohs(bound.sin_port);
    broadcast_ = bound_socket(kLoopbackBroadcast, port_, error_);
    if (broadcast_ < 0)
        return;
    // Only the foreign-sender fault needs it: without it the server still serves, and the
    // copies it was asked for stay counted as not sent.
    std::string foreign_error;
    foreign_ = bound_socket(ip_ == "127.0.0.2" ? "127.0.0.3" : "127.0.0.2", port_, foreign_error);
    if (!thread_->ok()) {
        error_ = errno_text("Cannot make the simulated programmer's wake-up descriptor");
        return;
    }
    // Started last, because serve reads the descriptors without a lock.
    thread_->start([this](int wake) { serve(wake); });
}

UdpProgrammerServer::~UdpProgrammerServer() {
    // The descriptors may be closed only once serve no longer uses them: a closed number can be
    // given to another file.
    thread_->stop();
    close_fd(unicast_);
    close_fd(broadcast_);
    close_fd(foreign_);
}

void UdpProgrammerServer::serve(int wake_fd) {
    for (;;) {
        pollfd fds[3] = {{unicast_, POLLIN, 0}, {broadcast_, POLLIN, 0}, {wake_fd, POLLIN, 0}};
        const int ready = ::poll(fds, 3, -1);
        if (ready < 0) {
            if (errno == EINTR)
                continue;
            return;
        }
        // The wake-up is looked at first, so a stop does not wait behind pending datagrams.
        if (fds[2].revents)
            return;
        // Socket errors (an ICMP refusal from a host that went away) are taken off by the
        // receive, so a readable or failed socket never makes the loop spin.
        if (fds[0].revents)
            answer(unicast_);
        if (fds[1].revents)
            answer(broadcast_);
    }
}

void UdpProgrammerServer::answer(int from_socket) {
    // More than the largest UDP payload over IPv4, 65507 bytes, so no datagram is cut short.
    std::vector<std::uint8_t> datagram(65536);
    sockaddr_in from{};
    socklen_t from_length = sizeof from;
    const ssize_t got = ::recvfrom(from_socket, datagram.data(), datagram.size(), MSG_DONTWAIT,
                                   reinterpret_cast<sockaddr*>(&from), &from_length);
    if (got < 0)
        return;
    datagram.resize(static_cast<std::size_t>(got));
    // Counted before the checks below, so datagrams that get no answer are included.
    ++datagrams_;
    if (from_socket == broadcast_)
        ++broadcasts_;
    if ((ntohl(from.sin_addr.s_addr) >> 24) != 127 || !present_)
        return;
    std::vector<std::vector<std::uint8_t>> answers;
    {
        // Held for the request only; the sends below run without it.
        const std::lock_guard<std::recursive_mutex> held(board_lock_);
        answers = programmer_.receive(datagram);
    }
    // Answers go out of the unicast socket even to a broadcast, so the host sees them come
    // from the programmer's own address.
    for (const auto& a : answers) {
        // Takes one copy off the shared counter without going below zero. A failed exchange
        // reloads copies and tries again, so a value above zero after the loop means that this
        // answer has claimed one: from 2, the counter goes to 1 and copies stays 2.
        unsigned copies = foreign_ >= 0 ? foreign_copies_.load() : 0;
        while (copies > 0 && !foreign_copies_.compare_exchange_weak(copies, copies - 1)) {
        }
        if (copies > 0)
            ::sendto(foreign_, a.data(), a.size(), 0, reinterpret_cast<const sockaddr*>(&from), from_length);
        ::sendto(unicast_, a.data(), a.size(), 0, reinterpret_cast<const sockaddr*>(&from), from_length);
    }
}

OpenResult<UdpSocket> LoopbackUdpProvider::bind(std::uint16_t local_port, const std::string& local_address) {
    // The wildcard would also accept traffic from other machines, so it is narrowed to 127.0.0.1.
    const std::string address = local_address == "0.0.0.0" ? std::string("127.0.0.1") : local_address;
    if (!is_loopback_address(address))
        return OpenResult<UdpSocket>::failure("Cannot bind UDP to " + local_address +
                                              ": the simulated network is this machine only");
    auto bound = backend_.bind(local_port, address);
    if (!bound)
        return bound;
    return OpenResult<UdpSocket>::success(std::make_unique<LoopbackUdpSocket>(std::move(bound.device)));
}

} // namespace varnok::sim::cable
