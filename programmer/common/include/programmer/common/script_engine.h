#pragma once
// The script programmers' command loop: a command file read from top to bottom, each line
// whose first word is a command slot's key run with the parameters written after it, every
// other line echoed as a remark. Every failure ends the run through the script failure
// policy (ScriptFinished); the end of the file ends it with 0. The HCS08 and ColdFire script
// programmers run their engines through this one loop.
#include <cstddef>
#include <string>

#include "programmer/common/answers.h"
#include "programmer/common/command_engine.h"

namespace varnok::programmer {

// A script line longer than this is cut.
inline constexpr std::size_t kScriptLineLength = 255;

class ScriptEngine {
public:
    // `answers` must be the engine's answers (the line's parameters come from there).
    ScriptEngine(CommandEngine& engine, LineAnswers& answers) : engine_(engine), answers_(answers) {}

    // The command file; false when it cannot be opened.
    bool open(const std::string& path);
    // The script's text itself (tests, benchmarks).
    void set_text(std::string text);

    // Reads lines until one names an active command: it becomes the current command and its
    // line the answers' line. A line naming an inactive command ends the run with 33, the
    // end of the file with 0 (both through ScriptFinished).
    void read_next_script_command();
    // Runs every command of the file. Returns the exit code: 0 at the end of the file or on
    // QU, else the code of the failure that ended the run. Exceptions other than the end of
    // the run (the application closing) pass on.
    int run_script();

    int current_command() const { return current_; }
    const std::string& script_line() const { return line_; }
    // Lines read so far, counted from 1.
    std::size_t line_number() const { return line_number_; }

private:
    bool next_line(std::string& line);
    [[noreturn]] void end_of_file();

    CommandEngine& engine_;
    LineAnswers& answers_;
    std::string text_;
    std::size_t position_ = 0;
    std::string line_;
    std::size_t line_number_ = 0;
    int current_ = 0;
};

} // namespace varnok::programmer
