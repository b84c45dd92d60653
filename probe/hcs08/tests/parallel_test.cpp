#include <gtest/gtest.h>

#include <numeric>

#include "fake_parallel.h"
#include "rig.h"

namespace varnok::hcs08::bdm {
namespace {

using testing::FakeParallelPort;
using testing::Rig;
using Bytes = std::vector<std::uint8_t>;

struct Parallel : ::testing::Test {
    Rig rig;
    FakeParallelPort port{rig.cable};
    void SetUp() override {
        rig.cable.major = 4;
        rig.cable.minor = 2;
        CableLink link;
        link.transport = TransportKind::parallel;
        link.port = &port;
        rig.bdm.codec().set_link(link);
    }
};

TEST_F(Parallel, EncodingIsTheInverseOfTheDecodeTable) {
    rig.cable.check_divider = false;
    for (unsigned v = 0; v < 256; v += 17) {
        rig.cable.mem[0x90] = static_cast<std::uint8_t>(v);
        EXPECT_EQ(rig.bdm.bdc().bdm_read_byte(0x90), v);
    }
}

TEST_F(Parallel, ConnectsAndMovesBlocksThroughHX) {
    ASSERT_TRUE(rig.bdm.connection().init_interface_after_open());
    EXPECT_TRUE(rig.has_line("BDM ORVANE detected - Flash Version 4.02"));
    EXPECT_TRUE(rig.bdm.codec().slow_handshake());
    rig.cable.h = 0x12;
    rig.cable.x = 0x34;
    Bytes data(201);  // odd, two full chunks and a remainder on a class-4 cable
    std::iota(data.begin(), data.end(), std::uint8_t{3});
    rig.bdm.bdc().bdm_write_block(0x0300, data);
    for (std::size_t i = 0; i < data.size(); ++i) ASSERT_EQ(rig.cable.mem[0x300 + i], data[i]) << i;
    Bytes back(201);
    rig.bdm.bdc().bdm_read_block(0x0300, back);
    EXPECT_EQ(back, data);
    EXPECT_EQ(rig.cable.h, 0x12);  // H:X given back
    EXPECT_EQ(rig.cable.x, 0x34);
}

TEST_F(Parallel, ADeadCableFailsWithinTheHandshakeBudget) {
    port.dead = true;
    rig.dialog.results = {ModalResult::abort};
    EXPECT_THROW(rig.bdm.bdc().bdm_read_byte(0x80), CommandException);
    // 16,383 polls without pause, then about 4,900 with 10 us pauses: about 50 ms.
    EXPECT_GE(rig.clock.now(), std::chrono::milliseconds(45));
    EXPECT_LE(rig.clock.now(), std::chrono::milliseconds(60));
    EXPECT_EQ(rig.bdm.codec().stats().recoveries, 1u);
}

TEST_F(Parallel, RegisterAddressesBelow65AreNeverTouched) {
    rig.bdm.codec().lpt_write(0x40, 0x55);
    EXPECT_EQ(rig.bdm.codec().lpt_read(0x40), 0);
    EXPECT_EQ(rig.bdm.codec().lpt_read(0x378 + 2), 7);
}

// Batched USB packets lost with a failed transfer belong to the USB cable: when the user
// reconnects on a parallel port instead, they are reported as lost, never sent to it.
TEST(ParallelAfterUsb, LostUsbPacketsAreReportedWhenTheReconnectionLandsOnAParallelPort) {
    Rig rig;
    rig.cable.check_divider = false;
    FakeParallelPort port{rig.cable};
    class ToParallel final : public PortOpener {
    public:
        explicit ToParallel(FakeParallelPort& port) : port_(port) {}
        bool open_port_number(int, CableLink& link) override {
            link = {};
            link.transport = TransportKind::parallel;
            link.port = &port_;
            return true;
        }

    private:
        FakeParallelPort& port_;
    } opener{port};
    ReconnectPolicy policy{rig.state, rig.dialog, opener};
    rig.bdm.codec().set_policy(policy);
    rig.bdm.codec().set_batching(true);
    rig.bdm.bdc().bdm_write_byte(0x100, 1);
    rig.bdm.bdc().bdm_write_byte(0x101, 2);
    // The batch and the read go out together; the first status byte is bad, so the cable's
    // answers to both writes count as lost.
    rig.cable.fault = testing::Fault::bad_status;
    rig.cable.fault_at_packet = 1;
    rig.cable.mem[0x180] = 0x33;
    EXPECT_EQ(rig.bdm.bdc().bdm_read_byte(0x180), 0x33) << "the read is repeated on the parallel port";
    EXPECT_EQ(rig.bdm.codec().interface_kind(), InterfaceKind::parallel);
    EXPECT_EQ(rig.bdm.codec().stats().recoveries, 1u);
    EXPECT_TRUE(rig.has_line("Lost contact with the cable: queued commands were not sent before the port closed."));
    EXPECT_TRUE(rig.bdm.codec().release_link()) << "nothing is left queued";
}

} // namespace
} // namespace varnok::hcs08::bdm
