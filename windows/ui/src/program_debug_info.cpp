#include "windows/ui/program_debug_info.h"

#include "debuginfo/ui/load_address_dialog.h"
#include "platform/paths.h"
#include "platform/text.h"

#include <iostream>

namespace varnok::ui {

namespace {

// Without a display nobody could answer: the question and its answer, Yes (what files from
// the GNU tools need), go to standard error, as every question of a run without a display.
class ConsoleLoadAddressQuestion final : public debuginfo::LoadAddressQuestion {
public:
    debuginfo::LoadAddressAnswer ask() override {
        std::cerr << debuginfo::load_address_text::kCaption << ":";
        for (std::string_view line : debuginfo::load_address_text::kLines) std::cerr << ' ' << text::trim(line);
        std::cerr << " - no display to ask, answered Yes (p_paddr)." << std::endl;
        return {};
    }
};

}  // namespace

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
    if (headless) question_ = std::make_unique<ConsoleLoadAddressQuestion>();
    else question_ = std::make_unique<debuginfo::QtLoadAddressQuestion>();
    setup.load_address_question = question_.get();
    info_ = std::make_unique<debuginfo::DebugInformation>(context_, std::move(setup));
}

ProgramDebugInfo::~ProgramDebugInfo() = default;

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
