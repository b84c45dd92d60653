#pragma once
// The ColdFire V2/V3/V4 layer against a simulated board, reached through the cable stack over
// the board's own device factories: the parallel-port cable (port 1, bit by bit), the USB
// cable (port 21) and the stand-alone programmer on a serial line (port 41). A lost link is
// answered by a scripted connection dialog; reopening a port is the user plugging the cable
// back in (its faults are gone).
#include <deque>
#include <memory>
#include <string>
#include <vector>

#include "platform/clock.h"
#include "probe/coldfire/v234_parts.h"
#include "probe/coldfire/v234_probe.h"
#include "probe/interface/cable_stack.h"
#include "reference_program.h"
#include "sim/coldfire/simulator.h"
#include "v234_fakes.h"

namespace varnok::coldfire::testing {

namespace simcf = sim::coldfire;

inline constexpr int kParallelPort = 1;
inline constexpr int kUsbPort = 21;
inline constexpr int kProgrammerPort = 41;

// The connection dialog, answered from a script: Connect with `port` once the scripted
// answers are used up (or what `otherwise` says).
class ScriptedDialog final : public ConnectionDialogRunner {
public:
    std::deque<std::pair<ModalResult, int>> results;
    ModalResult otherwise = ModalResult::connect;
    int port = kUsbPort;
    int shown = 0;

protected:
    ModalResult show(int& chosen) override {
        ++shown;
        chosen = port;
        if (results.empty())
            return otherwise;
        const auto [r, p] = results.front();
        results.pop_front();
        chosen = p;
        return r;
    }
};

class RecordingContext final : public ProbeContext {
public:
    explicit RecordingContext(std::vector<std::string>& lines) : lines_(lines) {}
    void write_status_line(std::string_view text) override { lines_.emplace_back(text); }
    bool terminating() const override { return false; }
    [[noreturn]] void end_session() override { throw CommandException(std::string(kExitingApplication)); }

private:
    std::vector<std::string>& lines_;
};

struct V234SimSetup {
    std::string profile = "cfv2";
    V234Options options = V234Options::programmer();
    int port = kParallelPort;
    bool powered = true;
    // The layer's host instead of the rig's recording one (a session's command loop).
    Cfv234Host* host = nullptr;
};

class V234SimRig {
public:
    explicit V234SimRig(V234SimSetup s = {}) : setup(s), sim(make_sim(s)), cables(stack_options()) {
        cable = std::make_unique<CableLayer>(timer, policy, host, s.options.cable);
        probe = std::make_unique<Cfv234Probe>(*cable, s.options, s.host ? *s.host : static_cast<Cfv234Host&>(host));
        policy.set_target(*probe);
        dialog.port = s.port;
        CableLink link;
        opened = cables.open_port_number(s.port, link);
        parts().packets().set_link(link);
    }

    Cfv234Parts& parts() { return probe->parts(); }

    simcf::Cfv234Target& board() { return *sim->v234(); }
    // The parallel-port cable that is open (null on the other ports).
    simcf::BdmParallelCable* parallel() { return dynamic_cast<simcf::BdmParallelCable*>(cables.ports().parallel_port()); }
    simcf::Cfv234CableFirmware& firmware() {
        auto& fw = setup.port == kProgrammerPort ? sim->programmer_cable() : sim->usb_cable();
        return static_cast<simcf::Cfv234CableFirmware&>(fw);
    }
    // The reset vectors: the stack pointer at 0, the entry at 4.
    void load_vectors(std::uint32_t stack, std::uint32_t entry) {
        const std::uint8_t v[8] = {static_cast<std::uint8_t>(stack >> 24), static_cast<std::uint8_t>(stack >> 16),
                                   static_cast<std::uint8_t>(stack >> 8),  static_cast<std::uint8_t>(stack),
                                   static_cast<std::uint8_t>(entry >> 24), static_cast<std::uint8_t>(entry >> 16),
                                   static_cast<std::uint8_t>(entry >> 8),  static_cast<std::uint8_t>(entry)};
        board().load(0, v);
    }
    std::string workload_name() const { return setup.profile == "cfv4" ? "cfv4_workload" : "cfv2_workload"; }
    // Somewhere in the board's RAM.
    std::uint32_t ram() const { return setup.profile == "cfv4" ? 0x00100000u : 0x40100000u; }
    bool has_line(std::string_view text) const { return host.has_line(text); }

    // Reopening a port clears the cables' faults, as plugging the cable in again would.
    class Replug final : public PortOpener {
    public:
        explicit Replug(V234SimRig& rig) : rig_(rig) {}
        int opens = 0;
        bool open_port_number(int port, CableLink& out) override {
            ++opens;
            rig_.sim->usb_cable().faults() = {};
            rig_.sim->programmer_cable().faults() = {};
            rig_.sim->programmer().faults() = {};
            if (rig_.on_replug)
                rig_.on_replug();
            return rig_.cables.open_port_number(port, out);
        }

    private:
        V234SimRig& rig_;
    };

    V234SimSetup setup;
    VirtualClock clock;
    HiresTimer timer{clock};
    V234Host host;
    std::vector<std::string> context_lines;
    RecordingContext context{context_lines};
    ScriptedDialog dialog;
    std::function<void()> on_replug;
    std::unique_ptr<simcf::ColdFireSimulator> sim;
    CableStack cables;
    Replug opener{*this};
    Cfv234ReconnectOnLinkDown policy{context, dialog, opener};
    std::unique_ptr<CableLayer> cable;
    std::unique_ptr<Cfv234Probe> probe;
    bool opened = false;

private:
    std::unique_ptr<simcf::ColdFireSimulator> make_sim(const V234SimSetup& s) {
        auto config = simcf::coldfire_defaults(sim::cable::SimulatorFamily::cfv234);
        config.profile = s.profile;
        config.powered = s.powered;
        config.interfaces = {.usb = true, .usb_hs = false, .parallel = true, .serial_programmer = true,
                             .udp_programmer = false, .usb_programmer = false};
        return std::make_unique<simcf::ColdFireSimulator>(config, clock);
    }
    CableStackOptions stack_options() {
        CableStackOptions o;
        o.clock = &clock;
        o.devices.port_io = &sim->ports();
        o.devices.ftdi = &sim->ftdi();
        o.devices.usb_bulk = &sim->usb_bulk();
        o.devices.serial = &sim->serial();
        o.devices.udp = &sim->udp();
        o.status = [this](std::string_view l) { host.lines.emplace_back(l); };
        o.udp_first_block = 0x1234;
        return o;
    }
};

} // namespace varnok::coldfire::testing
