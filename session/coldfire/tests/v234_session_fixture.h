#pragma once
// The ColdFire V2/V3/V4 command set as the program wires it, against a simulated V2 or V4
// board over the parallel-port cable or the USB cable: a command loop on the rig's virtual
// clock, scripted keys and dialogs, and the status lines a run of input lines gives.
#include "session/coldfire/v234_command_set.h"
#include "session_fixture.h"
#include "v234_sim_rig.h"

namespace varnok::coldfire::testing {

// The layer's host until the command loop exists, then the loop's.
class ForwardingHost final : public Cfv234Host {
public:
    Cfv234Host* to = nullptr;
    void status_line(std::string_view t) override { if (to) to->status_line(t); }
    void status_text(std::string_view t) override { if (to) to->status_text(t); }
    void target_error(int n) override { if (to) to->target_error(n); }
    bool key_waiting() override { return to && to->key_waiting(); }
};

struct V234Where {
    std::string profile = "cfv2";
    int port = kParallelPort;
};

inline std::string where_name(const V234Where& w) {
    return w.profile + (w.port == kParallelPort ? " parallel" : w.port == kUsbPort ? " usb" : " programmer");
}

// One debugging session on a fresh simulated board; a NOP loop in RAM from loop_start() to a
// BRA back at loop_end(), the reset vectors pointing at it.
struct Cfv234Session {
    explicit Cfv234Session(V234Where w = {}, bool connect = true)
        : rig(V234SimSetup{.profile = w.profile, .options = V234Options::debugger(), .port = w.port, .host = &forward}),
          state(rig.clock, pump),
          sink([this](std::string_view line) {
              if (line.empty() || line[0] != '>') lines.emplace_back(line);
          }),
          status(state, &sink),
          tables(cfv234_command_table()),
          loop(state, status, tables),
          host(loop),
          cmds(loop, *rig.probe, rig.opener, &ui, &info) {
        forward.to = &host;
        setenv("VARNOK_CONFIG_DIR", dir.path().c_str(), 1);
        state.set_program_directory(dir.path().string());
        state.program.title = "ColdFire(R) Debugger";
        state.program.version = "Version 1.70";
        state.working_directory = dir.path().string();
        state.set_keyboard(&keys);
        loop.set_dialogs(&dialogs);
        loop.messages().output_enabled = true;
        rig.load_vectors(stack_top(), loop_start());
        rig.board().load(loop_start(), nop_loop(loop_start(), loop_end()));
        cmds.startup().selected_port = w.port;
        ui.answers = {ModalResult::connect, ModalResult::connect, ModalResult::connect};
        if (connect) {
            cmds.startup_connect({});
            lines.clear();
        }
    }

    std::uint32_t loop_start() const { return rig.ram() + 0x100; }
    std::uint32_t loop_end() const { return rig.ram() + 0x140; }
    std::uint32_t stack_top() const { return rig.ram() + 0x4000; }
    std::string at(std::uint32_t offset) const { return long_to_hex(loop_start() + offset); }

    std::vector<std::string> run(const std::vector<std::string>& input) {
        lines.clear();
        for (const auto& l : input) loop.type_line(l);
        return lines;
    }
    std::vector<std::string> run(const std::string& input) { return run(std::vector<std::string>{input}); }
    std::string joined() const {
        std::string all;
        for (const auto& l : lines) all += l + "\n";
        return all;
    }
    std::uint16_t word(std::uint32_t a) {
        return static_cast<std::uint16_t>(*rig.board().peek(a) << 8 | *rig.board().peek(a + 1));
    }
    void expect_loop_intact() {
        const auto code = nop_loop(loop_start(), loop_end());
        for (std::uint32_t i = 0; i < code.size(); ++i)
            EXPECT_EQ(*rig.board().peek(loop_start() + i), code[i]) << std::hex << loop_start() + i;
    }

    TempDir dir;
    ForwardingHost forward;
    V234SimRig rig;
    NullEventPump pump;
    SessionState state;
    ScriptedKeyboard keys;
    std::vector<std::string> lines;
    CallbackStatusSink sink;
    StatusOutput status;
    CommandTables tables;
    ScriptedDialogs dialogs;
    CommandLoop loop;
    Cfv234LoopHost host;
    RecordingUi ui;
    FakeDebugInfo info;
    Cfv234CommandSet cmds;
};

}  // namespace varnok::coldfire::testing
