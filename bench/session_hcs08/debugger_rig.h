#pragma once
// The HCS08 debugger's command set as the program wires it, over the packet layer and the
// simulated full-speed USB cable (port 21), for the session benchmarks. A lost link ends the
// run: the benchmarks measure a healthy link.
#include <cstdint>

#include "session/command/command_loop.h"
#include "session/hcs08/bdm_link.h"
#include "session/hcs08/command_set.h"
#include "sim_rig.h"

namespace varnok::hcs08::bench {

struct Debugger {
    Debugger() {
        rig.dialog.otherwise = ModalResult::abort;
        rig.probe.set_debugger_hooks(&hooks);
        commands.startup().selected_port = 21;
        loop.messages().output_enabled = true;
        commands.startup_connect({});
        loop.set_gui_commands(&gui);
    }
    std::uint64_t transfers() const { return rig.bdm.codec().stats().usb_writes; }

    bdm::testing::SimRig rig{sim::cable::SimulatorConfig{}, 0};
    CommandTables tables{hcs08::target_command_table()};
    CommandLoop loop{rig.state, rig.status, tables};
    bdm::DebuggerHooks hooks;
    Hcs08BdmLink link{rig.probe, rig.opener};
    Hcs08CommandSet commands{loop, rig.probe.target(), link};
    Hcs08GuiCommands gui{commands};
};

}  // namespace varnok::hcs08::bench
