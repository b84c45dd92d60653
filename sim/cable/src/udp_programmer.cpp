/*
 * Simulates a programmer that is reached over UDP, together with an in-memory network that carries
 * datagrams to it. UdpProgrammer::receive turns one host datagram into the list of datagrams to
 * send back, normally an acknowledgement and then a data block, bent by the fault counters. A
 * socket and its provider share an Inbox: send_to runs the programmer at once through deliver, so
 * the answers are queued before send_to returns, and receive_from only takes them off. The sockets
 * hold a reference to their provider, which must outlive them.
 */
#include "sim/cable/udp_programmer.h"

#include <algorithm>

namespace varnok::sim::cable {

namespace {

// High byte first: 0x12 0x34 gives 0x1234. Nothing checks the range here, so at + 1 must lie
// inside d.
std::uint16_t be16(std::span<const std::uint8_t> d, std::size_t at) {
    return static_cast<std::uint16_t>(d[at] << 8 | d[at + 1]);
}

std::vector<std::uint8_t> header(std::uint16_t opcode, std::uint16_t block) {
    return {static_cast<std::uint8_t>(opcode >> 8), static_cast<std::uint8_t>(opcode),
            static_cast<std::uint8_t>(block >> 8), static_cast<std::uint8_t>(block)};
}

// The block number comes back unchanged and two zero bytes precede the reply, so a 3-byte reply
// makes a 9-byte datagram.
std::vector<std::uint8_t> data_reply(std::uint16_t block, const std::vector<std::uint8_t>& reply) {
    std::vector<std::uint8_t> d = header(3, block);
    d.push_back(0);
    d.push_back(0);
    d.insert(d.end(), reply.begin(), reply.end());
    return d;
}

} // namespace

// Judged by the text alone, without a netmask: any address that ends in ".255" counts.
bool is_broadcast_address(const std::string& address) {
    return address == "255.255.255.255" || (address.size() > 4 && address.compare(address.size() - 4, 4, ".255") == 0);
}

std::vector<std::vector<std::uint8_t>> UdpProgrammer::receive(std::span<const std::uint8_t> d) {
    std::vector<std::vector<std::uint8_t>> out;
    // Four header bytes and the type byte are the least that can be read below; with exactly five,
    // stream is empty.
    if (d.size() < 5 || !core_.available() || core_.faults().dead)
        return out;
    const std::uint16_t opcode = be16(d, 0), block = be16(d, 2);
    if (opcode != 3 && opcode != 7)
        return out;
    const std::uint8_t type = d[4];
    const std::span<const std::uint8_t> stream = d.subspan(5);
    // Discovery is answered ahead of the in-use and repeat checks, so it works while another host
    // holds the programmer, gets no acknowledgement and leaves the remembered block alone.
    const bool discovery = type == 0x01 && !stream.empty() && stream[0] == 0x20;
    if (discovery) {
        if (auto reply = core_.request(type, stream))
            out.push_back(data_reply(block, *reply));
        return out;
    }
    // Opcode 3 is turned away with opcode 6 and not executed; opcode 7 gets past this and clears
    // in_use_.
    if (in_use_ && opcode == 3) {
        out.push_back(header(6, block));
        return out;
    }
    in_use_ = false;
    std::optional<std::vector<std::uint8_t>> reply;
    // Without have_last_, a first request could match the initial last_block_ by chance and never
    // be executed.
    if (have_last_ && block == last_block_) {
        // The host did not see our answer and sent the block again: answer it again, but a
        // block write or an erase must not happen twice.
        ++repeats_;
        reply = last_reply_;
    } else {
        ++executed_;
        reply = core_.request(type, stream);
        have_last_ = true;
        last_block_ = block;
        // An absent reply is remembered too, so repeating such a block brings the acknowledgement
        // only.
        last_reply_ = reply;
    }
    if (faults_.drop_acks)
        --faults_.drop_acks;
    else
        out.push_back(header(4, block));
    if (!reply)
        return out;
    if (faults_.stale_replies) {
        --faults_.stale_replies;
        // The cast wraps the number, so block 0 gets a stale reply numbered 0xFFFF.
        out.push_back(data_reply(static_cast<std::uint16_t>(block - 1), {0xBA, 0xD0}));
    }
    if (faults_.drop_replies)
        --faults_.drop_replies;
    else
        out.push_back(data_reply(block, *reply));
    if (faults_.duplicates && !out.empty()) {
        --faults_.duplicates;
        // A vector must not insert its own range into itself, hence the copy; {ack, data} becomes
        // {ack, data, ack, data}.
        const auto copy = out;
        out.insert(out.end(), copy.begin(), copy.end());
    }
    return out;
}

// ---------------------------------------------------------------- the simulated network

struct SimUdpSocketProvider::Inbox {
    UdpEndpoint local;
    std::deque<UdpDatagram> datagrams;
    bool bound = true;
};

class SimUdpSocket final : public UdpSocket {
public:
    SimUdpSocket(SimUdpSocketProvider& net, std::shared_ptr<SimUdpSocketProvider::Inbox> inbox)
        : net_(net), inbox_(std::move(inbox)) {}
    ~SimUdpSocket() override { inbox_->bound = false; }

