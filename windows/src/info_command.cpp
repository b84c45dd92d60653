/*
 * Answers the INFO command with the file, line, address and disassembly of the selected source
 * line. The target must be stopped, debug information loaded and code present for the line; the
 * first condition that fails prints its message and ends the command.
 */
#include "windows/info_command.h"

#include "debuginfo/map_facade.h"
#include "session/command/command_loop.h"
#include "windows/memory_window_target.h"

namespace varnok::ui {

void info_command(CommandContext& context, debuginfo::MapFacade& map, CodeWindowHost& host) {
    StatusOutput& status = context.loop.status();
    SessionState& state = context.loop.state();
    if (state.target_running) {
        status.report_error(ErrorMessage::invalid_while_running);
        return;
    }
    if (!host.debug_info_loaded()) {
        status.report_error(ErrorMessage::no_mapfile);
        return;
    }
    if (!map.map_query_selected_line()) {
        status.write_status_line("No executable code generated for selected line.");
        return;
    }
    // The query leaves its answer in map.result. It is copied, so the calls below work from one
    // fixed answer.
    const debuginfo::MapQueryResult r = map.result;
    // disassemble gets a variable of its own, so the address printed below is still the one from
    // the query.
    std::uint32_t address = r.address;
    std::string instruction;
    host.disassemble(address, instruction);
    status.write_status_line("Filename    : " + host.module_file_name(r.file_index) + "   Line number : !" +
                             std::to_string(r.line));
    status.write_status_line("Address     : $" + address_hex(r.address, state.address_digits()));
    status.write_status_line("Disassembly : " + instruction);
}

}  // namespace varnok::ui
