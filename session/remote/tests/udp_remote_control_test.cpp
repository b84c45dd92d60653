// UDP remote control over real loopback sockets, with the HCS08 command set on the fake
// target: SYNCH, the step, go and break requests and their echoes, the log, and the
// datagrams that must have no effect (short, long, malformed, from a second peer).
#include <algorithm>
#include <arpa/inet.h>
#include <functional>
#include <grp.h>
#include <memory>
#include <netinet/in.h>
#include <pwd.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include "session/remote/udp_remote_control.h"
#include "session_fixture.h"

namespace varnok::hcs08::testing {
namespace {

using Bytes = std::vector<std::uint8_t>;
using Lines = std::vector<std::string>;

// A free loopback UDP port (bound and let go).
std::uint16_t free_port() {
    // Port 0 lets the system choose. The socket closes when s goes out of scope, which lets the
    // debugger bind the same number; 0 is returned if the bind failed.
    auto s = posix_udp_provider().bind(0, "127.0.0.1");
    return s ? s.device->local_port() : 0;
}

// The peer: its own socket, requests out, replies in.
struct Peer {
    explicit Peer(const std::string& address = "127.0.0.1") {
        auto s = posix_udp_provider().bind(0, address);
        EXPECT_TRUE(s) << s.error;
        socket = std::move(s.device);
    }
    // Bytes 2-3 name this socket's own port, low byte first, so the reply comes back here: port
    // 40000 (0x9C40) is sent as 0x40, 0x9C. With the default tail the datagram is 10 bytes long.
    Bytes request(char what, Bytes tail = {0xAB, 0xCD}) const {
        const std::uint16_t p = socket->local_port();
        const std::uint8_t head[] = {0x12, 0x34, static_cast<std::uint8_t>(p), static_cast<std::uint8_t>(p >> 8),
                                     0x10, 0x02, 'M', static_cast<std::uint8_t>(what)};
        Bytes d(sizeof head + tail.size());
        std::copy(std::begin(head), std::end(head), d.begin());
        std::copy(tail.begin(), tail.end(), d.begin() + sizeof head);
        return d;
    }
    void send(std::uint16_t to, const Bytes& d) const { EXPECT_TRUE(socket->send_to({"127.0.0.1", to}, d)); }
    // Empty after the timeout. A test that expects silence waits the full time, so those pass a
    // shorter one.
    std::optional<Bytes> reply(int ms = 300) const {
        UdpDatagram d = socket->receive_from(4096, std::chrono::milliseconds(ms));
        if (d.status != UdpReceiveStatus::datagram) return std::nullopt;
        return d.data;
    }
    std::unique_ptr<UdpSocket> socket;
};

class RemoteControlTest : public Hcs08Fixture {
protected:
    RemoteControlTest() {
        RemoteControlSettings settings;
        // Each fixture gets its own port in place of the fixed default, which something else on
        // the machine might hold.
        settings.default_port = free_port();
        UdpRemoteControl::Hooks hooks;
        hooks.connection_dialog_visible = [this] { return dialog_visible; };
        hooks.show_form = [this](bool show) { form_shown = show; };
        // sender_check is looked up at each datagram, so a test can set it after the remote
        // control has been built.
        hooks.check_sender = [this](const UdpEndpoint& from) {
            return sender_check ? sender_check(from) : check_local_udp_sender(from);
        };
        remote = std::make_unique<UdpRemoteControl>(loop, posix_udp_provider(), settings, hooks);
        ui.remote = remote.get();
        // 0100 INCA; 0101 NOP; 0102 BRA 0100
        target.load(0x100, {0x4C, 0x9D, 0x20, 0xFC});
    }
    // The form's receive timer, until a datagram was taken or the wait ran out.
    void deliver() {
        // Growth of the log is the sign that a datagram was handled, since dropped ones leave a
        // line too. 30 polls of up to 10 ms wait about 300 ms at most; the caller's next check
        // then shows that nothing came.
        const std::size_t before = remote->log().size();
        for (int i = 0; i < 30 && remote->log().size() == before; ++i) remote->receive_tick();
    }
    // The port is written in decimal, as SYNCH reads it, and a successful SYNCH prints nothing.
    void open() { EXPECT_EQ(run_line("SYNCH " + std::to_string(remote->default_port())), Lines{}); }

