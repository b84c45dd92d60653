/*
 * Gives the rest of the program one object for an HCS08 cable and its target. Hcs08Probe owns the
 * parts and passes each call on to the one that does the work, so the interfaces it hands out
 * share one link, one failure policy and one register copy. References and helper objects obtained
 * from it depend on those parts and must not be used after the probe is gone.
 */
#include "probe/hcs08/hcs08_probe.h"

#include "probe/hcs08/cable_probe.h"
#include "probe/hcs08/firmware_cable.h"
#include "probe/hcs08/hcs08_parts.h"

namespace varnok::hcs08::bdm {

// The codec receives the bundle while it is still being built, so its constructor must not use
// parts that are constructed later.
Hcs08Parts::Hcs08Parts(ProbeHost& state, TransferFailurePolicy& policy) : codec_(state, policy, *this) {}

Hcs08Probe::Hcs08Probe(ProbeHost& state, TransferFailurePolicy& policy)
    : parts_(std::make_unique<Hcs08Parts>(state, policy)) {}

// Defined here because unique_ptr needs the complete Hcs08Parts to delete it.
Hcs08Probe::~Hcs08Probe() = default;

// This and both extension accessors return the same core object, seen through different
// interfaces.
TargetOperations& Hcs08Probe::target() { return parts_->core(); }
Hcs08Extension& Hcs08Probe::extension() { return parts_->core(); }
const Hcs08Extension& Hcs08Probe::extension() const { return parts_->core(); }
Hcs08CableControl& Hcs08Probe::cable() { return parts_->cable(); }
Hcs08RawCommands& Hcs08Probe::raw() { return parts_->codec(); }
Hcs08RoutineRunner& Hcs08Probe::routines() { return parts_->routines(); }

void Hcs08Probe::set_link(const CableLink& link) { parts_->codec().set_link(link); }
bool Hcs08Probe::send_queued() { return parts_->codec().send_queued(); }
bool Hcs08Probe::release_link() { return parts_->codec().release_link(); }
const CableLink& Hcs08Probe::link() const { return parts_->codec().link(); }
InterfaceKind Hcs08Probe::interface_kind() const { return parts_->codec().interface_kind(); }
const CableKind& Hcs08Probe::cable_kind() const { return parts_->codec().cable_kind(); }

// Hcs08CableProbe swaps this policy during a step and puts the old one back, so a policy set in
// the middle of a step would be lost.
void Hcs08Probe::set_policy(TransferFailurePolicy& policy) { parts_->codec().set_policy(policy); }
TransferFailurePolicy& Hcs08Probe::policy() const { return parts_->codec().policy(); }
void Hcs08Probe::set_debugger_hooks(DebuggerHooks* hooks) { parts_->hooks().set_debugger(hooks); }
// Without a prompt the reset skips its last way, the power cycle by hand.
void Hcs08Probe::set_power_prompt(PowerPrompt* prompt) { parts_->hooks().set_power_prompt(prompt); }
PowerPrompt* Hcs08Probe::power_prompt() const { return parts_->hooks().power_prompt(); }
void Hcs08Probe::set_block_policy(BlockPolicy* policy) { parts_->hooks().set_block_policy(policy); }
void Hcs08Probe::set_batching(bool on) { parts_->codec().set_batching(on); }
ProbeHost& Hcs08Probe::state() const { return parts_->codec().state(); }

// An empty function is allowed: the cable probe then keeps the link that the codec already has.
std::unique_ptr<CableProbe> Hcs08Probe::make_cable_probe(std::function<CableLink()> link_for_open_port) {
    return std::make_unique<Hcs08CableProbe>(*parts_, std::move(link_for_open_port));
}

std::unique_ptr<FirmwareCable> Hcs08Probe::make_firmware_cable(std::function<void(bool)> reply_expected,
                                                               SapLink* programmer) {
    return std::make_unique<Hcs08FirmwareCable>(*parts_, std::move(reply_expected), programmer);
}

} // namespace varnok::hcs08::bdm
