/*
 * Exchanges numbered blocks with a device over UDP and finds devices by broadcast. A request is
 * sent until an acknowledgement with the same block number arrives, then udp_exchange waits for
 * the data block and keeps its payload in reply_. The block number ties both answers to the
 * request and moves on after a reply or a completed discovery. Both waits accept only datagrams
 * from the current target address and port, so the target must be set before an exchange;
 * discovery changes it.
 */
#include "probe/interface/udp_link.h"

#include <algorithm>
#include <random>

#include "base/kstring.h"

namespace varnok {
namespace {

constexpr std::size_t kMaxDatagram = 8192;

// Reads two bytes, high byte first, without a bounds check; callers test the size beforehand.
std::uint16_t be16(const std::vector<std::uint8_t>& d, std::size_t at) {
    return static_cast<std::uint16_t>((d[at] << 8) | d[at + 1]);
}

void put16(std::vector<std::uint8_t>& d, std::uint16_t v) {
    d.push_back(static_cast<std::uint8_t>(v >> 8));
    d.push_back(static_cast<std::uint8_t>(v));
}

std::uint16_t random_block() {
    std::random_device rd;
    // Gives 1 to 0xFFFE, leaving out 0 and 0xFFFF, the two values the constructor takes as a
    // request for a random number.
    return static_cast<std::uint16_t>(1 + rd() % 0xFFFE);
}

// Nine digits at most keep the value within int, so the std::stoi that follows cannot throw. Signs
// and blanks are rejected.
bool is_number(std::string_view s) {
    return !s.empty() && s.size() <= 9 && std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; });
}

} // namespace

// Splits the text at commas: "VNK,12,Lab" gives type 12 and description "Lab". Text that does not
// begin with "VNK" leaves the entry untouched, and a type that is not a plain number becomes 0.
void parse_discovery_answer(std::string_view text, DiscoveryEntry& entry) {
    if (text.substr(0, 3) != "VNK") return;
    std::vector<std::string> fields;
    std::size_t start = 0;
    while (true) {
        const std::size_t comma = text.find(',', start);
        fields.emplace_back(text.substr(start, comma == std::string_view::npos ? std::string_view::npos : comma - start));
        if (comma == std::string_view::npos) break;
        start = comma + 1;
    }
    const std::string type = fields.size() > 1 ? trim_blanks(fields[1]) : std::string();
    entry.device_type = is_number(type) ? std::stoi(type) : 0;
    if (fields.size() > 2) {
        entry.description = fields[2];
        if (entry.description.size() > 120) entry.description.resize(120);
    }
    // Moved last, because the type and description above are still read from the local fields.
    entry.fields = std::move(fields);
}

UdpLink::UdpLink(UdpSocketProvider& provider, Clock& clock, UdpLinkSettings settings, StatusLine status,
                 std::uint16_t initial_block)
    : clock_(clock),
      settings_(std::move(settings)),
      status_fn_(std::move(status)),
      target_port_(settings_.target_port),
      block_(initial_block == 0 || initial_block == 0xFFFF ? random_block() : initial_block) {
    auto bound = provider.bind(settings_.local_port, settings_.local_address);
    if (bound)
        socket_ = std::move(bound.device);
    else
        socket_error_ = bound.error;
}

void UdpLink::status_line(std::string_view text) const {
    if (status_fn_) status_fn_(text);
}

// Keeps the number within 1 to 0xFFFE: 0xFFFE + 1 is 0xFFFF, which the modulo turns into 0 and the
// next line into 1.
void UdpLink::next_block_number() {
    block_ = static_cast<std::uint16_t>((block_ + 1u) % 0xFFFFu);
    if (block_ == 0) block_ = 1;
}

