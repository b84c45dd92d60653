#pragma once
// What differs between the builds that carry the packet layer, as interfaces rather than
// compile-time variants: what happens when a transfer fails, the debugger's extra steps
// around the target clock and halts, and the questions put to the user.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

#include "base/probe_host.h"
#include "probe/interface/cable_link.h"
#include "probe/interface/connection_dialog_runner.h"
#include "probe/interface/link_failure.h"
#include "probe/interface/power_prompt.h"
#include "probe/interface/session_probe_context.h"

namespace varnok::hcs08::bdm {

class Hcs08Probe;

// What a reconnection asks of the layer whose link went down: talk through the port the user
// chose, identify its cable and contact the target again.
class Hcs08Relink {
public:
    virtual ~Hcs08Relink() = default;
    virtual void set_link(const CableLink& link) = 0;
    virtual void detect_interface() = 0;
    // The connect of the build: the debugger's or the programmers'.
    virtual bool connect_after_reconnect() = 0;
};

// Thrown when a transfer failed and the build does not reconnect (script programmer,
// library) or when a command keeps failing after reconnections. A command failure to the
// command loop; scripts take their exit code from it.
using TransferFailed = LinkDown;

// Called when a transfer failed. Return after a successful reconnection (the failed command
// is then repeated whole) or throw to end.
using TransferFailurePolicy = LinkFailurePolicy<Hcs08Relink>;

// Opens ports for one packet layer: what the layer still has queued for the port that is
// open goes out (send_queued) before the port list closes that port to open the next. A
// port that fails to open leaves the layer's link as it was.
class ReleasingPortOpener final : public PortOpener {
public:
    // Both must outlive the opener; the layer need not be constructed yet.
    ReleasingPortOpener(Hcs08Probe& probe, PortOpener& opener) : probe_(probe), opener_(opener) {}
    bool open_port_number(int port_number, CableLink& link) override;

private:
    Hcs08Probe& probe_;
    PortOpener& opener_;
};

// Debuggers and windowed programmers: keep the connection dialog up until the user
// reconnects (the command is then repeated) or aborts (the session ends).
class ReconnectPolicy final : public TransferFailurePolicy {
public:
    ReconnectPolicy(ProbeHost& state, ConnectionDialogRunner& dialog, PortOpener& opener)
        : context_(state), dialog_(dialog), opener_(opener) {}
    void link_down(Hcs08Relink& layer) override;

private:
    SessionProbeContext context_;
    ConnectionDialogRunner& dialog_;
    PortOpener& opener_;
};

// Script programmer: end the script with its exit code.
class ExitCodePolicy final : public FailOnLinkDown<Hcs08Relink> {
public:
    explicit ExitCodePolicy(int exit_code = 45) : FailOnLinkDown("Lost contact with the target.", exit_code) {}
};

// Libraries: the export that was running fails.
class FailExportPolicy final : public FailOnLinkDown<Hcs08Relink> {
public:
    FailExportPolicy() : FailOnLinkDown("Lost contact with the target.", 0) {}
};

// The debugger build's steps around halts and the clock. Without hooks the layer behaves as
// the programmers' build.
class DebuggerHooks {
public:
    virtual ~DebuggerHooks() = default;
    // After a halt was seen: read the debug module's capture.
    virtual void read_capture() {}
    // Show the cable's background clock in the MCU status window ("8333000 Hz").
    virtual void show_bdc_frequency(std::string_view text) { (void)text; }
    // Before a reconnect: clear `target_stopped`, drop the read cache.
    virtual void before_connect() {}
    // While waiting for a halt.
    virtual void refresh_mcu_status() {}
    // The input dialog: the text typed, or nothing when cancelled.
    virtual std::optional<std::string> ask_text(std::string_view prompt, std::size_t max_length) {
        (void)prompt;
        (void)max_length;
        return std::nullopt;
    }
};

// Decides, for one block read or write, whether the cable's block escapes may carry it or it
// goes byte by byte. The library's build has rules of its own (a halted target, the direct
// page registers written byte by byte).
class BlockPolicy {
public:
    virtual ~BlockPolicy() = default;
    virtual bool use_blocks(std::uint16_t address, std::size_t count, bool write) = 0;
};

// The target power-cycle prompt of every family.
using PowerPrompt = ::varnok::PowerPrompt;

// The hooks a program gives the layer, shared by its parts: set once by the program, read
// where each part needs them.
class Hcs08BuildHooks {
public:
    // Debugger build when set.
    DebuggerHooks* debugger() const { return debugger_; }
    void set_debugger(DebuggerHooks* hooks) { debugger_ = hooks; }
    PowerPrompt* power_prompt() const { return power_prompt_; }
    void set_power_prompt(PowerPrompt* prompt) { power_prompt_ = prompt; }
    // Who decides whether a block transfer goes by block escapes; null: the layer's own rule
    // (block-capable firmware and an unsecured target).
    BlockPolicy* block_policy() const { return block_policy_; }
    void set_block_policy(BlockPolicy* policy) { block_policy_ = policy; }

private:
    DebuggerHooks* debugger_ = nullptr;
    PowerPrompt* power_prompt_ = nullptr;
    BlockPolicy* block_policy_ = nullptr;
};

} // namespace varnok::hcs08::bdm
