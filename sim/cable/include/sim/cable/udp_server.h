#pragma once
// The Ethernet programmer as a real UDP server on the loopback network. A service thread
// answers the block protocol at 127.0.0.1 (or another 127.x address) and the discovery
// broadcasts sent to 127.255.255.255, through the same UdpProgrammer (faults and all) as the
// in-process network. It answers only senders on this machine and never sends anywhere else.
//
// The thread carries out each request under the board's lock, so the host's thread may use
// the rest of the board (or look at it, holding the same lock) meanwhile.
#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>

#include "platform/udp_socket.h"
#include "sim/cable/udp_programmer.h"

namespace varnok::sim::cable {

namespace detail {
class ServiceThread;
}

inline constexpr const char* kLoopbackBroadcast = "127.255.255.255";

// An address in 127.0.0.0/8.
bool is_loopback_address(const std::string& address);

class UdpProgrammerServer {
public:
    // Binds `ip` (a loopback address) and 127.255.255.255 at `port` (0: any free port, see
    // port()) and starts serving; error() says why when that failed.
    UdpProgrammerServer(UdpProgrammer& programmer, std::recursive_mutex& board_lock, std::string ip,
                        std::uint16_t port);
    // Stops and joins the service thread, then closes the sockets.
    ~UdpProgrammerServer();
    UdpProgrammerServer(const UdpProgrammerServer&) = delete;
    UdpProgrammerServer& operator=(const UdpProgrammerServer&) = delete;

    bool running() const { return error_.empty(); }
    const std::string& error() const { return error_; }
    const std::string& ip() const { return ip_; }
    std::uint16_t port() const { return port_; }

    // Fault injection: the next n answers are each preceded by a copy from 127.0.0.2 (127.0.0.3
    // when serving on 127.0.0.2), same port: another machine, told apart only by its address.
    void set_foreign_copies(unsigned n) { foreign_copies_ = n; }
    unsigned foreign_copies_left() const { return foreign_copies_.load(); }
    // Unplug (or plug in) the programmer: an absent one reads and drops every datagram.
    void set_present(bool on) { present_ = on; }
    // Datagrams received so far, and those among them that came as broadcasts.
    std::uint64_t datagrams() const { return datagrams_.load(); }
    std::uint64_t broadcasts() const { return broadcasts_.load(); }

private:
    void serve(int wake_fd);
    void answer(int from_socket);

    UdpProgrammer& programmer_;
    std::recursive_mutex& board_lock_;
    std::string ip_;
    std::uint16_t port_;
    std::string error_;
    int unicast_ = -1, broadcast_ = -1, foreign_ = -1;
    std::atomic<unsigned> foreign_copies_{0};
    std::atomic<bool> present_{true};
    std::atomic<std::uint64_t> datagrams_{0}, broadcasts_{0};
    std::unique_ptr<detail::ServiceThread> thread_;
};

// The UDP factory the simulator installs with the loopback programmer: real sockets from
// `backend`, kept on this machine. Binding to all addresses binds 127.0.0.1, a broadcast to
// any address goes to 127.255.255.255, and sends to other machines are refused, so a program
// running on the simulator never reaches a real network.
class LoopbackUdpProvider final : public UdpSocketProvider {
public:
    explicit LoopbackUdpProvider(UdpSocketProvider& backend) : backend_(backend) {}
    OpenResult<UdpSocket> bind(std::uint16_t local_port, const std::string& local_address = "0.0.0.0") override;

private:
    UdpSocketProvider& backend_;
};

} // namespace varnok::sim::cable
