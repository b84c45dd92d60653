#pragma once
// The shared command groups one target session holds, and the one lookup from a row's
// group to the group object that every family's command set makes.
#include "session/command/target_command_table.h"
#include "session/target_commands/breakpoint_commands.h"
#include "session/target_commands/download_commands.h"
#include "session/target_commands/memory_commands.h"
#include "session/target_commands/option_commands.h"
#include "session/target_commands/run_control.h"

namespace varnok {

struct SharedCommandGroups {
    explicit SharedCommandGroups(TargetSession& session)
        : run_control(session), breakpoints(session), memory(session), download(session), options(session) {}

    // The group that holds the routines of `id`; `family` for the family's own rows.
    CommandGroup* group(CommandGroupId id, CommandGroup* family);

    RunControlCommands run_control;
    BreakpointCommands breakpoints;
    MemoryCommands memory;
    DownloadCommands download;
    OptionCommands options;
};

}  // namespace varnok
