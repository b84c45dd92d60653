#include "session/ui/program_debug_info.h"

#include "debuginfo/ui/load_address_dialog.h"
#include "platform/paths.h"

namespace varnok::ui {

ProgramDebugInfo::ProgramDebugInfo(CommandLoop& loop, BreakpointListModel& breakpoints, bool headless,
                                   const std::filesystem::path& config_dir, const std::filesystem::path& data_dir,
                                   DebugInfoFamily family)
    : loop_(loop), context_(loop.state()), breakpoints_(breakpoints) {
    debuginfo::DebugInformationSetup setup;
    setup.registers = std::move(family.registers);
    setup.elf = family.elf;
    setup.loader.diagnostics_dir = config_dir;
    if (auto ini = resolve_path("IEEE695.INI", config_dir)) setup.loader.ieee695_ini = *ini;
    else if (auto shipped = resolve_path("IEEE695.INI", data_dir)) setup.loader.ieee695_ini = *shipped;
    setup.host = this;
    setup.execute_command_line = [&loop](std::string_view line) { loop.execute_nested_command_line(line); };
    // Without a display nobody could answer the question: the answer is Yes, which is what
    // files from the GNU tools need.
    if (!headless) question_ = std::make_unique<debuginfo::QtLoadAddressQuestion>();
    setup.load_address_question = question_.get();
    info_ = std::make_unique<debuginfo::DebugInformation>(context_, std::move(setup));
}

ProgramDebugInfo::~ProgramDebugInfo() = default;

void ProgramDebugInfo::set_breakpoint_rows(std::vector<std::string> rows) { breakpoints_.set_lines(std::move(rows)); }

} // namespace varnok::ui
