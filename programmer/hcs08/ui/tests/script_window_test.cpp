// CTolvanHCS08's window run, offscreen, on a simulated board in this process: the result
// shown in its colour, "!" and "?" keeping the window with Quit, Quit and closing ending with
// the stored code, Abort during a running command.
#include <gtest/gtest.h>

#include <QApplication>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "programmer/hcs08/ui/program_family.h"
#include "sim/cable/simulator.h"
#include "testing/temp_dir.h"

namespace varnok::programmer::hcs08::ui {

using namespace programmer::ui;
namespace {

namespace fs = std::filesystem;

using test::source_dir;

using test::TempDir;

// One application per test, made before and gone after everything that uses it.
struct QtApp {
    // QApplication keeps references to argc and argv, so they are members declared before app and
    // outlive it. The name is a writable array because argv takes char*.
    int argc = 1;
    char name[20] = "script_window_test";
    char* argv[2] = {name, nullptr};
    QApplication app{argc, argv};
};

// One script run on its own simulated board and temporary directory. The constructor only prepares
// the program, so a test can still set up timers before start_and_wait.
class WindowRun {
public:
    WindowRun(const std::string& script, std::vector<std::string> flags) {
        sim::cable::SimulatorConfig config;
        config.interfaces = {.usb = true, .usb_hs = false, .parallel = false, .serial_programmer = false,
                             .udp_programmer = false, .usb_programmer = false};
        sim_ = std::make_unique<sim::cable::Simulator>(config, clock_);
        // The stream is a temporary, closed at the end of the statement, so the script is complete
        // on disk before the program can read it.
        std::ofstream(dir_.path() / "script.txt") << script;
        ScriptProgramOptions o;
        o.family = program_family();
        o.arguments = std::move(flags);
        // The script path goes after the flags.
        o.arguments.push_back((dir_.path() / "script.txt").string());
        o.program_path = "/opt/varnok/bin/CTolvanHCS08";
        o.config_dir = dir_.path();
        o.data_dir = source_dir() / "data";
        o.console = false;
        o.out = &out_;
        o.clock = &clock_;
        o.devices = sim_->devices();
        program_ = std::make_unique<ScriptProgram>(std::move(o));
    }

    // Starts the program and runs the events until the script is over (or the program
    // ended); the bound (a minute) is only reached by a hang.
    void start_and_wait() {
        // A value here means the program ended at once, and the loop is skipped. Otherwise it
        // waits for an exit status or for a finished end, the case of a window that is kept open:
        // 12000 waits of 5 ms.
        started_ = program_->start();
        for (int i = 0; i < 12000 && !started_ && !program_->exit_status() &&
                        !(program_->end() && program_->end()->finished());
             ++i)
            QTest::qWait(5);
    }

    ScriptProgram& program() { return *program_; }
    std::optional<int> started_;
    std::string out() const { return out_.str(); }

private:
    TempDir dir_;
    VirtualClock clock_;
    std::unique_ptr<sim::cable::Simulator> sim_;
    std::ostringstream out_;
    // Declared last and so destroyed first: the program holds pointers to the clock and output
    // stream and uses the simulator's devices.
    std::unique_ptr<ScriptProgram> program_;
};

// Ends with a newline so that tests can append further commands.
const std::string kChoose = "CM " + (source_dir() / "data" / "FLAT60K.S8P").string() + " 1080\n";

TEST(ScriptWindow, TheResultAndTheQuitButton) {
    // Made before any WindowRun, since the window needs a living application.
    QtApp qt;
    struct Case {
        const char* name;
        std::string script;
        std::vector<std::string> flags;
        int code;
        // True when the window must stay open without an exit status until Quit is clicked.
        bool kept;
        const char* result;
        QColor colour;
    };
    const std::vector<Case> cases = {
        {"a failure without a keep flag ends at once", "DE 0\n", {}, 44, false, "ERROR 44 during script!",
         QColor(128, 0, 0)},
        {"\"!\" keeps the window after a failure", "DE 0\n", {"!"}, 44, true, "ERROR 44 during script!",
         QColor(128, 0, 0)},
        {"\"!\" does not keep it after success", kChoose, {"!"}, 0, false,
         "SUCCESS - All programming steps completed.", QColor(0, 0, 128)},
        {"\"?\" keeps it after success", kChoose + "EM\n", {"?"}, 0, true,
         "SUCCESS - All programming steps completed.", QColor(0, 0, 128)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        WindowRun run(c.script, c.flags);
        run.start_and_wait();
        auto* window = run.program().window();
        ASSERT_NE(window, nullptr);
        EXPECT_EQ(window->result_label()->text().toStdString(), c.result);
        EXPECT_EQ(window->result_label()->palette().color(QPalette::WindowText), c.colour);
        EXPECT_EQ(window->status_window().state_panel()->text().toStdString(), c.result);
        if (c.kept) {
            EXPECT_FALSE(run.program().exit_status());
            EXPECT_EQ(window->button()->text(), "Quit");
            QTest::mouseClick(window->button(), Qt::LeftButton);
        }
        // Checked for both kinds: a kept window has its status only after the click above, the
        // others already had it when the wait ended.
        EXPECT_EQ(run.program().exit_status(), c.code) << run.out();
    }
}

TEST(ScriptWindow, AbortStopsTheRunningCommand) {
    QtApp qt;
    // EM follows the delay only to show that the script stops; "!" keeps the window after the
    // failure so that it can be inspected.
    WindowRun run(kChoose + "DE 60000\nEM\n", {"!"});
    // Abort is pressed once the delay runs (it lets the window handle its events).
    QTimer press;
    press.setInterval(2);
    QObject::connect(&press, &QTimer::timeout, [&] {
        auto* w = run.program().window();
        // Waits for the echoed command, because an earlier click would abort the CM instead of the
        // delay.
        if (!w || run.out().find("CMD>DE 60000") == std::string::npos) return;
        // Stopped before the click, or a later tick could press the same button once it reads Quit
        // and end the program.
        press.stop();
        QTest::mouseClick(w->button(), Qt::LeftButton);
    });
    // Started before the program, as start_and_wait returns only when the script is over.
    press.start();
    run.start_and_wait();
    auto* window = run.program().window();
    ASSERT_NE(window, nullptr);
    EXPECT_NE(run.out().find("Canceled by user."), std::string::npos) << run.out();
    // The command after the aborted one was never echoed, so it did not run.
    EXPECT_EQ(run.out().find("CMD>EM"), std::string::npos) << run.out();
    EXPECT_EQ(window->button()->text(), "Quit");
    EXPECT_EQ(window->result_label()->text(), "ERROR 1 during script!");
    // Closing the kept window ends with the stored code.
    window->close();
    EXPECT_EQ(run.program().exit_status(), 1);
}

TEST(ScriptWindow, AStartUpFailureShowsInTheWindow) {
    QtApp qt;
    // The script is empty, so code 42 can only come from the start-up and not from a command.
    WindowRun run("", {"!", "FREQ"});
    run.start_and_wait();
    auto* window = run.program().window();
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(window->result_label()->text(), "ERROR 42 during script!");
    // "!" keeps the window for a start-up failure too; the code is given out only after Quit.
    EXPECT_FALSE(run.program().exit_status());
    QTest::mouseClick(window->button(), Qt::LeftButton);
    EXPECT_EQ(run.program().exit_status(), 42);
}

} // namespace
} // namespace varnok::programmer::hcs08::ui
