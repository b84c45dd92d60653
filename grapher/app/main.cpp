// Zindel, the serial data grapher, and Tilmora, its accelerometer demonstration build (the
// build defines GRAPHER_TILMORA).
//
// Two variables serve demonstrations and tests without a display:
//   VARNOK_GRAPHER_AUTORUN_MS  open the selected port at once, run that long, print what was
//                              received, close the window and end (1 when the open failed);
//                              messages go to standard error instead of waiting in a box
//   VARNOK_GRAPHER_AUTORUN_LINES  the same, but run until that many lines have come in,
//                              however long that takes on this machine (tests count lines,
//                              never time)
//   VARNOK_SCREENSHOT          a PNG file that receives the window as it was at the end
#include <QApplication>
#include <QTimer>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <memory>
#include <string>

#include "grapher/grapher_stack.h"
#include "grapher/ui/grapher_window.h"
#include "platform/paths.h"
#include "platform/program_about.h"
#include "platform/shared_settings.h"
#include "sim/select/simulator_select.h"

namespace {

#ifdef GRAPHER_TILMORA
constexpr auto kVariant = varnok::grapher::GrapherVariant::tilmora;
constexpr const char* kProgram = "Tilmora";
constexpr const char* kUsage =
    "Tilmora\n"
    "The accelerometer demonstration of the serial data grapher: shows the three axes and the\n"
    "CPU load the DEMO board sends on its USB serial port (or COM1 to COM8).\n";
#else
constexpr auto kVariant = varnok::grapher::GrapherVariant::zindel;
constexpr const char* kProgram = "Zindel";
constexpr const char* kUsage =
    "Zindel\n"
    "The serial data grapher: shows the text lines a board sends on COM1 to COM8 or the DEMO\n"
    "board's USB serial port in a terminal pane and draws their hex values as four scope\n"
    "traces and four bars.\n";
#endif
constexpr const char* kUsageCommon =
    "It takes no arguments and needs a display (QT_QPA_PLATFORM=offscreen runs it without one).\n"
    "COMn is the device [Serial Ports] in registry.ini of the config folder names, else\n"
    "/dev/ttyS<n-1>. VARNOK_SIMULATOR=demoboard (or demoboard-accel, demoboard-old) shows a\n"
    "simulated DEMO board; VARNOK_GRAPHER_AUTORUN_MS=ms opens the port at once, runs that long,\n"
    "prints what was received and ends (VARNOK_GRAPHER_AUTORUN_LINES=n: until n lines came in);\n"
    "VARNOK_SCREENSHOT=file.png saves the window then.\n\n"
    "Exit codes: 0 the window was closed; 1 an argument was given, no display, a bad simulator\n"
    "setting, or (autorun) the port could not be opened or the screenshot not saved.\n";

// The offscreen platform reports window features it cannot show; those reports only
// clutter the console of a run without a display.
void message_handler(QtMsgType type, const QMessageLogContext& context, const QString& text) {
    if (text.contains(QLatin1String("does not support propagateSizeHints"))) return;
    std::cerr << qPrintable(qFormatLogMessage(type, context, text)) << std::endl;
}

std::string env(const char* name) {
    const char* v = std::getenv(name);
    return v ? std::string(v) : std::string();
}

std::filesystem::path program_dir(const char* argv0) {
    std::error_code ec;
    const auto exe = std::filesystem::read_symlink("/proc/self/exe", ec);
    return (ec ? std::filesystem::absolute(argv0, ec) : exe).parent_path();
}

}  // namespace

int main(int argc, char** argv) {
    using namespace varnok;
    const std::string usage = std::string(kUsage) + kUsageCommon;
    if (auto code = answer_help_or_version(argc, argv, ProgramAbout{kProgram, "", usage})) return *code;
    if (argc > 1) {
        std::cerr << kProgram << ": takes no arguments (\"" << argv[1] << "\"; --help shows the usage)" << std::endl;
        return 1;
    }
    if (env("QT_QPA_PLATFORM").empty() && env("DISPLAY").empty() && env("WAYLAND_DISPLAY").empty()) {
        std::cerr << kProgram << ": no display (set DISPLAY, or QT_QPA_PLATFORM=offscreen to run without one)" << std::endl;
        return 1;
    }
    std::string sim_error;
    // The simulated DEMO board goes in before the program looks for a board.
    auto simulator = sim::demoboard_simulator_from_environment(&sim_error);
    if (!sim_error.empty()) {
        std::cerr << kProgram << ": " << sim_error << std::endl;
        return 1;
    }
    if (simulator) simulator->install();

    qInstallMessageHandler(message_handler);
    QApplication app(argc, argv);
    const SharedSettings registry = SharedSettings::in_config_folder(AppPaths::from_environment());
    grapher::ui::QtPrompts prompts;
    const std::string autorun_ms = env("VARNOK_GRAPHER_AUTORUN_MS");
    const std::string autorun_lines = env("VARNOK_GRAPHER_AUTORUN_LINES");
    const bool autorun = !autorun_ms.empty() || !autorun_lines.empty();
    // Nobody is at the window to press OK: the board's messages go to standard error.
    if (autorun) prompts.set_unattended(kProgram);
    grapher::GrapherOptions options;
    options.variant = kVariant;
    options.prompts = &prompts;
    options.firmware_library = grapher::firmware_library_beside(program_dir(argv[0]));
    options.registry = &registry;
    grapher::GrapherStack stack(options);
    grapher::ui::GrapherWindow window(stack.session());
    prompts.set_parent(&window);
    prompts.set_caption(window.windowTitle());
    window.show();

    int code = 0;
    QTimer lines_in;
    if (autorun) {
        window.start_button().click();
        if (!stack.session().port_open()) code = 1;
        auto finish = [&] {
            lines_in.stop();
            window.refresh();
            const auto& lines = stack.session().lines();
            std::cout << kProgram << ": status \"" << stack.session().status() << "\", characters "
                      << lines.char_count() << ", lines " << lines.lines_seen() << ", data lines "
                      << lines.lines_matched() << ", frames " << window.scope().frames_drawn() << std::endl;
            if (const std::string shot = env("VARNOK_SCREENSHOT"); !shot.empty() &&
                !window.grab().save(QString::fromStdString(shot), "PNG")) {
                std::cerr << kProgram << ": cannot save the screenshot " << shot << std::endl;
                code = 1;
            }
            window.close();
            app.quit();
        };
        if (!autorun_lines.empty()) {
            // Looked at with each frame; a port that is not open (or went away) sends nothing more.
            const std::uint64_t want = std::max(1LL, std::atoll(autorun_lines.c_str()));
            lines_in.setInterval(grapher::ui::GrapherWindow::kFrameIntervalMs);
            QObject::connect(&lines_in, &QTimer::timeout, &window, [&stack, want, finish] {
                if (stack.session().lines().lines_seen() >= want || !stack.session().port_open()) finish();
            });
            lines_in.start();
        } else {
            const int ms = std::atoi(autorun_ms.c_str());
            QTimer::singleShot(ms > 0 ? ms : 1, &window, finish);
        }
    }
    const int run = app.exec();
    return code ? code : run;
}
