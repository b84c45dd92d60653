// Every window and dialog of TolvanCFZ in both builds (V1, and V2/V3/V4 as "V234" chooses),
// opened the way a person opens them (in this process, on the simulated part), checked at the
// size the program gives them: the build's own connection dialog at the start (a typed bus
// frequency in the V2/V3/V4 form) with the address dialogs it opens, then, with the module
// chosen, the main window and its pick list, configuration and status windows, the memory window
// and its modify dialog, the algorithm source, the colour dialog and the About box. A window the
// program made that no row opened fails the test too.
#include <gtest/gtest.h>

#include <QFileDialog>
#include <QGroupBox>
#include <QLineEdit>
#include <QRadioButton>
#include <QLabel>
#include <QTest>

#include <filesystem>
#include <fstream>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "connection_dialog_rows.h"
#include "programmer/coldfire/ui/program_family.h"
#include "programmer_window_rows.h"
#include "sim/coldfire/simulator.h"
#include "testing/program_folder.h"
#include "testing/temp_dir.h"
#include "testing/ui/test_application.h"

namespace varnok::programmer::coldfire::ui {
namespace {

namespace fs = std::filesystem;
using namespace programmer::ui;

struct Session {
    explicit Session(bool v234) : v234(v234) {
        auto config = sim::coldfire::coldfire_defaults(v234 ? sim::cable::SimulatorFamily::cfv234
                                                            : sim::cable::SimulatorFamily::cfv1);
        if (v234) config.profile = "cfv4";
        config.interfaces = {.usb = true, .usb_hs = false, .parallel = false, .serial_programmer = false,
                             .udp_programmer = false, .usb_programmer = false};
        part = std::make_unique<sim::coldfire::ColdFireSimulator>(config, clock);
    }
    WindowedProgramOptions options() {
        WindowedProgramOptions o;
        o.family = program_family(v234);
        if (v234) o.arguments = {"V234"};
        o.program_path = "/opt/varnok/bin/TolvanCFZ";
        o.config_dir = dir.path() / "cfg";
        o.data_dir = test::source_dir() / "data";
        o.clock = &clock;
        o.devices.port_io = &part->ports();
        o.devices.ftdi = &part->ftdi();
        o.devices.usb_bulk = &part->usb_bulk();
        o.devices.serial = &part->serial();
        o.devices.udp = &part->udp();
        return o;
    }
    bool module_chosen() const {
        for (const std::string& line : program->status().lines())
            if (line.find("Loading programming algorithm ... Done.") != std::string::npos) return true;
        return false;
    }
    const bool v234;
    test::ProgramFolder dir;
    VirtualClock clock;
    std::unique_ptr<sim::coldfire::ColdFireSimulator> part;
    std::unique_ptr<WindowedProgram> program;
};

class TolvanCfzWindows : public ::testing::TestWithParam<bool> {};

TEST_P(TolvanCfzWindows, EveryWindowShowsWhole) {
    test::test_application("tolvancfz_window_layout_test");
    const bool v234 = GetParam();
    const std::string name = v234 ? "tolvancfz_v234" : "tolvancfz";
    Session s(v234);
    const fs::path algorithm = test::source_dir() / "data" / (v234 ? "CFV4.CFP" : "CFV1.CFP");
    std::vector<std::string> problems = test::layout::check_modal(
        {.open =
             [&] {
                 s.program = std::make_unique<WindowedProgram>(s.options());
                 ASSERT_FALSE(s.program->start());
                 // The start-up timer runs Choose Module.
                 QTest::qWaitFor([&] { return s.module_chosen(); }, 60000);
             },
         .accept = [](QWidget* w) { return w->inherits("varnok::ConnectionDialog"); },
         // A bus frequency of six digits typed where the form takes one.
         .prepare =
             [](QWidget* w) {
                 auto* d = qobject_cast<ConnectionDialog*>(w);
                 if (!d->frequency_group()->isVisible() || !d->frequency_group()->isEnabled()) return;
                 d->frequency_given()->click();
                 d->frequency_field()->setText(QStringLiteral("333333"));
             },
         .close = connect_button_click,
         .after = [&](QWidget* w) { return connection_dialog_subwindows(w, name); },
         .then =
             [&](QWidget* w) {
                 auto* files = qobject_cast<QFileDialog*>(w);
                 if (!files) return false;
                 files->selectFile(QString::fromStdString(algorithm.string()));
                 QMetaObject::invokeMethod(files, "accept");
                 return true;
             }},
        name + "_connection");
    EXPECT_TRUE(problems.empty()) << test::layout::describe(problems);
    ASSERT_TRUE(s.program && s.module_chosen());

    // View asks for an address: the module's base, as its configuration shows it.
    const QString base = s.program->configuration()->label("Windows_Module_Base")->text().section(QLatin1Char('='), 1).trimmed();
    std::set<std::string> checked = {"varnok::ConnectionDialog"};
    problems = test::layout::check_rows(
        s, programmer_window_rows<Session>(name, [](Session& t) -> WindowedProgram& { return *t.program; },
                                           base),
        checked);
    EXPECT_TRUE(problems.empty()) << test::layout::describe(problems);
    const std::vector<std::string> missing = test::layout::unchecked_windows(checked);
    EXPECT_TRUE(missing.empty()) << test::layout::describe(missing);
    s.program->window()->closing_confirmed = true;
    s.program->window()->close();
}

// CTolvanCFZ's window kept after a script that chose the module and erased it.
TEST_P(TolvanCfzWindows, TheWindowOfAScriptRunShowsWhole) {
    test::test_application("tolvancfz_window_layout_test");
    const bool v234 = GetParam();
    Session s(v234);
    std::ofstream(s.dir.path() / "script.txt")
        << "CM " << (test::source_dir() / "data" / (v234 ? "CFV4.CFP" : "CFV1.CFP")).string() << "\nEM\n";
    ScriptProgramOptions o;
    o.family = program_family(v234);
    o.arguments = {"?", (s.dir.path() / "script.txt").string()};
    if (v234) o.arguments.insert(o.arguments.begin(), "V234");
    o.program_path = "/opt/varnok/bin/CTolvanCFZ";
    o.config_dir = s.dir.path() / "cfg";
    o.data_dir = test::source_dir() / "data";
    o.console = false;
    std::ostringstream out;
    o.out = &out;
    o.clock = &s.clock;
    o.devices = s.options().devices;
    std::set<std::string> checked;
    const std::vector<std::string> problems =
        script_run_windows(std::move(o), v234 ? "ctolvancfz_v234" : "ctolvancfz", checked);
    EXPECT_TRUE(problems.empty()) << test::layout::describe(problems) << out.str();
    const std::vector<std::string> missing = test::layout::unchecked_windows(checked);
    EXPECT_TRUE(missing.empty()) << test::layout::describe(missing);
}

INSTANTIATE_TEST_SUITE_P(Builds, TolvanCfzWindows, ::testing::Bool(),
                         [](const auto& info) { return info.param ? "V234" : "V1"; });

}  // namespace
}  // namespace varnok::programmer::coldfire::ui
