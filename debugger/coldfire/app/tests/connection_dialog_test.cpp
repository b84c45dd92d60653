// BrevikCFW as main() builds it, in the test's own process: the connection dialog comes up at
// the start (SHOWDIALOG=1) in the V1 build's own form, and what the user picks there with the
// mouse and the keyboard reaches the target layer and the desktop file the next start reads.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTest>
#include <QTimer>

#include <cstdlib>
#include <fstream>
#include <functional>
#include <memory>
#include <sstream>

#include "platform/ini_file.h"
#include "probe/coldfire/cfv1_parts.h"
#include "probe/interface/ui/connection_dialog.h"
#include "in_process_debugger.h"
#include "program_support.h"
#include "session/coldfire/command_set.h"
#include "session/coldfire/v234_command_set.h"

namespace varnok::cfapp {
namespace {

// What the dialog showed when it came up.
struct Seen {
    bool shown = false;
    int interface_count = 0, speed_index = -1, io_delay = -1;
    std::string interface_text, cpu;
    bool reset_delay_ticked = false;
    int reset_delay = -1;
    bool unsecure = false, trim = false, power = false, hotsync = false, io_delay_enabled = false;
};

// Notes what the dialog shows once it is up, lets `choose` work its controls, presses Connect.
void answer_dialog(Seen& seen, std::function<void(ConnectionDialog&)> choose) {
    QTimer::singleShot(10, [&seen, choose] {
        auto* d = qobject_cast<ConnectionDialog*>(QApplication::activeModalWidget());
        if (!d) {
            answer_dialog(seen, choose);
            return;
        }
        seen.shown = true;
        seen.interface_count = d->interface_box()->count();
        seen.interface_text = d->interface_box()->currentText().toStdString();
        seen.cpu = d->cpu_label()->text().toStdString();
        seen.speed_index = d->speed_box()->currentIndex();
        seen.io_delay = d->io_delay_field()->value();
        seen.io_delay_enabled = d->io_delay_field()->isEnabled();
        seen.unsecure = d->unsecure_box()->isVisibleTo(d);
        seen.trim = d->trim_group()->isVisibleTo(d);
        seen.power = d->power_group()->isVisibleTo(d);
        seen.hotsync = d->hotsync_button()->isVisibleTo(d);
        seen.reset_delay_ticked = d->reset_delay_box()->isChecked();
        seen.reset_delay = d->reset_delay_field()->value();
        choose(*d);
        QTest::mouseClick(d->connect_button(), Qt::LeftButton);
    });
}

// A first start makes the desktop file (one written from scratch is no desktop the program
// accepts); then the keys are set in it.
void seed_desktop(bool v234, const fs::path& dir, const std::vector<std::pair<std::string, std::string>>& keys) {
    {
        // The shipped desktop does not ask for the dialog at the start.
        Debugger debugger(v234, dir);
        ASSERT_TRUE(debugger.started()) << debugger.output();
    }
    IniFile ini = IniFile::load(dir / "cfg" / "cfzsetup.dsk");
    for (const auto& [key, value] : keys) ini.write_string("STARTUP", key, value);
    std::string error;
    ASSERT_TRUE(ini.save(&error)) << error;
}

// Three steps down the speed list, by keys.
void pick_speed(ConnectionDialog& d) {
    d.speed_box()->setFocus();
    for (int i = 0; i < 3; ++i) QTest::keyClick(d.speed_box(), Qt::Key_Down);
}

TEST(BrevikCfwConnectionDialog, TheV1FormsChoicesReachTheLayerAndTheNextStart) {
    e2e::ProgramFolder dir;
    fs::create_directories(dir.path() / "cfg");
    const fs::path desktop = dir.path() / "cfg" / "cfzsetup.dsk";
    // Item 0 of this build's list is the USB cable.
    seed_desktop(false, dir.path(), {{"SHOWDIALOG", "1"}, {"INTERFACE_SELECTION", "0"}, {"IO_DELAY_CNT", "9"},
                                   {"CHECK_AND_FIX_IF_SECURE_ENABLE_FLAG", "0"}});
    {
        Seen seen;
        answer_dialog(seen, [](ConnectionDialog& d) {
            pick_speed(d);
            // On the tick box itself (the boxes are as wide as the dialog).
            QTest::mouseClick(d.unsecure_box(), Qt::LeftButton, {}, QPoint(6, d.unsecure_box()->height() / 2));
            QTest::mouseClick(d.trim_box(), Qt::LeftButton, {}, QPoint(6, d.trim_box()->height() / 2));
            d.trim_field()->selectAll();
            QTest::keyClicks(d.trim_field(), "36000");
        });
        Debugger debugger(false, dir.path());
        ASSERT_TRUE(debugger.started()) << debugger.output();
        ASSERT_TRUE(seen.shown);
        EXPECT_EQ(seen.interface_count, 4);
        EXPECT_EQ(seen.interface_text, "USB HCS08/HCS12/CFV1 Orvane - USB Port");
        EXPECT_EQ(seen.cpu, "ColdFire Processor - Autodetect");
        EXPECT_EQ(seen.speed_index, 2);
        EXPECT_EQ(seen.io_delay, 9);
        EXPECT_TRUE(seen.unsecure);
        EXPECT_TRUE(seen.trim);
        EXPECT_TRUE(seen.power);
        EXPECT_TRUE(seen.hotsync);
        coldfire::Cfv1Probe& layer = cfv1_commands(debugger.target())->layer();
        EXPECT_TRUE(layer.parts().connection().erase_allowed());
        EXPECT_DOUBLE_EQ(layer.extension().cfv1_trim_reference_frequency(), 36000.0);
    }
    const IniFile desk = IniFile::load(desktop);
    EXPECT_EQ(desk.read_int("STARTUP", "interface_selection", -1), 0);
    EXPECT_EQ(desk.read_int("STARTUP", "PCI_DELAY", -1), 5);
    EXPECT_EQ(desk.read_int("STARTUP", "check_and_fix_if_secure_enable_flag", -1), 1);
    EXPECT_EQ(desk.read_int("STARTUP", "trim_reference_target_newvalue", -1), 3600000);
    EXPECT_EQ(desk.read_int("STARTUP", "trim_reference_target_override", -1), 1);
    {
        Seen seen;
        answer_dialog(seen, [](ConnectionDialog&) {});
        Debugger debugger(false, dir.path());
        ASSERT_TRUE(debugger.started()) << debugger.output();
        EXPECT_EQ(seen.speed_index, 5);
        EXPECT_TRUE(cfv1_commands(debugger.target())->layer().parts().connection().erase_allowed());
        EXPECT_DOUBLE_EQ(cfv1_commands(debugger.target())->layer().extension().cfv1_trim_reference_frequency(), 36000.0);
    }
}

// The reset delay the layer of either build uses now.
std::uint32_t reset_delay_in_use(bool v234, Debugger& debugger) {
    if (v234) return app::cfv234_commands(debugger.target())->layer().extension().reset_delay_ms();
    return cfv1_commands(debugger.target())->layer().extension().reset_delay_ms();
}

class ResetDelayThroughTheDialog : public ::testing::TestWithParam<bool> {};

// Ticking "Delay after Reset ..." and typing 150: the layer uses it at once, the desktop keeps
// it, and the next start shows it ticked.
TEST_P(ResetDelayThroughTheDialog, IsUsedAtOnceAndKeptForTheNextStart) {
    const bool v234 = GetParam();
    test::TempDir dir;
    fs::create_directories(dir.path() / "cfg");
    seed_desktop(v234, dir.path(), {{"SHOWDIALOG", "1"}});
    {
        Seen seen;
        answer_dialog(seen, [](ConnectionDialog& d) {
            QCheckBox* box = d.reset_delay_box();
            QTest::mouseClick(box, Qt::LeftButton, {}, QPoint(6, box->height() / 2));
            d.reset_delay_field()->setFocus();
            d.reset_delay_field()->selectAll();
            QTest::keyClicks(d.reset_delay_field(), "150");
        });
        Debugger debugger(v234, dir.path());
        ASSERT_TRUE(debugger.started()) << debugger.output();
        ASSERT_TRUE(seen.shown);
        EXPECT_FALSE(seen.reset_delay_ticked);
        EXPECT_EQ(reset_delay_in_use(v234, debugger), 150u);
    }
    EXPECT_EQ(IniFile::load(dir.path() / "cfg" / "cfzsetup.dsk").read_int("STARTUP", "RESET_DELAY", -1), 150);
    Seen seen;
    answer_dialog(seen, [](ConnectionDialog&) {});
    Debugger debugger(v234, dir.path());
    ASSERT_TRUE(debugger.started()) << debugger.output();
    EXPECT_TRUE(seen.reset_delay_ticked);
    EXPECT_EQ(seen.reset_delay, 150);
    EXPECT_EQ(reset_delay_in_use(v234, debugger), 150u);
}

// A delay the command line gives is what the dialog shows; Connect keeps it.
TEST_P(ResetDelayThroughTheDialog, FromTheCommandLineIsWhatTheDialogShowsAndKeeps) {
    const bool v234 = GetParam();
    test::TempDir dir;
    fs::create_directories(dir.path() / "cfg");
    seed_desktop(v234, dir.path(), {{"SHOWDIALOG", "1"}});
    {
        Seen seen;
        answer_dialog(seen, [](ConnectionDialog&) {});
        Debugger debugger(v234, dir.path(), false, {}, {}, {"RESET_DELAY", "500"});
        ASSERT_TRUE(debugger.started()) << debugger.output();
        ASSERT_TRUE(seen.shown);
        EXPECT_TRUE(seen.reset_delay_ticked);
        EXPECT_EQ(seen.reset_delay, 500);
        EXPECT_EQ(reset_delay_in_use(v234, debugger), 500u);
    }
    EXPECT_EQ(IniFile::load(dir.path() / "cfg" / "cfzsetup.dsk").read_int("STARTUP", "RESET_DELAY", -1), 500);
}

INSTANTIATE_TEST_SUITE_P(Builds, ResetDelayThroughTheDialog, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool>& info) { return info.param ? "V234" : "V1"; });

}  // namespace
}  // namespace varnok::cfapp
