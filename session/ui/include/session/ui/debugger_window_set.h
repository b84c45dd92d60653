#pragma once
// What every debugger's own windows share, as models: the window actions over the command
// loop, the two code windows over the family's code-window host (with the maps' code-window
// host), the line assembler window and its ASM command, the window commands (ASM, SHOWCODE,
// SHOWPC), the code windows' part of the refresh fan-out and of SNAPSHOT. A family derives
// its window set from this and adds its CPU window and the rest; the Qt windows derive from
// that in turn and show what it keeps.
#include <memory>

#include "session/command/command_sets.h"
#include "session/target_commands/target_session.h"
#include "session/ui/code_windows.h"
#include "session/ui/debugger_windows.h"
#include "session/ui/line_assembler_window.h"
#include "session/ui/session_code_host.h"
#include "session/ui/window_actions.h"

namespace varnok::ui {

class DebuggerWindowSet : public DebuggerWindows {
public:
    // `host` lists the family's target (its addresses and disassembler).
    DebuggerWindowSet(TargetSession& session, std::unique_ptr<SessionCodeWindowHost> host);
    ~DebuggerWindowSet() override;

    TargetSession& session() { return session_; }
    LoopWindowActions& actions() { return actions_; }
    SessionCodeWindowHost& code_host() { return *host_; }
    CodeWindows& code_windows() { return code_windows_; }
    // What the maps ask of the code windows: the program's map host forwards it here.
    debuginfo::MapHost& map_host() { return map_host_; }

    // The window commands (ASM, SHOWCODE, SHOWPC) in front of `next`.
    GuiCommandSet* gui_commands(GuiCommandSet* next);

    // ---- WindowHub: the code windows ----
    bool code_window_exists(int n) const override { return n == 1 || n == 2; }
    bool code_window_locked(int n) const override { return code_windows_.locked(n); }
    void rebuild_code_window(int n) override { code_windows_.rebuild(n); }
    void clear_code_window_selections() override { code_windows_.clear_selections(); }

    // ---- SNAPSHOT ----
    void snapshot_code_windows(StatusOutput& status) override { code_windows_.code_windows_snapshot(status); }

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

public:
    class Commands;

private:
    TargetSession& session_;
    LoopWindowActions actions_;
    std::unique_ptr<SessionCodeWindowHost> host_;
    CodeWindows code_windows_;
    CodeWindowsMapHost map_host_;
    std::unique_ptr<AsmCommand> asm_command_;
    std::unique_ptr<Commands> gui_;
    std::unique_ptr<CodeWindowCommands> code_commands_;
};

}  // namespace varnok::ui
