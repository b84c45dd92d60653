#pragma once
// The shell both assembler programs share: one run per process, shown in the progress
// window when there is a display and someone to press OK, else headless with the status
// on the console.
#include <cstdint>
#include <cstdio>
#include <functional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "assembler/common/progress_view.h"

namespace varnok::assembler {

// What the progress window shows when a file cannot be read or a result file written.
inline constexpr std::string_view kIoErrorStatus = "I/O Error";
inline constexpr std::string_view kIoErrorDetail = "Problem accessing files.";
// Exit code under "^" when a file could not be read or written.
inline constexpr int kIoErrorExit = 100;

struct RunResult {
    // io_error: a file could not be read, or the result file written ("I/O Error").
    enum class Outcome { described, success, failed, io_error };
    Outcome outcome = Outcome::failed;
    int error_number = 0;       // the error that ended the run
    int exit_code = 0;          // under "^": error_number, or kIoErrorExit after an I/O error; else 0
    bool no_wait = false;       // "^" was given
    bool quiet = false;         // "Q" was given
    bool end_at_once = false;   // the window closes by itself at the end of the run
    std::string status;         // the window's status after a failed run ("Error in Assembly")
    std::string status_detail;  // the message line shown for an error
    // For the console line, before the detail: "FILE(LINE)" of an error whose message does
    // not name it, or the file an I/O error was met on and why.
    std::string location;
    std::uint32_t total_lines = 0;
};

// One whole run: the command-line arguments after the program name, and where to show it.
using RunFunction = std::function<RunResult(std::span<const std::string>, ProgressView&)>;

struct ProgramSpec {
    std::string application_name;  // the window system's name of the program
    std::string program_name;      // as started from a shell: "Quorvelw"
    std::string version;           // "Version 1.00"
    RunFunction run;
    DescriptionTexts description;
};

// What --help prints after "Usage: ": the command line, the option letters, when the
// progress window is shown and the exit codes.
std::string usage_text(const ProgramSpec& spec);

// The windowed program: runs `spec.run` from the progress window's timer, shows the
// description window for a start without arguments; returns the process exit code.
using WindowRunner = int (*)(int& argc, char** argv, const ProgramSpec& spec, const std::vector<std::string>& args);

// The entry the window module exports (see ui/), under this name.
inline constexpr const char* kWindowEntry = "varnok_quorvel_run_with_window";
using WindowEntry = int (*)(int* argc, char** argv, const ProgramSpec* spec, const std::vector<std::string>* args);

// The program's main: headless when wanted, else with the windows of the window module,
// which is loaded only then, so that runs from scripts do not load the window system.
// Without the module file the run is headless and says so on stderr; a build without
// windows always runs headless.
int run_program(int argc, char** argv, const ProgramSpec& spec);

// Where the window module is looked for, in order: only $VARNOK_WINDOW_MODULE_DIR when
// that is set; else beside the program, in ../lib/varnok, the installed library folder and
// this build's lib/ folder.
std::vector<std::string> window_module_candidates();

// The run's view when no window can or should be shown: the status goes to the console.
class ConsoleView final : public ProgressView {
public:
    void show_status_detail(std::string_view text) override { detail_ = text; }
    const std::string& detail() const { return detail_; }

private:
    std::string detail_;
};

// The description window's text for the console.
void print_description(std::FILE* out, const DescriptionTexts& texts);

// True when the run must not open a window: VARNOK_HEADLESS set (not "0"), or no display.
bool headless_wanted();

}  // namespace varnok::assembler
