// BrevikHCS08 as main() builds it, on a display (offscreen), in this process: the connection
// dialog that comes up at the start takes a person's clicks and keys, and what was chosen there
// is what the connection uses at once, what the desktop keeps at the end and what the next
// start shows.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QPushButton>
#include <QSpinBox>
#include <QTest>
#include <QTimer>

#include <filesystem>
#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include "in_process_debugger.h"
#include "platform/ini_file.h"
#include "probe/hcs08/hcs08_parts.h"
#include "probe/interface/ui/connection_dialog.h"
#include "session/hcs08/bdm_link.h"
#include "session/hcs08/command_set.h"

namespace varnok::app {
namespace {

namespace fs = std::filesystem;

// What the dialog showed when it came up.
struct Seen {
    bool shown = false;
    bool reset_delay_ticked = false;
    int reset_delay = -1;
};

// Notes what the dialog shows once it is up, lets `choose` work its controls, then clicks
// the button `press` picks.
void answer_dialog(Seen& seen, std::function<void(ConnectionDialog&)> choose,
                   std::function<QPushButton*(ConnectionDialog&)> press) {
    QTimer::singleShot(10, [&seen, choose, press] {
        auto* d = qobject_cast<ConnectionDialog*>(QApplication::activeModalWidget());
        if (!d) {
            answer_dialog(seen, choose, press);
            return;
        }
        seen.shown = true;
        seen.reset_delay_ticked = d->reset_delay_box()->isChecked();
        seen.reset_delay = d->reset_delay_field()->value();
        choose(*d);
        QTest::mouseClick(press(*d), Qt::LeftButton);
    });
}

// A first start writes the desktop; then it asks for the dialog at every start.
void seed_desktop(const fs::path& dir) {
    { Debugger first(true, false, {}, {}, true, dir); }
    IniFile ini = IniFile::load(dir / "cfg" / "BREVIKHCS08.dsk");
    ini.write_string("STARTUP", "SHOWDIALOG", "1");
    std::string error;
    ASSERT_TRUE(ini.save(&error)) << error;
}

// The delay the running program uses: the one the reset-with-delay sends and the one the
// load dialog hands the flash programmer.
struct DelayInUse {
    int connection, startup;
};
DelayInUse delay_in_use(Debugger& d) {
    auto& commands = dynamic_cast<hcs08::Hcs08CommandSet&>(d.shell().target().target_commands());
    auto& link = dynamic_cast<hcs08::Hcs08BdmLink&>(commands.link());
    return {link.bdm().parts().connection().reset_delay(), commands.startup().reset_delay_ms};
}

struct ButtonCase {
    const char* name;
    QPushButton* (*button)(ConnectionDialog&);
};
void PrintTo(const ButtonCase& c, std::ostream* os) { *os << c.name; }

class ResetDelayThroughTheDialog : public ::testing::TestWithParam<ButtonCase> {};

// Ticking "Delay after Reset ..." and typing 150 before Connect or Hotsync: the connection
// uses 150 at once, the desktop holds RESET_DELAY=150 after the session, and the next start
// shows the box ticked with 150.
TEST_P(ResetDelayThroughTheDialog, IsUsedAtOnceAndKeptForTheNextStart) {
    test::TempDir dir;
    seed_desktop(dir.path());
    {
        Seen seen;
        answer_dialog(
            seen,
            [](ConnectionDialog& d) {
                QCheckBox* box = d.reset_delay_box();
                // On the tick box itself (the row is wider than the box).
                QTest::mouseClick(box, Qt::LeftButton, {}, QPoint(6, box->height() / 2));
                QSpinBox* field = d.reset_delay_field();
                field->setFocus();
                field->selectAll();
                QTest::keyClicks(field, "150");
            },
            GetParam().button);
        Debugger d(true, false, {}, {}, true, dir.path());
        ASSERT_TRUE(seen.shown) << "no dialog at the start";
        EXPECT_FALSE(seen.reset_delay_ticked);
        const DelayInUse used = delay_in_use(d);
        EXPECT_EQ(used.connection, 150);
        EXPECT_EQ(used.startup, 150);
    }
    EXPECT_EQ(IniFile::load(dir.path() / "cfg" / "BREVIKHCS08.dsk").read_int("STARTUP", "RESET_DELAY", -1), 150);
    Seen again;
    answer_dialog(again, [](ConnectionDialog&) {}, [](ConnectionDialog& d) { return d.connect_button(); });
    Debugger d(true, false, {}, {}, true, dir.path());
    ASSERT_TRUE(again.shown);
    EXPECT_TRUE(again.reset_delay_ticked);
    EXPECT_EQ(again.reset_delay, 150);
    EXPECT_EQ(delay_in_use(d).connection, 150);
}

INSTANTIATE_TEST_SUITE_P(
    Buttons, ResetDelayThroughTheDialog,
    ::testing::Values(ButtonCase{"Connect", [](ConnectionDialog& d) { return d.connect_button(); }},
                      ButtonCase{"Hotsync", [](ConnectionDialog& d) { return d.hotsync_button(); }}),
    [](const ::testing::TestParamInfo<ButtonCase>& info) { return std::string(info.param.name); });

// A delay the command line gives (CONFIG1) is what the dialog shows; Connect keeps it.
TEST(ResetDelayFromTheCommandLine, IsWhatTheDialogShowsAndKeeps) {
    test::TempDir dir;
    seed_desktop(dir.path());
    Seen seen;
    answer_dialog(seen, [](ConnectionDialog&) {}, [](ConnectionDialog& d) { return d.connect_button(); });
    {
        Debugger d(
            true, false, {},
            [](const std::filesystem::path&, ui::ShellOptions& o) { o.arguments = {"CONFIG1", "500"}; }, true,
            dir.path());
        ASSERT_TRUE(seen.shown);
        EXPECT_TRUE(seen.reset_delay_ticked);
        EXPECT_EQ(seen.reset_delay, 500);
        EXPECT_EQ(delay_in_use(d).connection, 500);
    }
    EXPECT_EQ(IniFile::load(dir.path() / "cfg" / "BREVIKHCS08.dsk").read_int("STARTUP", "RESET_DELAY", -1), 500);
}

// The stand-alone programmer on a serial port is offered on COM1 to COM4 whether or not a
// device is there; choosing one this machine lacks (the simulated programmer is on COM1 only)
// says so beside the port box, and choosing COM1 again clears it.
TEST(SerialProgrammerPorts, AreOfferedOnCom1ToCom4AndAMissingDeviceIsNamed) {
    test::TempDir dir;
    seed_desktop(dir.path());
    std::vector<std::string> lines;
    std::string on_com3, on_com1;
    QTimer::singleShot(10, [&] {
        auto* d = qobject_cast<ConnectionDialog*>(QApplication::activeModalWidget());
        ASSERT_NE(d, nullptr);
        QComboBox* interfaces = d->interface_box();
        interfaces->setFocus();
        while (interfaces->currentText() != "Vortra PRO - Serial Port" && interfaces->currentIndex() + 1 < interfaces->count())
            QTest::keyClick(interfaces, Qt::Key_Down);
        QComboBox* ports = d->port_box();
        for (int i = 0; i < ports->count(); ++i) lines.push_back(ports->itemText(i).toStdString());
        ports->setFocus();
        QTest::keyClick(ports, Qt::Key_Down);
        QTest::keyClick(ports, Qt::Key_Down);
        on_com3 = d->port_note_label()->isVisibleTo(d) ? d->port_note_label()->text().toStdString() : "";
        QTest::keyClick(ports, Qt::Key_Home);
        on_com1 = d->port_note_label()->text().toStdString();
        QTest::mouseClick(d->connect_button(), Qt::LeftButton);
    });
    Debugger d(true, false, {}, {}, true, dir.path());
    EXPECT_EQ(lines, (std::vector<std::string>{"COM1 : Serial Port 1", "COM2 : Serial Port 2", "COM3 : Serial Port 3",
                                               "COM4 : Serial Port 4"}));
    EXPECT_NE(on_com3.find("COM3"), std::string::npos) << on_com3;
    EXPECT_NE(on_com3.find("/dev/ttyS2"), std::string::npos) << on_com3;
    EXPECT_EQ(on_com1, "");
}

}  // namespace
}  // namespace varnok::app
