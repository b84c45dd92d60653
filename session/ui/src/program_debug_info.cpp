#include "session/ui/program_debug_info.h"

#include "debuginfo/ui/load_address_dialog.h"
#include "platform/paths.h"

namespace varnok::ui {

ProgramDebugInfo::ProgramDebugInfo(CommandLoop& loop, BreakpointListModel& breakpoints, bool headless,
                                   const std::filesystem::path& config_dir, const std::filesystem::path& data_dir,
                                   DebugInfoFamily family)
    : loop_(loop), context_(loop.state()), breakpoints_(breakpoints), headless_(headless) {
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

std::vector<debuginfo::BreakpointInfo>* ProgramDebugInfo::breakpoints() {
    if (!table_) return nullptr;
    // The table's source line was looked up when the breakpoint was set; a line the map found
    // since (debug information loaded after the breakpoint) is kept.
    std::vector<debuginfo::BreakpointInfo> rows;
    for (const BreakpointEntry& e : table_->breakpoints()) {
        debuginfo::BreakpointInfo info;
        info.address = e.address;
        info.file_index = e.file_key;
        info.line = e.line_key;
        info.count = e.remaining;
        if (info.line == 0)
            for (const auto& before : table_rows_)
                if (before.address == e.address) {
                    info.file_index = before.file_index;
                    info.line = before.line;
                }
        rows.push_back(info);
    }
    table_rows_ = std::move(rows);
    return &table_rows_;
}

void ProgramDebugInfo::set_breakpoint_rows(std::vector<std::string> rows) { breakpoints_.set_lines(std::move(rows)); }

void ProgramDebugInfo::show_symbol_pick_list(std::vector<std::string> rows, std::vector<std::string> names) {
    if (headless_) {
        for (const auto& row : rows) loop_.status().write_status_line(row);
        return;
    }
    if (!symbol_form_)
        symbol_form_ = std::make_unique<SymbolListForm>([this](const std::string& name) {
            // As a command typed in the command box: the form's button is a user's command.
            loop_.execute_command("var " + name);
        });
    symbol_form_->show_symbols(rows, names);
}

} // namespace varnok::ui
