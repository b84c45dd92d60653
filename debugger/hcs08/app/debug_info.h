#pragma once
// The debugger's debug information: one store, the HCS08 register map, the loader front end
// with its reader modules, the MAP-file map and the map facade that answers every address,
// label and line question; plus the hooks that let command parameters name labels and the
// maps fill the breakpoint window.
#include <memory>

#include "debuginfo/loader.h"
#include "debuginfo/map_facade.h"
#include "debuginfo/map_file_map.h"
#include "debuginfo/symbol_lookup.h"
#include "session/command/parameters.h"
#include "session/ui/mcu_status_model.h"

namespace varnok::app {

class DebugInfo final : public SymbolResolver, public debuginfo::MapHost {
public:
    DebugInfo(SessionState& session, ui::BreakpointListModel& breakpoints, const std::filesystem::path& config_dir,
              const std::filesystem::path& data_dir);
    ~DebugInfo() override;

    debuginfo::DebugStore& store() { return store_; }
    debuginfo::DebugInfoLoader& loader() { return *loader_; }
    debuginfo::MapFacade& map() { return *map_; }
    debuginfo::MapFileMap& map_file() { return *map_file_; }
    debuginfo::RegisterMap& registers() { return *registers_; }

    // SymbolResolver: labels of the loaded program for command parameters.
    std::optional<std::uint32_t> label_address(std::string_view name) override;
    // MapHost: the breakpoint window's rows.
    void set_breakpoint_rows(std::vector<std::string> rows) override;

private:
    SessionState& session_;
    ui::BreakpointListModel& breakpoints_;
    debuginfo::DebugStore store_;
    std::unique_ptr<debuginfo::RegisterMap> registers_;
    std::unique_ptr<debuginfo::DebugInfoLoader> loader_;
    std::unique_ptr<debuginfo::MapFileMap> map_file_;
    std::unique_ptr<debuginfo::SymbolLookup> lookup_;
    std::unique_ptr<debuginfo::MapFacade> map_;
};

} // namespace varnok::app
