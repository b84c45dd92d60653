// Quorvelw: assemble one HCS08 source file. With a display it shows the progress window;
// started from scripts, CI or without a display it runs headless and reports on stderr.
#include <cstdio>
#include <string>
#include <vector>

#include "assembler/hcs08/assembler.h"
#include "console_view.h"

#ifdef VARNOK_ASSEMBLER_WINDOW
#include "assembler/hcs08/ui/quorvel_window.h"
#endif

int main(int argc, char** argv) {
    using namespace varnok::asm08;
    std::vector<std::string> args(argv + 1, argv + argc);
#ifdef VARNOK_ASSEMBLER_WINDOW
    if (!headless_wanted()) return run_with_window(argc, argv, args);
#endif
    if (args.empty()) {
        print_description(stdout);
        return 0;
    }
    ConsoleView view;
    const RunResult result = run_assembly(args, view);
    if (result.outcome == RunResult::Outcome::failed) {
        std::fprintf(stderr, "Error in Assembly: %s\n", result.status_detail.c_str());
    } else if (result.outcome == RunResult::Outcome::io_error) {
        std::fprintf(stderr, "%.*s: %s\n", static_cast<int>(kIoErrorStatus.size()), kIoErrorStatus.data(),
                     result.status_detail.c_str());
    } else if (!result.quiet) {
        std::printf("Successful assembly - %u lines\n", static_cast<unsigned>(result.total_lines));
    }
    return result.exit_code;
}
