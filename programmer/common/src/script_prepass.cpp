/*
 * Runs through a script before its commands do and carries out the lines that start with a colon.
 * preprocess_script reads the file and keeps its text, preprocess_text looks up each keyword and
 * passes it to apply_, and take_text later hands the kept text to the run. The first bad line ends
 * everything with ScriptFinished.
 */
#include "programmer/common/script_prepass.h"

#include <fstream>
#include <iterator>
#include <vector>

#include "base/kstring.h"
#include "programmer/common/failure_policy.h"
#include "shell/parameters.h"
#include "shell/parsed_command.h"

namespace varnok::programmer {

namespace {

// The command language's tokens: runs of token characters.
std::vector<std::string> tokens_of(std::string_view line) {
    std::vector<std::string> tokens;
    std::string current;
    for (char c : line) {
        if (is_token_char(c)) {
            current.push_back(c);
        } else if (!current.empty()) {
            tokens.push_back(std::move(current));
            current.clear();
        }
    }
    if (!current.empty()) tokens.push_back(std::move(current));
    return tokens;
}

} // namespace

void ScriptPrepass::report_script_line_error(std::size_t number, std::string_view text, std::string_view line) {
    state_.end_status_text();
    state_.write_status_line(std::string(text) + " on line " + std::to_string(number) + " of script.('" +
                             std::string(line) + "')");
    throw ScriptFinished(kPrepassErrorCode);
}

void ScriptPrepass::preprocess_script(const std::string& file_name) {
    if (!file_exists(file_name)) return;
    // Read once: a pipe or /dev/stdin gives its lines only once, and a named pipe opened a
    // second time would wait for a writer that never comes. The run takes this text.
    std::ifstream file(file_name, std::ios::binary);
    // A file that can't be read is left without a report here; no text is kept, so the run tries
    // to open the file itself.
    if (!file) return;
    std::string text((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    if (file.bad()) return;
    read_name_ = file_name;
    read_text_ = std::move(text);
    // preprocess_text works on a view of the kept text, so apply_ must not take or replace that
    // text meanwhile.
    preprocess_text(*read_text_);
}

// Gives the text out once, and only for the exact name last read.
std::optional<std::string> ScriptPrepass::take_text(const std::string& file_name) {
    if (!read_text_ || read_name_ != file_name) return std::nullopt;
    std::optional<std::string> text = std::move(read_text_);
    // Moving from an optional leaves it engaged, so without the reset a second call would return a
    // moved-from string as the script.
    read_text_.reset();
    return text;
}

void ScriptPrepass::preprocess_text(std::string_view text) {
    std::size_t number = 0;
    std::size_t position = 0;
    while (position < text.size()) {
        // Lines end with LF, CR LF or CR alone; every line counts.
        std::size_t end = text.find_first_of("\r\n", position);
        if (end == std::string_view::npos) end = text.size();
        const std::string_view raw = text.substr(position, end - position);
        position = end;
        if (position < text.size() && text[position] == '\r') ++position;
        if (position < text.size() && text[position] == '\n') ++position;
        ++number;

        const std::string line = trim_blanks(raw);
        if (line.empty() || line[0] != ':') continue;
        const std::vector<std::string> tokens = tokens_of(line);
        const int keyword = tokens.empty() ? -1 : table_.find_first(upper_case(tokens[0]));
        std::optional<std::int32_t> value;
        if (tokens.size() > 1) value = parse_parameter_number(tokens[1], 10);
        // Keywords 1 to 99 need a number as second token: keyword 5 without one is an error, while
        // 0 or 100 goes to apply_ with an empty value.
        if (keyword < 0 || (keyword >= 1 && keyword <= 99 && !value))
            report_script_line_error(number, "Pre-Processing Error", raw);
        apply_(keyword, value);
        state_.end_status_text();
        state_.write_status_line("Pre-processed line " + std::to_string(number) + " Ok :\x01" + std::string(raw));
    }
}

} // namespace varnok::programmer