    bool dialog_visible = false;
    std::function<SenderCheck(const UdpEndpoint&)> sender_check;  // unset: the machine's tables
    std::optional<bool> form_shown;
    std::unique_ptr<UdpRemoteControl> remote;
};

TEST_F(RemoteControlTest, SynchListensOnTheDefaultPortOrTheOneNamedInDecimal) {
    EXPECT_EQ(run("SYNCH"), Lines{});
    EXPECT_EQ(remote->local_port(), remote->default_port());
    // form_shown is optional, so false here means that the hook was called with false, not that it
    // was never called.
    EXPECT_EQ(form_shown, false);
    EXPECT_TRUE(remote->receive_timer_on());
    const std::uint16_t p = free_port();
    EXPECT_EQ(run_line("SYNCH " + std::to_string(p) + " show"), Lines{});
    EXPECT_EQ(remote->local_port(), p) << "decimal although the default radix is 16";
    EXPECT_EQ(form_shown, true);
    // 70000 does not fit a 16-bit port. Opening a port closes the old socket first, so the old
    // listener surviving shows that the value was refused before that point.
    EXPECT_EQ(run("SYNCH 70000"), (Lines{"Unrecognizable or improper parameter value."}));
    EXPECT_EQ(remote->local_port(), p);
}

TEST_F(RemoteControlTest, APortInUseIsReported) {
    // This socket stays open to the end of the test, which is what makes the bind of SYNCH fail.
    auto taken = posix_udp_provider().bind(0, "127.0.0.1");
    ASSERT_TRUE(taken);
    const std::string port = std::to_string(taken.device->local_port());
    const Lines out = run_line("SYNCH " + port);
    ASSERT_EQ(out.size(), 1u);
    // Only the start is compared, because the text in the brackets is the system's own error.
    EXPECT_EQ(out[0].rfind("UDP port " + port + " could not be opened (", 0), 0u) << out[0];
    EXPECT_FALSE(remote->listening());
}

TEST_F(RemoteControlTest, StepRequestIsEchoedAndRunsAStep) {
    open();
    Peer peer;
    const Bytes request = peer.request('T');
    peer.send(remote->local_port(), request);
    deliver();
    const auto reply = peer.reply();
    ASSERT_TRUE(reply);
    // The reply is the request with three bytes changed: the port pair and the letter at 6. The
    // 0x12, 0x34 head and the tail must come back as sent.
    Bytes expected = request;
    expected[2] = static_cast<std::uint8_t>(remote->local_port());
    expected[3] = static_cast<std::uint8_t>(remote->local_port() >> 8);
    expected[6] = 'A';
    EXPECT_EQ(*reply, expected);
    // Receiving only queues the step; the target does not move until request_tick() runs it.
    EXPECT_EQ(remote->pending_request(), "Step");
    ASSERT_TRUE(remote->request_timer_on());
    const std::uint8_t a = target.cpu.a;
    remote->request_tick();
    // INCA at 0x100 is one byte long, so a single step ends at 0x101 with A one higher.
    EXPECT_EQ(target.cpu.pc, 0x101) << "one instruction stepped";
    EXPECT_EQ(target.cpu.a, a + 1);
    EXPECT_EQ(remote->pending_request(), "");
    EXPECT_EQ(loop.status_state_text(), "Ready");
    ASSERT_EQ(remote->log().size(), 2u);
    // 0x12 is below 32 and prints as a dot, while 0x34 is the character 4. In the tail, 0xAB and
    // 0xCD are above 127 and print as dots too.
    EXPECT_EQ(remote->log()[0].rfind("Got Packet :       $12:'.'      $34:'4'", 0), 0u) << remote->log()[0];
    EXPECT_NE(remote->log()[0].find("      $4D:'M'      $54:'T'      $AB:'.'      $CD:'.'"), std::string::npos);
    EXPECT_EQ(remote->log()[1], "Send Buffer : " + UdpRemoteControl::format_bytes(expected));
}

TEST_F(RemoteControlTest, GoRequestRunsGoAndABreakRequestStopsIt) {
    open();
    Peer peer;
    peer.send(remote->local_port(), peer.request('G'));
    deliver();
    ASSERT_TRUE(peer.reply());
    EXPECT_EQ(remote->pending_request(), "Go");
    // While GO waits, the form's timers run from its message loop: the break request comes
    // in, is acknowledged and ends the run as a key would.
    int polls = 0;
    // The loaded program branches back to 0x100 forever, so the run ends only through the break.
    // It is sent at the 20th poll, when GO is under way: a B that arrives while the target is not
    // running is acknowledged and nothing more.
    pump.on_step = [&] {
        if (++polls == 20) peer.send(remote->local_port(), peer.request('B'));
        if (polls > 20 && remote->receive_timer_on()) remote->receive_tick(std::chrono::milliseconds(1));
        // This is a nested call, made while the outer request_tick() is still inside GO. It finds
        // a command running, so it presses the key once and clears the Stop. The outer call had
        // already emptied the pending Go, so the two do not mix.
        if (remote->request_timer_on()) remote->request_tick();
    };
    remote->request_tick();
    // The callback holds references to this test's locals and must not outlive them.
    pump.on_step = nullptr;
    const auto ack = peer.reply();
    ASSERT_TRUE(ack);
    EXPECT_EQ((*ack)[7], 'B');
    EXPECT_TRUE(target.bdmact) << "the break stopped the target";
    EXPECT_FALSE(state.target_running);
    EXPECT_EQ(remote->pending_request(), "") << "the stop is done by the break";
    EXPECT_EQ(lines.back(), "Aborted by user.");
}

TEST_F(RemoteControlTest, RequestsThatDoNotFitTheTargetStateAreOnlyAcknowledged) {
    open();
    Peer peer;
    struct Case {
        char what;
        bool running;
        bool dialog;
    };
    // Go and step while the target runs, a break while it stands, a go under the connection
    // dialog, and an unknown letter. The reply is sent whether or not a request was made, so all
    // five are answered.
    for (const Case c : {Case{'G', true, false}, Case{'T', true, false}, Case{'B', false, false},
                         Case{'G', false, true}, Case{'X', false, false}}) {
        // The flag is set directly and no GO is started: handle() looks only at the flag.
        state.target_running = c.running;
        dialog_visible = c.dialog;
        peer.send(remote->local_port(), peer.request(c.what));
        deliver();
        EXPECT_TRUE(peer.reply()) << c.what << " is acknowledged";
        EXPECT_EQ(remote->pending_request(), "") << c.what;
        EXPECT_FALSE(remote->request_timer_on()) << c.what;
    }
    state.target_running = false;
}

TEST_F(RemoteControlTest, MalformedShortLongAndForeignDatagramsHaveNoEffect) {
    open();
    Peer peer;
    Peer other;                  // another port on the same address
    Peer elsewhere("127.0.0.2");  // another address
    Bytes not_a_request = peer.request('T');
    // Each copy spoils one thing in an otherwise good request, so each is dropped by a different
    // check: the letter at 6, the marker at 4, the reply port, then the length.
    not_a_request[6] = 'Q';
    Bytes wrong_marker = peer.request('T');
    wrong_marker[4] = 0x11;
    Bytes no_reply_port = peer.request('T');
    no_reply_port[2] = no_reply_port[3] = 0;
    Bytes short_one = peer.request('T');
    short_one.resize(kRemoteRequestSize - 1);
    // 8 + 1536 = 1544 bytes. The receiver asks for at most 1537, one more than its limit, and that
    // extra byte is how it knows the datagram was too long.
    Bytes long_one = peer.request('T', Bytes(kRemoteBufferSize, 0x55));
    for (const Bytes& d : {not_a_request, wrong_marker, no_reply_port, short_one, long_one}) {
        peer.send(remote->local_port(), d);
        deliver();
        EXPECT_FALSE(peer.reply(100)) << d.size();
        EXPECT_EQ(remote->pending_request(), "");
    }
    // The client is recorded only after the last of these checks, so a bad datagram cannot claim
    // the session.
    EXPECT_FALSE(remote->client()) << "nothing opened the session";
    // The largest datagram that fits is a request like any other.
    peer.send(remote->local_port(), peer.request('T', Bytes(kRemoteBufferSize - kRemoteRequestSize, 0x55)));
    // 8 + 1528 = 1536 bytes, exactly the limit; the check drops only what is longer.
    deliver();
    EXPECT_TRUE(peer.reply());
    ASSERT_TRUE(remote->client());
    EXPECT_EQ(remote->client()->port, peer.socket->local_port());
    // The accepted step is run now, so that the counter saved next can change only through the
    // other peers.
    remote->request_tick();
    const std::uint16_t pc = target.cpu.pc;

    // The session is the first peer's: the others are not heard.
    for (const Peer* p : {&other, &elsewhere}) {
        // One differs from the client in port alone, the other in address too; a sender must match
        // in both to be heard.
        p->send(remote->local_port(), p->request('T'));
        deliver();
        EXPECT_FALSE(p->reply(100));
        EXPECT_EQ(remote->pending_request(), "");
    }
    EXPECT_EQ(target.cpu.pc, pc);
    EXPECT_NE(remote->log().back().find("not the client of this session"), std::string::npos) << remote->log().back();
}

TEST_F(RemoteControlTest, ASenderTheCheckRefusesIsLoggedWithTheReasonAndIgnored) {
    open();
    Peer stranger, peer;
    // Both peers have the same address, so the port is what tells the fake check which of them to
    // refuse.
    const std::uint16_t refused = stranger.socket->local_port();
    sender_check = [refused](const UdpEndpoint& from) {
        return from.port == refused ? SenderCheck{false, "a socket of another user (uid 4242)"} : SenderCheck{true, {}};
    };
    const std::uint16_t pc = target.cpu.pc;
    // Two datagrams, so that the log gets a line for each while the status window is told just
    // once.
    for (char what : {'T', 'T'}) {
        stranger.send(remote->local_port(), stranger.request(what));
        deliver();
        EXPECT_FALSE(stranger.reply(100));
    }
    EXPECT_FALSE(remote->client());
    EXPECT_EQ(remote->pending_request(), "");
    EXPECT_EQ(remote->log().back(),
              "Ignored Packet : from 127.0.0.1:" + std::to_string(refused) + ", a socket of another user (uid 4242)");
    const auto& lines = status.lines();
    EXPECT_EQ(std::count(lines.begin(), lines.end(),
                         "UDP remote control: ignored a datagram from 127.0.0.1:" + std::to_string(refused) +
                             ", a socket of another user (uid 4242)."),
              1)
        << "told once per session";
    // The refused datagrams opened no session, so the next accepted sender can still open it.
    peer.send(remote->local_port(), peer.request('T'));
    deliver();
    EXPECT_TRUE(peer.reply());
    remote->request_tick();
    EXPECT_EQ(target.cpu.pc, pc + 1);
}

// A second account on the machine, as a child process that has become that user: it sends
// one request from its own loopback socket and, once told that the request was handled, says
// whether a reply came (exit code 0: none, 10: a reply; others: it could not take part).
class OtherUser {
public:
    // Nothing when this test cannot act as another user.
    static std::optional<uid_t> account(std::string& why) {
        // The reason is worded to complete the skip message of the test. Root is needed because
        // the child has to change its user, and an account with uid 0 would not be a different
        // user.
        const passwd* nobody = ::getpwnam("nobody");
        if (::geteuid() != 0) why = "needs root to act as a second account";
        else if (!nobody) why = "no account \"nobody\" on this machine";
        else if (nobody->pw_uid == 0) why = "\"nobody\" is root here";
        else return nobody->pw_uid;
        return std::nullopt;
    }

