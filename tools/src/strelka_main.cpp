/*
 * Command-line entry that answers a help or version request itself and otherwise passes the
 * arguments after the program name to run_strelka, with standard error as the stream for its
 * reports.
 */
#include <iostream>
#include <string>
#include <vector>

#include "platform/program_about.h"
#include "tools/strelka.h"

namespace {

constexpr varnok::ProgramAbout kAbout{
    "Strelka", "",
    "Strelka PARAMETER-FILE\n"
    "Runs one command with its standard output and standard error sent to files, for build\n"
    "scripts that cannot redirect them themselves. The parameter file holds, one per line:\n"
    "  the command's words (as many lines as needed; $$EQ$$ stands for =)\n"
    "  NUL             (ends the command)\n"
    "  the file for standard output, or NUL to leave it as it is\n"
    "  the file for standard error, or NUL\n"
    "  OVERWRITE       (optional: replace the files; otherwise they are appended to)\n"
    "  NORMALCHAR      (optional: keep $$EQ$$ as written)\n"
    "Problems are reported on standard error.\n\n"
    "Exit code: always 0, as the build scripts that use it expect.\n"};

}  // namespace

int main(int argc, char** argv) {
    // The test is whether a code came back, not its value, so a code of 0 also ends the program
    // here.
    if (auto code = varnok::answer_help_or_version(argc, argv, kAbout)) return *code;
    const std::vector<std::string> args(argv + (argc > 0 ? 1 : 0), argv + argc);
    return varnok::tools::run_strelka(args, std::cerr);
}
