// The firmware update window offscreen over an update whose cable does not answer: it asks
// first, Yes shows the failure with its step and the retry question, No closes it.
#include <QApplication>
#include <QLabel>
#include <QPushButton>
#include <QTimer>

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>

#include "probe/interface/ui/firmware_update_window.h"
#include "testing/temp_dir.h"

namespace varnok {
namespace {

// A cable with a failed link that replies 0xFFFF to every request, which drives the update into
// its failure path. It counts two calls for the test: the last byte of a command, and the
// detection of the interface.
class DeadCable final : public FirmwareCable {
public:
    void put_byte(std::uint8_t) override {}
    void put_last_byte(std::uint8_t, std::uint32_t) override { ++commands; }
    std::uint16_t receive_reply() override { return 0xFFFF; }
    bool link_failed() const override { return true; }
    void set_link_counts(std::uint16_t, std::uint16_t) override {}
    void set_wake_data(std::uint8_t) override {}
    void detect_interface() override { ++detects; }
    void write_word(std::uint16_t, std::uint16_t) override {}
    bool high_speed() const override { return false; }
    int commands = 0;
    int detects = 0;
};

TEST(FirmwareUpdateWindow, AsksRunsShowsTheFailureAndCloses) {
    const test::TempDir dir;
    const std::filesystem::path folder = dir.path();
    // The stream is a temporary, so the file is flushed and closed at the end of this statement,
    // before the update looks for it. Its version 4.09 is above the 4.08 of the request, so there
    // is something to offer.
    std::ofstream(folder / "USBORVANEENS.409")
        << write_firmware_image("USBORVANEENS", "4.09", 0x0F8000, std::vector<std::uint8_t>(64, 0x12));
    VirtualClock clock;
    DeadCable cable;
    ui::FirmwareUpdateWindow window;
    FirmwareUpdate update(cable, &window, FirmwareUpdate::Setup{{folder}, &clock, {}});
    bool asked = false, failed_shown = false;
    // The check below does not return while the window waits for an answer, so the clicks have to
    // come from inside its event processing. The zero timer is queued before the call for that
    // reason.
    QTimer::singleShot(0, [&] {
        asked = window.isVisible() && window.yes_button()->isVisible() && cable.commands == 0;
        EXPECT_EQ(window.current_label()->text().toStdString(), "4.08");
        EXPECT_EQ(window.update_label()->text().toStdString(), "4.09");
        // The checks that follow rely on this click having run the update to its failure before it
        // returns.
        window.yes_button()->click();
        failed_shown = window.isVisible();
        EXPECT_EQ(window.detected_label()->text().toStdString(), "Firmware update failed. Retry?");
        EXPECT_EQ(window.step_label()->text().toStdString(), "Error. Check Port, Power, and Connections.");
        EXPECT_TRUE(window.no_button()->isVisible());
        window.no_button()->click();
    });
    // Comes back after the No click. Both flags start false, so they also prove that the timer
    // callback ran.
    update.check_interface_firmware(FirmwareCheckRequest{"USBORVANEENS.???", "4.08", 408, TransportKind::usb_cable});
    EXPECT_TRUE(asked) << "nothing was sent before Yes";
    EXPECT_TRUE(failed_shown);
    EXPECT_FALSE(window.isVisible());
    EXPECT_GT(cable.detects, 0) << "the failure sends the cable back to its boot firmware";
}

}  // namespace
}  // namespace varnok

int main(int argc, char** argv) {
    // Qt needs the application object before the first widget is constructed, so it is made before
    // the tests run.
    QApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
