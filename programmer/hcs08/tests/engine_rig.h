#pragma once
// The HCS08 programming engine on a simulated board, reached through the real cable stack,
// USB back end and packet layer: a headless driver that runs command lines the way the
// script programmer reads them ("CM path base", "PB 8000 12 34"), with the script or the
// windowed failure policy. Windowed runs take their answers from a queue. The tests and the
// benchmark of the engine share it.
#include <cstdlib>
#include <deque>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "base/kstring.h"
#include "base/session_state.h"
#include "base/status_output.h"
#include "debuginfo/readers/debug_information.h"
#include "debuginfo/register_map.h"
#include "platform/clock.h"
#include "platform/event_pump.h"
#include "platform/text.h"
#include "probe/hcs08/hcs08_probe.h"
#include "probe/interface/cable_stack.h"
#include "programmer/common/testing/engine_driver.h"
#include "programmer/hcs08/engine.h"
#include "sim/cable/simulator.h"

namespace varnok::programmer::hcs08::testing {

namespace fs = std::filesystem;
// The engine drivers, rig pieces and files every family's rig uses.
using namespace programmer::testing;

inline fs::path fixture(const std::string& name) {
    return source_dir() / "programmer" / "hcs08" / "tests" / "fixtures" / name;
}

struct BoardSetup {
    std::string profile = "flat60k";
    bool secured = false;
    bool real_flash_timing = true;
    Build build = Build::script;
    EngineOptions options{};
};

class EngineRig : public programmer::testing::StatusText {
public:
    explicit EngineRig(const BoardSetup& setup = {})
        : StatusText(status), setup_(setup), build(setup.build),
          sim(std::make_unique<sim::cable::Simulator>(config(setup), clock)), cables(stack_options()),
          transfer_policy(make_transfer_policy()), bdm(state, *transfer_policy),
          failures(failure_policy_for(setup.build, state)), line_answers(*failures),
          objects(state, debug_setup()),
          engine(state, bdm, *failures, answers_for(setup.build, line_answers, queued), view, objects.reader(),
                 setup.options) {
        state.set_keyboard(&keys);
        CableLink link;
        opened = cables.open_port_number(21, link);
        bdm.set_link(link);
        // As the programs start: the target connected before the first command.
        connected = opened && bdm.extension().init_interface_after_open();
        engine.set_reconnect(&dialog, &replug);
    }

    // Runs one command line as the script programmer reads it. The result is the script's
    // exit code (0 when the command ended without a failure); for the windowed build the
    // code of the failure it reported, if any.
    int run(const std::string& command_line) {
        return programmer::testing::run_command_line(engine, line_answers, *failures, command_line);
    }

    // The status lines as shown (backspaces applied), the open line last.
    std::vector<std::string> lines() const { return {status.lines().begin(), status.lines().end()}; }

    sim::hcs08::Hcs08Target& target() { return sim->target(); }
    std::uint8_t flash_byte(std::uint16_t a) {
        const auto held = sim->lock();
        return sim->target().flash().image()[a];
    }
    sim::cable::LinkFaults& faults() { return sim->usb_link().faults(); }
    double simulated_seconds() const { return std::chrono::duration<double>(clock.now()).count(); }

    static sim::cable::SimulatorConfig config(const BoardSetup& s) {
        sim::cable::SimulatorConfig c;
        c.transport = sim::cable::CableTransport::Usb;
        c.interfaces = {.usb = true, .usb_hs = false, .parallel = false, .serial_programmer = false,
                        .udp_programmer = false, .usb_programmer = false};
        c.profile = s.profile;
        c.secured = s.secured;
        c.real_flash_timing = s.real_flash_timing;
        return c;
    }

private:
    BoardSetup setup_;

public:
    const Build build;

private:
    CableStackOptions stack_options() {
        CableStackOptions o;
        o.clock = &clock;
        o.devices = sim->devices();
        return o;
    }
    std::unique_ptr<bdm::TransferFailurePolicy> make_transfer_policy() {
        if (setup_.build == Build::script) return std::make_unique<bdm::ExitCodePolicy>(exit_code::transfer_failed);
        return std::make_unique<bdm::ReconnectPolicy>(state, dialog, replug);
    }
    static debuginfo::DebugInformationSetup debug_setup() {
        debuginfo::DebugInformationSetup s;
        s.registers = debuginfo::make_hcs08_register_map();
        s.loader.ieee695_ini = data_file("IEEE695.INI");
        return s;
    }

public:
    VirtualClock clock;
    NullEventPump pump;
    SessionState state{clock, pump};
    NullStatusSink sink;
    StatusOutput status{state, &sink, StatusOptions{2000, true}};
    ScriptedKeyboard keys;
    std::unique_ptr<sim::cable::Simulator> sim;
    CableStack cables;
    ReplugDialog dialog;
    programmer::testing::Replug<EngineRig> replug{*this};
    std::unique_ptr<bdm::TransferFailurePolicy> transfer_policy;
    bdm::Hcs08Probe bdm;
    std::unique_ptr<FailurePolicy> failures;
    LineAnswers line_answers;
    QueuedAnswers queued;
    RecordingView view;
    ObjectFileLoader objects;
    Hcs08ProgrammerEngine engine;
    bool opened = false;
    bool connected = false;
};

} // namespace varnok::programmer::hcs08::testing