// Drops everything that comes from another sender or that accept turns down, and fills out only
// when it returns true. The socket must exist. Senders are compared as text, so target_ip_ has to
// be written the way the socket reports addresses.
bool UdpLink::receive_matching(std::chrono::milliseconds timeout,
                               const std::function<bool(const std::vector<std::uint8_t>&)>& accept,
                               std::vector<std::uint8_t>& out) {
    // The time-out bounds the whole wait: a stream of foreign datagrams cannot extend it.
    const auto deadline = clock_.now() + timeout;
    while (true) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - clock_.now());
        if (left.count() <= 0) return false;
        UdpDatagram d = socket_->receive_from(kMaxDatagram, left);
        if (d.status == UdpReceiveStatus::timeout) return false;
        if (d.status == UdpReceiveStatus::error) {
            // Errors such as a refused port are not worth a busy loop; wait out a slice.
            clock_.sleep_for(std::min(left, std::chrono::milliseconds(10)));
            continue;
        }
        if (d.from.address != target_ip_ || d.from.port != target_port_) continue;
        if (accept(d.data)) {
            out = std::move(d.data);
            return true;
        }
    }
}

// The request is the operation (3, or 7 to ask for control), the block number and the type,
// followed by the stream. Operation 4 in the answer acknowledges it and 6 refuses it; a refusal
// ends the call at once, as resending the same request would not change it. Silence leads to five
// sends in total, each with its own ack_timeout.
bool UdpLink::udp_send_block(std::span<const std::uint8_t> stream, std::uint8_t type,
                             std::chrono::milliseconds ack_timeout, bool request_control, int& status) {
    reply_delivered_ = false;
    status = udp_status::ok;
    if (!socket_) {
        status = udp_status::no_ack;
        return false;
    }
    std::vector<std::uint8_t> request;
    put16(request, request_control ? 7 : 3);
    put16(request, block_);
    request.push_back(type);
    request.insert(request.end(), stream.begin(), stream.end());
    // The filter holds a copy of the number, so it goes on matching this request's block.
    const std::uint16_t block = block_;
    auto is_ack = [block](const std::vector<std::uint8_t>& d) {
        if (d.size() < 4) return false;
        const std::uint16_t op = be16(d, 0);
        return (op == 4 || op == 6) && be16(d, 2) == block;
    };
    for (int attempt = 0; attempt < 5; ++attempt) {
        if (attempt > 0) ++retries_;
        socket_->send_to({target_ip_, target_port_}, request);
        std::vector<std::uint8_t> ack;
        if (receive_matching(ack_timeout, is_ack, ack)) {
            if (be16(ack, 0) == 6) {
                status = udp_status::refused;
                return false;
            }
            return true;
        }
    }
    status = udp_status::no_ack;
    return false;
}

bool UdpLink::udp_exchange(std::span<const std::uint8_t> stream, std::uint8_t type,
                           std::chrono::milliseconds reply_timeout, bool request_control, int& status) {
    reply_.clear();
    if (!udp_send_block(stream, type, settings_.ack_timeout, request_control, status)) return false;
    const std::uint16_t block = block_;
    auto is_data = [block](const std::vector<std::uint8_t>& d) {
        return d.size() >= 4 && be16(d, 0) == 3 && be16(d, 2) == block;
    };
    std::vector<std::uint8_t> data;
    // reply_extra is added to the caller's limit, and this wait starts only after the
    // acknowledgement.
    if (!receive_matching(reply_timeout + settings_.reply_extra, is_data, data)) {
        status = udp_status::no_reply;
        return false;
    }
    // The payload starts at offset 6. A block of 4 to 6 bytes still counts as delivered, with an
    // empty reply.
    if (data.size() > 6) reply_.assign(data.begin() + 6, data.end());
    reply_delivered_ = true;
    // Reached only after a reply, so an exchange that is repeated after a time-out carries the
    // same block number.
    next_block_number();
    return true;
}

