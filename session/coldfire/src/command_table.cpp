// The ColdFire V1 target command table: every keyword in table order, its routine (in a shared
// command group, or the ColdFire's own) and whether it needs a halted target. Rows without a
// routine are command-line switches or keywords kept for the command language that do nothing
// on this target: typed, they answer "No such command.".
#include "session/coldfire/command_table.h"

#include <iterator>

#include "session/coldfire/command_set.h"
#include "cf_command_rows.h"

namespace varnok::coldfire {

namespace {

using namespace rows_detail;
using S = Cfv1CommandSet;

// Where the builds differ: the last rows.
constexpr TargetCommandRow tail[] = {
    {"PCI_DELAY BDM_SPEED", kPciDelay, on<&S::cmd_cable_flash>, anything},
    {"DEBUGREG DEBUG", kDebugRegister, on<&S::cmd_debug_register>, halted},
    {"LPTADDR", kLptAddress},
    {"NOSYNC", kNoSync},
    {"SYNCH", kSynch, on<&S::cmd_synch>, anything},
    {"ALTCLOCK", kAltClock, on<&S::cmd_alt_clock>, halted},
    {"BUSCLOCK", kBusClock, on<&S::cmd_bus_clock>, halted},
    {"_12R", k12R, on<&S::cmd_cable_flash>, anything},
    // The load dialog belongs to the window layer.
    {"HLOADDIALOG", kLoadDialog, on<&OptionCommands::cmd_load_dialog>, halted},
    {"-SCRIPTFILE", kScriptFile},
};

}  // namespace

const TargetCommandTable& cfv1_command_table() { return rows_detail::ColdFireTable<S, std::size(tail), tail>::table(); }

}  // namespace varnok::coldfire
