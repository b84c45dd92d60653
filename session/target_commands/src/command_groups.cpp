/*
 * Finds the command group object that a table row's group id stands for, handing back the caller's
 * own `family` pointer for family rows.
 */
#include "session/target_commands/command_groups.h"

namespace varnok {

CommandGroup* SharedCommandGroups::group(CommandGroupId id, CommandGroup* family) {
    switch (id) {
    case CommandGroupId::run_control: return &run_control;
    case CommandGroupId::breakpoints: return &breakpoints;
    case CommandGroupId::memory: return &memory;
    case CommandGroupId::download: return &download;
    case CommandGroupId::options: return &options;
    case CommandGroupId::family: return family;
    // These ids have no group object, so callers must expect a null pointer.
    case CommandGroupId::none:
    case CommandGroupId::accepted: break;
    }
    return nullptr;
}

}  // namespace varnok
