#include <gtest/gtest.h>

#include "programmer_session_stub.h"
#include "rig.h"

namespace varnok::hcs08::bdm {
namespace {

using testing::Fault;
using testing::Rig;
using Bytes = std::vector<std::uint8_t>;

TEST(ParallelDecode, TableFollowsTheLineAssignment) {
    EXPECT_EQ(parallel_reply_decode(0x00), 0xC0);
    EXPECT_EQ(parallel_reply_decode(0x01), 0xC4);
    EXPECT_EQ(parallel_reply_decode(0xFF), 0x3F);
    // Every byte has exactly one encoding: the table is a permutation.
    std::vector<bool> seen(256);
    for (unsigned i = 0; i < 256; ++i) seen[parallel_reply_decode(static_cast<std::uint8_t>(i))] = true;
    EXPECT_EQ(std::count(seen.begin(), seen.end(), true), 256);
}

TEST(UsbPackets, OneCommandIsOnePacketAnsweredByTheStatusByte) {
    Rig rig;
    rig.cable.check_divider = false;
    rig.cable.mem[0x1234] = 0x77;
    EXPECT_EQ(rig.bdm.bdc().bdm_read_byte(0x1234), 0x77);
    ASSERT_EQ(rig.cable.log.size(), 1u);
    EXPECT_EQ(rig.cable.log[0], (Bytes{0xE0, 0x12, 0x34}));
    EXPECT_EQ(rig.bdm.codec().stats().usb_writes, 1u);
}

TEST(UsbPackets, FailedLinkTouchesNothingAndKeepsTheReply) {
    Rig rig;
    rig.bdm.codec().set_reply_word(0x4242);
    rig.bdm.codec().drop_link();
    rig.bdm.codec().bdm_put_byte(0xE0);
    rig.bdm.codec().bdm_put_byte(0);
    rig.bdm.codec().bdm_send_last_byte(0);
    rig.bdm.codec().bdm_receive_reply();
    EXPECT_TRUE(rig.cable.log.empty());
    EXPECT_EQ(rig.bdm.codec().reply_word(), 0x4242u);
}

// Every kind of lost or damaged answer, at several points of a word read: the command is
// repeated whole after the reconnection and the value is the target's, never a leftover.
TEST(UsbPackets, DamagedAnswersLeadToRecoveryAndAWholeRepeat) {
    const Fault faults[] = {Fault::drop_status, Fault::bad_status, Fault::short_reply, Fault::drop_reply,
                            Fault::silent, Fault::extra_byte};
    for (Fault fault : faults) {
        for (int at = 1; at <= 2; ++at) {
            Rig rig;
            rig.cable.check_divider = false;
            rig.cable.mem[0x0100] = 0x12;
            rig.cable.mem[0x0101] = 0x34;
            rig.bdm.codec().set_reply_word(0x9999);
            rig.cable.fault = fault;
            rig.cable.fault_at_packet = at;
            const std::uint16_t w = rig.bdm.bdc().bdm_read_word(0x0100);
            EXPECT_EQ(w, 0x1234) << static_cast<int>(fault) << " at " << at;
            if (fault != Fault::extra_byte) {
                EXPECT_GE(rig.bdm.codec().stats().recoveries, 1u) << static_cast<int>(fault);
                EXPECT_GE(rig.dialog.shown, 1);
            }
        }
    }
}

TEST(UsbPackets, TimeoutsOfASilentCableAreBounded) {
    Rig rig;
    rig.cable.check_divider = false;
    rig.cable.fault = Fault::silent;
    rig.cable.fault_at_packet = 1;
    rig.dialog.results = {ModalResult::abort};
    EXPECT_THROW(rig.bdm.bdc().bdm_read_byte(0x80), CommandException);
    EXPECT_TRUE(rig.state.abort_requested);
    // The status byte is polled for until the command's own time-out (+ 50 ms) is over, no
    // more: the first unanswered exchange ends the try.
    EXPECT_LE(rig.clock.now(), std::chrono::milliseconds(kNormalTimeoutMs + 100));
}

TEST(UsbPackets, ScriptBuildEndsWithItsExitCode) {
    Rig rig;
    ExitCodePolicy policy(45);
    rig.bdm.codec().set_policy(policy);
    rig.cable.check_divider = false;
    rig.cable.fault = Fault::bad_status;
    rig.cable.fault_at_packet = 1;
    try {
        rig.bdm.bdc().bdm_read_byte(0x80);
        FAIL() << "a failed transfer must end the script";
    } catch (const TransferFailed& e) {
        EXPECT_EQ(e.exit_code(), 45);
    }
}

TEST(UsbPackets, ACommandThatNeverGoesThroughEndsInsteadOfLoopingForEver) {
    Rig rig;
    rig.cable.check_divider = false;
    // Every reconnection works, but the cable's status bytes are always wrong.
    struct AlwaysConnects final : TransferFailurePolicy {
        explicit AlwaysConnects(Hcs08PacketCodec& codec) : codec(codec) {}
        void link_down(Hcs08Relink&) override { codec.rearm_transport(); }
        Hcs08PacketCodec& codec;
    } policy(rig.bdm.codec());
    rig.bdm.codec().set_policy(policy);
    // A cable whose every status byte is wrong.
    struct Bad final : UsbCableLink {
        bool write(std::span<const std::uint8_t>, std::chrono::milliseconds) override { rx = 1; return true; }
        std::size_t rx_count() override { return rx; }
        std::size_t read(std::span<std::uint8_t> b) override { b[0] = 0xED; rx = 0; return 1; }
        void purge() override { rx = 0; }
        std::uint32_t error_status() const override { return 0; }
        bool high_speed() const override { return false; }
        bool mini() const override { return false; }
        std::string device_name() const override { return {}; }
        std::size_t rx = 0;
    } bad;
    CableLink link;
    link.transport = TransportKind::usb_cable;
    link.usb = &bad;
    rig.bdm.codec().set_link(link);
    EXPECT_THROW(rig.bdm.bdc().bdm_read_byte(0x80), TransferFailed);
    EXPECT_EQ(rig.bdm.codec().stats().recoveries, 16u);
}

// ---- programmer streams ----

class FakeSession final : public varnok::test::ProgrammerSessionStub {
public:
    explicit FakeSession(testing::FakeCable& cable) : cable_(cable) {}
    std::vector<Bytes> canned;  // replies handed out first, before the cable's
    bool transact(std::uint8_t type, std::span<const std::uint8_t> stream, Bytes& reply) override {
        EXPECT_EQ(type, 0x15);
        if (!canned.empty()) {
            reply = canned.front();
            canned.erase(canned.begin());
            return true;
        }
        // The programmer runs the cable command and puts 0xEE after the reply words.
        Bytes answer = cable_.respond(Bytes(stream.begin(), stream.end()));
        if (answer.empty()) return false;
        reply.assign(answer.begin() + 1, answer.end());
        reply.push_back(answer[0]);
        return true;
    }

private:
    testing::FakeCable& cable_;
};

TEST(ProgrammerStream, RepliesEndWithTheStatusByte) {
    Rig rig;
    FakeSession session(rig.cable);
    CableLink link;
    link.transport = TransportKind::usb_programmer;
    link.programmer = &session;
    rig.bdm.codec().set_link(link);
    rig.cable.check_divider = false;
    rig.cable.mem[0x2000] = 0x5C;
    EXPECT_EQ(rig.bdm.bdc().bdm_read_byte(0x2000), 0x5C);
    EXPECT_EQ(session.timeout, std::chrono::milliseconds(1250 + 225));

    // A lone 0xEE is an empty reply: the transfer went through, a reply read fails.
    session.canned = {Bytes{0xEE}};
    rig.bdm.codec().bdm_put_byte(0xE4);
    rig.bdm.codec().bdm_send_last_byte(0);
    EXPECT_TRUE(rig.bdm.codec().link_good());
    rig.bdm.codec().bdm_receive_reply();
    EXPECT_FALSE(rig.bdm.codec().link_good());

    // Three data bytes: one whole word, then the second read fails.
    rig.bdm.codec().rearm_transport();
    session.canned = {Bytes{0x12, 0x34, 0x56, 0xEE}};
    rig.bdm.codec().bdm_send_last_byte(0xE4);
    rig.bdm.codec().bdm_receive_reply();
    EXPECT_EQ(rig.bdm.codec().reply_word(), 0x1234u);
    EXPECT_TRUE(rig.bdm.codec().link_good());
    rig.bdm.codec().bdm_receive_reply();
    EXPECT_FALSE(rig.bdm.codec().link_good());
    EXPECT_EQ(rig.bdm.codec().reply_word(), 0x1234u);
}

TEST(ProgrammerStream, IdentificationReadsTheFirmwareVersion) {
    Rig rig;
    FakeSession session(rig.cable);
    CableLink link;
    link.transport = TransportKind::usb_programmer;
    link.programmer = &session;
    rig.bdm.codec().set_link(link);
    set_power_relays(rig.bdm, false);
    rig.bdm.cable().detect_interface();
    EXPECT_EQ(rig.bdm.cable().identity().cable_version_major, 6);
    EXPECT_EQ(rig.bdm.cable().identity().cable_version_minor, 25);
    EXPECT_EQ(rig.bdm.cable().identity().cable_version_text, "625");
    EXPECT_TRUE(rig.has_line("VORTRA PRO detected - Flash Version 6.25"));
    EXPECT_EQ(rig.count(0x07, 48), 1);
}

// ---- batching ----

TEST(Batching, RepliesAndWaitsSendWhatIsQueued) {
    Rig rig;
    rig.cable.check_divider = false;
    rig.bdm.codec().set_batching(true);
    for (int i = 0; i < 10; ++i) rig.bdm.bdc().bdm_write_byte(static_cast<std::uint16_t>(0x100 + i), static_cast<std::uint8_t>(i));
    EXPECT_EQ(rig.bdm.codec().stats().usb_writes, 0u);  // nothing needed an answer yet
    EXPECT_EQ(rig.bdm.bdc().bdm_read_byte(0x109), 9);  // the read sees the writes before it
    EXPECT_EQ(rig.bdm.codec().stats().usb_writes, 1u);
    EXPECT_EQ(rig.bdm.codec().stats().usb_packets, 11u);
    rig.bdm.bdc().bdm_write_byte(0x200, 0x42);
    rig.bdm.codec().delay_ms(5);  // a wait comes after the commands before it
    EXPECT_EQ(rig.cable.mem[0x200], 0x42);
}

TEST(Batching, TransfersStayWithinThePacketAndByteLimits) {
    Rig rig;
    rig.cable.check_divider = false;
    rig.bdm.codec().set_batching(true);
    for (int i = 0; i < 600; ++i) rig.bdm.bdc().bdm_write_byte(static_cast<std::uint16_t>(0x100 + i), 1);
    rig.bdm.codec().bdm_flush_packets();
    // 600 packets of 8 bytes: 187 fit in 1500 bytes.
    EXPECT_EQ(rig.bdm.codec().stats().usb_packets, 600u);
    EXPECT_EQ(rig.bdm.codec().stats().usb_writes, 4u);
    Rig one;
    one.cable.check_divider = false;
    one.bdm.codec().set_batching(true);
    for (int i = 0; i < 300; ++i) one.bdm.codec().bdm_send_last_byte(BdcCommand::TRACE1), one.bdm.codec().bdm_check_transfer();
    one.bdm.codec().bdm_flush_packets();
    EXPECT_EQ(one.bdm.codec().stats().usb_writes, 2u);  // 254 + 46 one-byte packets
}

TEST(Batching, PacketsLostWithAFailedTransferAreSentAgain) {
    Rig rig;
    rig.cable.check_divider = false;
    rig.bdm.codec().set_batching(true);
    rig.bdm.bdc().bdm_write_byte(0x100, 1);
    rig.bdm.bdc().bdm_write_byte(0x101, 2);
    // The batch and the read go out together; the second write's status byte is lost.
    rig.cable.fault = Fault::drop_reply;
    rig.cable.fault_at_packet = 2;
    rig.cable.mem[0x180] = 0x33;
    EXPECT_EQ(rig.bdm.bdc().bdm_read_byte(0x180), 0x33);
    EXPECT_EQ(rig.cable.mem[0x100], 1);
    EXPECT_EQ(rig.cable.mem[0x101], 2);
    EXPECT_GE(rig.bdm.codec().stats().recoveries, 1u);
}

} // namespace
} // namespace varnok::hcs08::bdm
