#include "debugger/hcs08/windows/hcs08_window_set.h"

#include "debuginfo/map_facade.h"
#include "session/command/command_numbers.h"

namespace varnok::hcs08 {

// ASM; the other numbers go on down the chain.
class Hcs08WindowSet::Commands final : public ChainedGuiCommands<Commands> {
public:
    Commands(AsmCommand& asm_command, GuiCommandSet* next) : ChainedGuiCommands(next), asm_(asm_command) {}
    static const std::span<const GuiRoutineRow<Commands>> routines;
    void cmd_asm(CommandContext& context) { asm_.run(context); }

private:
    AsmCommand& asm_;
};

namespace {
const GuiRoutineRow<Hcs08WindowSet::Commands> window_routines[] = {
    {gui_cmd::kAssemble, &Hcs08WindowSet::Commands::cmd_asm},
};
}  // namespace

const std::span<const GuiRoutineRow<Hcs08WindowSet::Commands>> Hcs08WindowSet::Commands::routines{window_routines};

Hcs08WindowSet::Hcs08WindowSet(Hcs08CommandSet& commands, debuginfo::MapFacade& map, debuginfo::DebugInfoLoader& loader)
    : commands_(commands),
      actions_(commands.loop()),
      host_(commands, map, loader),
      code_windows_(host_, actions_),
      map_host_(code_windows_),
      cpu_(commands.registers()),
      operands_(commands.loop().parameters()),
      assembler_(commands.memory(), operands_),
      asm_window_(assembler_, commands.loop(), [this] { refresh_code_windows_forced(); }),
      asm_command_(asm_window_, [this] { show_asm_window(); }, [this] { refresh_all_windows(); }) {
    host_.set_map_host(&map_host_);
    map_host_.ask_pick = [this](std::string_view caption, const std::vector<std::string>& rows) {
        return actions_.pick(caption, rows);
    };
    code_windows_.on_source_invalidated = [this] { host_.forget_module_files(); };
    code_windows_.show_hidden_windows = [this] { return show_hidden_code_windows(); };
}

Hcs08WindowSet::~Hcs08WindowSet() = default;

GuiCommandSet* Hcs08WindowSet::gui_commands(GuiCommandSet* next) {
    gui_ = std::make_unique<Commands>(asm_command_, next);
    code_commands_ = std::make_unique<ui::CodeWindowCommands>(code_windows_, gui_.get());
    return code_commands_.get();
}

bool Hcs08WindowSet::code_window_locked(int n) const { return code_windows_.locked(n); }

void Hcs08WindowSet::redraw_cpu_window() {
    const auto changed = cpu_.refresh(commands_.loop().state().target_running);
    if (!changed.empty()) cpu_window_changed(changed);
}

void Hcs08WindowSet::show_cpu_pc() {
    if (cpu_.show_pc()) cpu_window_changed({CpuField::pc});
}

void Hcs08WindowSet::snapshot_cpu_window(StatusOutput& status) {
    for (const auto& line : cpu_.snapshot_lines()) status.write_log_banner(line);
}

void Hcs08WindowSet::refresh_code_windows_forced() {
    code_windows_.shared().force_refresh = true;
    commands_.fanout().refresh_code_windows();
}

void Hcs08WindowSet::refresh_all_windows() {
    commands_.memory().invalidate_cache();
    commands_.fanout().refresh_all_windows();
}

std::string Hcs08WindowSet::listing_line(std::uint32_t pc) {
    std::uint32_t address = pc;
    return commands_.disassembler().disassemble_line(address);
}

std::vector<std::string> Hcs08WindowSet::trace_lines(int pad_to) {
    host_.begin_listing_reads(0);
    struct End {
        ui::SessionCodeWindowHost& host;
        ~End() { host.end_listing_reads(0); }
    } end{host_};
    return commands_.trace_ring().window_lines([this](std::uint32_t pc) { return listing_line(pc); }, pad_to);
}

void Hcs08WindowSet::show_bsa_setup() {
    DebugModule& dbg = commands_.debug_module();
    BsaSetupModel model(dbg.setup());
    if (run_bsa_setup(model)) dbg.store_setup(model.execute(dbg.setup()));
}

}  // namespace varnok::hcs08
