#pragma once
// The ColdFire programming engine on a simulated part, reached through the real cable stack,
// USB back end (or parallel-port cable) and the real V1 or V2/V3/V4 layer: a headless driver
// that runs command lines the way the script programmer reads them ("CM path base",
// "PB 8000 12 34"), with the script or the windowed failure policy. Windowed runs take their
// answers from a queue; a lost link in the windowed build is answered by a connection
// dialog that plugs the cable in again. The tests and the benchmark of the engine share it.
#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "base/session_state.h"
#include "base/status_output.h"
#include "debuginfo/readers/debug_information.h"
#include "debuginfo/register_map.h"
#include "platform/clock.h"
#include "platform/event_pump.h"
#include "probe/coldfire/cf_programmer_target.h"
#include "probe/coldfire/cfv1_probe.h"
#include "probe/coldfire/v234_probe.h"
#include "probe/interface/connection_dialog_runner.h"
#include "probe/interface/cable_stack.h"
#include "probe/interface/session_probe_context.h"
#include "programmer/coldfire/engine.h"
#include "programmer/common/testing/engine_driver.h"
#include "sim/coldfire/simulator.h"

namespace varnok::programmer::coldfire::testing {

namespace fs = std::filesystem;
namespace simcf = ::varnok::sim::coldfire;
// The engine drivers, rig pieces and files every family's rig uses.
using namespace programmer::testing;

inline fs::path fixture(const std::string& name) {
    return source_dir() / "programmer" / "coldfire" / "tests" / "fixtures" / name;
}

// The V1 demo cut to a few kilobytes that still cover what the tests of faults and clocks need:
// the start of the flash (from $410), the blocks from $8400 (what FPROT protects) and the first
// S2 records (from $10000). Programming it takes a twentieth of the whole demo's time.
inline fs::path small_v1_demo(const fs::path& dir) {
    std::ifstream in(fixture("cfv1_demo.s19"));
    std::string out, line;
    while (std::getline(in, line)) {
        if (line.size() < 4) continue;
        const std::size_t digits = line[1] == '1' ? 4 : line[1] == '2' ? 6 : line[1] == '3' ? 8 : 0;
        if (digits == 0) {
            out += line + "\n";  // the header and the end record
            continue;
        }
        const auto a = std::stoul(line.substr(4, digits), nullptr, 16);
        if (a < 0x1000 || (a >= 0x8400 && a < 0x8C00) || (a >= 0x10000 && a < 0x10800)) out += line + "\n";
    }
    const fs::path to = dir / "small_demo.s19";
    std::ofstream(to, std::ios::binary) << out;
    return to;
}

inline constexpr int kParallelPort = 1;
inline constexpr int kUsbPort = 21;

struct PartSetup {
    std::string profile = "cfv1";  // cfv1, cfv2, cfv4
    Build build = Build::script;
    bool secured = false;
    // The V2/V3/V4 boards are reached through the USB cable or the parallel-port cable.
    int port = kUsbPort;
    EngineOptions options{};
    // The board at the fast pace, installed as a program puts it in: the part runs only while
    // the host looks at it.
    bool fast_pace = false;
};

class EngineRig : public programmer::testing::StatusText {
public:
    explicit EngineRig(const PartSetup& setup = {})
        : StatusText(status), setup_(setup), build(setup.build), sim(make_sim(setup, clock)), cables(stack_options()),
          failures(failure_policy_for(setup.build, state)), line_answers(*failures), objects(state, debug_setup()) {
        state.set_keyboard(&keys);
        dialog.port = setup.port;
        CableLink link;
        opened = cables.open_port_number(setup.port, link);
        if (v1()) {
            link_policy = make_v1_link_policy();
            cable = std::make_unique<cf::CableLayer>(state.timer(), *link_policy, host, cf::CableOptions::cfv1());
            cable->attach(link);
            v1_layer = std::make_unique<cf::Cfv1Probe>(*cable, cf::Cfv1Options::programmer(), host);
            target = &v1_layer->programmer_target();
        } else {
            const cf::V234Options options = cf::V234Options::programmer();
            link_policy = make_v234_link_policy();
            cable = std::make_unique<cf::CableLayer>(state.timer(), *link_policy, host, options.cable);
            v234_layer = std::make_unique<cf::Cfv234Probe>(*cable, options, host);
            if (v234_reconnect) v234_reconnect->set_target(*v234_layer);
            v234_layer->extension().set_link(link);
            target = &v234_layer->programmer_target();
        }
        engine = std::make_unique<ColdFireProgrammerEngine>(state, *target, host, *failures,
                                                            answers_for(setup.build, line_answers, queued), view,
                                                            objects.reader(), setup.options);
    }

    bool v1() const { return setup_.profile == "cfv1"; }

    int run(const std::string& command_line) {
        return programmer::testing::run_command_line(*engine, line_answers, *failures, command_line);
    }

