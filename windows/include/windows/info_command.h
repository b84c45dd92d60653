#pragma once
// INFO: the source file, line, address and instruction of the line selected in a code window.
#include "session/command/command_sets.h"
#include "windows/code_window_host.h"

namespace varnok::debuginfo {
class MapFacade;
}

namespace varnok::ui {

void info_command(CommandContext& context, debuginfo::MapFacade& map, CodeWindowHost& host);

}  // namespace varnok::ui
