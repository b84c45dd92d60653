// UDP remote control of the real program against the simulated target, from this test's
// own process over loopback sockets: break, step and go requests are echoed as specified
// and act on the target; short, long and malformed datagrams and requests from a second
// address get no answer and leave the running target alone.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <optional>
#include <thread>

#include "program_support.h"

namespace varnok::e2e {
namespace {

using Bytes = std::vector<std::uint8_t>;

// A plain UDP socket of the test: the remote peer.
class Peer {
public:
    explicit Peer(const char* address = "127.0.0.1") {
        fd_ = ::socket(AF_INET, SOCK_DGRAM, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        ::inet_pton(AF_INET, address, &a.sin_addr);
        a.sin_port = 0;
        ok_ = fd_ >= 0 && ::bind(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0;
        socklen_t len = sizeof a;
        ::getsockname(fd_, reinterpret_cast<sockaddr*>(&a), &len);
        port_ = ntohs(a.sin_port);
    }
    ~Peer() {
        if (fd_ >= 0) ::close(fd_);
    }
    Peer(const Peer&) = delete;
    Peer& operator=(const Peer&) = delete;

    bool ok() const { return ok_; }
    std::uint16_t port() const { return port_; }
    // A request: two bytes of our own, our port, the markers, "M" and the letter, a tail.
    Bytes request(char what) const {
        return Bytes{0x5A, 0xA5, static_cast<std::uint8_t>(port_), static_cast<std::uint8_t>(port_ >> 8),
                     0x10, 0x02, 'M', static_cast<std::uint8_t>(what), 'e', 'c', 'h', 'o'};
    }
    void send(std::uint16_t to, const Bytes& d) const {
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_port = htons(to);
        ::inet_pton(AF_INET, "127.0.0.1", &a.sin_addr);
        (void)::sendto(fd_, d.data(), d.size(), 0, reinterpret_cast<sockaddr*>(&a), sizeof a);
    }
    std::optional<Bytes> reply(int ms) const {
        pollfd p{fd_, POLLIN, 0};
        if (::poll(&p, 1, ms) <= 0) return std::nullopt;
        Bytes b(4096);
        const ssize_t n = ::recv(fd_, b.data(), b.size(), 0);
        if (n < 0) return std::nullopt;
        b.resize(static_cast<std::size_t>(n));
        return b;
    }

private:
    int fd_ = -1;
    bool ok_ = false;
    std::uint16_t port_ = 0;
};

// The longest wait for an answer the program owes: only a hang reaches it.
constexpr int kAnswerMs = 60000;

std::uint16_t free_port() {
    Peer p;
    return p.port();
}

// What the program answers to `request` at `port`: the request with "A" and its own port.
Bytes echo_of(Bytes request, std::uint16_t port) {
    request[2] = static_cast<std::uint8_t>(port);
    request[3] = static_cast<std::uint8_t>(port >> 8);
    request[6] = 'A';
    return request;
}

std::size_t count(const std::string& text, const std::string& what) {
    std::size_t n = 0;
    for (auto at = text.find(what); at != std::string::npos; at = text.find(what, at + what.size())) ++n;
    return n;
}

TEST(BrevikRemoteControl, StepGoAndBreakFromAnotherProcess) {
    ProgramFolder dir;
    const std::uint16_t port = free_port();
    // An endless loop at $0300 (BRA *): only a break stops it. The DELAYs keep the program
    // up between requests (a step or go request breaks the one that runs).
    std::string macro = "SYNCH " + std::to_string(port) + "\nBF 300 300 20\nBF 301 301 FE\nPC 300\nGO\n";
    for (int i = 0; i < 10; ++i) macro += "DELAY 60000\n";
    const fs::path mac = dir.path() / "remote.mac";
    std::ofstream(mac) << macro;
    Program p({"-scriptfile", mac.string()}, environment(dir, source_data()));
    Peer peer;
    ASSERT_TRUE(peer.ok());
    const std::string kWaiting = "Waiting for keystroke or breakpoint ...";

    // Break the first run.
    ASSERT_TRUE(p.wait_for(kWaiting)) << p.out << p.err;
    peer.send(port, peer.request('B'));
    auto reply = peer.reply(kAnswerMs);
    ASSERT_TRUE(reply) << p.out << p.err;
    EXPECT_EQ(*reply, echo_of(peer.request('B'), port));
    ASSERT_TRUE(p.wait_for("Aborted by user.")) << p.out;

    // A step.
    ASSERT_TRUE(p.wait_for(">DELAY 60000")) << p.out;
    peer.send(port, peer.request('T'));
    reply = peer.reply(kAnswerMs);
    ASSERT_TRUE(reply);
    EXPECT_EQ(*reply, echo_of(peer.request('T'), port));
    ASSERT_TRUE(p.wait_for(">Step")) << p.out;

    // A go, then datagrams that must change nothing while it runs.
    const std::size_t waits = count(p.out, kWaiting);
    peer.send(port, peer.request('G'));
    reply = peer.reply(kAnswerMs);
    ASSERT_TRUE(reply);
    EXPECT_EQ(*reply, echo_of(peer.request('G'), port));
    ASSERT_TRUE(p.wait_for(">Go")) << p.out;
    ASSERT_TRUE(p.wait_until([&] { return count(p.out, kWaiting) == waits + 1; })) << p.out;

    Peer elsewhere("127.0.0.2");
    ASSERT_TRUE(elsewhere.ok());
    Bytes truncated = peer.request('B');
    truncated.resize(7);
    Bytes oversized = peer.request('B');
    oversized.resize(1600, 0x55);
    Bytes malformed = peer.request('B');
    malformed[6] = 'Q';
    Bytes bad_marker = peer.request('B');
    bad_marker[5] = 0x03;
    for (const Bytes& d : {truncated, oversized, malformed, bad_marker}) peer.send(port, d);
    elsewhere.send(port, elsewhere.request('B'));
    // A step request while the target runs is only acknowledged; the program takes datagrams
    // in order, so its answer comes after whatever it made of the ones before.
    peer.send(port, peer.request('T'));
    reply = peer.reply(kAnswerMs);
    ASSERT_TRUE(reply);
    EXPECT_EQ(*reply, echo_of(peer.request('T'), port)) << "a bad datagram was answered";
    EXPECT_FALSE(elsewhere.reply(0)) << "a second address is not the session's client";
    EXPECT_EQ(count(p.out, "Aborted by user."), 1u) << "the run goes on: " << p.out;

    // The client's own break ends it.
    peer.send(port, peer.request('B'));
    reply = peer.reply(kAnswerMs);
    ASSERT_TRUE(reply);
    EXPECT_EQ(*reply, echo_of(peer.request('B'), port));
    EXPECT_TRUE(p.wait_until([&] { return count(p.out, "Aborted by user.") == 2; })) << p.out;
}

// A local sender that floods the port does not keep the client's answer from it, another
// sender is not heard while the client is there, and a client silent longer than the desktop's
// OWNERTIMEOUT gives the session to the next one. (How many ticks a flood takes and the exact
// moment of the takeover are counted on a virtual clock in the remote control's own tests.)
TEST(BrevikRemoteControl, FloodsAreDrainedAndASilentClientIsReplaced) {
    struct Case {
        const char* name;
        int owner_timeout;  // seconds
        bool silent;        // the owner is silent past the timeout before the newcomer asks
    };
    // Long enough that the program, however slow the machine, hears the newcomer well within
    // it; and one second, waited out.
    const Case cases[] = {{"owner present", 600, false}, {"owner silent", 1, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ProgramFolder dir;
        const std::uint16_t port = free_port();
        std::ofstream(dir.path() / "cfg" / "BREVIKHCS08.dsk") << "[SYNCH]\nOWNERTIMEOUT=" << c.owner_timeout << "\n";
        std::string macro = "SYNCH " + std::to_string(port) + "\n";
        for (int i = 0; i < 10; ++i) macro += "DELAY 60000\n";
        const fs::path mac = dir.path() / "remote.mac";
        std::ofstream(mac) << macro;
        Program p({"-scriptfile", mac.string()}, environment(dir, source_data()));
        ASSERT_TRUE(p.wait_for(">DELAY 60000")) << p.out << p.err;
        Peer owner, flood("127.0.0.3"), newcomer("127.0.0.2");
        ASSERT_TRUE(owner.ok() && flood.ok() && newcomer.ok());

        // The owner opens the session (a break with nothing running is only acknowledged).
        owner.send(port, owner.request('B'));
        ASSERT_TRUE(owner.reply(kAnswerMs)) << p.out << p.err;
        // 100 datagrams queued ahead of the owner's request (well within the socket's buffer).
        Bytes junk(64, 0x55);
        for (int i = 0; i < 100; ++i) flood.send(port, junk);
        owner.send(port, owner.request('B'));
        EXPECT_TRUE(owner.reply(kAnswerMs)) << "the owner's answer was lost in the flood";

        if (!c.silent) {
            // The owner's answer comes after whatever the program made of the newcomer's request.
            newcomer.send(port, newcomer.request('B'));
            owner.send(port, owner.request('B'));
            EXPECT_TRUE(owner.reply(kAnswerMs)) << "the owner lost the session";
            EXPECT_FALSE(newcomer.reply(0)) << "another sender was heard while the owner was there";
            continue;
        }
        // The silence the setting asks for, at the least.
        std::this_thread::sleep_for(std::chrono::milliseconds(1500));
        newcomer.send(port, newcomer.request('B'));
        EXPECT_TRUE(newcomer.reply(kAnswerMs)) << "a silent owner kept the session";
    }
}

}  // namespace
}  // namespace varnok::e2e
