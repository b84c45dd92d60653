/*
 * Runs a parsed command on the target side: it looks the command code up in a table, checks that
 * the target is in the state the row asks for, and calls the row's routine on the group that owns
 * it. A code without a row gives an error only if the command has a word in it. Whatever the
 * outcome, the target link is tested at the end unless the target is running.
 */
#include "session/command/command_sets.h"

#include "base/kstring.h"
#include "session/command/command_loop.h"
#include "session/command/command_numbers.h"

namespace varnok {

namespace {

bool is_register_command(int n) {
    return n >= target_cmd::kFirstRegisterCommand && n <= target_cmd::kLastRegisterCommand;
}

} // namespace

void BasicTargetCommandSet::execute_target_command(CommandContext& context) {
    const ParsedCommand& command = context.command;
    const int n = command.command_code;
    const bool refused = context.parameters.result.not_evaluated && is_register_command(n);
    if (refused) {
        context.loop.messages().show_debugger_message(DebuggerMessage::improper_parameter);
    } else if (const TargetCommandRow* row = table_.find(n)) {
        run_row(*row, context);
    } else if (!trim_blanks(command.token(1)).empty() && command.token_count > 0) {
        context.loop.status().write_error_line("No such command.");
    }
    if (!target_running() && !check_target_link()) recover_target_link();
}

void BasicTargetCommandSet::run_row(const TargetCommandRow& row, CommandContext& context) {
    // Accepted rows do nothing and are no error, even while the target runs, so they leave before
    // both checks below.
    if (row.handler.group == CommandGroupId::accepted) return;
    if (row.needs == TargetNeeds::halted && target_running()) {
        context.loop.status().report_error(ErrorMessage::invalid_while_running);
        return;
    }
    CommandGroup* owner = group(row.handler.group);
    if (!owner || !row.handler.routine) {
        context.loop.status().write_error_line("Command not available - no target command set.");
        return;
    }
    row.handler.routine(*owner, context);
}

} // namespace varnok