    std::uint16_t local_port() const override { return inbox_->local.port; }
    bool set_broadcast(bool enabled) override {
        broadcast_ = enabled;
        return true;
    }
    bool send_to(const UdpEndpoint& to, std::span<const std::uint8_t> data) override {
        if (is_broadcast_address(to.address) && !broadcast_) {
            error_ = "Permission denied";
            return false;
        }
        error_.clear();
        net_.deliver(to, data, *inbox_);
        return true;
    }
    UdpDatagram receive_from(std::size_t max_size, std::chrono::milliseconds) override {
        if (inbox_->datagrams.empty()) {
            // Every peer on this network answers within send_to: what has not come never
            // will, so the time-out is over at once.
            return {};
        }
        UdpDatagram d = std::move(inbox_->datagrams.front());
        inbox_->datagrams.pop_front();
        // As with a real datagram receive, what does not fit is lost, not kept for the next call.
        if (d.data.size() > max_size)
            d.data.resize(max_size);
        return d;
    }
    const std::string& last_error() const override { return error_; }

private:
    SimUdpSocketProvider& net_;
    std::shared_ptr<SimUdpSocketProvider::Inbox> inbox_;
    bool broadcast_ = false;
    std::string error_;
};

SimUdpSocketProvider::SimUdpSocketProvider(UdpProgrammer& programmer, Clock& clock, std::string programmer_ip,
                                           std::uint16_t programmer_port)
    : programmer_(programmer), clock_(clock), ip_(std::move(programmer_ip)), port_(programmer_port) {}

SimUdpSocketProvider::~SimUdpSocketProvider() = default;

OpenResult<UdpSocket> SimUdpSocketProvider::bind(std::uint16_t local_port, const std::string& local_address) {
    // Inboxes of destroyed sockets go first, so that their ports can be bound again.
    std::erase_if(inboxes_, [](const auto& i) { return !i->bound; });
    if (local_port == 0)
        local_port = next_ephemeral_++;
    for (const auto& i : inboxes_)
        if (i->local.port == local_port)
            return OpenResult<UdpSocket>::failure("Address already in use");
    auto inbox = std::make_shared<Inbox>();
    inbox->local = {local_address == "0.0.0.0" ? std::string("127.0.0.1") : local_address, local_port};
    inboxes_.push_back(inbox);
    return OpenResult<UdpSocket>::success(std::make_unique<SimUdpSocket>(*this, inbox));
}

void SimUdpSocketProvider::deliver(const UdpEndpoint& to, std::span<const std::uint8_t> data, Inbox& sender) {
    if (!present_ || to.port != port_ || (to.address != ip_ && !is_broadcast_address(to.address)))
        return;
    const UdpEndpoint from{ip_, port_};
    for (auto& answer : programmer_.receive(data)) {
        // The foreign copy is queued ahead of the genuine answer, and must be made before that
        // answer is moved away.
        if (foreign_copies_) {
            --foreign_copies_;
            // Same port, another machine: only the sender address tells it apart.
            sender.datagrams.push_back({UdpReceiveStatus::datagram, answer, {"127.0.0.2", port_}});
        }
        sender.datagrams.push_back({UdpReceiveStatus::datagram, std::move(answer), from});
    }
}

} // namespace varnok::sim::cable
