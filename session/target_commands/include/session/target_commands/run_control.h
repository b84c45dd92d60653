#pragma once
// Run control: GO and its relatives (HGO, GOTIL, GONEXT, GOTILROM, COUNT, TIME, BGND_TIME,
// GOEXIT), stepping and tracing (STEP, HSTEP, STEPTIL, STEPFOR, HSTEPFOR, SS, TRACE), with
// the halt waits and the breakpoint handling they share. Whatever way a run ends, the
// target memory gets back every value the run put into it.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "session/target_commands/command_group.h"

namespace varnok {

class RunGuard;

class RunControlCommands final : public TargetCommandGroup {
public:
    static constexpr CommandGroupId kGroupId = CommandGroupId::run_control;
    explicit RunControlCommands(TargetSession& session) : TargetCommandGroup(session) {}

    void cmd_go(CommandContext& context);
    void cmd_source_go(CommandContext& context);
    void cmd_gotil(CommandContext& context) { gotil(context, true); }
    void cmd_gonext(CommandContext& context);
    void cmd_gotilrom(CommandContext& context);
    void cmd_count(CommandContext& context);
    void cmd_time(CommandContext& context);
    void cmd_bgnd_time(CommandContext& context);
    void cmd_goexit(CommandContext& context);
    void cmd_step(CommandContext& context);
    void cmd_source_step(CommandContext& context);
    void cmd_steptil(CommandContext& context);
    void cmd_stepfor(CommandContext& context);
    void cmd_source_stepfor(CommandContext& context);
    void cmd_ss(CommandContext& context);
    void cmd_trace(CommandContext& context);

private:
    std::uint32_t pc() const { return session_.pc(); }
    void resume();
    void gotil(CommandContext& context, bool messages);
    void wait_for_halt();
    // W typed while the target runs writes one byte; any other key ends the wait.
    void wait_for_halt_or_key();
    // In serial terminal mode: the terminal window shown until the target stops or the user
    // breaks; false when the program shows none.
    bool wait_in_terminal_window();
    // True when a key ended the run.
    bool go_and_time();
    void user_break();
    void after_stop_fixup();
    bool step_over_breakpoint_at_start();
    bool check_breakpoint_stop();
    bool start_breakpoint_run(CommandContext& context, RunGuard& guard);
    void end_breakpoint_run(RunGuard& guard);
    bool trace_in_run();
    void show_step(bool redraw);
    void show_traced_step();
    // A key waiting: read, `notice` printed, true.
    bool key_abort(std::string_view notice);
    void step_to_source_line(int limit, bool redraw);
    // A line of the line table starts at the address: a source-level step stops there,
    // whether or not its file can be shown (a file that cannot is named once).
    bool source_line_at(std::uint32_t address);
    bool one_step(bool invalidate);
    // The address a software breakpoint that stopped the core at `pc` lies at.
    std::uint32_t software_stop(std::uint32_t pc) const;

    std::vector<std::string> unshown_files_;  // source files already said to be missing
};

}  // namespace varnok
