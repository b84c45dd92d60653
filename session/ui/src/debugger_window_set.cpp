/*
 * Ties the code windows, their map host, the ASM command and the refresh calls to one target
 * session. GUI commands run through a chain: the code window commands come first, then ASM if a
 * line assembler was set, then the set passed in by the caller. set_line_assembler therefore has
 * to run before gui_commands.
 */
#include "session/ui/debugger_window_set.h"

#include "session/command/command_loop.h"
#include "session/command/command_numbers.h"

namespace varnok::ui {

// ASM; the other numbers go on down the chain.
class DebuggerWindowSet::Commands final : public ChainedGuiCommands<Commands> {
public:
    Commands(AsmCommand& asm_command, GuiCommandSet* next) : ChainedGuiCommands(next), asm_(asm_command) {}
    static const std::span<const GuiRoutineRow<Commands>> routines;
    void cmd_asm(CommandContext& context) { asm_.run(context); }

private:
    AsmCommand& asm_;
};

namespace {
const GuiRoutineRow<DebuggerWindowSet::Commands> window_routines[] = {
    {gui_cmd::kAssemble, &DebuggerWindowSet::Commands::cmd_asm},
};
}  // namespace

const std::span<const GuiRoutineRow<DebuggerWindowSet::Commands>> DebuggerWindowSet::Commands::routines{window_routines};

DebuggerWindowSet::DebuggerWindowSet(TargetSession& session, std::unique_ptr<SessionCodeWindowHost> host)
    : session_(session),
      actions_(session.loop()),
      host_(std::move(host)),
      code_windows_(*host_, actions_),
      map_host_(code_windows_) {
    // The map host is built over the code windows and these over the host, so the host can get its
    // pointer back only once all three exist.
    host_->set_map_host(&map_host_);
    map_host_.ask_pick = [this](std::string_view caption, const std::vector<std::string>& rows) {
        return actions_.pick(caption, rows);
    };
    code_windows_.on_source_invalidated = [this] { host_->forget_module_files(); };
    code_windows_.show_hidden_windows = [this] { return show_hidden_code_windows(); };
}

DebuggerWindowSet::~DebuggerWindowSet() = default;

void DebuggerWindowSet::set_line_assembler(LineAssemblerWindowModel& window) {
    // Commands keeps a reference to this object, so replacing it after gui_commands would leave
    // the chain with a dangling reference.
    asm_command_ = std::make_unique<AsmCommand>(window, [this] { show_asm_window(); }, [this] { refresh_all_windows(); });
}

GuiCommandSet* DebuggerWindowSet::gui_commands(GuiCommandSet* next) {
    // A family without a line assembler leaves ASM to the rest of the chain.
    if (asm_command_) {
        gui_ = std::make_unique<Commands>(*asm_command_, next);
        next = gui_.get();
    }
    // A second call replaces the links owned here, so a pointer returned earlier must no longer be
    // used.
    code_commands_ = std::make_unique<CodeWindowCommands>(code_windows_, next);
    return code_commands_.get();
}

void DebuggerWindowSet::refresh_code_windows_forced() {
    code_windows_.shared().force_refresh = true;
    session_.fanout().refresh_code_windows();
}

void DebuggerWindowSet::refresh_all_windows() {
    // The cache goes first, or the windows would be redrawn from bytes read before the change.
    session_.memory().invalidate_cache();
    session_.fanout().refresh_all_windows();
}

}  // namespace varnok::ui
