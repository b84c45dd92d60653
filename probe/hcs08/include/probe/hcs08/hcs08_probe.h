#pragma once
// One HCS08 background-debug layer as the programs hold it: the target operation table and
// the HCS08 extension (hcs08_extension.h), the cable's identity and commands
// (hcs08_cable_control.h), raw command bytes (hcs08_raw_commands.h) and the flash-routine
// runner (hcs08_routine_runner.h), with the link the port list opened and the hooks of the
// build. The parts behind them (hcs08_parts.h) stay inside probe/.
#include <functional>
#include <memory>

#include "probe/hcs08/hcs08_cable_control.h"
#include "probe/hcs08/hcs08_extension.h"
#include "probe/hcs08/hcs08_raw_commands.h"
#include "probe/hcs08/hcs08_routine_runner.h"
#include "probe/hcs08/policies.h"
#include "probe/interface/cable_link.h"
#include "probe/interface/connection_dialog_model.h"
#include "probe/interface/debug_target.h"
#include "probe/interface/firmware_update.h"

namespace varnok {
class ProbeHost;
}

namespace varnok::hcs08::bdm {

class Hcs08Parts;

class Hcs08Probe {
public:
    // The session and policy must outlive the layer.
    Hcs08Probe(ProbeHost& state, TransferFailurePolicy& policy);
    // Sends what is still batched (the link's devices must still be there).
    ~Hcs08Probe();
    Hcs08Probe(const Hcs08Probe&) = delete;
    Hcs08Probe& operator=(const Hcs08Probe&) = delete;

    // ---- what the programs talk to ----
    TargetOperations& target();
    Hcs08Extension& extension();
    const Hcs08Extension& extension() const;
    Hcs08CableControl& cable();
    Hcs08RawCommands& raw();
    Hcs08RoutineRunner& routines();

    // ---- the link the port list opened ----
    // Talk through `link` from now on. Anything still queued for the old link is dropped:
    // call release_link() before the old port closes or another one opens.
    void set_link(const CableLink& link);
    // Before the port closes or another opens: batched packets go out now (reported and
    // dropped when they cannot). True when nothing was lost.
    bool send_queued();
    // The port is about to close: send_queued(), then the layer keeps the link's kind but no
    // device to talk through.
    bool release_link();
    const CableLink& link() const;
    InterfaceKind interface_kind() const;
    // What the open port's class can do.
    const CableKind& cable_kind() const;

    // ---- the build ----
    void set_policy(TransferFailurePolicy& policy);
    TransferFailurePolicy& policy() const;
    // Debugger build when set.
    void set_debugger_hooks(DebuggerHooks* hooks);
    void set_power_prompt(PowerPrompt* prompt);
    PowerPrompt* power_prompt() const;
    // Who decides whether a block transfer goes by block escapes; null: the layer's own rule.
    void set_block_policy(BlockPolicy* policy);
    // USB batching of the commands that take no reply.
    void set_batching(bool on);
    ProbeHost& state() const;

    // The connection dialog's look at the cable on the port the dialog shows as open
    // (`link_for_open_port`; empty: the layer's present link).
    std::unique_ptr<CableProbe> make_cable_probe(std::function<CableLink()> link_for_open_port = {});
    // The cable firmware update's view of the layer. `reply_expected` switches the USB back
    // end's replies off while a high-speed cable restarts (may be empty); `programmer` is the
    // stand-alone programmer's session (may be null).
    std::unique_ptr<FirmwareCable> make_firmware_cable(std::function<void(bool)> reply_expected = {},
                                                       SapLink* programmer = nullptr);

    // The parts, for the code inside probe/ that works with them.
    Hcs08Parts& parts() { return *parts_; }

private:
    std::unique_ptr<Hcs08Parts> parts_;
};

} // namespace varnok::hcs08::bdm