    OtherUser(uid_t uid, gid_t gid, std::uint16_t to, const Bytes& request) {
        // sent_ carries a byte from child to parent and handled_ one back. If a pipe or the fork
        // fails, pid_ stays negative and started() is false.
        if (::pipe(sent_) != 0 || ::pipe(handled_) != 0) return;
        pid_ = ::fork();
        if (pid_ != 0) return;
        // The child: raw calls only, and _exit.
        if (::setgroups(0, nullptr) != 0 || ::setgid(gid) != 0 || ::setuid(uid) != 0) ::_exit(20);
        const int fd = ::socket(AF_INET, SOCK_DGRAM, 0);
        sockaddr_in me{};
        me.sin_family = AF_INET;
        me.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t len = sizeof me;
        if (fd < 0 || ::bind(fd, reinterpret_cast<sockaddr*>(&me), sizeof me) != 0 ||
            ::getsockname(fd, reinterpret_cast<sockaddr*>(&me), &len) != 0)
            ::_exit(21);
        // The request was built with the parent's peer port in bytes 2-3. The child puts in its
        // own, so that a reply, if one were sent, would reach this socket and be noticed.
        Bytes d = request;
        const std::uint16_t port = ntohs(me.sin_port);
        d[2] = static_cast<std::uint8_t>(port);
        d[3] = static_cast<std::uint8_t>(port >> 8);
        // Copied for the family and the loopback address; only the port differs.
        sockaddr_in there = me;
        there.sin_port = htons(to);
        if (::sendto(fd, d.data(), d.size(), 0, reinterpret_cast<sockaddr*>(&there), sizeof there) < 0) ::_exit(22);
        char c = 1;
        // The first byte says the datagram is out. The read then holds the child until the parent
        // has handled it, so looking for a reply comes neither too early nor after a guessed
        // delay.
        if (::write(sent_[1], &c, 1) != 1 || ::read(handled_[0], &c, 1) != 1) ::_exit(23);
        // A reply sent over loopback is queued before the send returns: no wait is needed.
        std::uint8_t reply[64];
        ::_exit(::recv(fd, reply, sizeof reply, MSG_DONTWAIT) > 0 ? 10 : 0);
    }
    ~OtherUser() {
        // Reached with a live child when a test ends before finish(); it is killed and reaped, so
        // none is left behind.
        if (pid_ > 0) {
            ::kill(pid_, SIGKILL);
            ::waitpid(pid_, nullptr, 0);
        }
        for (int fd : {sent_[0], sent_[1], handled_[0], handled_[1]})
            if (fd >= 0) ::close(fd);
    }
    bool started() const { return pid_ > 0; }
    // Blocks until the child's datagram is on its way.
    bool wait_sent() const {
        char c;
        return ::read(sent_[0], &c, 1) == 1;
    }
    // Tells the child its request was handled; its exit code.
    int finish() {
        char c = 1;
        int status = 0;
        if (::write(handled_[1], &c, 1) != 1 || ::waitpid(pid_, &status, 0) != pid_) return -1;
        // The child is reaped, and its number may be given to another process, so the destructor
        // must not signal it.
        pid_ = -1;
        // A child ended by a signal has no exit code and gives -1, which cannot be taken for 0 (no
        // reply) or 10 (a reply).
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }

private:
    int sent_[2] = {-1, -1};
    int handled_[2] = {-1, -1};
    pid_t pid_ = -1;
};

TEST_F(RemoteControlTest, AnotherUsersDatagramsNeitherActNorTakeTheSession) {
    std::string why;
    const auto uid = OtherUser::account(why);
    if (!uid) GTEST_SKIP() << "The second-account test " << why << "; the sender check is covered by the socket table "
                              "tests of the platform.";
    open();
    const std::uint16_t pc = target.cpu.pc;
    Peer peer;  // the owner's own client
    // Made after open(), because the child needs the listening port at once: it sends from within
    // the constructor.
    OtherUser intruder(*uid, ::getpwnam("nobody")->pw_gid, remote->local_port(), peer.request('T'));
    ASSERT_TRUE(intruder.started());
    ASSERT_TRUE(intruder.wait_sent());
    deliver();
    // Comes after deliver(), since finish() tells the child that its request has been handled.
    EXPECT_EQ(intruder.finish(), 0) << "no reply goes to another user's socket";
    EXPECT_EQ(remote->pending_request(), "");
    EXPECT_FALSE(remote->client()) << "another user's request opens no session";
    EXPECT_EQ(target.cpu.pc, pc);
    ASSERT_FALSE(remote->log().empty());
    EXPECT_NE(remote->log().back().find("a socket of another user (uid " + std::to_string(*uid) + ")"),
              std::string::npos)
        << remote->log().back();
    // The status window says so too, once.
    const auto& lines = status.lines();
    EXPECT_EQ(std::count_if(lines.begin(), lines.end(),
                            [](const std::string& l) { return l.find("UDP remote control: ignored") == 0; }),
              1);

    // The owner's client is heard and answered at once.
    peer.send(remote->local_port(), peer.request('T'));
    deliver();
    EXPECT_TRUE(peer.reply());
    EXPECT_EQ(remote->pending_request(), "Step");
    remote->request_tick();
    EXPECT_EQ(target.cpu.pc, pc + 1);
}

TEST_F(RemoteControlTest, ASecondSynchReplacesTheListenerAndTheSession) {
    open();
    const std::uint16_t first = remote->local_port();
    Peer peer;
    // A break with no target running opens the session and is acknowledged but leaves nothing
    // pending, so this test needs no request_tick().
    peer.send(first, peer.request('B'));
    deliver();
    ASSERT_TRUE(peer.reply());
    const std::uint16_t second = free_port();
    run_line("SYNCH " + std::to_string(second));
    peer.send(first, peer.request('B'));
    // A datagram to the closed port adds no log line, so a few fixed polls take the place of
    // deliver().
    for (int i = 0; i < 5; ++i) remote->receive_tick();
    EXPECT_FALSE(peer.reply(100)) << "the old port is closed";
    Peer newcomer;
    newcomer.send(second, newcomer.request('B'));
    deliver();
    EXPECT_TRUE(newcomer.reply()) << "a new session for whoever asks first";
}

// One tick takes a flood ahead of the client's request; a client silent longer than the
// setting (on the session's clock, which starts at zero here) gives the session to the next
// sender, and only then.
TEST_F(RemoteControlTest, AFloodIsDrainedInOneTickAndOnlyASilentClientIsReplaced) {
    using namespace std::chrono_literals;
    open();
    const std::uint16_t port = remote->local_port();
    Peer owner, flood, newcomer("127.0.0.2");
    owner.send(port, owner.request('B'));
    deliver();
    ASSERT_TRUE(owner.reply());
    // These come from a port that is not the client's, so each is logged and dropped without
    // ending the tick. Together with the owner's request that is 101 datagrams, far below the 4096
    // one tick may take.
    for (int i = 0; i < 100; ++i) flood.send(port, Bytes(64, 0x55));
    owner.send(port, owner.request('B'));
    // One call on purpose: the owner's request is queued behind the whole flood and must still be
    // answered in this tick.
    remote->receive_tick();
    EXPECT_TRUE(owner.reply()) << "the owner's answer was held back by the flood";

    struct Step {
        std::chrono::seconds later;  // since the owner's last request
        bool taken_over;
    };
    const auto heard = clock.now();
    // The limit is 30 s and the comparison is strict, so exactly 30 s still keeps the owner and 31
    // s does not.
    for (const Step step : {Step{0s, false}, Step{30s, false}, Step{31s, true}}) {
        SCOPED_TRACE(step.later.count());
        // Moves to an absolute time after the owner's last request; the steps are 0, 30 and 1 s. A
        // refused newcomer does not renew the client's time, so the silence adds up across the
        // rounds.
        clock.advance(heard + step.later - clock.now());
        newcomer.send(port, newcomer.request('B'));
        deliver();
        EXPECT_EQ(newcomer.reply(100).has_value(), step.taken_over);
    }
    ASSERT_TRUE(remote->client());
    EXPECT_EQ(remote->client()->address, "127.0.0.2");
    const auto& log = remote->log();
    EXPECT_TRUE(std::any_of(log.begin(), log.end(), [](const std::string& line) {
        return line.rfind("Session taken over by 127.0.0.2", 0) == 0 && line.find("silent for 31 s") != std::string::npos;
    }));
    // The old owner is now the stranger.
    owner.send(port, owner.request('B'));
    // The newcomer was heard at this same clock time, so its session is fresh and the old owner is
    // refused.
    deliver();
    EXPECT_FALSE(owner.reply(100));
}

TEST_F(RemoteControlTest, ShortDatagramsAreLoggedAndTheLogCleared) {
    open();
    Peer peer;
    for (int i = 0; i < 3; ++i) {
        peer.send(remote->local_port(), Bytes{1, 2, 3});
        deliver();
    }
    // Two lines for each datagram, the bytes received and the reason it was ignored: 3 x 2 = 6.
    EXPECT_EQ(remote->log().size(), 6u);
    remote->clear_log();
    EXPECT_TRUE(remote->log().empty());
}

}  // namespace
}  // namespace varnok::hcs08::testing
