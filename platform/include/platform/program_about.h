#pragma once
// The two options every program of the tool set answers the same way, before it looks at
// anything else on its command line: --help prints the usage and --version the version,
// both on standard output, and the program ends with 0. A program's main calls
// answer_help_or_version() first:
//
//     if (auto code = varnok::answer_help_or_version(argc, argv, kAbout)) return *code;
#include <iosfwd>
#include <optional>
#include <string_view>

namespace varnok {

struct ProgramAbout {
    std::string_view name;     // as the program is started: "BrevikHCS08"
    std::string_view version;  // the program's own ("Version 1.46"); empty: none of its own
    // Printed after "Usage: "; the synopsis line first, then what the options and the exit
    // codes mean. Ends with a line end.
    std::string_view usage;
};

// The tool set's version (the build's project version, "0.1.0").
std::string_view tool_set_version();

// "<name> <version> (Varnok tools <tool set version>)" as one line.
void print_version(std::ostream& out, const ProgramAbout& about);

// 0 after printing the usage or the version when an argument before a lone "--" is
// "--help" or "--version" (the first of them counts); nothing otherwise.
std::optional<int> answer_help_or_version(int argc, const char* const* argv, const ProgramAbout& about,
                                          std::ostream& out);
// The same on standard output.
std::optional<int> answer_help_or_version(int argc, const char* const* argv, const ProgramAbout& about);

}  // namespace varnok
