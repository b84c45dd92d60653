/*
 * Turns the BR, NOBR and COUNTER command lines into edits of the session's breakpoint tables.
 * Token 2 holds the address and, for BR, token 3 the pass count. BR tests its address masked to
 * the target's address space, because the tables match addresses exactly. The code windows are
 * refreshed only after an edit went through; a refused command leaves just its message or listing.
 */
#include "session/target_commands/breakpoint_commands.h"

#include "base/kstring.h"
#include "session/target_commands/breakpoint_tables.h"
#include "session/target_commands/debug_info.h"

namespace varnok {

void BreakpointCommands::cmd_br(CommandContext& context) {
    const auto address = parameter(context, 2);
    if (!address) {
        status().report_error(ErrorMessage::improper_parameter);
        tables().list_breakpoints();
        return;
    }
    const std::uint32_t a = masked(*address);
    if (misaligned(a)) {
        message(DebuggerMessage::odd_breakpoint);
        return;
    }
    if (tables().find_counter(a)) {
        message(DebuggerMessage::breakpoint_at_counter);
        return;
    }
    // BR on an existing breakpoint takes it away, and a pass count typed with it is not looked at.
    // To change the count, the user gives BR twice.
    if (tables().find_breakpoint(a)) {
        tables().remove_breakpoint(a);
        refresh_code();
        return;
    }
    const auto passes = parameter(context, 3);
    if (tables().set_breakpoint(a, passes ? *passes : 1)) refresh_code();
}

void BreakpointCommands::cmd_nobr(CommandContext& context) {
    if (trim_blanks(context.command.token(2)).empty()) {
        tables().clear_breakpoints();
        refresh_code();
        tables().list_breakpoints();
        return;
    }
    // An address that does not evaluate and one without a breakpoint both end in the message
    // below, which quotes the text as typed.
    const auto address = parameter(context, 2);
    if (address && tables().find_breakpoint(masked(*address))) {
        tables().remove_breakpoint(masked(*address));
        refresh_code();
        return;
    }
    line("No such breakpoint at location \"" + trim_blanks(context.command.token(2)) + "\".");
}

void BreakpointCommands::cmd_counter(CommandContext& context) {
    if (const auto address = parameter(context, 2)) {
        if (misaligned(masked(*address))) {
            message(DebuggerMessage::odd_counter);
            return;
        }
        if (tables().toggle_counter(*address)) refresh_code();
        return;
    }
    const auto& counters = tables().counters();
    if (counters.empty()) {
        line("No counters exist.");
        return;
    }
    line("Existing counters are:");
    int on_line = 0;
    for (const auto& c : counters) {
        text(pad_right(trim_blanks(session_.debug_info().address_label(c.address)), 19));
        // Four labels of 19 columns fill 76; the test after the loop ends a line left part full.
        if (++on_line == 4) {
            end_line();
            on_line = 0;
        }
    }
    if (on_line != 0) end_line();
}

}  // namespace varnok
