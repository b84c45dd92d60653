/*
 * Builds the debug information as a chain of objects, each holding references to earlier ones: the
 * loader works on the store and the register map, the lookup and the map file follow, and the
 * facade ties them together. Label queries go through the facade, while breakpoint rows pass
 * straight to the window's model.
 */
#include "debug_info.h"

#include "platform/paths.h"

#include "base/session_state.h"

namespace varnok::app {

DebugInfo::DebugInfo(SessionState& session, ui::BreakpointListModel& breakpoints,
                     const std::filesystem::path& config_dir, const std::filesystem::path& data_dir)
    : session_(session), breakpoints_(breakpoints), registers_(debuginfo::make_hcs08_register_map()) {
    debuginfo::LoaderOptions options;
    options.diagnostics_dir = config_dir;
    // A file found through the config folder wins; the data folder is tried only when that gives
    // nothing, and with neither the option stays unset.
    if (auto ini = resolve_path("IEEE695.INI", config_dir)) options.ieee695_ini = *ini;
    else if (auto shipped = resolve_path("IEEE695.INI", data_dir)) options.ieee695_ini = *shipped;
    loader_ = std::make_unique<debuginfo::DebugInfoLoader>(session_, store_, *registers_, options);
    loader_->load_dialog_init();
    map_file_ = std::make_unique<debuginfo::MapFileMap>(session_, this);
    // The callbacks ask the loader and the session at each call, so a later load or a changed mask
    // is seen without rebuilding the lookup.
    lookup_ = std::make_unique<debuginfo::SymbolLookup>(debuginfo::LookupContext{
        store_, *registers_, nullptr, nullptr, [this] { return loader_->load_file_type(); },
        [this] { return session_.parameter_mask(); }, {},
        [this](std::string_view text) { session_.write_status_line(text); }});
    map_ = std::make_unique<debuginfo::MapFacade>(session_, *loader_, *map_file_, *lookup_, this);
}

DebugInfo::~DebugInfo() = default;

std::optional<std::uint32_t> DebugInfo::label_address(std::string_view name) { return map_->resolve_label(name); }

void DebugInfo::set_breakpoint_rows(std::vector<std::string> rows) { breakpoints_.set_lines(std::move(rows)); }

} // namespace varnok::app
