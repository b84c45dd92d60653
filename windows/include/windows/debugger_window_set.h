#pragma once
// What every debugger's own windows share, as models: the window actions over the command
// loop, the two code windows over the family's code-window host (with the maps' code-window
// host), the line assembler window and its ASM command, the two memory windows with the
// stack list and the modify dialog, the register window (R) over the "*.reg" files, the
// watched variables with their window, the modify and examine forms and the code windows'
// hover hints; the window commands (ASM, INFO, SHOWCODE, SHOWPC, MD, VAR and the rest), the
// windows' part of the refresh fan-out and of SNAPSHOT. A family derives its window set from
// this with its memory's address range and stack, and its register commands, and adds its
// CPU window and the rest; the Qt windows derive from that in turn and show what it keeps.
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "session/command/command_sets.h"
#include "session/target_commands/target_session.h"
#include "windows/code_windows.h"
#include "windows/debugger_windows.h"
#include "windows/line_assembler_window.h"
#include "windows/memory_windows.h"
#include "windows/register_window_model.h"
#include "windows/session_code_host.h"
#include "windows/variable_source.h"
#include "windows/variables_window_model.h"
#include "windows/window_actions.h"

namespace varnok::debuginfo {
class MapFacade;
class DebugInfoLoader;
class DebugTarget;
}  // namespace varnok::debuginfo

namespace varnok::ui {

// What the data windows (memory, stack, register and variables windows) need of the family.
struct DataWindowParts {
    // Labels, symbols and the symbol evaluator of the loaded program.
    debuginfo::MapFacade& map;
    debuginfo::DebugInfoLoader& loader;
    // Registers and frames of the halted target for variables on the stack and in registers.
    debuginfo::DebugTarget* debug_target = nullptr;
    // The memory windows' address range; the memory and session state are the session's.
    MemoryWindowTarget memory;
    // The stack list: element size, address mask and stack pointer.
    StackWindowTarget stack;
    // The register command the family's command line sets for a debug register of the
    // family's register map, by its upper-case name; none: the modify form writes no register.
    std::function<std::optional<std::string>(const std::string& name)> register_command;
};

class DebuggerWindowSet : public DebuggerWindows {
public:
    // `host` lists the family's target (its addresses and disassembler).
    DebuggerWindowSet(TargetSession& session, std::unique_ptr<SessionCodeWindowHost> host, DataWindowParts data);
    ~DebuggerWindowSet() override;

    TargetSession& session() { return session_; }
    LoopWindowActions& actions() { return actions_; }
    SessionCodeWindowHost& code_host() { return *host_; }
    CodeWindows& code_windows() { return code_windows_; }
    // What the maps ask of the code windows: the program's map host forwards it here.
    debuginfo::MapHost& map_host() { return map_host_; }

    MemoryWindows& memory_windows() { return memory_windows_; }
    RegisterBlockCommand& register_block() { return register_block_; }
    VariableFormatter& formatter() { return formatter_; }
    VariablesWindowModel& variables() { return variables_; }
    ModifyVariableModel& modify_variable() { return modify_variable_; }
    // Where the variables window's symbol lists come from now.
    SymbolSource symbol_source() const;
    // The variables window's drop-down item (0 all symbols, 1 globals, 2 locals, 3 register
    // variables, 4 functions): a family with symbol-list windows opens that list; others
    // list the variables as the button does.
    virtual void open_symbol_list(int /*item*/) { actions_.execute_command("guimap"); }

    // The window commands (ASM, INFO, SHOWCODE, SHOWPC, MD, VAR and the rest) in front of `next`.
    GuiCommandSet* gui_commands(GuiCommandSet* next);

    // R: the register window over the "*.reg" files of `pattern`'s folder and the shipped data;
    // the registers' addresses are masked with `mask` and moved by `base` (a ColdFire's
    // register base).
    void register_block_command(const std::string& pattern, std::uint32_t base = 0, std::uint32_t mask = 0xFFFFFFFF);
    // The shipped register blocks are named after their family ("HCS08…", "CFV2…"): R and the
    // variables window's "Add Register" offer only those whose names begin with one of these
    // (none set: every file).
    void set_register_file_prefixes(std::vector<std::string> prefixes) { register_file_prefixes_ = std::move(prefixes); }
    // ASCIIF3 / ASCIIF6.
    void memory_window_apply_format(int n) { memory_windows_.apply_format(n); }
    // The examine window over the selected row (&Examine Variable, a double click).
    void examine_selected();

