/*
 * Runs an assembler from its command line, in a progress window or in the console. run_program()
 * first answers help and version requests, then tries to load the window module unless
 * headless_wanted() says no. If the module cannot be used, the same arguments go to the spec's run
 * function with a ConsoleView. The outcome is then printed, and the run's own exit code is
 * returned.
 */
#include "assembler/common/program.h"

#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>

#include "platform/dynamic_library.h"
#include "platform/program_about.h"
#include "platform/tool_set.h"

namespace varnok::assembler {

void print_description(std::FILE* out, const DescriptionTexts& t) {
    std::fprintf(out, "%s\n%s\n\n%s\n  %s\n%s\n", t.version_line.c_str(), t.maker.c_str(), t.intro.c_str(),
                 t.usage.c_str(), t.where.c_str());
    for (const std::string& line : t.options) std::fprintf(out, "  %s\n", line.c_str());
    if (t.options_in_box) {
        std::fprintf(out, "%s\n%s\n", t.example.c_str(), t.note.c_str());
    } else {
        std::fprintf(out, "%s\n%s\n", t.note.c_str(), t.example.c_str());
    }
}

// The first setting that decides wins: VARNOK_HEADLESS, then QT_QPA_PLATFORM, then the display
// variables. With QT_QPA_PLATFORM=xcb the answer is false even when no display is set.
// VARNOK_HEADLESS=0 does not force a window; it just leaves the choice to the later checks.
bool headless_wanted() {
    // A variable that is set but empty counts as unset.
    auto set = [](const char* name) {
        const char* v = std::getenv(name);
        return v != nullptr && *v != '\0';
    };
    if (const char* v = std::getenv("VARNOK_HEADLESS"); v && *v && std::strcmp(v, "0") != 0) return true;
    if (const char* qpa = std::getenv("QT_QPA_PLATFORM"); qpa && *qpa) {
        // Offscreen platforms have nobody to press OK.
        return std::strcmp(qpa, "offscreen") == 0 || std::strcmp(qpa, "minimal") == 0;
    }
    return !set("DISPLAY") && !set("WAYLAND_DISPLAY");
}

// Lists paths in the order they are to be tried. Whether a file exists is left to the caller.
std::vector<std::string> window_module_candidates() {
    static constexpr const char* kFile = "libvarnok_quorvel_window.so";
    std::vector<std::string> out;
    // A folder named by the environment is the only place looked at.
    if (const char* dir = std::getenv("VARNOK_WINDOW_MODULE_DIR"); dir && *dir) {
        out.push_back((std::filesystem::path(dir) / kFile).string());
        return out;
    }
    // A program run from its build folder takes that build's module, never an older install's.
#ifdef VARNOK_BUILD_MODULE_DIR
    if (running_build_tree()) {
        out.push_back(std::string(VARNOK_BUILD_MODULE_DIR) + "/" + kFile);
        return out;
    }
#endif
    // For /opt/x/bin/tool this gives /opt/x/bin first and then /opt/x/lib/varnok. If the program's
    // own path is unknown, both are left out.
    if (const auto exe = running_program_file(); !exe.empty()) {
        out.push_back((exe.parent_path() / kFile).string());
        out.push_back((exe.parent_path().parent_path() / "lib" / "varnok" / kFile).string());
    }
#ifdef VARNOK_INSTALL_MODULE_DIR
    out.push_back(std::string(VARNOK_INSTALL_MODULE_DIR) + "/" + kFile);
#endif
    return out;
}

std::string usage_text(const ProgramSpec& spec) {
    std::string text = spec.program_name + " FILE [OPTION...]\n"
                       "Assembles FILE (.ASM when it has no extension). The options are single words, in any\n"
                       "order and letter case:\n";
    for (const std::string& line : spec.description.options) text += "  " + line + "\n";
    text += spec.description.note + "\n\n";
    text += "With a display the progress window opens and, once the run has ended, waits for OK\n"
            "(with ^ it ends at once; with Q a run without errors ends at once). Without a display, or\n"
            "with VARNOK_HEADLESS=1 or QT_QPA_PLATFORM=offscreen, it runs in the console: the result\n"
            "on standard output, errors on standard error. Started without FILE it describes itself.\n\n"
            "Exit code: 0; with ^ the number of the error that ended the run, or " +
            std::to_string(kIoErrorExit) + " when a file could\nnot be read or written.\n";
    return text;
}

int run_program(int argc, char** argv, const ProgramSpec& spec) {
    const std::string usage = usage_text(spec);
    // Comes before the window is considered, so help and version work without a display.
    if (auto code = answer_help_or_version(argc, argv, ProgramAbout{spec.program_name, spec.version, usage}))
        return *code;
    std::vector<std::string> args(argv + 1, argv + argc);
#ifdef VARNOK_WINDOWS_BUILT
    if (!headless_wanted()) {
        DynamicLibrary module;
        std::string tried;
        for (const std::string& file : window_module_candidates()) {
            std::error_code ec;
            // Missing files are passed over silently; the message below names just those that
            // exist but could not be used.
            if (!std::filesystem::exists(file, ec)) continue;
            if (module.open(file)) break;
            tried += "\n  " + file + ": " + module.last_error();
        }
        if (module.is_open()) {
            // The module object stays in scope during the call, so the library remains open while
            // the window's code runs. The entry's return value becomes the exit code.
            if (auto entry = module.function<WindowEntry>(kWindowEntry)) return entry(&argc, argv, &spec, &args);
            tried += "\n  " + module.file() + ": " + module.last_error();
        }
        std::fprintf(stderr, "The progress window is not available; running without it.%s\n", tried.c_str());
    }
#endif
    // Reached after the window attempt, so a start without FILE shows the window when there is
    // one, and prints the description otherwise.
    if (args.empty()) {
        print_description(stdout, spec.description);
        return 0;
    }
    ConsoleView view;
    const RunResult result = spec.run(args, view);
    // Without the window's file and line fields the console line says where the error is.
    const std::string where = result.location.empty() ? std::string() : result.location + ": ";
    // Failures are printed even when the result is quiet; quiet holds back just the success line.
    if (result.outcome == RunResult::Outcome::failed) {
        std::fprintf(stderr, "%s: %s%s\n", result.status.empty() ? "Error in Assembly" : result.status.c_str(),
                     where.c_str(), result.status_detail.c_str());
    } else if (result.outcome == RunResult::Outcome::io_error) {
        // Printed with an explicit length, so the text needs no terminating null.
        std::fprintf(stderr, "%.*s: %s%s\n", static_cast<int>(kIoErrorStatus.size()), kIoErrorStatus.data(),
                     where.c_str(), result.status_detail.c_str());
    } else if (!result.quiet) {
        std::printf("Successful assembly - %u lines\n", static_cast<unsigned>(result.total_lines));
    }
    return result.exit_code;
}

}  // namespace varnok::assembler
