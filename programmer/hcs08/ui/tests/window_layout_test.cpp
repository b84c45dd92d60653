// Every window and dialog of TolvanHCS08, opened the way a person opens them (in this process,
// on a simulated board), checked at the size the program gives them: the connection dialog at
// the start with the address dialogs and adapter notes it opens, then, with the module chosen,
// the main window and its pick list, configuration and status windows, the memory window and
// its modify dialog, the algorithm source, the colour dialog and the About box. A window the
// program made that no row opened fails the test too.
#include <gtest/gtest.h>

#include <QFileDialog>
#include <QInputDialog>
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
#include "programmer/hcs08/ui/program_family.h"
#include "programmer_window_rows.h"
#include "sim/cable/simulator.h"
#include "testing/temp_dir.h"
#include "testing/ui/test_application.h"

namespace varnok::programmer::hcs08::ui {
namespace {

namespace fs = std::filesystem;
using namespace programmer::ui;

struct Session {
    Session() {
        sim::cable::SimulatorConfig config;
        config.interfaces = {.usb = true, .usb_hs = false, .parallel = false, .serial_programmer = false,
                             .udp_programmer = false, .usb_programmer = false};
        board = std::make_unique<sim::cable::Simulator>(config, clock);
    }
    WindowedProgramOptions options() {
        WindowedProgramOptions o;
        o.family = program_family();
        o.program_path = "/opt/varnok/bin/TolvanHCS08";
        o.config_dir = dir.path() / "cfg";
        o.data_dir = test::source_dir() / "data";
        o.clock = &clock;
        o.devices = board->devices();
        return o;
    }
    test::TempDir dir;
    VirtualClock clock;
    std::unique_ptr<sim::cable::Simulator> board;
    std::unique_ptr<WindowedProgram> program;
    // The module is chosen: Choose Module said so.
    bool module_chosen() const {
        for (const std::string& line : program->status().lines())
            if (line.find("Done.(FCDIV=") != std::string::npos) return true;
        return false;
    }
};

// Choose Module at the start: the shipped algorithm file and its frequency.
bool choose_module(QWidget* w) {
    if (auto* files = qobject_cast<QFileDialog*>(w)) {
        files->selectFile(QString::fromStdString((test::source_dir() / "data" / "FLAT60K.S8P").string()));
        QMetaObject::invokeMethod(files, "accept");
        return true;
    }
    if (auto* box = qobject_cast<QInputDialog*>(w)) {
        box->setTextValue(QStringLiteral("1080"));
        box->accept();
        return true;
    }
    return false;
}

TEST(TolvanHcs08Windows, EveryWindowShowsWhole) {
    test::test_application("tolvanhcs08_window_layout_test");
    Session s;
    std::vector<std::string> problems = test::layout::check_modal(
        {.open =
             [&] {
                 s.program = std::make_unique<WindowedProgram>(s.options());
                 ASSERT_FALSE(s.program->start());
                 // The start-up timer runs Choose Module.
                 QTest::qWaitFor([&] { return s.module_chosen(); }, 60000);
             },
         .accept = [](QWidget* w) { return w->inherits("varnok::ConnectionDialog"); },
         .close = connect_button_click,
         .after = [](QWidget* w) { return connection_dialog_subwindows(w, "tolvanhcs08"); },
         .then = choose_module},
        "tolvanhcs08_connection");
    EXPECT_TRUE(problems.empty()) << test::layout::describe(problems);
    ASSERT_TRUE(s.program && s.module_chosen());

    // View asks for an address: the module's base, as its configuration shows it.
    const QString base = s.program->configuration()->label("Windows_Module_Base")->text().section(QLatin1Char('='), 1).trimmed();
    std::set<std::string> checked = {"varnok::ConnectionDialog"};
    problems = test::layout::check_rows(
        s, programmer_window_rows<Session>("tolvanhcs08", [](Session& t) -> WindowedProgram& { return *t.program; },
                                           base),
        checked);
    EXPECT_TRUE(problems.empty()) << test::layout::describe(problems);
    const std::vector<std::string> missing = test::layout::unchecked_windows(checked);
    EXPECT_TRUE(missing.empty()) << test::layout::describe(missing);
    s.program->window()->closing_confirmed = true;
    s.program->window()->close();
}

// CTolvanHCS08's window kept after a script that chose the module and erased it.
TEST(CTolvanHcs08Windows, TheWindowOfAScriptRunShowsWhole) {
    test::test_application("tolvanhcs08_window_layout_test");
    Session s;
    std::ofstream(s.dir.path() / "script.txt")
        << "CM " << (test::source_dir() / "data" / "FLAT60K.S8P").string() << " 1080\nEM\n";
    ScriptProgramOptions o;
    o.family = program_family();
    o.arguments = {"?", (s.dir.path() / "script.txt").string()};
    o.program_path = "/opt/varnok/bin/CTolvanHCS08";
    o.config_dir = s.dir.path();
    o.data_dir = test::source_dir() / "data";
    o.console = false;
    std::ostringstream out;
    o.out = &out;
    o.clock = &s.clock;
    o.devices = s.board->devices();
    std::set<std::string> checked;
    const std::vector<std::string> problems = script_run_windows(std::move(o), "ctolvanhcs08", checked);
    EXPECT_TRUE(problems.empty()) << test::layout::describe(problems) << out.str();
    const std::vector<std::string> missing = test::layout::unchecked_windows(checked);
    EXPECT_TRUE(missing.empty()) << test::layout::describe(missing);
}

}  // namespace
}  // namespace varnok::programmer::hcs08::ui
