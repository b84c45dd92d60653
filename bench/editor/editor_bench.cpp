// The editor with a 100,000-line assembly source (about 4 MB): the time from the open
// command to the first screen drawn in the real window offscreen (target: under 1 s), and
// finding every occurrence of a word, a whole word, a case-insensitive word and a regular
// expression in it (target: under 100 ms each).
//
//   bench_editor --benchmark_counters_tabular=true
#include <benchmark/benchmark.h>

#include <QApplication>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <sstream>

#include "editor/search.h"
#include "editor/ui/dialogs.h"
#include "editor/ui/editor_view.h"
#include "editor/ui/main_window.h"
#include "testing/temp_dir.h"

namespace varnok::editor {
namespace {

constexpr int kLines = 100000;

QApplication& app() {
    // Static because QApplication keeps a reference to argc and uses argv for as long as it lives.
    static int argc = 1;
    static char name[] = "bench_editor";
    static char* argv[] = {name, nullptr};
    static QApplication* a = [] {
        // Has to be set before the application is constructed, since Qt picks its platform plugin
        // there. A value already in the environment wins.
        if (!std::getenv("QT_QPA_PLATFORM")) ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
        qInstallMessageHandler([](QtMsgType, const QMessageLogContext&, const QString& text) {
            if (!text.contains(QLatin1String("does not support"))) std::fprintf(stderr, "%s\n", qPrintable(text));
        });
        return new QApplication(argc, argv);
    }();
    return *a;
}

const std::string& source() {
    static const std::string text = [] {
        const char* ops[] = {"LDA", "STA", "LDHX", "STHX", "ADD", "SUB", "BRA", "BNE", "JSR", "RTS", "MOV", "CMP"};
        std::string s;
        s.reserve(kLines * 40);
        // Each pass adds one line. For example, i = 50 gives the heading of block 1, i = 60 gives
        // "LABEL60:", and i = 3 gives STHX with #$13 and "step 3". Nine lines in ten are
        // instructions.
        for (int i = 0; i < kLines; ++i) {
            if (i % 50 == 0) s += "; ---- block " + std::to_string(i / 50) + " ----\n";
            else if (i % 10 == 0) s += "LABEL" + std::to_string(i) + ":\n";
            else {
                s += "        ";
                s += ops[i % 12];
                s += "     #$" + std::to_string(10 + i % 90) + "        ; step " + std::to_string(i) + "\n";
            }
        }
        return s;
    }();
    return text;
}

// The window is declared after the dialogs and the console they write to, so it is destroyed
// before them.
struct Setup {
    test::TempDir dir;
    std::ostringstream console;
    ui::ConsoleEditorDialogs dialogs{console};
    std::unique_ptr<ui::MainWindow> window;
    std::filesystem::path file;

    Setup() {
        // Qt needs the application object to exist before the first widget is created.
        app();
        file = dir.write("big.asm", source());
        ui::EditorEnvironment env;
        env.config_dir = dir / "config";
        env.program_dir = dir.path();
        env.inter_program_messages = false;
        window = std::make_unique<ui::MainWindow>(env, dialogs);
        window->resize(1000, 700);
        window->show();
        window->start({});
        // Handles the events that showing the window has queued, so that they do not fall into the
        // first timed pass.
        QApplication::processEvents();
    }
};

void BM_OpenToFirstScreen(benchmark::State& state) {
    Setup s;
    for (auto _ : state) {
        ui::EditorView* view = s.window->open_file(s.file.string());
        // The first screen: the window drawn with the file's first lines.
        view->viewport()->repaint();
        s.window->repaint();
        benchmark::DoNotOptimize(view->text_line_count());
        // Closing the file is not timed, but it is needed for each pass to open the file afresh.
        // The view is not used after this point.
        state.PauseTiming();
        s.window->close_active();
        QApplication::processEvents();
        state.ResumeTiming();
    }
    // The text ends in a newline, so an empty last line is counted on top of the kLines written.
    state.counters["lines"] = kLines + 1;
    state.counters["bytes"] = static_cast<double>(source().size());
}
BENCHMARK(BM_OpenToFirstScreen)->Unit(benchmark::kMillisecond)->Iterations(5);

void find_all(benchmark::State& state, const char* pattern, SearchOptions options) {
    const std::string& text = source();
    // Text and search are prepared outside the loop, so the time is that of find_all and of its
    // result list alone.
    const TextSearch search(pattern, options);
    std::size_t found = 0;
    for (auto _ : state) {
        found = search.find_all(text).size();
        benchmark::DoNotOptimize(found);
    }
    state.counters["matches"] = static_cast<double>(found);
}

// Going by these four calls, the first flag makes case count, the second takes the pattern as a
// regular expression and the third asks for whole words.
void BM_FindAllWord(benchmark::State& state) { find_all(state, "LDHX", {true, false, false, false}); }
void BM_FindAllIgnoringCase(benchmark::State& state) { find_all(state, "ldhx", {false, false, false, false}); }
void BM_FindAllWholeWords(benchmark::State& state) { find_all(state, "STA", {true, false, true, false}); }
// Matches the operand of each instruction line once, 90,000 in all, as the operands run from #$10
// to #$99 in decimal digits.
void BM_FindAllRegex(benchmark::State& state) { find_all(state, "#\\$[0-9]+", {true, true, false, false}); }
BENCHMARK(BM_FindAllWord)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FindAllIgnoringCase)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FindAllWholeWords)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FindAllRegex)->Unit(benchmark::kMillisecond);

// Find-all on the text as the open window holds it.
void BM_FindAllInTheWindow(benchmark::State& state) {
    Setup s;
    ui::EditorView* view = s.window->open_file(s.file.string());
    const TextSearch search("JSR", {true, false, false, false});
    std::size_t found = 0;
    for (auto _ : state) {
        // bytes() is called inside the loop, so the cost of getting the text from the view is part
        // of the time, unlike in find_all above.
        found = search.find_all(view->bytes()).size();
        benchmark::DoNotOptimize(found);
    }
    state.counters["matches"] = static_cast<double>(found);
}
BENCHMARK(BM_FindAllInTheWindow)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace varnok::editor

BENCHMARK_MAIN();
