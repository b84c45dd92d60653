// TolvanCFZ as a user meets it, offscreen, on a simulated part in this process, for both
// families: the desktop file remembers the algorithm and object files, the start-up timer
// chooses the module, and Erase, Program and Verify run from the tool buttons; a screenshot
// of the main window is left behind. A damaged desktop file gives the defaults and is kept
// aside, never overwritten.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QFileDialog>
#include <QInputDialog>
#include <QMessageBox>
#include <QLabel>
#include <QScreen>
#include <QSpinBox>
#include <QGroupBox>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>
#include <QTimer>

#include <deque>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>

#include "platform/clock.h"
#include "platform/ini_file.h"
#include "probe/interface/ui/connection_dialog.h"
#include "probe/coldfire/cfv1_parts.h"
#include "probe/coldfire/v234_parts.h"
#include "programmer/coldfire/cf_session.h"
#include "programmer/coldfire/ui/program_family.h"
#include "sim/coldfire/simulator.h"
#include "testing/program_folder.h"
#include "testing/temp_dir.h"
#include "testing/ui/test_application.h"

namespace varnok::programmer::coldfire::ui {
namespace {

namespace fs = std::filesystem;
using namespace programmer::ui;

using test::source_dir;

struct QtApp {
    QtApp() {
        static int argc = 1;
        static char name[] = "test";
        static char* argv[] = {name, nullptr};
        if (!qApp) app = std::make_unique<QApplication>(argc, argv);
        QApplication::setQuitOnLastWindowClosed(false);
    }
    std::unique_ptr<QApplication> app;
};

using test::ProgramFolder;

struct Part {
    explicit Part(bool v234, bool parallel = false) {
        auto config = sim::coldfire::coldfire_defaults(v234 ? sim::cable::SimulatorFamily::cfv234
                                                            : sim::cable::SimulatorFamily::cfv1);
        if (v234) config.profile = "cfv4";
        config.interfaces = {.usb = true, .usb_hs = false, .parallel = parallel, .serial_programmer = false,
                             .udp_programmer = false, .usb_programmer = false};
        sim = std::make_unique<sim::coldfire::ColdFireSimulator>(config, clock);
    }
    VirtualClock clock;
    std::unique_ptr<sim::coldfire::ColdFireSimulator> sim;
};

WindowedProgramOptions options(const ProgramFolder& dir, Part& part, bool v234, std::vector<std::string> args) {
    WindowedProgramOptions o;
    o.family = program_family(v234);
    o.arguments = std::move(args);
    o.program_path = "/opt/varnok/bin/TolvanCFZ";
    o.config_dir = dir.path() / "cfg";
    o.data_dir = source_dir() / "data";
    // Nobody answers: the file chooser is cancelled, so the remembered files are taken.
    o.headless = true;
    std::ostringstream* sink = new std::ostringstream;  // owned by the test's lifetime
    static std::vector<std::unique_ptr<std::ostringstream>> keep;
    keep.emplace_back(sink);
    o.out = sink;
    o.err = sink;
    o.clock = &part.clock;
    o.devices.port_io = &part.sim->ports();
    o.devices.ftdi = &part.sim->ftdi();
    o.devices.usb_bulk = &part.sim->usb_bulk();
    o.devices.serial = &part.sim->serial();
    o.devices.udp = &part.sim->udp();
    return o;
}

std::string status_text(WindowedProgram& p) {
    std::string t;
    for (const auto& l : p.status().lines()) t += l + "\n";
    return t;
}

// Runs the events until `done` holds; the bound (a minute) is only reached by a hang.
template <class F>
bool wait_until(F done) {
    for (int i = 0; i < 12000 && !done(); ++i) QTest::qWait(5);
    return done();
}

void click(WindowedProgram& p, int tag) { QTest::mouseClick(p.window()->button(tag), Qt::LeftButton); }

struct FamilyCase {
    bool v234;
    std::vector<std::string> args;
    const char* algorithm;
    const char* object;
    const char* screenshot;
};

// Each family in a test of its own (the test's shards run them side by side).
class ProgramAndVerifyFromTheButtons : public ::testing::TestWithParam<FamilyCase> {};

TEST_P(ProgramAndVerifyFromTheButtons, OfTolvanCFZ) {
    QtApp qt;
    const FamilyCase& c = GetParam();
    ProgramFolder dir;
    Part part(c.v234);
    const fs::path desktop = dir.path() / "cfg" / "Tolvancfz.dsk";
    // The first start makes the desktop file; the user's last session is then written in.
    {
        WindowedProgram program(options(dir, part, c.v234, c.args));
        ASSERT_FALSE(program.start()) << status_text(program);
    }
    ASSERT_TRUE(fs::exists(desktop));
    {
        IniFile desk = IniFile::load(desktop);
        desk.write_string("SAVESETTINGS", "PRGFILENAME", (source_dir() / "data" / c.algorithm).string());
        desk.write_string("SAVESETTINGS", "S19FILENAME",
                          (source_dir() / "programmer" / "coldfire" / "tests" / "fixtures" / c.object).string());
        ASSERT_TRUE(desk.save());
    }
    WindowedProgram program(options(dir, part, c.v234, c.args));
    ASSERT_FALSE(program.start()) << status_text(program);
    EXPECT_NE(program.window()->windowTitle().toStdString().find(c.v234 ? "Version 1.68" : "Version 1.01"),
              std::string::npos);
    // The start-up timer chooses the remembered module.
    ASSERT_TRUE(wait_until([&] { return status_text(program).find("Loading programming algorithm ... Done.") !=
                                        std::string::npos; }))
        << status_text(program);
    ASSERT_TRUE(program.window()->button(7)->isEnabled()) << status_text(program);
    click(program, 5);  // Erase Module
    click(program, 7);  // Program Module
    click(program, 8);  // Verify Module
    const std::string text = status_text(program);
    std::size_t at = 0;
    for (const char* line : {"Initialized.", "Module has been erased.", "Programmed.", "Verified."}) {
        at = text.find(line, at);
        ASSERT_NE(at, std::string::npos) << line << "\n" << text;
    }
    program.window()->resize(1020, 720);
    QApplication::processEvents();
    EXPECT_TRUE(test::save_screenshot(program.window()->grab().toImage(), std::string(SCREENSHOT_DIR) + "/" + c.screenshot));
    program.shutdown();
    const IniFile desk = IniFile::load(desktop);
    EXPECT_EQ(desk.read_string("SAVESETTINGS", "PRGFILENAME", ""), (source_dir() / "data" / c.algorithm).string());
}

INSTANTIATE_TEST_SUITE_P(
    Families, ProgramAndVerifyFromTheButtons,
    ::testing::Values(FamilyCase{false, {"USB1"}, "CFV1.CFP", "cfv1_demo.s19", "tolvancfz_screenshot.png"},
                      FamilyCase{true, {"V234", "USB1"}, "CFV4.CFP", "cfv4_demo.s19", "tolvancfz_v234_screenshot.png"}),
    [](const ::testing::TestParamInfo<FamilyCase>& info) { return std::string(info.param.v234 ? "V234" : "V1"); });

TEST(TolvanCFZ, ADamagedDesktopFileGivesTheDefaultsAndIsKeptAside) {
    QtApp qt;
    ProgramFolder dir;
    Part part(false);
    const fs::path desktop = dir.path() / "cfg" / "Tolvancfz.dsk";
    constexpr char kDamaged[] = "\x01\x02[MAINWIN\nMAINWIN_WIDTH=\xff\xfe\n";
    const std::string garbage = std::string(kDamaged, sizeof kDamaged - 1) + std::string(200, '\0');
    std::ofstream(desktop, std::ios::binary) << garbage;
    {
        WindowedProgram program(options(dir, part, false, {"USB1"}));
        ASSERT_FALSE(program.start()) << status_text(program);
        EXPECT_GT(program.window()->width(), 100);
    }
    // The damaged file is kept as it was; the new one is a readable desktop file.
    std::ifstream bad(dir.path() / "cfg" / "Tolvancfz.dsk.bad", std::ios::binary);
    const std::string kept((std::istreambuf_iterator<char>(bad)), std::istreambuf_iterator<char>());
    EXPECT_EQ(kept, garbage);
    const IniFile desk = IniFile::load(desktop);
    EXPECT_FALSE(desk.read_string("MAINWIN", "MAINWIN_WIDTH", "").empty());
    EXPECT_EQ(desk.read_int("STARTUP", "PORT", 0), 21);
}

// Answers the program's dialogs as a person would while it runs: Connect in the connection
// dialog, Cancel in the file chooser (the remembered file is taken), and the next typed answer
// in each input box; notes each input box's title and prompt.
class DialogAnswerer {
public:
    explicit DialogAnswerer(std::deque<std::string> typed) : typed_(std::move(typed)) {
        timer_.setInterval(10);
        QObject::connect(&timer_, &QTimer::timeout, [this] { poll(); });
        timer_.start();
    }
    std::vector<std::pair<std::string, std::string>> boxes;  // title, prompt
    std::vector<std::string> unexpected;

private:
    void poll() {
        QWidget* w = QApplication::activeModalWidget();
        if (!w || !w->isVisible()) return;
        if (auto* c = qobject_cast<ConnectionDialog*>(w)) {
            QTest::mouseClick(c->connect_button(), Qt::LeftButton);
        } else if (auto* f = qobject_cast<QFileDialog*>(w)) {
            f->reject();
        } else if (auto* d = qobject_cast<QInputDialog*>(w); d && !typed_.empty()) {
            boxes.emplace_back(d->windowTitle().toStdString(), d->labelText().toStdString());
            auto* edit = d->findChild<QLineEdit*>();
            edit->selectAll();
            QTest::keyClicks(edit, QString::fromStdString(typed_.front()));
            typed_.pop_front();
            QTest::keyClick(edit, Qt::Key_Return);
        } else {
            unexpected.push_back(w->objectName().toStdString() + " " + w->windowTitle().toStdString());
            if (auto* dialog = qobject_cast<QDialog*>(w)) dialog->reject();
            else w->close();
        }
    }
    std::deque<std::string> typed_;
    QTimer timer_;
};

TEST(TolvanCFZ, ItsInputBoxesCarryItsOwnTitle) {
    QtApp qt;
    ProgramFolder dir;
    Part part(false);
    const fs::path desktop = dir.path() / "cfg" / "Tolvancfz.dsk";
    {
        WindowedProgram program(options(dir, part, false, {"USB1"}));
        ASSERT_FALSE(program.start()) << status_text(program);
    }
    {
        IniFile desk = IniFile::load(desktop);
        desk.write_string("SAVESETTINGS", "PRGFILENAME", (source_dir() / "data" / "CFV1.CFP").string());
        ASSERT_TRUE(desk.save());
    }
    // The file name box takes 30 characters: a short name of this run's own.
    const fs::path upload = fs::path("/tmp") / ("cfz_" + std::to_string(::getpid()) + ".s19");
    fs::remove(upload);
    DialogAnswerer user({upload.string()});
    WindowedProgramOptions o = options(dir, part, false, {"USB1"});
    o.headless = false;  // the Qt dialogs, offscreen
    WindowedProgram program(std::move(o));
    ASSERT_FALSE(program.start()) << status_text(program);
    ASSERT_TRUE(wait_until([&] {
        return status_text(program).find("Loading programming algorithm ... Done.") != std::string::npos;
    })) << status_text(program);
    click(program, 9);  // Upload Module
    ASSERT_TRUE(wait_until([&] { return fs::exists(upload); })) << status_text(program);
    ASSERT_EQ(user.boxes.size(), 1u) << status_text(program);
    EXPECT_EQ(user.boxes[0].first, "TolvanCFZ Programmer");
    EXPECT_EQ(user.boxes[0].second, "S19 File ?");
    EXPECT_TRUE(user.unexpected.empty()) << user.unexpected.front();
    program.shutdown();
    fs::remove(upload);
}

// What the V2/V3/V4 build's connection dialog showed when it came up at a start.
struct DialogSeen {
    bool shown = false;
    std::string caption, connect, frequency_group;
    bool hotsync_visible = true, show_box_visible = true, frequency_visible = false, frequency_given = false;
    int speed_index = -1;
    int speed_count = 0;
    std::string frequency_text;
};

// The speed index the V2/V3/V4 layer resets into background mode with.
std::uint16_t layer_speed_setting(WindowedProgram& program) {
    auto& session = dynamic_cast<CfProgrammerSession&>(*program.session());
    return session.v234_probe()->parts().packets().speeds().setting;
}

// Answers the connection dialog once it is up: notes what it shows, then lets `choose` set
// the controls and presses Connect.
void answer_dialog(DialogSeen& seen, std::function<void(ConnectionDialog&)> choose) {
    QTimer::singleShot(10, [&seen, choose] {
        auto* dialog = qobject_cast<ConnectionDialog*>(QApplication::activeModalWidget());
        if (!dialog) {
            answer_dialog(seen, choose);
            return;
        }
        seen.shown = true;
        seen.caption = dialog->windowTitle().toStdString();
        seen.connect = dialog->connect_button()->text().toStdString();
        seen.hotsync_visible = dialog->hotsync_button()->isVisibleTo(dialog);
        seen.show_box_visible = dialog->show_dialog_box()->isVisibleTo(dialog);
        seen.frequency_visible = dialog->frequency_group()->isVisibleTo(dialog);
        seen.frequency_group = dialog->frequency_group()->title().toStdString();
        seen.frequency_given = dialog->frequency_given()->isChecked();
        seen.frequency_text = dialog->frequency_field()->text().toStdString();
        seen.speed_index = dialog->speed_box()->currentIndex();
        seen.speed_count = dialog->speed_box()->count();
        choose(*dialog);
        QTest::mouseClick(dialog->connect_button(), Qt::LeftButton);
    });
}

TEST(TolvanCFZ, TheV234ConnectionDialogComesUpInItsOwnFormAndItsChoiceIsKept) {
    QtApp qt;
    ProgramFolder dir;
    Part part(true);
    const fs::path desktop = dir.path() / "cfg" / "Tolvancfz.dsk";
    auto windowed = [&] {
        WindowedProgramOptions o = options(dir, part, true, {"V234"});
        o.headless = false;  // the Qt dialog, offscreen
        return o;
    };
    {
        DialogSeen seen;
        answer_dialog(seen, [](ConnectionDialog& d) {
            d.speed_box()->setCurrentIndex(5);
            QTest::mouseClick(d.frequency_given(), Qt::LeftButton);
            d.frequency_field()->clear();
            QTest::keyClicks(d.frequency_field(), "40000000x");  // only digits get in
        });
        WindowedProgram program(windowed());
        ASSERT_FALSE(program.start()) << status_text(program);
        ASSERT_TRUE(seen.shown);
        EXPECT_EQ(seen.caption, "Tolvan - Connection Manager");
        EXPECT_EQ(seen.connect, "&Connect");
        EXPECT_FALSE(seen.hotsync_visible);
        EXPECT_FALSE(seen.show_box_visible);
        EXPECT_TRUE(seen.frequency_visible);
        EXPECT_EQ(seen.frequency_group, "MCU Internal Bus Frequency (For programming)");
        EXPECT_FALSE(seen.frequency_given);
        EXPECT_EQ(seen.speed_count, 32);
        EXPECT_EQ(seen.speed_index, 2);  // the stored default
        // The frequency reaches the programming engine; the speed index the V2/V3/V4 layer.
        EXPECT_EQ(program.session()->engine().options().bus_frequency, 40000000);
        EXPECT_EQ(layer_speed_setting(program), 5);
        program.shutdown();
    }
    const IniFile desk = IniFile::load(desktop);
    EXPECT_EQ(desk.read_int("STARTUP", "PCI_DELAY", -1), 5);
    EXPECT_EQ(desk.read_int("STARTUP", "SHOWDIALOG", -1), 1);
    EXPECT_TRUE(desk.read_string("STARTUP", "USE_VORTRAPRO_RELAYS", "").empty());

    // The next start shows the kept speed; the frequency lasted one run, unless FREQ gives it.
    {
        DialogSeen seen;
        answer_dialog(seen, [](ConnectionDialog&) {});
        WindowedProgramOptions o = windowed();
        o.arguments = {"V234", "FREQ", "60000000"};
        WindowedProgram program(std::move(o));
        ASSERT_FALSE(program.start()) << status_text(program);
        ASSERT_TRUE(seen.shown);
        EXPECT_EQ(seen.speed_index, 5);
        EXPECT_TRUE(seen.frequency_given);
        EXPECT_EQ(seen.frequency_text, "60000000");
        EXPECT_EQ(program.session()->engine().options().bus_frequency, 60000000);
        EXPECT_EQ(layer_speed_setting(program), 5);
        program.shutdown();
    }
}

// What the V1 build's connection dialog showed when it came up at a start.
struct V1DialogSeen {
    bool shown = false;
    int interface_index = -1, interface_count = 0, speed_index = -1, io_delay = -1;
    std::string interface_text, cpu, port, trim_text;
    bool unsecure_visible = false, unsecure = false, trim_visible = false, trim = false, power_visible = false,
         hotsync_visible = true, io_delay_enabled = true;
};

// Notes what the dialog shows once it is up, lets `choose` work its controls, presses Connect.
void answer_v1_dialog(V1DialogSeen& seen, std::function<void(ConnectionDialog&)> choose) {
    QTimer::singleShot(10, [&seen, choose] {
        auto* d = qobject_cast<ConnectionDialog*>(QApplication::activeModalWidget());
        if (!d) {
            answer_v1_dialog(seen, choose);
            return;
        }
        seen.shown = true;
        seen.interface_index = d->interface_box()->currentIndex();
        seen.interface_count = d->interface_box()->count();
        seen.interface_text = d->interface_box()->currentText().toStdString();
        seen.cpu = d->cpu_label()->text().toStdString();
        seen.port = d->port_box()->currentText().toStdString();
        seen.speed_index = d->speed_box()->currentIndex();
        seen.io_delay = d->io_delay_field()->value();
        seen.io_delay_enabled = d->io_delay_field()->isEnabled();
        seen.unsecure_visible = d->unsecure_box()->isVisibleTo(d);
        seen.unsecure = d->unsecure_box()->isChecked();
        seen.trim_visible = d->trim_group()->isVisibleTo(d);
        seen.trim = d->trim_box()->isChecked();
        seen.trim_text = d->trim_field()->text().toStdString();
        seen.power_visible = d->power_group()->isVisibleTo(d);
        seen.hotsync_visible = d->hotsync_button()->isVisibleTo(d);
        choose(*d);
        QTest::mouseClick(d->connect_button(), Qt::LeftButton);
    });
}

// Sets keys of the desktop file a first start made (a file written from scratch is no
// desktop the program accepts).
void set_desktop_keys(const fs::path& desktop, const std::vector<std::pair<std::string, std::string>>& keys) {
    IniFile ini = IniFile::load(desktop);
    for (const auto& [key, value] : keys) ini.write_string("STARTUP", key, value);
    std::string error;
    ASSERT_TRUE(ini.save(&error)) << error;
}

// The V1 layer the programmer connects through.
cf::Cfv1Parts& v1_layer(WindowedProgram& program) {
    auto& session = dynamic_cast<CfProgrammerSession&>(*program.session());
    return session.v1_probe()->parts();
}

// The V1 build's own form: the USB cable is item 0 (a stored 0 is the USB cable, not a
// parallel port), the ColdFire CPU line, the unsecure box and trim group; the speed, the
// unsecure box and the trim reference chosen there reach the V1 layer and the next start. The
// blank part reads as secured: it is reached only because the box is ticked.
TEST(TolvanCFZ, TheV1ConnectionDialogIsTheV1FormAndItsChoicesReachTheLayerAndTheNextStart) {
    QtApp qt;
    ProgramFolder dir;
    Part part(false);
    const fs::path desktop = dir.path() / "cfg" / "Tolvancfz.dsk";
    auto windowed = [&] {
        WindowedProgramOptions o = options(dir, part, false, {});
        o.headless = false;  // the Qt dialog, offscreen
        return o;
    };
    {
        V1DialogSeen seen;
        answer_v1_dialog(seen, [](ConnectionDialog&) {});
        WindowedProgram program(windowed());
        ASSERT_FALSE(program.start()) << status_text(program);
        program.shutdown();
    }
    set_desktop_keys(desktop, {{"INTERFACE_SELECTION", "0"}, {"IO_DELAY_CNT", "5000"},
                               {"CHECK_AND_FIX_IF_SECURE_ENABLE_FLAG", "0"}});
    {
        V1DialogSeen seen;
        answer_v1_dialog(seen, [](ConnectionDialog& d) {
            // Three steps down the speed list from the stored 2, by keys.
            d.speed_box()->setFocus();
            for (int i = 0; i < 3; ++i) QTest::keyClick(d.speed_box(), Qt::Key_Down);
            // On the tick box itself (the boxes are as wide as the dialog).
            QTest::mouseClick(d.unsecure_box(), Qt::LeftButton, {}, QPoint(6, d.unsecure_box()->height() / 2));
            QTest::mouseClick(d.trim_box(), Qt::LeftButton, {}, QPoint(6, d.trim_box()->height() / 2));
            d.trim_field()->selectAll();
            QTest::keyClicks(d.trim_field(), "35000.5");
        });
        WindowedProgram program(windowed());
        ASSERT_FALSE(program.start()) << status_text(program);
        ASSERT_TRUE(seen.shown);
        EXPECT_EQ(seen.interface_count, 4);
        EXPECT_EQ(seen.interface_index, 0);
        EXPECT_EQ(seen.interface_text, "USB HCS08/HCS12/CFV1 Orvane - USB Port");
        EXPECT_EQ(seen.port.rfind("USB1", 0), 0u) << seen.port;
        EXPECT_EQ(seen.cpu, "ColdFire Processor - Autodetect");
        EXPECT_EQ(seen.speed_index, 2);
        EXPECT_EQ(seen.io_delay, 4096);       // a stored 5000 is taken as 4096
        EXPECT_FALSE(seen.io_delay_enabled);  // the divider field serves the parallel cable
        EXPECT_TRUE(seen.unsecure_visible);
        EXPECT_FALSE(seen.unsecure);
        EXPECT_TRUE(seen.trim_visible);
        EXPECT_FALSE(seen.trim);
        EXPECT_EQ(seen.trim_text, "31250.00");
        EXPECT_TRUE(seen.power_visible);
        EXPECT_FALSE(seen.hotsync_visible);
        // What was chosen is what the V1 layer works with.
        cf::Cfv1Parts& layer = v1_layer(program);
        EXPECT_TRUE(layer.connection().erase_allowed());
        EXPECT_TRUE(layer.trim().trim_reference_override());
        EXPECT_DOUBLE_EQ(layer.trim().trim_reference_hz(), 35000.5);
        EXPECT_DOUBLE_EQ(layer.trim().cfv1_trim_reference_frequency(), 35000.5);
        program.shutdown();
    }
    const IniFile desk = IniFile::load(desktop);
    EXPECT_EQ(desk.read_int("STARTUP", "interface_selection", -1), 0);
    EXPECT_EQ(desk.read_int("STARTUP", "PCI_DELAY", -1), 5);
    EXPECT_EQ(desk.read_int("STARTUP", "check_and_fix_if_secure_enable_flag", -1), 1);
    EXPECT_EQ(desk.read_int("STARTUP", "trim_reference_target_newvalue", -1), 3500050);
    EXPECT_EQ(desk.read_int("STARTUP", "trim_reference_target_override", -1), 1);
    EXPECT_TRUE(desk.read_string("STARTUP12", "show_hstep_assembly_details", "").empty());
    {
        V1DialogSeen seen;
        answer_v1_dialog(seen, [](ConnectionDialog&) {});
        WindowedProgram program(windowed());
        ASSERT_FALSE(program.start()) << status_text(program);
        ASSERT_TRUE(seen.shown);
        EXPECT_EQ(seen.interface_index, 0);
        EXPECT_EQ(seen.speed_index, 5);
        EXPECT_TRUE(seen.unsecure);
        EXPECT_TRUE(seen.trim);
        EXPECT_EQ(seen.trim_text, "35000.50");
        EXPECT_TRUE(v1_layer(program).connection().erase_allowed());
        program.shutdown();
    }
}

// The V2/V3/V4 form lists the parallel cable as item 0: the wait states typed there reach the
// V2/V3/V4 layer and the next start; the V1-only controls and the power group stay hidden.
TEST(TolvanCFZ, TheV234WaitStatesTypedInTheDialogReachTheLayerAndTheNextStart) {
    QtApp qt;
    ProgramFolder dir;
    Part part(true, /*parallel=*/true);
    const fs::path desktop = dir.path() / "cfg" / "Tolvancfz.dsk";
    auto windowed = [&] {
        WindowedProgramOptions o = options(dir, part, true, {"V234"});
        o.headless = false;
        return o;
    };
    {
        DialogSeen first;
        answer_dialog(first, [](ConnectionDialog&) {});
        WindowedProgram program(windowed());
        ASSERT_FALSE(program.start()) << status_text(program);
        program.shutdown();
    }
    set_desktop_keys(desktop, {{"INTERFACE_SELECTION", "0"}, {"PORT", "1"}});
    struct {
        bool shown = false, io_delay_enabled = false, speed_enabled = true, unsecure = true, trim = true, power = true;
        std::string interface_text, cpu, port;
    } seen;
    std::function<void()> answer = [&] {
        auto* d = qobject_cast<ConnectionDialog*>(QApplication::activeModalWidget());
        if (!d) {
            QTimer::singleShot(10, answer);
            return;
        }
        seen.shown = true;
        seen.interface_text = d->interface_box()->currentText().toStdString();
        seen.cpu = d->cpu_label()->text().toStdString();
        seen.port = d->port_box()->currentText().toStdString();
        seen.io_delay_enabled = d->io_delay_field()->isEnabled();
        seen.speed_enabled = d->speed_box()->isEnabled();
        seen.unsecure = d->unsecure_box()->isVisibleTo(d);
        seen.trim = d->trim_group()->isVisibleTo(d);
        seen.power = d->power_group()->isVisibleTo(d);
        d->io_delay_field()->setFocus();
        d->io_delay_field()->selectAll();
        QTest::keyClicks(d->io_delay_field(), "12");
        QTest::mouseClick(d->connect_button(), Qt::LeftButton);
    };
    QTimer::singleShot(10, answer);
    {
        WindowedProgram program(windowed());
        ASSERT_FALSE(program.start()) << status_text(program);
        ASSERT_TRUE(seen.shown);
        EXPECT_EQ(seen.interface_text, "KORDELCFLV/KORDELCF, Connected via Parallel Port or BDM Brintle");
        EXPECT_EQ(seen.port.rfind("LPT1", 0), 0u) << seen.port;
        EXPECT_EQ(seen.cpu, "ColdFire Processor - Autodetect");
        EXPECT_TRUE(seen.io_delay_enabled);
        EXPECT_FALSE(seen.speed_enabled);  // the parallel cable's speed is its wait states
        EXPECT_FALSE(seen.unsecure);
        EXPECT_FALSE(seen.trim);
        EXPECT_FALSE(seen.power);
        auto& session = dynamic_cast<CfProgrammerSession&>(*program.session());
        EXPECT_EQ(session.v234_probe()->parts().packets().io_delay_count(), 12);
        program.shutdown();
    }
    const IniFile desk = IniFile::load(desktop);
    EXPECT_EQ(desk.read_int("STARTUP", "IO_DELAY_CNT", -1), 12);
    EXPECT_EQ(desk.read_int("STARTUP", "interface_selection", -1), 0);
}

// The V1 build's connection dialog in its fullest form fits the smallest screen the programs
// support (1024x768) whole, with its buttons in view, and its title bar lies on the screen it
// opens on.
TEST(TolvanCFZ, TheV1ConnectionDialogFitsTheScreen) {
    QtApp qt;
    ProgramFolder dir;
    Part part(false);
    WindowedProgramOptions o = options(dir, part, false, {});
    o.headless = false;  // the Qt dialog, offscreen
    QRect frame, room;
    bool connect_in_view = false;
    V1DialogSeen seen;
    answer_v1_dialog(seen, [&](ConnectionDialog& d) {
        frame = d.frameGeometry();
        room = d.screen()->availableGeometry();
        const QRect button(d.connect_button()->mapTo(&d, QPoint(0, 0)), d.connect_button()->size());
        connect_in_view = d.connect_button()->isVisible() && d.rect().contains(button);
    });
    WindowedProgram program(std::move(o));
    ASSERT_FALSE(program.start()) << status_text(program);
    ASSERT_TRUE(seen.shown);
    EXPECT_LE(frame.width(), 1024) << frame.width() << "x" << frame.height();
    EXPECT_LE(frame.height(), 768) << frame.width() << "x" << frame.height();
    EXPECT_TRUE(room.contains(frame.topLeft())) << frame.x() << "," << frame.y() << " on " << room.width() << "x"
                                                << room.height();
    EXPECT_TRUE(connect_in_view);
    program.shutdown();
}

// Serial # with a module chosen but no serial file says what is missing instead of doing
// nothing.
TEST(TolvanCFZ, SerialNumberWithoutASerialFileSaysSo) {
    QtApp qt;
    ProgramFolder dir;
    Part part(false);
    {
        WindowedProgram program(options(dir, part, false, {"USB1"}));
        ASSERT_FALSE(program.start()) << status_text(program);
    }
    {
        IniFile desk = IniFile::load(dir.path() / "cfg" / "Tolvancfz.dsk");
        desk.write_string("SAVESETTINGS", "PRGFILENAME", (source_dir() / "data" / "CFV1.CFP").string());
        ASSERT_TRUE(desk.save());
    }
    WindowedProgram program(options(dir, part, false, {"USB1"}));
    ASSERT_FALSE(program.start()) << status_text(program);
    ASSERT_TRUE(wait_until([&] {
        return status_text(program).find("Loading programming algorithm ... Done.") != std::string::npos;
    })) << status_text(program);
    ASSERT_TRUE(wait_until([&] { return !program.state().command_running; }));
    ASSERT_TRUE(program.window()->button(30)->isEnabled()) << status_text(program);
    const std::size_t from = program.status().lines().size();
    click(program, 30);  // Serial #
    std::string after;
    for (std::size_t i = from; i < program.status().lines().size(); ++i) after += program.status().lines()[i] + "\n";
    EXPECT_NE(after.find("No serial file chosen."), std::string::npos) << status_text(program);
    program.shutdown();
}

// The Editor button with no editor running starts one, on both builds; one that cannot be
// started is said in the status window.
TEST(TolvanCFZ, TheEditorButtonStartsTheEditorWhenNoneRuns) {
    QtApp qt;
    ProgramFolder files;
    const fs::path marker = files.path() / "started";
    const fs::path editor = files.path() / "Scrivel";
    std::ofstream(editor) << "#!/bin/sh\ntouch '" << marker.string() << "'\n";
    fs::permissions(editor, fs::perms::owner_all);
    for (const bool v234 : {false, true}) {
        SCOPED_TRACE(v234 ? "V234" : "V1");
        fs::remove(marker);
        ProgramFolder dir;
        Part part(v234);
        WindowedProgramOptions o = options(dir, part, v234, v234 ? std::vector<std::string>{"V234", "USB1"}
                                                                  : std::vector<std::string>{"USB1"});
        o.editor_program = editor;
        WindowedProgram program(std::move(o));
        ASSERT_FALSE(program.start()) << status_text(program);
        ASSERT_TRUE(wait_until([&] { return !program.state().command_running; }));
        click(program, 1);  // Editor
        EXPECT_NE(status_text(program).find("Starting the editor (Scrivel) ..."), std::string::npos)
            << status_text(program);
        EXPECT_TRUE(wait_until([&] { return fs::exists(marker); }));
        program.shutdown();
    }
    ProgramFolder dir;
    Part part(false);
    WindowedProgramOptions o = options(dir, part, false, {"USB1"});
    o.editor_program = files.path() / "missing" / "Scrivel";
    WindowedProgram program(std::move(o));
    ASSERT_FALSE(program.start()) << status_text(program);
    ASSERT_TRUE(wait_until([&] { return !program.state().command_running; }));
    click(program, 1);
    EXPECT_NE(status_text(program).find("could not be started"), std::string::npos) << status_text(program);
    program.shutdown();
}

// A command marked NOT ACTIVE chosen in the pick list (double click, Enter, or its two letters
// and Enter) gets the dispatcher's answer: an empty status line, "Selected command is not
// active for this module." and the bell; nothing runs.
TEST(TolvanCFZ, AnInactiveCommandChosenInThePickListSaysSo) {
    QtApp qt;
    ProgramFolder dir;
    Part part(false);
    WindowedProgram program(options(dir, part, false, {"USB1"}));
    ASSERT_FALSE(program.start()) << status_text(program);
    ASSERT_TRUE(wait_until([&] { return !program.state().command_running; }));
    PickListWindow* pick = program.pick_list();
    QListWidget* list = pick->list();
    int pm = -1;
    for (int r = 0; r < list->count(); ++r)
        if (list->item(r)->text().startsWith("PM")) pm = r;
    ASSERT_GE(pm, 0);
    ASSERT_TRUE(list->item(pm)->text().contains("NOT ACTIVE")) << list->item(pm)->text().toStdString();
    struct Way {
        const char* name;
        std::function<void()> choose;
    };
    const Way ways[] = {
        {"double click",
         [&] {
             const QPoint at = list->visualItemRect(list->item(pm)).center();
             // A double click is a press and release, then the second press.
             QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, at);
             QTest::mouseDClick(list->viewport(), Qt::LeftButton, {}, at);
         }},
        {"Enter",
         [&] {
             list->setCurrentRow(pm);
             QTest::keyClick(list, Qt::Key_Return);
         }},
        {"PM and Enter",
         [&] {
             list->setCurrentRow(0);
             QTest::keyClicks(list, "PM");
             QTest::keyClick(list, Qt::Key_Return);
         }},
    };
    for (const Way& way : ways) {
        SCOPED_TRACE(way.name);
        const std::size_t from = program.status().lines().size();
        const int beeps = program.status_window()->beeps();
        list->setFocus();
        way.choose();
        ASSERT_TRUE(wait_until([&] { return !program.state().command_running; }));
        std::vector<std::string> after(program.status().lines().begin() + static_cast<std::ptrdiff_t>(from),
                                       program.status().lines().end());
        EXPECT_EQ(after, (std::vector<std::string>{"", "Selected command is not active for this module."}))
            << status_text(program);
        EXPECT_EQ(program.status_window()->beeps(), beeps + 1);
    }
    program.shutdown();
}

// Alt+X typed in the program's windows ends it, as File > Exit does, on both builds; the
// menus' letters still open the menus.
TEST(TolvanCFZ, AltXEndsTheProgramOnBothFamilies) {
    QtApp qt;
    for (const bool v234 : {false, true}) {
        SCOPED_TRACE(v234 ? "V234" : "V1");
        ProgramFolder dir;
        Part part(v234);
        WindowedProgram program(options(dir, part, v234, v234 ? std::vector<std::string>{"V234", "USB1"}
                                                               : std::vector<std::string>{"USB1"}));
        ASSERT_FALSE(program.start()) << status_text(program);
        ASSERT_TRUE(wait_until([&] { return !program.state().command_running; }));
        QWidget* list = program.pick_list();
        ASSERT_NE(list, nullptr);
        program.window()->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(program.window(), 60000));
        list->setFocus();
        QTest::keyClick(QApplication::focusWidget() ? QApplication::focusWidget() : program.window(), Qt::Key_X,
                        Qt::AltModifier);
        EXPECT_TRUE(wait_until([&] { return program.state().terminating(); })) << status_text(program);
        program.shutdown();
    }
}

} // namespace
} // namespace varnok::programmer::coldfire::ui
