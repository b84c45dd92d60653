// The ColdFire V2/V3/V4 target session: construction, what it gives the shared groups
// (registers, run control over the debug module, hardware PC breakpoints and HALT words,
// memory blocks) and the build's own register, control-register and debug-module commands.
#include "session/coldfire/v234_command_set.h"

#include <algorithm>

#include "base/kstring.h"

namespace varnok::coldfire {

void Cfv234LoopHost::target_error(int number) {
    loop_.messages().show_debugger_message(static_cast<DebuggerMessage>(number));
}

bool Cfv234LoopHost::key_waiting() {
    loop_.state().process_messages();
    return poll_keyboard(loop_.state());
}

Cfv234CommandSet::Cfv234CommandSet(CommandLoop& loop, Cfv234Probe& layer, PortOpener& opener, Cfv1SessionUi* ui,
                                   TargetDebugInfo* info, WindowHub* windows, Cfv234SessionOptions options)
    : Cfv234CacheHolder(layer.target()),
      ColdFireCommandSet(cfv234_command_table(), loop, layer.cable(), opener, ui, info, windows, cache_.cache(),
                         operations_),
      layer_(layer),
      target_(layer.extension()),
      options_(options) {
    operations_.set_no_ints_during_step(options_.no_ints_during_step);
}

Cfv234CommandSet::~Cfv234CommandSet() = default;

// ---- what the shared groups ask of the target ----

void Cfv234CommandSet::stepped(bool halted) {
    if (!halted) message(DebuggerMessage::no_background);
    core_.read_register(cf_register::kPc);
}

bool Cfv234CommandSet::open_port(int port) {
    CableLink link;
    if (!opener_.open_port_number(port, link)) return false;
    target_.set_link(link);
    return true;
}

// ---- R ----

bool Cfv234CommandSet::show_blocks_at_read_base(const std::string& pattern) {
    const auto read = core_.read_control_register(v234::kMbar);
    if (!read || *read == 0x1A1B0C0D || *read == 0xFFFFFFFF) return false;
    const std::uint32_t mbar = *read;
    // The module base is valid while the blocks are shown, and as it was afterwards.
    core_.write_control_register(v234::kMbar, (mbar & ~std::uint32_t{0x1FE}) | 1);
    if (!(mbar & 1)) line("Warning! MBAR is not currently active (registers are not mapped).");
    ui_->register_block_command(pattern, mbar & 0xFFFFFC00, register_mask_);
    core_.write_control_register(v234::kMbar, mbar);
    return true;
}

}  // namespace varnok::coldfire
