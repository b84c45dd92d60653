#pragma once
// BR, NOBR and COUNTER: the breakpoint and counter tables as the user edits and lists them.
#include "session/target_commands/command_group.h"

namespace varnok {

class BreakpointCommands final : public TargetCommandGroup {
public:
    static constexpr CommandGroupId kGroupId = CommandGroupId::breakpoints;
    explicit BreakpointCommands(TargetSession& session) : TargetCommandGroup(session) {}

    void cmd_br(CommandContext& context);
    void cmd_nobr(CommandContext& context);
    void cmd_counter(CommandContext& context);
};

}  // namespace varnok
