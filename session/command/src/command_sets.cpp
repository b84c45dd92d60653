#include "session/command/command_sets.h"

#include "session/command/command_loop.h"
#include "base/kstring.h"

namespace varnok {

namespace {

bool is_register_command(int n) { return n >= 48 && n <= 109; }

} // namespace

void BasicTargetCommandSet::report_improper_parameter(CommandContext& context) {
    context.loop.messages().show_debugger_message(1);
}

void BasicTargetCommandSet::execute_target_command(CommandContext& context) {
    const ParsedCommand& command = context.command;
    const int n = command.command_code;
    const bool refused = context.parameters.result.not_evaluated && is_register_command(n);
    if (!refused) {
        if (n == 421 || (n >= 500 && n <= 502)) {
            // IRQ, INT and TEST1 to TEST3 are accepted and do nothing.
        } else if (!run_command(context)) {
            if (!trim_blanks(command.token(1)).empty() && command.token_count > 0)
                context.loop.status().write_status_line("No such command.");
        }
    }
    if (refused) report_improper_parameter(context);
    if (!target_running() && !check_target_link()) recover_target_link();
}

bool NullTargetCommandSet::run_command(CommandContext& context) {
    if (!is_hcs08_target_command(context.command.command_code)) return false;
    context.loop.status().write_status_line("Command not available - no target command set.");
    return true;
}

bool is_hcs08_target_command(int n) {
    switch (n) {
    case 0: case 1: case 2: case 4: case 9: case 10: case 11: case 12: case 13: case 16:
    case 17: case 21: case 22: case 23: case 24: case 29: case 34: case 35: case 36:
    case 40: case 41: case 42: case 110: case 111: case 140: case 141: case 142: case 144:
    case 188: case 189: case 193: case 200: case 201: case 208: case 211: case 212:
    case 213: case 214: case 313: case 315: case 319: case 406: case 407: case 410:
    case 420: case 424: case 425: case 523: case 524: case 525: case 526: case 552:
    case 553: case 554: case 556:
        return true;
    default:
        return (n >= 48 && n <= 66) || (n >= 517 && n <= 522) || (n >= 532 && n <= 534);
    }
}

} // namespace varnok