    simcf::Cfv1Target& part() { return *sim->v1(); }
    simcf::Cfv234Target& board() { return *sim->v234(); }
    std::optional<std::uint8_t> peek(std::uint32_t a) { return v1() ? part().peek(a) : board().peek(a); }
    double simulated_seconds() const { return std::chrono::duration<double>(clock.now()).count(); }
    // The USB link the traffic goes through, for its faults.
    sim::cable::UsbPacketLink& usb_link() { return sim->usb_link(); }

private:
    PartSetup setup_;

public:
    const Build build;

private:
    static std::unique_ptr<simcf::ColdFireSimulator> make_sim(const PartSetup& s, Clock& clock) {
        const bool v1 = s.profile == "cfv1";
        auto config =
            simcf::coldfire_defaults(v1 ? sim::cable::SimulatorFamily::cfv1 : sim::cable::SimulatorFamily::cfv234);
        config.profile = s.profile;
        config.secured = s.secured;
        config.interfaces = {.usb = true, .usb_hs = false, .parallel = !v1, .serial_programmer = false,
                             .udp_programmer = false, .usb_programmer = false};
        config.fast_pace = s.fast_pace;
        auto sim = std::make_unique<simcf::ColdFireSimulator>(config, clock);
        if (s.fast_pace) sim->install();
        return sim;
    }

    CableStackOptions stack_options() {
        CableStackOptions o;
        o.clock = &clock;
        o.devices.port_io = &sim->ports();
        o.devices.ftdi = &sim->ftdi();
        o.devices.usb_bulk = &sim->usb_bulk();
        o.devices.serial = &sim->serial();
        o.devices.udp = &sim->udp();
        o.status = [this](std::string_view l) { state.write_status_line(l); };
        return o;
    }
    static debuginfo::DebugInformationSetup debug_setup() {
        debuginfo::DebugInformationSetup s;
        s.registers = debuginfo::make_coldfire_register_map();
        return s;
    }

    // The windowed V1 build's recovery: the dialog, the port opened again, the target
    // connected again.
    class V1Recovery final : public cf::ConnectionRecovery {
    public:
        explicit V1Recovery(EngineRig& rig) : rig_(rig) {}
        Choice show_dialog() override {
            int port = rig_.setup_.port;
            return rig_.dialog.run(port) == ModalResult::connect ? Choice::connect : Choice::abort;
        }
        bool open_chosen_port(cf::CableLayer& cable) override {
            CableLink link;
            if (!rig_.replug.open_port_number(rig_.setup_.port, link)) return false;
            cable.attach(link);
            return true;
        }
        bool connect_target() override { return rig_.v1_layer->target().connect(); }
        [[noreturn]] void abort_session() override { abort_application(rig_.state); }

    private:
        EngineRig& rig_;
    };

    std::unique_ptr<cf::LinkFailurePolicy> make_v1_link_policy() {
        if (setup_.build == Build::script) return std::make_unique<cf::ExitOnLinkDown>(exit_code::transfer_failed);
        return std::make_unique<cf::ReconnectOnLinkDown>(v1_recovery);
    }
    std::unique_ptr<cf::LinkFailurePolicy> make_v234_link_policy() {
        if (setup_.build == Build::script) return std::make_unique<cf::ExitOnLinkDown>(exit_code::transfer_failed);
        auto policy = std::make_unique<cf::Cfv234ReconnectOnLinkDown>(probe_context, dialog, replug);
        v234_reconnect = policy.get();
        return policy;
    }

public:
    VirtualClock clock;
    NullEventPump pump;
    SessionState state{clock, pump};
    NullStatusSink sink;
    StatusOutput status{state, &sink, StatusOptions{4000, true}};
    ScriptedKeyboard keys;
    std::unique_ptr<simcf::ColdFireSimulator> sim;
    CableStack cables;
    ReplugDialog dialog;
    programmer::testing::Replug<EngineRig> replug{*this};
    SessionProbeContext probe_context{state};
    V1Recovery v1_recovery{*this};
    cf::Cfv234ReconnectOnLinkDown* v234_reconnect = nullptr;
    CfProgrammerHost host{state};
    std::unique_ptr<cf::LinkFailurePolicy> link_policy;
    std::unique_ptr<cf::CableLayer> cable;
    std::unique_ptr<cf::Cfv1Probe> v1_layer;
    std::unique_ptr<cf::Cfv234Probe> v234_layer;
    cf::CfProgrammerTarget* target = nullptr;
    std::unique_ptr<FailurePolicy> failures;
    LineAnswers line_answers;
    QueuedAnswers queued;
    RecordingView view;
    ObjectFileLoader objects;
    std::unique_ptr<ColdFireProgrammerEngine> engine;
    bool opened = false;
};

} // namespace varnok::programmer::coldfire::testing
