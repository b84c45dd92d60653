/*
 * Looks through the arguments for --version or --help, prints the answer and returns exit code 0;
 * without either it returns nothing and the program carries on. The first one found wins, and the
 * overload without a stream writes to std::cout.
 */
#include "platform/program_about.h"

#include <iostream>
#include <string>

namespace varnok {

std::string_view tool_set_version() { return VARNOK_TOOL_SET_VERSION; }

void print_version(std::ostream& out, const ProgramAbout& about) {
    out << about.name;
    if (!about.version.empty()) out << ' ' << about.version;
    out << " (Varnok tools " << tool_set_version() << ")\n";
}

std::optional<int> answer_help_or_version(int argc, const char* const* argv, const ProgramAbout& about,
                                          std::ostream& out) {
    for (int i = 1; i < argc && argv[i]; ++i) {
        const std::string_view arg = argv[i];
        // What follows "--" is operands, even if spelled like an option.
        if (arg == "--") break;
        if (arg == "--version") {
            print_version(out, about);
            out.flush();
            return 0;
        }
        if (arg == "--help") {
            out << "Usage: " << about.usage;
            if (!about.usage.empty() && about.usage.back() != '\n') out << '\n';
            out.flush();
            return 0;
        }
    }
    return std::nullopt;
}

std::optional<int> answer_help_or_version(int argc, const char* const* argv, const ProgramAbout& about) {
    return answer_help_or_version(argc, argv, about, std::cout);
}

}  // namespace varnok
