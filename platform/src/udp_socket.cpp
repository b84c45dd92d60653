// UDP over POSIX sockets.
#include "platform/udp_socket.h"

#include <arpa/inet.h>
#include <cerrno>
#include <cstring>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>


namespace varnok {
namespace {

// Uses errno as it stands, so call it before anything else that may change it.
std::string errno_text(const char* what) {
    return std::string(what) + ": " + std::strerror(errno);
}

// Owns fd_ and closes it on destruction. A failed operation puts its reason into error_ and a
// successful one clears it; a timeout in receive_from leaves it as it was.
class PosixUdpSocket final : public UdpSocket {
public:
    PosixUdpSocket(int fd, std::uint16_t port) : fd_(fd), port_(port) {}
    ~PosixUdpSocket() override { ::close(fd_); }
    // A copy would close the same descriptor twice.
    PosixUdpSocket(const PosixUdpSocket&) = delete;
    PosixUdpSocket& operator=(const PosixUdpSocket&) = delete;

    std::uint16_t local_port() const override { return port_; }

    // Without this permission the kernel refuses to send to a broadcast address.
    bool set_broadcast(bool enabled) override {
        int on = enabled ? 1 : 0;
        if (::setsockopt(fd_, SOL_SOCKET, SO_BROADCAST, &on, sizeof on) != 0) {
            error_ = errno_text("Cannot change broadcast permission");
            return false;
        }
        error_.clear();
        return true;
    }

    bool send_to(const UdpEndpoint& to, std::span<const std::uint8_t> data) override {
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_port = htons(to.port);
        // inet_pton takes only dotted numbers, so a host name is refused here and no name lookup
        // takes place.
        if (::inet_pton(AF_INET, to.address.c_str(), &addr.sin_addr) != 1) {
            error_ = "Not an IPv4 address: \"" + to.address + "\"";
            return false;
        }
        ssize_t sent;
        // An interrupted sendto has sent nothing, so repeating it does not send the datagram
        // twice.
        do {
            sent = ::sendto(fd_, data.data(), data.size(), 0, reinterpret_cast<sockaddr*>(&addr),
                            sizeof addr);
        } while (sent < 0 && errno == EINTR);
        if (sent < 0) {
            error_ = errno_text(("Cannot send to " + to.address).c_str());
            return false;
        }
        if (static_cast<std::size_t>(sent) != data.size()) {
            error_ = "Datagram to " + to.address + " was sent only in part";
            return false;
        }
        error_.clear();
        return true;
    }

    // Waits with poll, then reads one datagram without blocking. Check the status first: data and
    // from are filled only for UdpReceiveStatus::datagram.
    UdpDatagram receive_from(std::size_t max_size, std::chrono::milliseconds timeout) override {
        UdpDatagram result;
        pollfd p{fd_, POLLIN, 0};
        // poll takes a negative time as "wait forever", so a timeout of -5 becomes 0, which only
        // looks whether a datagram is there already.
        const int wait_ms = timeout.count() < 0 ? 0 : static_cast<int>(timeout.count());
        int ready;
        do {
            ready = ::poll(&p, 1, wait_ms);
        } while (ready < 0 && errno == EINTR);
        if (ready < 0) {
            result.status = UdpReceiveStatus::error;
            error_ = errno_text("Cannot wait for a datagram");
            return result;
        }
        if (ready == 0) {
            result.status = UdpReceiveStatus::timeout;
            return result;
        }
        // recvfrom writes into existing bytes, so the buffer gets its full size first and is cut
        // to the received length afterwards.
        result.data.resize(max_size);
        sockaddr_in from{};
        socklen_t from_len = sizeof from;
        // MSG_TRUNC only to learn the true size; the datagram is still cut to max_size.
        const ssize_t got = ::recvfrom(fd_, result.data.data(), result.data.size(), MSG_DONTWAIT,
                                       reinterpret_cast<sockaddr*>(&from), &from_len);
        if (got < 0) {
            result.data.clear();
            // poll can report a datagram that is gone by the time it is read, for instance one
            // dropped for a bad checksum. MSG_DONTWAIT then returns at once, and the caller sees a
            // timeout, not an error.
            if (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR) {
                result.status = UdpReceiveStatus::timeout;
                return result;
            }
            result.status = UdpReceiveStatus::error;
            error_ = errno_text("Cannot receive a datagram");
            return result;
        }
        // Zero is a valid length in UDP: an empty datagram gives empty data with the status
        // datagram.
        result.data.resize(static_cast<std::size_t>(got));
        char text[INET_ADDRSTRLEN] = {};
        ::inet_ntop(AF_INET, &from.sin_addr, text, sizeof text);
        result.from.address = text;
        result.from.port = ntohs(from.sin_port);
        result.status = UdpReceiveStatus::datagram;
        error_.clear();
        return result;
    }

    const std::string& last_error() const override { return error_; }

private:
    int fd_;
    std::uint16_t port_;
    std::string error_;
};

class PosixUdpProvider final : public UdpSocketProvider {
public:
    // Opens a socket on the given local address and port. Port 0 lets the system choose a free
    // one. The address is checked before the socket is created, so that failure has nothing to
    // close.
    OpenResult<UdpSocket> bind(std::uint16_t local_port, const std::string& local_address) override {
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_port = htons(local_port);
        if (::inet_pton(AF_INET, local_address.c_str(), &addr.sin_addr) != 1)
            return OpenResult<UdpSocket>::failure("Not an IPv4 address: \"" + local_address + "\"");
        const int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
        if (fd < 0) return OpenResult<UdpSocket>::failure(errno_text("Cannot create a UDP socket"));
        if (::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
            // The text is built before the close, which could change errno.
            std::string text = errno_text(
                ("Cannot bind UDP port " + std::to_string(local_port)).c_str());
            ::close(fd);
            return OpenResult<UdpSocket>::failure(std::move(text));
        }
        // Asks the kernel for the port really bound: with local_port 0 this is the chosen number,
        // which local_port() then reports.
        sockaddr_in bound{};
        socklen_t len = sizeof bound;
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&bound), &len);
        // From here on the socket object owns fd and closes it.
        return OpenResult<UdpSocket>::success(
            std::make_unique<PosixUdpSocket>(fd, ntohs(bound.sin_port)));
    }
};

} // namespace

UdpSocketProvider& posix_udp_provider() {
    // Created on the first call and shared by all callers; it has no data members, so binds
    // through it do not affect one another's state.
    static PosixUdpProvider provider;
    return provider;
}

} // namespace varnok
