#pragma once
// BrevikHCS08's debug information: the shared debug information of a debugger program with
// the HCS08 register map and ELF flavour, its status lines and source files in the session,
// its nested command lines through the command loop, the breakpoint window's rows and, with
// a display, the load-address question as a dialog.
#include <filesystem>
#include <memory>

#include "debuginfo/readers/debug_information.h"
#include "session/command/command_loop.h"
#include "session/ui/mcu_status_model.h"

namespace varnok::app {

class DebugInfo final : public debuginfo::MapHost {
public:
    DebugInfo(CommandLoop& loop, ui::BreakpointListModel& breakpoints, bool headless,
              const std::filesystem::path& config_dir, const std::filesystem::path& data_dir);
    ~DebugInfo() override;

    debuginfo::DebugStore& store() { return info_->store(); }
    debuginfo::DebugInfoLoader& loader() { return info_->loader(); }
    debuginfo::MapFacade& map() { return info_->map(); }
    debuginfo::MapFileMap& map_file() { return info_->map_file(); }
    debuginfo::RegisterMap& registers() { return info_->registers(); }

    // MapHost: the breakpoint window's rows.
    void set_breakpoint_rows(std::vector<std::string> rows) override;
    // MapHost: where the code windows look for source files (SOURCEPATH).
    std::string source_path() override { return source_path_; }
    void set_source_path(std::string path) { source_path_ = std::move(path); }

private:
    debuginfo::SessionDebugContext context_;
    ui::BreakpointListModel& breakpoints_;
    std::unique_ptr<debuginfo::LoadAddressQuestion> question_;
    std::unique_ptr<debuginfo::DebugInformation> info_;
    std::string source_path_;
};

} // namespace varnok::app
