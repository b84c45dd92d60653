// The grapher keeping up with a full-rate serial line. A pseudo terminal is fed 115,200
// baud of data lines (11,520 characters a second, paced as a real line would be) into the
// real window offscreen; the counters are the lines parsed and the scope frames drawn per
// second, beside what the line carried. The same for the simulated DEMO board's USB serial
// port, and the bare parser's capacity.
//
//   bench_grapher --benchmark_counters_tabular=true
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QEventLoop>
#include <QTimer>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <thread>

#include "grapher/grapher_stack.h"
#include "grapher/ui/grapher_window.h"
#include "sim/demoboard/demo_board.h"
#include "test_support.h"

namespace varnok::grapher {
namespace {

using namespace std::chrono_literals;
namespace demo = sim::demoboard;

constexpr double kCharsPerSecond = 115200.0 / 10.0;
constexpr auto kRunTime = 3s;

QApplication& app() {
    static int argc = 1;
    static char name[] = "bench_grapher";
    static char* argv[] = {name, nullptr};
    static QApplication* a = [] {
        if (!std::getenv("QT_QPA_PLATFORM")) ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
        // The offscreen platform's notes about window hints would only clutter the table.
        qInstallMessageHandler([](QtMsgType, const QMessageLogContext&, const QString& text) {
            if (!text.contains(QLatin1String("propagateSizeHints"))) std::fprintf(stderr, "%s\n", qPrintable(text));
        });
        return new QApplication(argc, argv);
    }();
    return *a;
}

struct Window {
    explicit Window(demo::DemoBoard* board) : registry(dir / "registry.ini"), bus(board) {
        app();
        GrapherOptions o;
        o.prompts = &prompts;
        o.firmware_library = (dir / "libPravoline.so").string();
        o.registry = &registry;
        o.usb_locator = [this](std::string&) -> UsbBulkProvider* { return &bus; };
        stack = std::make_unique<GrapherStack>(o);
        window = std::make_unique<ui::GrapherWindow>(stack->session());
        window->show();
    }
    ~Window() { window->close(); }
    // Runs the window's event loop for `time`; the counters over that stretch.
    void run(benchmark::State& state, std::chrono::milliseconds time, std::uint64_t expected_lines) {
        const auto& lines = stack->session().lines();
        const auto lines0 = lines.lines_matched();
        const auto frames0 = window->scope().frames_drawn();
        const auto start = std::chrono::steady_clock::now();
        QEventLoop loop;
        QTimer::singleShot(time, Qt::PreciseTimer, &loop, &QEventLoop::quit);
        loop.exec();
        const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        state.counters["lines_per_s"] = static_cast<double>(lines.lines_matched() - lines0) / seconds;
        state.counters["line_rate_per_s"] = static_cast<double>(expected_lines) / seconds;
        state.counters["frames_per_s"] = static_cast<double>(window->scope().frames_drawn() - frames0) / seconds;
        state.SetIterationTime(seconds);
    }
    test::TempDir dir;
    SharedSettings registry;
    test::RecordingPrompts prompts;
    demo::SimDemoUsbProvider bus;
    std::unique_ptr<GrapherStack> stack;
    std::unique_ptr<ui::GrapherWindow> window;
};

const std::string& line_text() {
    static const std::string line = "0123,0456,0789,0ABC\r\n";
    return line;
}

void BM_PseudoTerminalAt115200(benchmark::State& state) {
    test::PtyPair pty;
    if (!pty.ok()) return state.SkipWithError("no pseudo terminal");
    Window w(nullptr);
    if (!w.registry.write_string("Serial Ports", "COM3", pty.slave())) return state.SkipWithError("no registry");
    w.window->port_box().setCurrentIndex(2);
    w.window->start_button().click();
    if (!w.stack->session().port_open()) return state.SkipWithError("COM3 did not open");
    for (auto _ : state) {
        std::atomic<bool> stop{false};
        std::atomic<std::uint64_t> lines_written{0};
        std::atomic<double> writing_seconds{0};
        // The writer paces the line: no more characters than 115,200 baud could have carried.
        std::thread writer([&] {
            const auto start = std::chrono::steady_clock::now();
            std::uint64_t chars = 0;
            const std::string& line = line_text();
            while (!stop) {
                const double due = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count() *
                                   kCharsPerSecond;
                while (static_cast<double>(chars + line.size()) <= due) {
                    if (!pty.write(line)) return;
                    chars += line.size();
                    ++lines_written;
                }
                std::this_thread::sleep_for(1ms);
            }
            writing_seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        });
        w.run(state, kRunTime, 0);
        stop = true;
        writer.join();
        state.counters["line_rate_per_s"] = static_cast<double>(lines_written) / writing_seconds;
    }
}
BENCHMARK(BM_PseudoTerminalAt115200)->UseManualTime()->Iterations(1)->Unit(benchmark::kSecond);

void BM_DemoBoardAt115200(benchmark::State& state) {
    demo::DemoBoard board({.program = demo::DemoProgram::waves});
    Window w(&board);
    w.window->start_button().click();
    if (!w.stack->session().port_open()) return state.SkipWithError("the DEMO board did not open");
    for (auto _ : state) {
        const auto sent0 = board.lines_sent();
        const auto start = std::chrono::steady_clock::now();
        w.run(state, kRunTime, 0);
        const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        state.counters["line_rate_per_s"] = static_cast<double>(board.lines_sent() - sent0) / seconds;
        state.counters["overruns"] = static_cast<double>(board.overruns());
    }
}
BENCHMARK(BM_DemoBoardAt115200)->UseManualTime()->Iterations(1)->Unit(benchmark::kSecond);

// How many lines a second the parser alone takes: the margin above the line's 549.
void BM_ParserCapacity(benchmark::State& state) {
    DataLineModel model;
    std::string text;
    for (int k = 0; k < 1000; ++k) text += line_text();
    for (auto _ : state)
        for (char c : text) benchmark::DoNotOptimize(model.process_char(c));
    state.counters["lines_per_s"] = benchmark::Counter(1000.0 * static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_ParserCapacity);

}  // namespace
}  // namespace varnok::grapher

BENCHMARK_MAIN();
