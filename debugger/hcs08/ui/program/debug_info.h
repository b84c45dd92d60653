#pragma once
// BrevikHCS08's debug information: the program's debug information with the HCS08 register
// map and ELF flavour.
#include "windows/ui/program_debug_info.h"

namespace varnok::app {

class DebugInfo final : public ui::ProgramDebugInfo {
public:
    DebugInfo(CommandLoop& loop, ui::BreakpointListModel& breakpoints, bool headless,
              const std::filesystem::path& config_dir, const std::filesystem::path& data_dir)
        : ProgramDebugInfo(loop, breakpoints, headless, config_dir, data_dir,
                           {debuginfo::make_hcs08_register_map(), debuginfo::ElfReaderOptions::hcs08()}) {}
};

} // namespace varnok::app
