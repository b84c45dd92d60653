/*
 * Answers the questions of the code windows from the debugger session, the symbol map and the
 * loader: run state, breakpoints and counters at an address, and the source line and file behind
 * it. Reads for a listing are bracketed by begin_listing_reads and end_listing_reads, which share
 * listing_depth_ and cache_was_enabled_. Source lookups go through map_ first, and a line counts
 * only if its file can be found.
 */
#include "windows/session_code_host.h"

#include "debuginfo/loader.h"
#include "debuginfo/map_facade.h"
#include "debuginfo/map_file_map.h"
#include "session/command/command_loop.h"
#include "session/target_commands/breakpoint_tables.h"
#include "windows/code_windows.h"

namespace varnok::ui {

SessionCodeWindowHost::SessionCodeWindowHost(TargetSession& session, debuginfo::MapFacade& map,
                                             debuginfo::DebugInfoLoader& loader)
    : session_(session), map_(map), loader_(loader) {}

SessionState& SessionCodeWindowHost::state() const { return session_.loop().state(); }

bool SessionCodeWindowHost::target_running() const { return state().target_running; }
bool SessionCodeWindowHost::quiet() const { return state().quiet; }
bool SessionCodeWindowHost::application_closing() const { return state().terminating(); }

// Calls may nest: the outermost one saves the cache state and switches the cache on, inner ones
// only raise the depth. Register caching is set per window on each call.
void SessionCodeWindowHost::begin_listing_reads(int window) {
    // As the refresh fan-out does: a cache not already on starts empty and is emptied after.
    ReadCacheControl& cache = session_.memory();
    if (listing_depth_++ == 0) {
        cache_was_enabled_ = cache.cache_enabled();
        if (!cache_was_enabled_) cache.invalidate_cache();
        cache.set_cache_enabled(true);
    }
    set_register_caching(window, true);
}

void SessionCodeWindowHost::end_listing_reads(int window) {
    set_register_caching(window, false);
    // An end without a begin stops here rather than taking the depth below 0, and inner ends leave
    // the cache on for the outer listing.
    if (listing_depth_ == 0 || --listing_depth_ != 0) return;
    ReadCacheControl& cache = session_.memory();
    if (!cache_was_enabled_) cache.invalidate_cache();
    cache.set_cache_enabled(cache_was_enabled_);
}

bool SessionCodeWindowHost::breakpoint_at(std::uint32_t address) {
    for (const auto& b : session_.breakpoints().breakpoints())
        if (b.address == address) return true;
    return false;
}

// A line_key of 0 never matches, even for a line numbered 0.
bool SessionCodeWindowHost::breakpoint_at_line(const CodeLine& line) {
    for (const auto& b : session_.breakpoints().breakpoints())
        if (b.file_key == line.module && b.line_key == line.line && b.line_key != 0) return true;
    return false;
}

bool SessionCodeWindowHost::counter_at(std::uint32_t address) {
    for (const auto& c : session_.breakpoints().counters())
        if (c.address == address) return true;
    return false;
}

bool SessionCodeWindowHost::debug_info_loaded() { return map_.map_loaded(); }

std::optional<CodeLine> SessionCodeWindowHost::source_line(std::uint32_t address) {
    if (!map_.map_find_line(address)) return std::nullopt;
    // map_find_line leaves its answer in map_.result, so it is copied before another lookup can
    // replace it.
    const CodeLine line{map_.result.file_index, map_.result.line};
    // A line whose file is nowhere cannot be shown: the window stays in disassembly.
    if (!find_module_file(line.module)) return std::nullopt;
    return line;
}

std::optional<std::uint32_t> SessionCodeWindowHost::line_address(const CodeLine& line) {
    return map_.map_line_address(line.module, line.line);
}

// Module numbers outside 1 to kCapacity give an empty name.
std::string SessionCodeWindowHost::module_file_name(int module) {
    if (module < 1 || static_cast<std::size_t>(module) > SourceFileTable::kCapacity) return {};
    return loader_.context().source_files().entry(static_cast<std::size_t>(module)).name;
}

// Misses are stored as well as hits, so a module without a file is searched for once and not again
// for each line asked.
std::optional<std::filesystem::path> SessionCodeWindowHost::find_module_file(int module) {
    if (const auto it = module_files_.find(module); it != module_files_.end()) return it->second;
    const std::string name = module_file_name(module);
    // SOURCEPATH is the session's source folder.
    auto found = name.empty() ? std::nullopt
                              : debuginfo::find_source_file(name, loader_.source_directory(), state().working_directory);
    module_files_.emplace(module, found);
    return found;
}

std::optional<int> SessionCodeWindowHost::choose_source_module(int window) {
    if (!map_.map_select_source_module(window) || !map_host_) return std::nullopt;
    return map_host_->take_chosen_module(window);
}

} // namespace varnok::ui
