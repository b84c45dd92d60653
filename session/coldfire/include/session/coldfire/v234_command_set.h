#pragma once
// The ColdFire V2/V3/V4 debugger's target command set: the shared command groups over the one
// V2/V3/V4 background-debug layer (probe/coldfire, debugger options), the ColdFire registers,
// control and debug-module registers, the start-up switches, reset into background mode, the
// A0 link test after every command and the recovery through the connection dialog.
//
// The program makes one, plugs it into its command loop and calls, in this order:
//   Cfv234LoopHost host(loop);                         // the layer's host, before the layer
//   Cfv234Probe layer(cable, V234Options::debugger(), host);
//   Cfv234CommandSet target(loop, layer, opener, &ui, &debug_info, &windows);
//   target.startup_connect(arguments);   // switches, port, first connection
//   target.run_command_line_file();      // an object file named on the command line
//   ... every poll tick: target.target_poll();
//   target.target_shutdown();            // when the status window closes
//
// The session UI, start-up options, chip modes and serial settings are those of the ColdFire
// V1 build (coldfire_command_set.h, the part the two builds share): they show the same dialogs
// and windows.
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "cpu/coldfire/code_memory.h"
#include "cpu/coldfire/disassembler.h"
#include "cpu/common/trace_buffer.h"
#include "debuginfo/target_access.h"
#include "probe/coldfire/v234_read_cache.h"
#include "probe/coldfire/v234_probe.h"
#include "probe/coldfire/cf_target_operations.h"
#include "session/coldfire/coldfire_command_set.h"
#include "session/coldfire/v234_command_table.h"

namespace varnok::coldfire {

// The layer's host over the command loop: status lines, the numbered target errors and the
// keyboard (pumping window messages while it looks).
class Cfv234LoopHost final : public Cfv234Host {
public:
    explicit Cfv234LoopHost(CommandLoop& loop) : loop_(loop) {}
    void status_line(std::string_view text) override { loop_.status().write_status_line(text); }
    void status_text(std::string_view text) override { loop_.status().write_status_text(text); }
    void target_error(int number) override;
    bool key_waiting() override;

private:
    CommandLoop& loop_;
};

struct Cfv234SessionOptions {
    // The system protection register whose bit 7 enables the software watchdog (WATCHDOG).
    std::uint32_t sypcr_address = 0x00FFFA21;
    bool no_ints_during_step = true;
};

using Cfv234CacheHolder = CfCoreHolder<Cfv234ReadCache>;

class Cfv234CommandSet final : private Cfv234CacheHolder, public ColdFireCommandSet {
public:
    // The link test's pattern in A0.
    static constexpr std::uint32_t kLinkPattern = 0x12345678;

    // Plugs itself into `loop` and becomes the cable layer's failure policy. `ui`, `info` and
    // `windows` may be null: quiet defaults stand in.
    Cfv234CommandSet(CommandLoop& loop, Cfv234Probe& layer, PortOpener& opener, Cfv1SessionUi* ui = nullptr,
                     TargetDebugInfo* info = nullptr, WindowHub* windows = nullptr,
                     Cfv234SessionOptions options = {});
    ~Cfv234CommandSet() override;

    // ---- the program's entries ----
    // Poll interval, the switches, the port and the first connection. Bad switches end the
    // start (abort_application after the error line and box).
    void startup_connect(std::span<const std::string> arguments) override;
    // cfz_reset_and_connect.
    void reset_and_connect() override;
    // The next reset_and_connect forces background mode (a reset), not a join or a Hotsync.
    bool first_connection_resets() const;
    // After the connection: the registers read, the stack and code windows, the power check.
    void after_connect() override;
    void settle_ms(std::uint32_t ms) override;
    // VER names the program only in this build.
    std::optional<varnok::CableVersion> cable_version() override { return std::nullopt; }
    // cfz_link_check: A0 written with a pattern and read back; A0 keeps its value.
    bool link_check(bool report);
    // cfz_comm_error_recovery: the connection dialog until the link test passes.
    void comm_error_recovery() { recover_target_link(); }

    void invalidate_read_cache() override { cache_.invalidate(); }

    // ---- what the windows read ----
    Cfv234Probe& layer() { return layer_; }
    Cfv234ReadCache& read_cache() { return cache_; }
    // Set by the dialog's Connect (Reset), cleared by its Hotsync.
    bool reset_requested() const { return reset_requested_; }
    bool link_check_enabled() const { return link_check_enabled_; }
    unsigned recoveries() const { return recoveries_; }

    // ---- TargetSession ----
    std::uint32_t pc() const override { return operations_.cpu_model().pc; }
    void end_timed_run() override { core_.read_register(cf_register::kPc); }

    // ---- the V2/V3/V4 build's own commands ----
    void cmd_reset(CommandContext& context);

private:
    // HardwareBreakpoints: the debug module's PC breakpoint registers (4 on a V4 core).
    int hardware_count() const override { return static_cast<int>(operations_.hardware_breakpoint_slots()); }
    void arm_from_setup() override {}
    // BreakpointMemory: the HALT word.
    std::uint32_t stop_opcode() const override { return v234::kHaltInstruction; }
    std::uint32_t stop_opcode_size() const override { return 2; }
    bool patches_program_space() const override { return true; }
    // Whole sub-blocks of the block write, sixteen at a time: a run of the collector's own size
    // would end every sub-block with a short one.
    std::size_t download_run_limit() const override { return 16 * (target_.block_limits().write / 4 * 4); }
    // STATUS reads PC, VBR and CCR afresh; its PC line is cut at 85 characters.
    StatusRules status_rules() const override { return {true, 85}; }
    std::uint32_t model_vbr() const override { return operations_.cpu_model().vbr; }
    std::uint16_t model_sr() const override { return operations_.cpu_model().sr; }
    // R at MBAR as the core holds it.
    bool show_blocks_at_read_base(const std::string& pattern) override;
    bool refresh_without_base() const override { return true; }
    std::uint32_t watchdog_address() const override { return options_.sypcr_address; }

    bool access_ok() const { return !target_.last_access_failed(); }
    // A step that did not halt is reported at once; the PC is read for the next step's
    // breakpoint test.
    void stepped(bool halted) override;
    bool registers_answered() const override { return access_ok(); }
    // CONTROL and DEBUGREG: a failed access of either kind is a command error; the code
    // windows are redrawn after the write.
    void report_control_error(std::string_view text) override { error_line(text); }
    void after_control_write() override { after_run_code_refresh(); }
    bool open_port(int port) override;
    ModelTable model_table() const override { return ModelTable::v234_debugger; }
    bool link_answers(bool report) override { return link_check(report); }
    bool connect_after_dialog(ModalResult choice) override;
    void power_warning();

    // ---- start-up (v234_startup.cpp) ----
    // Switch values: at most 80 characters; the cable's own settings; a word that names no
    // file loads nothing.
    std::size_t longest_switch_value() const override { return 80; }
    void apply_io_delay(std::uint16_t count) override { target_.set_io_delay_count(count); }
    void apply_reset_delay(std::uint16_t ms) override { target_.set_reset_delay_ms(ms); }
    bool apply_pci_delay(std::int32_t value) override;
    void apply_no_sync() override { link_check_enabled_ = false; }
    bool object_file_must_exist() const override { return false; }

    Cfv234Probe& layer_;
    // The V2/V3/V4 layer's own operations beyond the table.
    Cfv234Extension& target_;
    Cfv234SessionOptions options_;

    bool reset_requested_ = true;
    bool link_check_enabled_ = true;
};

}  // namespace varnok::coldfire