    // ---- WindowHub: the code windows ----
    bool code_window_exists(int n) const override { return n == 1 || n == 2; }
    bool code_window_locked(int n) const override { return code_windows_.locked(n); }
    void rebuild_code_window(int n) override { code_windows_.rebuild(n); }
    void clear_code_window_selections() override { code_windows_.clear_selections(); }
    void code_memory_changed() override {
        for (int n = 1; n <= 2; ++n) code_windows_.window(n).discard_listing();
    }
    // ---- WindowHub: the data windows ----
    bool memory_windows_exist() const override { return true; }
    void redraw_memory_windows() override;
    void redraw_stack_window() override { memory_windows_.refresh_stack(); }
    bool variables_window_exists() const override { return true; }
    bool variables_window_visible() const override { return variables_.visible; }
    void reread_variables() override;

    // ---- SNAPSHOT ----
    void snapshot_code_windows(StatusOutput& status) override { code_windows_.code_windows_snapshot(status); }
    void snapshot_stack_window(StatusOutput& status) override { memory_windows_.snapshot_stack(status); }
    void snapshot_memory_windows(StatusOutput& status) override { memory_windows_.snapshot(status); }
    void snapshot_variables_window(StatusOutput& status) override { variables_.snapshot(status); }
    void with_read_cache(const std::function<void()>& work) override;

protected:
    // The family's line assembler window: ASM shows it (show_asm_window) or plays the macro
    // lines into it. Called once, from the family's constructor.
    void set_line_assembler(LineAssemblerWindowModel& window);
    // Target memory changed under the code windows: they follow the PC again and are redrawn.
    void refresh_code_windows_forced();
    // The read cache is emptied and every window redrawn (after ASM).
    void refresh_all_windows();

    // ---- what the Qt windows show (nothing here) ----
    virtual void show_asm_window() {}
    // SHOWCODE alone shows the hidden windows; true when one was hidden.
    virtual bool show_hidden_code_windows() { return false; }
    // The register window's screen side; none: the command ends after an error box would show.
    virtual RegisterWindowUi* register_window_ui() { return nullptr; }
    // The variables window: rows changed, the window shown, the add dialog and the examine
    // window (the last two modal).
    virtual void variables_changed() {}
    virtual void show_variables_window() {}
    virtual void show_add_variable_dialog(int /*type*/) {}
    virtual void show_examine_window(ExamineModel& /*model*/) {}

    // _TR: register fields added as watched variables; false when none was chosen.
    bool add_register_fields();

public:
    class Commands;

private:
    // The register window's screen side as the derived window set gives it (without a
    // screen every pick is a Cancel and error boxes go to the status window).
    class RegisterUi;
    cpu::RegisterFileFilter register_file_filter() const;

    TargetSession& session_;
    debuginfo::MapFacade& map_;
    LoopWindowActions actions_;
    std::unique_ptr<SessionCodeWindowHost> host_;
    CodeWindows code_windows_;
    CodeWindowsMapHost map_host_;
    std::unique_ptr<AsmCommand> asm_command_;
    std::unique_ptr<Commands> gui_;
    std::unique_ptr<CodeWindowCommands> code_commands_;
    MemoryWindows memory_windows_;
    std::unique_ptr<RegisterUi> register_ui_;
    RegisterBlockCommand register_block_;
    MapVariableSource variable_source_;
    VariableFormatter formatter_;
    VariablesWindowModel variables_;
    ModifyVariableModel modify_variable_;
    std::function<std::optional<std::string>(const std::string&)> register_command_;
    std::unique_ptr<VariableCommands> variable_commands_;
    std::vector<std::string> register_file_prefixes_;
};

}  // namespace varnok::ui
