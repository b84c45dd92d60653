// The remote control's form offscreen: SYNCH ... SHOW shows it, its own timers take a
// request and answer it, the log fills and Clear empties it.
#include <QApplication>
#include <QListWidget>
#include <QPushButton>
#include <QTest>

#include "session/remote/ui/udp_form.h"
#include "session_fixture.h"

namespace varnok::hcs08::testing {
namespace {

class UdpFormTest : public Hcs08Fixture {
protected:
    UdpFormTest() : form(loop, posix_udp_provider(), RemoteControlSettings{}, [] { return false; }) {
        ui.remote = &form.remote();
    }
    ui::UdpRemoteForm form;
};

TEST_F(UdpFormTest, ShowsTheDatagramsItAnswersAndClearsItsLog) {
    auto peer = posix_udp_provider().bind(0, "127.0.0.1");
    ASSERT_TRUE(peer);
    auto probe = posix_udp_provider().bind(0, "127.0.0.1");
    ASSERT_TRUE(probe);
    const std::uint16_t port = probe.device->local_port();
    probe.device.reset();
    EXPECT_EQ(run_line("SYNCH " + std::to_string(port) + " SHOW"), std::vector<std::string>{});
    EXPECT_TRUE(form.isVisible());
    EXPECT_EQ(form.remote().settings().listen_address, "127.0.0.1");

    // 0100 NOP; 0101 BRA 0100
    target.load(0x100, {0x9D, 0x20, 0xFD});
    const std::uint16_t me = peer.device->local_port();
    const std::vector<std::uint8_t> request = {0, 1, static_cast<std::uint8_t>(me), static_cast<std::uint8_t>(me >> 8),
                                               0x10, 0x02, 'M', 'T'};
    ASSERT_TRUE(peer.device->send_to({"127.0.0.1", port}, request));
    UdpDatagram reply;
    // The form's receive timer answers; the bound (a minute) is only reached by a hang.
    for (int i = 0; i < 3000 && reply.status != UdpReceiveStatus::datagram; ++i) {
        QTest::qWait(20);
        reply = peer.device->receive_from(64, std::chrono::milliseconds(0));
    }
    ASSERT_EQ(reply.status, UdpReceiveStatus::datagram);
    EXPECT_EQ(reply.data[6], 'A');
    // The form's request timer runs the step.
    EXPECT_TRUE(QTest::qWaitFor([&] { return target.cpu.pc == 0x101; }, 60000)) << target.cpu.pc;
    ASSERT_EQ(form.log_list()->count(), 2);
    EXPECT_TRUE(form.log_list()->item(0)->text().startsWith(QStringLiteral("Got Packet : ")));
    EXPECT_TRUE(form.log_list()->item(1)->text().startsWith(QStringLiteral("Send Buffer : ")));
    form.clear_button()->click();
    EXPECT_EQ(form.log_list()->count(), 0);
    EXPECT_TRUE(form.remote().log().empty());

    run_line("SYNCH " + std::to_string(port));
    EXPECT_FALSE(form.isVisible()) << "without SHOW the form hides";
}

}  // namespace
}  // namespace varnok::hcs08::testing

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
