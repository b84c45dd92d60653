/*
 * Command-line entry that answers a help or version request or else runs the wait on the system
 * clock and real files, with messages on standard output and the result of run_wendle as the exit
 * code.
 */
#include <iostream>
#include <string>
#include <vector>

#include "platform/clock.h"
#include "platform/program_about.h"
#include "tools/wendle.h"

namespace {

constexpr varnok::ProgramAbout kAbout{
    "Wendle", "",
    "Wendle FILE\n"
    "Waits until FILE exists and can be opened for reading and writing with no other process\n"
    "holding a lock on it (five seconds at most), for build scripts that must not read a file\n"
    "another program is still writing. The name may use \\ or / and any letter case.\n\n"
    "Exit codes: 0 the file is available; 1 five seconds passed (said on standard output);\n"
    "2 no file name was given; "
    "3 the file does not exist, or its name holds * or ?.\n"};

}  // namespace

int main(int argc, char** argv) {
    if (auto code = varnok::answer_help_or_version(argc, argv, kAbout)) return *code;
    // With argc 0 both ends are argv, giving an empty list rather than a range that starts past
    // its end.
    const std::vector<std::string> args(argv + (argc > 0 ? 1 : 0), argv + argc);
    varnok::tools::RealFileProbe probe;
    return varnok::tools::run_wendle(args, varnok::system_clock(), probe, std::cout);
}
