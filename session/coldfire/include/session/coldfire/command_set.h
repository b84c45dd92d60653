#pragma once
// The ColdFire V1 debugger's target command set: the shared command groups over the one
// ColdFire V1 layer (probe/coldfire), its own commands (registers, control and debug-module
// registers, status listing, serial terminal settings, cable options), the start-up
// connection, the communication check after every command and the recovery loop that brings
// a lost link back through the connection dialog.
//
// The program makes one, plugs it into its command loop and calls, in this order:
//   Cfv1CommandSet target(loop, layer, opener, &ui, &debug_info, &windows);  // registers itself
//   target.startup_connect(arguments);   // switches, port, first connection
//   target.run_command_line_file();      // an object file named on the command line
//   ... every poll tick: target.target_poll();
//   target.target_shutdown();            // when the status window closes
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "cpu/coldfire/code_memory.h"
#include "cpu/coldfire/disassembler.h"
#include "cpu/common/trace_buffer.h"
#include "debuginfo/target_access.h"
#include "probe/coldfire/cfv1_read_cache.h"
#include "probe/coldfire/cfv1_probe.h"
#include "probe/interface/cable_link.h"
#include "probe/interface/modal_result.h"
#include "probe/coldfire/cf_target_operations.h"
#include "session/coldfire/coldfire_command_set.h"
#include "session/coldfire/command_table.h"
#include "session/command/command_loop.h"
#include "session/command/command_sets.h"
#include "session/command/refresh.h"
#include "session/target_commands/breakpoint_tables.h"
#include "session/target_commands/command_group.h"
#include "session/target_commands/command_groups.h"
#include "session/target_commands/debug_info.h"
#include "session/target_commands/session_ui.h"
#include "session/target_commands/target_session.h"

namespace varnok::coldfire {

struct Cfv1SessionOptions {
    // The V1 part's system options register, whose bit 7 enables the watchdog (WATCHDOG).
    std::uint32_t watchdog_address = 0xFF9802;
    // The "No INTs during step" option at start.
    bool no_ints_during_step = true;
};

using Cfv1CacheHolder = CfCoreHolder<Cfv1ReadCache>;

class Cfv1CommandSet final : private Cfv1CacheHolder, public ColdFireCommandSet {
public:
    // Plugs itself into `loop` (target commands, label resolver) and becomes the cable
    // layer's failure policy. `ui`, `info` and `windows` may be null: quiet defaults stand in.
    Cfv1CommandSet(CommandLoop& loop, Cfv1Probe& layer, PortOpener& opener, Cfv1SessionUi* ui = nullptr,
                   TargetDebugInfo* info = nullptr, WindowHub* windows = nullptr, Cfv1SessionOptions options = {});
    ~Cfv1CommandSet() override;

    // ---- the program's entries ----
    // Poll interval, then the switches, the port and the first connection. Bad switches end
    // the start (abort_application after the error line and box).
    void startup_connect(std::span<const std::string> arguments) override;
    void read_command_line(std::span<const std::string> arguments);
    // cf_reset_and_connect: the first connection without reset (unless the dialog was closed
    // with Connect (Reset)), later ones by reset into background.
    void reset_and_connect() override;
    // After the connection: the windows show the halted core.
    void after_connect() override;
    void settle_ms(std::uint32_t ms) override;
    // cf_check_communication with its message; false when the target does not answer.
    bool check_communication(bool show_message);
    // cf_ensure_background: background mode again when the status says it was lost.
    bool ensure_background();

    void invalidate_read_cache() override { cache_.invalidate(); }

    // ---- what the windows read ----
    Cfv1Probe& layer() { return layer_; }
    Cfv1ReadCache& read_cache() { return cache_; }
    // The hardware breakpoint slots: 1 until the first halt wait, then 4.
    int hardware_slots() const { return slots_; }
    // How the connection dialog was last closed (none before it was shown: Hotsync).
    ModalResult last_dialog_result() const { return last_dialog_; }

    // ---- TargetSession ----
    std::uint32_t pc() const override { return operations_.cpu_model().pc; }

    // ---- the ColdFire's own commands ----
    void cmd_alt_clock(CommandContext&) { select_clock(false); }
    void cmd_bus_clock(CommandContext&) { select_clock(true); }
    void cmd_cable_flash(CommandContext& context);
    void cmd_reset(CommandContext& context);

private:
    // HardwareBreakpoints, over the debug module's PC breakpoint registers.
    int hardware_count() const override { return slots_; }
    void arm_from_setup() override {}
    // BreakpointMemory: the HALT word.
    std::uint32_t stop_opcode() const override { return cfv1::kHaltInstruction; }
    std::uint32_t stop_opcode_size() const override { return 2; }
    // The HALT words go through data space.
    bool patches_program_space() const override { return false; }
    // A test pattern written into a peripheral register can change the hardware for good
    // (the clock source, write-once options): peripheral space is never RAM here.
    bool may_test_for_ram(std::uint32_t address) const override {
        return (address & 0xFFFFFF) < Cfv1ReadCache::kPeripheralSpace;
    }
    // STATUS shows PC, VBR and CCR as the last stop left them.
    StatusRules status_rules() const override { return {}; }
    std::uint32_t model_vbr() const override { return operations_.cpu_model().vbr; }
    std::uint16_t model_sr() const override { return operations_.cpu_model().sr; }
    std::uint32_t watchdog_address() const override { return options_.watchdog_address; }

    // ---- run control details ----
    // A link found down by an earlier transfer comes back before the core is stepped or asked.
    void before_run_control() override { ensure_link(); }
    // Every wait for the halt (the layer's 200 polls) makes all four hardware slots usable.
    void stepped(bool) override { slots_ = 4; }
    void background_entered(bool) override { slots_ = 4; }
    void on_shutdown() override;
    void select_clock(bool bus_clock);
    void report_control_error(std::string_view text) override { line(text); }
    bool open_port(int port) override;
    ModelTable model_table() const override { return ModelTable::cfv1; }
    bool cable_usable() const;
    // A link found down by an earlier transfer comes back through the connection dialog.
    void ensure_link();

    // ---- start-up (startup.cpp) ----
    // The switches' values go to the V1 layer's settings; a word that names no file ends the start.
    void apply_io_delay(std::uint16_t count) override { target_.set_clock_divider(count); }
    void apply_reset_delay(std::uint16_t ms) override { target_.set_reset_delay_ms(ms); }
    bool apply_pci_delay(std::int32_t) override { return true; }
    void apply_no_sync() override { target_.set_register_check(false); }
    bool object_file_must_exist() const override { return true; }
    bool link_answers(bool report) override;
    bool connect_after_dialog(ModalResult choice) override;
    void dialog_answered(ModalResult choice) override { last_dialog_ = choice; }

    Cfv1Probe& layer_;
    // The V1 layer's own operations beyond the table.
    Cfv1Extension& target_;
    Cfv1SessionOptions options_;

    int slots_ = 1;
    ModalResult last_dialog_ = ModalResult::none;
};

// REG/STATUS of the GUI table and DUMP over the ColdFire session. Other GUI commands go to
// `next`.
class Cfv1GuiCommands final : public TargetGuiCommands {
public:
    explicit Cfv1GuiCommands(Cfv1CommandSet& target, GuiCommandSet* next = nullptr)
        : TargetGuiCommands(target, next) {}
};

}  // namespace varnok::coldfire
