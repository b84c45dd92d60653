/*
 * Answers the session's questions about labels, source lines and object data. NoDebugInfo can only
 * print an address as hex, while MapFacadeDebugInfo passes requests on to a shared map, loader and
 * record store. Loading a file goes through the loader; the records are then read from the store,
 * and lookups go to the map.
 */
#include "session/target_commands/debug_info.h"

#include <algorithm>

#include "debuginfo/loader.h"
#include "debuginfo/map_facade.h"
#include "debuginfo/store.h"
#include "base/kstring.h"
#include "session/command/command_loop.h"

namespace varnok {

std::string NoDebugInfo::address_label(std::uint32_t address) {
    // Keeps the last digits_ characters of the eight hex digits: with digits_ at 4, 0000F800 is
    // cut at index 4 to F800. The clamp keeps the index between 0 and 7.
    return long_to_hex(address).substr(8 - static_cast<std::size_t>(std::clamp(digits_, 1, 8)));
}

std::optional<std::uint32_t> MapFacadeDebugInfo::label_address(std::string_view name) {
    return map_.map_label_to_address(name);
}

std::string MapFacadeDebugInfo::address_label(std::uint32_t address) { return map_.map_address_to_label(address); }

std::optional<SourceLineKey> MapFacadeDebugInfo::source_line(std::uint32_t address) {
    // The lookup leaves its answer in map_.result, which line_at uses too, so the key is copied
    // out at once and only after a successful call.
    if (!map_.map_find_source_line(address)) return std::nullopt;
    return SourceLineKey{map_.result.file_index, map_.result.line};
}

std::optional<SourceLineKey> MapFacadeDebugInfo::line_at(std::uint32_t address) {
    if (!map_.map_find_line(address)) return std::nullopt;
    return SourceLineKey{map_.result.file_index, map_.result.line};
}

std::string MapFacadeDebugInfo::source_file_name(std::int32_t file) { return map_.source_file_name(file); }

bool MapFacadeDebugInfo::debug_info_loaded() const { return loader_.map_loaded(); }

void MapFacadeDebugInfo::clear_all() { map_.map_clear_all(); }

bool MapFacadeDebugInfo::load(const std::string& name) { return load_checked(name, {}); }

bool MapFacadeDebugInfo::load_checked(const std::string& name, const std::function<bool()>& accept) {
    // Set before the loader runs and not reset here if the load fails. breakpoints_changed chooses
    // its way of refreshing by this flag.
    map_.debug_info_active = true;
    return loader_.load_object_file_command(name, 2, accept);
}

std::string MapFacadeDebugInfo::load_file_filter() const { return loader_.load_dialog_filter(); }

bool choose_object_file(CommandLoop& loop, std::string& name, std::string_view filter) {
    // A name without '*' is accepted as it stands, with no test that the file exists. An empty
    // name or a pattern such as *.s19 goes to the chooser.
    if (!name.empty() && name.find('*') == std::string::npos) return true;
    std::string directory = loop.state().working_directory;
    FileChooser& chooser = loop.file_chooser();
    if (chooser.resolve_default_file(name, "Specify Object/Debug File to Load", filter, 0, directory, false))
        return true;
    loop.status().write_error_line(chooser.file_choice_result == 2 ? "Load aborted - File not found."
                                                                   : "Load aborted - No file specified.");
    return false;
}

// Call this before looping on next_object_record; a second pass over the records needs it again.
void MapFacadeDebugInfo::first_object_record() { store_.first_object_record(); }

bool MapFacadeDebugInfo::next_object_record(std::uint32_t& address, std::span<const std::uint8_t>& data) {
    return store_.next_object_record(address, data);
}

void MapFacadeDebugInfo::breakpoints_changed(std::span<const BreakpointMark> breakpoints) {
    // The maps fill the window's rows from the host's table: it is brought up to date first.
    if (debuginfo::MapHost* host = map_.host(); host && host->breakpoints()) {
        std::vector<debuginfo::BreakpointInfo>& table = *host->breakpoints();
        // Rebuilt from nothing, so a removed breakpoint leaves no row behind. With no host or no
        // table this step is skipped and the refresh below still runs.
        table.clear();
        for (const BreakpointMark& b : breakpoints)
            table.push_back(debuginfo::BreakpointInfo{.address = b.address, .count = b.count});
    }
    // Each row gets its source line looked up, then the rows are made.
    if (map_.debug_info_active) map_.debug_map_update_breakpoint_lines();
    else map_.map_fill_breakpoint_list();
}

void MapFacadeDebugInfo::set_program_counter_source(std::function<std::uint32_t()> pc) {
    map_.set_program_counter_source(std::move(pc));
}

}  // namespace varnok
