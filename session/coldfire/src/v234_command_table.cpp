// The ColdFire V2/V3/V4 target command table: every keyword in table order, its routine (in a
// shared command group, or the build's own) and whether it needs a halted target. Rows without
// a routine are command-line switches or keywords kept for the command language: typed, they
// answer "No such command.".
#include "session/coldfire/v234_command_table.h"

#include <iterator>

#include "session/coldfire/command_table.h"
#include "session/coldfire/v234_command_set.h"
#include "cf_command_rows.h"

namespace varnok::coldfire {

namespace {

using namespace rows_detail;
using S = Cfv234CommandSet;

// Where the builds differ: the last rows.
constexpr TargetCommandRow tail[] = {
    {"PCI_DELAY BDM_SPEED", kPciDelay},
    {"DEBUGREG DEBUG", kDebugRegister, on<&S::cmd_debug_register>, halted},
    {"LPTADDR", kLptAddress},
    {"NOSYNC", kNoSync},
    {"SYNCH", kSynch, on<&S::cmd_synch>, anything},
    {"ALTCLOCK", kAltClock},
    {"BUSCLOCK", kBusClock},
    {"_12R", k12R},
};

}  // namespace

const TargetCommandTable& cfv234_command_table() {
    return rows_detail::ColdFireTable<S, std::size(tail), tail>::table();
}

}  // namespace varnok::coldfire
