#include "programmer/common/script_engine.h"

#include <fstream>
#include <iterator>

#include "base/kstring.h"

namespace varnok::programmer {

namespace {
bool separator(char c) { return c == ' ' || c == '\t'; }
} // namespace

bool ScriptEngine::open(const std::string& path) {
    std::ifstream file(path, std::ios::binary);
    if (!file) return false;
    std::string text((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    if (file.bad()) return false;
    set_text(std::move(text));
    return true;
}

void ScriptEngine::set_text(std::string text) {
    text_ = std::move(text);
    position_ = 0;
    line_number_ = 0;
}

// Lines end with LF, CR LF or CR alone (files written on other systems).
bool ScriptEngine::next_line(std::string& line) {
    if (position_ >= text_.size()) return false;
    const std::size_t end = text_.find_first_of("\r\n", position_);
    const std::size_t stop = end == std::string::npos ? text_.size() : end;
    line.assign(text_, position_, std::min(stop - position_, kScriptLineLength));
    position_ = stop;
    if (position_ < text_.size() && text_[position_] == '\r') ++position_;
    if (position_ < text_.size() && text_[position_] == '\n') ++position_;
    ++line_number_;
    return true;
}

void ScriptEngine::end_of_file() {
    SessionState& state = engine_.state();
    state.write_status_line("");
    state.write_status_line("");
    state.write_status_line("All programming steps completed.");
    throw ScriptFinished(exit_code::success);
}

void ScriptEngine::read_next_script_command() {
    SessionState& state = engine_.state();
    current_ = 0;
    for (;;) {
        std::string line;
        if (!next_line(line)) end_of_file();
        std::size_t at = 0;
        while (at < line.size() && separator(line[at])) ++at;
        std::size_t end = at;
        // ";" starts the comment even right after the key: "PM;program it" is PM.
        while (end < line.size() && !separator(line[end]) && line[end] != ';') ++end;
        const std::string word = upper_case(std::string_view(line).substr(at, end - at));
        std::optional<int> n;
        if (word.size() == 2) n = engine_.slots().command_for_key(word);
        state.write_status_line("");
        state.write_status_line("");
        if (!n) {
            state.write_status_text("REM>\x01" + line);
            continue;
        }
        // The echo shows the comment; the command does not see it. The echo is a line of its
        // own, so that a command's progress marks (which edit the open line) never eat it.
        state.write_status_text("CMD>\x01" + line);
        state.end_status_text();
        if (const std::size_t semicolon = line.find(';'); semicolon != std::string::npos) line.resize(semicolon);
        line_ = line;
        if (!engine_.slots().active(*n)) {
            engine_.policy().fail(exit_code::inactive_command,
                                  {"Command is inactive for this ." + engine_.slots().stem() + "P file."});
            // A policy that does not end the run still must not run the command.
            throw ScriptFinished(exit_code::inactive_command);
        }
        current_ = *n;
        answers_.set_line(line_, std::min(end, line_.size()));
        return;
    }
}

int ScriptEngine::run_script() {
    try {
        for (;;) {
            read_next_script_command();
            if (engine_.state().terminating()) return 0;
            engine_.execute_command(current_);
            // Abort pressed while the command ran, and the command did not take the Esc
            // itself: the run must not go on to end with success.
            if (engine_.state().abort_requested && !engine_.state().terminating())
                engine_.policy().fail(exit_code::cancelled, {"Canceled by user."});
        }
    } catch (const ScriptFinished& finished) {
        return finished.code();
    }
}

} // namespace varnok::programmer
