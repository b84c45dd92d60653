/*
 * Reads a parameter file, joins its command lines into one command and runs that with its output
 * streams sent to files. run_strelka finds the file, has parse_strelka_parameters take it apart,
 * splits the command into words and prepares both redirections before it starts the process and
 * waits for it. A failure on the way is written to `err`, and one before the start leaves the
 * command unrun.
 */
#include "tools/strelka.h"

#include <fstream>
#include <sstream>

#include "platform/command_line.h"
#include "platform/paths.h"
#include "platform/process_runner.h"
#include "platform/text.h"

namespace varnok::tools {

namespace {

constexpr std::string_view kEquals = "$$EQ$$";

// Empty lines in the middle are kept, since the lines after the marker count by position. A line
// end at the very end adds no further line: "a\r\n\r\nb\n" gives "a", "" and "b".
std::vector<std::string> split_lines(std::string_view text) {
    std::vector<std::string> lines;
    std::string current;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '\r' || c == '\n') {
            lines.push_back(std::move(current));
            current.clear();
            // Skips the second half of a CRLF pair, which would otherwise count as an empty line.
            if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
        } else {
            current.push_back(c);
        }
    }
    if (!current.empty()) lines.push_back(std::move(current));
    return lines;
}

// The search goes on after the inserted text, so a replacement that contains `from` cannot loop.
// `from` must not be empty, as an empty one matches everywhere without end.
void replace_all(std::string& s, std::string_view from, std::string_view to) {
    for (std::size_t pos = s.find(from); pos != std::string::npos; pos = s.find(from, pos + to.size()))
        s.replace(pos, from.size(), to);
}

} // namespace

// The lines cc, -DA$$EQ$$1, NUL, out.txt, NUL, OVERWRITE give the command "cc -DA=1", output to
// out.txt, the inherited error stream and overwriting.
std::optional<StrelkaParameters> parse_strelka_parameters(std::string_view text, std::string* error) {
    const std::vector<std::string> lines = split_lines(text);
    std::size_t i = 0;
    std::string command;
    // The first NUL line ends the command, and it must be in capitals, unlike the two options
    // further down, whose case does not matter.
    while (i < lines.size() && text::trim(lines[i]) != "NUL") {
        command += " ";
        command += lines[i];
        ++i;
    }
    if (i == lines.size()) {
        if (error) *error = "the parameter file has no \"NUL\" line after the command";
        return std::nullopt;
    }
    ++i;
    // The four lines after the marker; a line the file lacks reads as empty.
    auto line = [&](std::size_t k) { return i + k < lines.size() ? lines[i + k] : std::string(); };
    StrelkaParameters p;
    const std::string out = line(0), err = line(1);
    // A blank name is an error; keeping the inherited stream has to be asked for with NUL.
    if (text::trim(out).empty() || text::trim(err).empty()) {
        if (error)
            *error = std::string("the parameter file names no ") +
                     (text::trim(out).empty() ? "standard output" : "standard error") +
                     " file (a file name or NUL)";
        return std::nullopt;
    }
    if (text::trim(out) != "NUL") p.stdout_file = out;
    if (text::trim(err) != "NUL") p.stderr_file = err;
    p.overwrite = text::iequals(text::trim(line(2)), "OVERWRITE");
    p.normal_chars = text::iequals(text::trim(line(3)), "NORMALCHAR");
    p.command = text::trim(command);
    // Done on the joined command only; the output file names stay as written.
    if (!p.normal_chars) replace_all(p.command, kEquals, "=");
    return p;
}

namespace {

// Fills `r` only when the path could be resolved. On false the message is already written and the
// caller just has to stop.
bool output_target(const std::string& written, bool overwrite, const char* stream, OutputRedirect& r,
                   std::ostream& err) {
    auto path = resolve_output_path(written);
    if (!path) {
        err << "Strelka: cannot create the " << stream << " file \"" << written
            << "\": its folder does not exist. Nothing was run." << std::endl;
        return false;
    }
    r.mode = overwrite ? OutputMode::overwrite : OutputMode::append;
    r.file = *path;
    return true;
}

} // namespace

int run_strelka(std::span<const std::string> args, std::ostream& err) {
    const std::string name = args.empty() ? std::string() : std::string(text::trim(args[0]));
    if (name.empty()) {
        err << "Strelka: no parameter file given. Syntax:   STRELKA  PARAMETERFILE" << std::endl;
        return 0;
    }
    const auto file = resolve_path(name);
    if (!file) {
        err << "Strelka: parameter file \"" << name << "\" not found." << std::endl;
        return 0;
    }
    std::ifstream in(*file, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    // A file that could not be opened fails here. An empty one passes, as copying nothing marks
    // only `text` as failed, and is then refused by the parser for its lack of a NUL line.
    if (!in || in.bad()) {
        err << "Strelka: cannot read the parameter file \"" << name << "\"." << std::endl;
        return 0;
    }
    std::string error;
    const auto params = parse_strelka_parameters(text.str(), &error);
    if (!params) {
        err << "Strelka: " << name << ": " << error << ". Nothing was run." << std::endl;
        return 0;
    }
    // A file that starts with the NUL line has no command: nothing runs and nothing is reported.
    if (params->command.empty()) return 0;
    auto words = split_command_line(params->command, &error);
    if (!words) {
        err << "Strelka: " << error << ": " << params->command << ". Nothing was run." << std::endl;
        return 0;
    }
    if (words->empty()) return 0;
    // A program named with a folder is looked up like any other file the user names.
    std::string& program = words->front();
    // `program` refers into `words`, so the assignment changes what is started. A bare name is
    // left as it is, and a path that is not found goes on with its separators normalized.
    if (program.find_first_of("/\\") != std::string::npos) {
        if (auto p = resolve_path(program)) program = p->string();
        else program = normalize_separators(program);
    }

    // A stream without a file keeps its default here. Both targets are settled before the start,
    // so the command never runs with only one of its two files in place.
    ProcessOptions options;
    if (params->stdout_file &&
        !output_target(*params->stdout_file, params->overwrite, "standard output", options.stdout_to, err))
        return 0;
    if (params->stderr_file &&
        !output_target(*params->stderr_file, params->overwrite, "standard error", options.stderr_to, err))
        return 0;
    StartResult started = ProcessRunner::start(*words, options);
    if (!started) {
        err << "Strelka: " << started.error << std::endl;
        return 0;
    }
    // How the command itself ended does not reach the caller: the result is 0 either way.
    const ProcessExit exit = started.process.wait();
    if (exit.kind == ProcessExit::Kind::failed) err << "Strelka: " << exit.error << std::endl;
    return 0;
}

} // namespace varnok::tools
