// Tokenizer and parameter evaluator on arbitrary bytes: the parse must keep its limits and
// every token must evaluate (or fail) without a fault.
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "session/command/command_tables.h"
#include "session/hcs08/command_table.h"
#include "shell/parameters.h"
#include "shell/parsed_command.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const varnok::CommandTables tables{varnok::hcs08::target_command_table()};
    const std::string_view line(reinterpret_cast<const char*>(data), size);
    varnok::ParsedCommand cmd;
    varnok::set_command_line(cmd, line, tables);
    if (cmd.token_count < 0 || cmd.token_count > varnok::ParsedCommand::max_tokens ||
        cmd.line.size() != 80)
        std::abort();
    varnok::ParameterEvaluator eval;
    for (int n = 0; n <= cmd.token_count + 1; ++n) {
        if (cmd.token(n).size() > 80) std::abort();
        eval.eval_command_parameter(cmd, n);
        eval.eval_command_parameter(cmd, n, 10);
    }
    eval.eval_parameter_text(line);
    eval.eval_parameter_text_keep(line);
    return 0;
}
