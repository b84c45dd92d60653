#pragma once
// The ColdFire V2/V3/V4 debugger's target command table. Its keywords and numbers are those of
// the V1 build (command_table.h) without the load dialog and the script switch; PCI_DELAY,
// ALTCLOCK, BUSCLOCK and _12R are command-line words only here.
#include "session/command/target_command_table.h"

namespace varnok::coldfire {

const TargetCommandTable& cfv234_command_table();

}  // namespace varnok::coldfire
