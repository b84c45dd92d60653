// The packet layer over the real USB back ends (FTDI-style stream and bulk-pipe frames),
// with the fake cable behind the platform device interfaces.
#include <gtest/gtest.h>

#include <numeric>

#include "rig.h"
#include "probe/usb/usb_cable_backends.h"
#include "usb_devices.h"

namespace varnok::hcs08::bdm {
namespace {

using testing::Fault;
using testing::Rig;
using Bytes = std::vector<std::uint8_t>;

enum class Transport { ftdi, bulk };

// Puts the real USB back ends between the rig's packet layer and its fake cable, once per
// transport. The members are declared in the order they depend on each other: the devices answer
// through the rig's cable, the back ends use the devices and the rig's clock, and the link wraps
// the back ends.
class UsbChain : public ::testing::TestWithParam<Transport> {
protected:
    Rig rig;
    testing::CableUsbDevices devices{rig.cable, "VNK,USB-OV-12 : HCS08,HS-7"};
    std::unique_ptr<UsbCableBackends> usb;
    std::unique_ptr<UsbBackendsCableLink> link;

    void SetUp() override {
        const bool hs = GetParam() == Transport::bulk;
        rig.cable.hs = hs;
        usb = std::make_unique<UsbCableBackends>(devices.ftdi, devices.bulk, rig.clock);
        usb->refresh();
        // Both fake devices are listed whichever transport is tested; the FTDI cable is number 1
        // and the bulk cable number 2.
        ASSERT_EQ(usb->cable_count(), 2);
        ASSERT_TRUE(usb->open_cable(hs ? 2 : 1));
        link = std::make_unique<UsbBackendsCableLink>(*usb);
        CableLink l;
        l.transport = TransportKind::usb_cable;
        l.usb = link.get();
        rig.bdm.codec().set_link(l);
        // Reconnection opens the same cable again through the back ends.
        struct Reopen final : PortOpener {
            UsbChain& t;
            explicit Reopen(UsbChain& test) : t(test) {}
            bool open_port_number(int, CableLink& out) override {
                // Stands for plugging the cable in again. A silent cable would otherwise stay
                // silent after the reopening, and the reconnection could not succeed.
                t.rig.cable.silent_now = false;
                t.rig.cable.fault = Fault::none;
                if (!t.usb->open_cable(t.rig.cable.hs ? 2 : 1)) return false;
                out.transport = TransportKind::usb_cable;
                out.usb = t.link.get();
                return true;
            }
        };
        opener_ = std::make_unique<Reopen>(*this);
        // Replaces the rig's own policy for the codec, so that a lost link is reopened through
        // these back ends.
        policy_ = std::make_unique<ReconnectPolicy>(rig.state, rig.dialog, *opener_);
        rig.bdm.codec().set_policy(*policy_);
    }
    std::unique_ptr<PortOpener> opener_;
    std::unique_ptr<ReconnectPolicy> policy_;
};

TEST_P(UsbChain, ConnectMemoryRegistersAndRunControl) {
    ASSERT_TRUE(rig.bdm.connection().init_interface_after_open());
    EXPECT_EQ(rig.bdm.cable().high_speed_cable(), GetParam() == Transport::bulk);
    EXPECT_EQ(rig.bdm.cable().divider_base(), GetParam() == Transport::bulk ? 120000000u : 100000000u);
    EXPECT_TRUE(rig.cable.divider_ok());
    EXPECT_EQ(rig.bdm.bdc().registers().pc, 0xE000);

    // 4097 bytes are both odd and longer than one chunk, so a single transfer covers the splitting
    // on both transports. The pattern starts at 5, which is why the first word reads 0x0506.
    Bytes data(4097);
    std::iota(data.begin(), data.end(), std::uint8_t{5});
    rig.bdm.bdc().bdm_write_block(0x0400, data);
    Bytes back(4097);
    rig.bdm.bdc().bdm_read_block(0x0400, back);
    EXPECT_EQ(back, data);
    EXPECT_EQ(rig.bdm.bdc().bdm_read_word(0x0400), 0x0506);

    change_registers(rig.bdm, [](BdmRegisters& r) { r.a = 0x42; });
    rig.bdm.bdc().bdm_write_registers();
    // Overwrites the host's copy with 0, so the 0x42 found below must have come from the target.
    change_registers(rig.bdm, [](BdmRegisters& r) { r.a = 0; });
    rig.bdm.bdc().bdm_read_registers();
    EXPECT_EQ(rig.bdm.bdc().registers().a, 0x42);

    // Set before GO, so that the target halts during the wait and not only when the wait has given
    // up.
    rig.cable.halt_after_polls = 3;
    rig.bdm.run().bdm_go();
    EXPECT_TRUE(rig.bdm.run().bdm_wait_active());
}

TEST_P(UsbChain, LostAndDamagedRepliesAreRecoveredOnThisTransport) {
    ASSERT_TRUE(rig.bdm.connection().init_interface_after_open());
    for (Fault fault : {Fault::drop_status, Fault::bad_status, Fault::short_reply, Fault::drop_reply, Fault::silent}) {
        rig.cable.mem[0x0123] = 0x9A;
        // The low byte is the fault's own number, which makes the expected word differ from round
        // to round; a reply left over from the round before would not match.
        rig.cable.mem[0x0124] = static_cast<std::uint8_t>(fault);
        rig.cable.fault = fault;
        // Counted from the packets already sent, so the fault strikes near this read however many
        // packets the earlier recoveries took.
        rig.cable.fault_at_packet = static_cast<int>(rig.cable.packets) + 2;
        const auto before = rig.bdm.codec().stats().recoveries;
        EXPECT_EQ(rig.bdm.bdc().bdm_read_word(0x0123), 0x9A00 | static_cast<int>(fault));
        EXPECT_GT(rig.bdm.codec().stats().recoveries, before) << static_cast<int>(fault);
    }
}

// The trace command and the status poll that follows it share one USB write when batching is on:
// 100 steps, 100 writes. The resync is off because it would add traffic to each step.
TEST_P(UsbChain, BatchedStepsTakeOneTransferEach) {
    ASSERT_TRUE(rig.bdm.connection().init_interface_after_open());
    rig.bdm.codec().set_batching(true);
    rig.bdm.run().set_resync_after_go(false);
    const auto writes = rig.bdm.codec().stats().usb_writes;
    for (int i = 0; i < 100; ++i) {
        rig.bdm.codec().bdm_send_last_byte(BdcCommand::TRACE1);
        ASSERT_TRUE(rig.bdm.codec().bdm_check_transfer());
        ASSERT_TRUE(rig.bdm.run().bdm_wait_active());
    }
    EXPECT_EQ(rig.cable.trace_count, 100);
    EXPECT_EQ(rig.bdm.codec().stats().usb_writes - writes, 100u);
    // Only the bulk device has a batch frame to count. The FTDI stream simply carries several
    // packets in one write, so the write count above is its whole check.
    if (GetParam() == Transport::bulk) {
        ASSERT_NE(devices.bulk.last_opened, nullptr);
        EXPECT_EQ(devices.batches, 100);
    }
}

INSTANTIATE_TEST_SUITE_P(Transports, UsbChain, ::testing::Values(Transport::ftdi, Transport::bulk),
                         [](const auto& info) { return info.param == Transport::ftdi ? "Ftdi" : "Bulk"; });

} // namespace
} // namespace varnok::hcs08::bdm
