#pragma once
// The pre-pass of a script programmer over its command file, before anything is opened: the
// lines that begin with ":" name a keyword of the build's pre-pass table with one decimal
// value ("$" for hexadecimal), and each applies at once. An unknown keyword, or a missing or
// bad value of a keyword numbered 1 to 99, ends the run with code 47 naming the line. In the
// script itself those lines are remarks.
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "base/session_state.h"
#include "shell/keyword_table.h"

namespace varnok::programmer {

inline constexpr int kPrepassErrorCode = 47;

// One keyword line of the file: its number in the table and the value, when one evaluated.
// The build applies it; a line it refuses is reported by it and the pre-pass goes on.
using PrepassApply = std::function<void(int number, std::optional<std::int32_t> value)>;

class ScriptPrepass {
public:
    // `table`: rows of 20 characters, the keyword (with its ":") in 1-16, the number in 17-20.
    ScriptPrepass(SessionState& state, ConstantArray table, PrepassApply apply)
        : state_(state), table_(table), apply_(std::move(apply)) {}

    // PreprocessScript: nothing when the file does not exist; otherwise every ":" line is
    // applied and acknowledged ("Pre-processed line N Ok :" and the line). A failing line
    // ends the run (ScriptFinished(47)) after "Pre-Processing Error on line N of script.('"
    // + line + "')"; lines are counted over the whole file.
    void preprocess_script(const std::string& file_name);
    // The same over a file's text.
    void preprocess_text(std::string_view text);
    // The text preprocess_script read from `file_name`, handed over once (the run reads the
    // file no second time); nothing when it read another file or none.
    std::optional<std::string> take_text(const std::string& file_name);

    const CommandTable& table() const { return table_; }

private:
    [[noreturn]] void report_script_line_error(std::size_t number, std::string_view text, std::string_view line);

    SessionState& state_;
    CommandTable table_;
    PrepassApply apply_;
    std::string read_name_;
    std::optional<std::string> read_text_;
};

} // namespace varnok::programmer
