#pragma once
// Strelka: runs one command named in a parameter file with its standard output and error
// sent to files, for build scripts that cannot redirect them themselves.
#include <optional>
#include <ostream>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace varnok::tools {

struct StrelkaParameters {
    std::string command;                    // joined command words, "$$EQ$$" already replaced
    std::optional<std::string> stdout_file; // empty: keep the inherited stream ("NUL")
    std::optional<std::string> stderr_file;
    bool overwrite = false;                 // "OVERWRITE"; anything else appends
    bool normal_chars = false;              // "NORMALCHAR"; anything else replaces "$$EQ$$"
};

// Read the parameter file's text (LF, CRLF or CR line ends). Empty with `error` set when the
// text has no "NUL" line ending the command words or lacks an output file line.
std::optional<StrelkaParameters> parse_strelka_parameters(std::string_view text, std::string* error);

// The whole program: `args` are the arguments after the program name. Problems are reported
// on `err`; the exit code is always 0, as build scripts expect.
int run_strelka(std::span<const std::string> args, std::ostream& err);

} // namespace varnok::tools