// Broadcasts a query, gathers the answers and returns the number of distinct devices, sorted by
// address. If there is no socket or every broadcast fails, disabled_ is set and later calls return
// 0 without repeating the message.
std::uint32_t UdpLink::udp_discover() {
    if (disabled_) return 0;
    if (!socket_) {
        status_line("Ethernet functionality not active - " + socket_error_ + ".");
        disabled_ = true;
        return 0;
    }
    entries_.clear();
    target_port_ = settings_.target_port;
    std::vector<std::uint8_t> request;
    put16(request, 3);
    put16(request, block_);
    request.push_back(0x01);
    request.push_back(0x20);
    for (char c : std::string_view("Server")) request.push_back(static_cast<std::uint8_t>(c));
    request.push_back(0);

    bool sent = false;
    std::string send_error;
    for (const std::string& address : settings_.broadcast_addresses) {
        // Leaves the last broadcast address as the target, so a device address has to be set again
        // before the next exchange.
        target_ip_ = address;
        socket_->set_broadcast(true);
        if (socket_->send_to({address, target_port_}, request))
            sent = true;
        else
            send_error = socket_->last_error();
        socket_->set_broadcast(false);
    }
    if (!sent && !settings_.broadcast_addresses.empty()) {
        status_line("Ethernet functionality not enabled - " + send_error);
        disabled_ = true;
        return 0;
    }

    struct Answer {
        std::string ip;
        std::vector<std::uint8_t> data;
    };
    std::vector<Answer> answers;
    const std::size_t own_port_answers_limit = kMaxDiscoveryAnswers;
    // Bounded by the answer count and by an overall limit, so a chatty network cannot hold
    // the scan: each receive waits the discovery time-out at most.
    const auto overall = clock_.now() + settings_.discovery_timeout * 10;
    while (answers.size() < own_port_answers_limit && clock_.now() < overall) {
        UdpDatagram d = socket_->receive_from(255, settings_.discovery_timeout);
        // The first silent interval ends the collection; the overall limit matters only while
        // datagrams keep coming.
        if (d.status != UdpReceiveStatus::datagram) break;
        if (d.data.size() < 2) continue;
        const std::uint8_t op = d.data[1];
        bool counts = op == 4;
        if (op == 3) {
            // Our own broadcast can come back to us. It has operation 3 and "Server" at offset 6,
            // right after the six header bytes built above, and is skipped.
            const bool own = d.data.size() > 11 &&
                             std::string_view(reinterpret_cast<const char*>(d.data.data()) + 6, 6) == "Server";
            counts = !own;
        }
        if (!counts) continue;
        std::string ip = d.from.address.substr(0, 30);
        // An acknowledgement is kept without data: it proves that a device is there, while its
        // description comes from an operation 3 answer.
        answers.push_back({std::move(ip), op == 3 ? std::move(d.data) : std::vector<std::uint8_t>{}});
    }
    if (answers.size() >= kMaxDiscoveryAnswers) target_ip_.clear();

    // Entries are made first and filled in a second pass, so an acknowledgement and a description
    // from the same address share one entry whichever came first.
    for (const Answer& a : answers) {
        if (trim_blanks(a.ip).empty()) continue;
        const bool known = std::any_of(entries_.begin(), entries_.end(),
                                       [&](const DiscoveryEntry& e) { return e.ip == a.ip; });
        if (!known && entries_.size() < kMaxDiscoveryAnswers) {
            DiscoveryEntry e;
            e.ip = a.ip.substr(0, 60);
            entries_.push_back(std::move(e));
        }
    }
    for (const Answer& a : answers) {
        if (a.data.size() <= 6) continue;
        const std::string text(a.data.begin() + 6, a.data.end());
        for (DiscoveryEntry& e : entries_)
            if (e.ip == a.ip) parse_discovery_answer(text, e);
    }
    next_block_number();
    std::stable_sort(entries_.begin(), entries_.end(), [](const DiscoveryEntry& x, const DiscoveryEntry& y) {
        return trim_blanks(x.ip) < trim_blanks(y.ip);
    });
    return static_cast<std::uint32_t>(entries_.size());
}

} // namespace varnok
