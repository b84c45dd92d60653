#pragma once
// The state and commands the ColdFire V1 and V2/V3/V4 command sets share: the session's
// windows, debug information, breakpoint tables, trace, disassembler and shared command
// groups, the ColdFire commands that act alike on every core, and what the shared groups ask
// of a ColdFire target that does not depend on its debug interface. Each build's command set
// derives from it and adds its layer, run control, registers and start-up.
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "cpu/coldfire/code_memory.h"
#include "cpu/coldfire/disassembler.h"
#include "cpu/common/trace_buffer.h"
#include "debuginfo/target_access.h"
#include "probe/coldfire/cable_layer.h"
#include "probe/coldfire/cf_target_operations.h"
#include "probe/coldfire/register_display.h"
#include "probe/interface/cable_link.h"
#include "probe/interface/debug_target.h"
#include "probe/interface/modal_result.h"
#include "session/coldfire/cf_shared.h"
#include "session/coldfire/command_table.h"
#include "session/command/command_loop.h"
#include "session/command/command_sets.h"
#include "session/command/refresh.h"
#include "session/target_commands/breakpoint_tables.h"
#include "session/target_commands/command_line_start.h"
#include "session/target_commands/command_group.h"
#include "session/target_commands/command_groups.h"
#include "session/target_commands/debug_info.h"
#include "session/target_commands/session_ui.h"
#include "session/target_commands/target_session.h"

namespace varnok::coldfire {

// What the command line set (or the stored connection settings gave).
struct Cfv1StartupOptions : CommandLineStartup {
    std::uint16_t io_delay_cnt = 0;
    std::optional<std::int32_t> pci_delay;  // PCI_DELAY / BDM_SPEED on the command line
    std::optional<std::uint32_t> lpt_address;
};

// 360_CHIP, 340_CHIP and 332_CHIP: the chip mode some commands refuse.
enum class ChipMode : std::uint8_t { none, mc68360, mc68340 };

// The terminal window's serial line, as SERIAL sets it.
struct SerialSettings {
    int port = 0;             // 1 or 2
    std::uint32_t baud = 0;
    char parity = 'N';        // E, N or O
    int data_bits = 8;        // 7 or 8
    int stop_bits = 1;        // 1 or 2
};

// What the command set asks of the program beyond the shared commands' windows. Every method
// has a quiet default.
class Cfv1SessionUi : public TargetSessionUi {
public:
    // ---- connection dialog ----
    // Shows the dialog modally; it may change the selected port. Connect and Hotsync open the
    // port; Hotsync reconnects without a reset.
    virtual ModalResult show_connection_dialog(int& /*port_number*/) { return ModalResult::closed; }
    virtual bool connection_dialog_visible() const { return false; }
    // "Show this dialog before attempting to contact target (Otherwise only display on Error)".
    virtual bool show_dialog_before_contacting() const { return false; }
    // A lost link works again (the next loss gets the dialog's answers afresh).
    virtual void connected() {}
    // ---- terminal window (SERIALON, SERIALOFF) ----
    // Opens the terminal window's serial line; the error text when it did not open.
    virtual std::optional<std::string> open_terminal_serial(const SerialSettings&) {
        return std::string("Terminal window not available");
    }
    // Closes it; the error text when that failed.
    virtual std::optional<std::string> close_terminal_serial() { return std::nullopt; }
    virtual bool terminal_serial_open() const { return false; }
    // ---- UDP test form (SYNCH) ----
    virtual bool udp_test_form_exists() const { return false; }
    virtual void open_udp_test_port(std::uint16_t /*port*/, bool /*show*/) {}
    // ---- register-block window (R) with the register base and the register mask ----
    virtual void register_block_command(const std::string& pattern, std::uint32_t /*base*/, std::uint32_t /*mask*/) {
        TargetSessionUi::register_block_command(pattern);
    }
    using TargetSessionUi::register_block_command;
    // ---- command-line switches that act on the interface list ----
    // The LPT slot (1-3) of a parallel port at `address` after a rescan; nothing when none.
    virtual std::optional<int> lpt_for_address(std::uint32_t /*address*/) { return std::nullopt; }
    virtual void set_pci_card_speed(std::int32_t /*speed*/) {}
};

// DUMP_TRACE's lines: the trace ring's PCs as listing lines, newest first.
std::vector<std::string> cf_trace_dump_lines(const cpu::TraceRing& trace, CfDisassembler& disassembler);

// SERIAL's parameters (port, baud, parity, data and stop bits); nothing, after the usage
// lines, when one is not right.
std::optional<SerialSettings> cf_serial_settings(CommandContext& context);
// SERIALON: true when the terminal window's serial line opened (else the line that says why).
bool cf_serial_on(Cfv1SessionUi& ui, const std::optional<SerialSettings>& settings, StatusOutput& status);
// SERIALOFF.
void cf_serial_off(Cfv1SessionUi& ui, StatusOutput& status);
// SYNCH port [SHOW]: the UDP test form's client.
void cf_synch(Cfv1SessionUi& ui, CommandContext& context);

// The CPU state line of REG on every ColdFire core: PC, SR with its flags, A7 and the instruction at the PC.
std::string cfv1_cpu_state_text(const CfAllRegisters& regs, const std::string& disassembly);

// A build's core as the target operation table and the read cache over it, built before the
// shared part that keeps references to them.
template <class Cache>
struct CfCoreHolder {
    explicit CfCoreHolder(ColdFireOperations& core) : operations_(core), cache_(core) {}
    ColdFireOperations& operations_;
    Cache cache_;
};

class ColdFireCommandSet : public BasicTargetCommandSet,
                           public TargetSession,
                           public TargetCommandGroup,
                           public RunFlags,
                           public LinkFailurePolicy,
                           protected HardwareBreakpoints,
                           protected BreakpointMemory,
                           protected TargetBlocks,
                           protected CodeMemory,
                           protected debuginfo::DebugTarget {
public:
    static constexpr CommandGroupId kGroupId = CommandGroupId::family;
    static constexpr std::uint32_t kAddressMask = 0xFFFFFFFF;

    ~ColdFireCommandSet() override;
    ColdFireCommandSet(const ColdFireCommandSet&) = delete;
    ColdFireCommandSet& operator=(const ColdFireCommandSet&) = delete;

    void execute_target_command(CommandContext& context) override;

    // ---- the program's entries alike on every core ----
    // Poll interval, the switches, the port and the first connection. Bad switches end the
    // start (abort_application after the error line and box).
    virtual void startup_connect(std::span<const std::string> arguments) = 0;
    // An object file named on the command line: S-records are loaded, a MAP file verified
    // against its S-records and loaded.
    void run_command_line_file();
    // Every poll tick: watched variables marked real-time are read while the target runs.
    void target_poll();
    // When the status window closes: every breakpoint word put back, the step bracket closed.
    void target_shutdown();

    // The closing step of every command: the link is tested, and a failed test brings the
    // connection dialog until the target answers.
    bool check_target_link() override;
    // The connection dialog until the target answers (or the program ends).
    void recover_target_link() override;
    // LinkFailurePolicy: a transfer found the link down.
    void link_down(CableLayer& cable) override;

    // ---- what the windows read ----
    const CfAllRegisters& registers() const { return regs_; }
    cpu::TraceRing& trace_ring() { return trace_; }
    CfDisassembler& disassembler() { return disassembler_; }
    debuginfo::DebugTarget& debug_target() { return *this; }
    Cfv1StartupOptions& startup() { return startup_; }
    const std::string& last_loaded_file() const { return groups_.download.last_loaded_file(); }
    bool first_connection() const { return first_connect_; }
    ChipMode chip_mode() const { return chip_mode_; }
    std::uint32_t register_mask() const { return register_mask_; }
    const std::optional<std::uint32_t>& register_base() const { return register_base_; }
    const std::optional<SerialSettings>& serial_settings() const { return serial_; }

    void set_debug_info(TargetDebugInfo* info);

    // ---- TargetSession ----
    CommandLoop& loop() override { return loop_; }
    Cfv1SessionUi& ui() override { return *ui_; }
    TargetDebugInfo& debug_info() override { return *info_; }
    WindowHub& windows() override { return *windows_; }
    RefreshFanout& fanout() override { return fanout_; }
    BreakpointTables& breakpoints() override { return tables_; }
    RunFlags& flags() override { return *this; }
    TargetMemoryAccess& memory() override { return memory_; }
    TargetBlocks& blocks() override { return *this; }
    std::uint32_t address_mask() const override { return kAddressMask; }
    TargetRules rules() const override { return {.instruction_alignment = 2, .count_keeps_stop_breakpoint = true}; }
    std::uint32_t next_instruction(std::uint32_t address) override;
    bool disassembles() const override { return true; }
    void disassemble_at(std::uint32_t& address, std::string& line) override { disassembler_.disassemble(address, line); }
    std::string cpu_state_text() override;
    // REG: the CPU window's ten lines (D and A registers, SR, PC and VBR).
    std::vector<std::string> register_lines() override;
    // Opens the port and connects through it (the connection dialog's choice).
    bool select_port(int port) override;
    std::string software_name() const override;
    // Run control through the table: the steps of one command share one BEFORE_STEP; a PC
    // breakpoint at the PC is disarmed for the step that leaves it.
    bool read_registers() override;
    void step_one() override;
    bool halted() override;
    bool force_background() override;
    void begin_timed_run() override;
    std::optional<varnok::CableVersion> cable_version() override;
    void record_trace(std::uint32_t pc) override { trace_.add(pc); }
    std::optional<std::vector<std::string>> trace_dump_lines() override {
        return cf_trace_dump_lines(trace_, disassembler_);
    }

    // ---- the ColdFire commands alike on every core ----
    // PC, SR (CCR), its flags, VBR, D0-D7 and A0-A7 written from the command's value.
    void cmd_register(CommandContext& context);
    void cmd_mbar(CommandContext& context);
    void cmd_sim7(CommandContext& context);
    void cmd_serial(CommandContext& context);
    void cmd_serial_on(CommandContext& context);
    void cmd_serial_off(CommandContext& context);
    void cmd_chip_mode(CommandContext& context);
    void cmd_synch(CommandContext& context);
    // CONTROL and DEBUGREG: a register read, shown in the question box, and the answer written.
    void cmd_control(CommandContext& context) { read_control_like(context, false); }
    void cmd_debug_register(CommandContext& context) { read_control_like(context, true); }
    // STATUS: the PC's instruction, D0-D7, A0-A7, VBR and CCR.
    void cmd_status(CommandContext& context);
    // R: the register blocks at the module base (read from the core where it has one, else
    // as MBAR set it).
    void cmd_register_block(CommandContext& context);
    // WATCHDOG: the watchdog's enable bit toggled and read back.
    void cmd_watchdog(CommandContext& context);

    SharedCommandGroups& groups() { return groups_; }

    // ---- the PC, run control and the stop breakpoint, through the table ----
    void write_pc(std::uint32_t pc) override;
    void resume() override;
    // The stop address in the first PC breakpoint slot.
    void arm_stop(std::uint32_t address) override;
    void disarm_stop() override;

protected:
    // Plugs itself into `loop` (target commands, label resolver) and becomes `cable`'s failure
    // policy. `ui`, `info` and `windows` may be null: quiet defaults stand in. `cache` is the
    // family's read cache (only kept here, not used before the set is built).
    ColdFireCommandSet(const TargetCommandTable& table, CommandLoop& loop, CableLayer& cable, PortOpener& opener,
                       Cfv1SessionUi* ui, TargetDebugInfo* info, WindowHub* windows, CfReadCache& cache,
                       ColdFireOperations& core);

    CommandGroup* group(CommandGroupId id) override;
    bool target_running() const override;
    // DebugTarget, for the variable evaluators.
    std::uint32_t register_value(std::string_view name) override;
    std::uint32_t read_memory(std::uint32_t address, int bytes) override;
    bool running() const override;

    // BEFORE_STEP opens a bracket that AFTER_STEP closes; every command ends it.
    void close_step_bracket() noexcept;
    // All registers from the core into regs_ (and the layer's CPU model).
    void load_all_registers();
    bool core_halted() { return core_.status() == TargetState::halted; }
    // ---- where the cores' run control differs ----
    // Before the core is stepped or asked for its state.
    virtual void before_run_control() {}
    // After a step (the breakpoint trigger armed again) and after background mode was
    // entered: whether the core halted.
    virtual void stepped(bool /*halted*/) {}
    virtual void background_entered(bool /*halted*/) {}
    // Whether the register read of the last load answered.
    virtual bool registers_answered() const { return true; }
    // The build's last word to the target at shut-down (after the breakpoints went back).
    virtual void on_shutdown() {}
    // Opens the port and attaches it to the cable layer; false when it cannot serve the part.
    virtual bool open_port(int port) = 0;
    // The connection once a port is open: without a reset at first, later by reset into background.
    virtual void reset_and_connect() = 0;
    // ---- the command line ----
    // The switches and the object file name, as both builds read them; each build applies
    // the values that reach its own layer through the hooks below. A bad switch ends the
    // start (abort_application after the error line and box).
    void read_switches(std::span<const std::string> arguments);
    [[noreturn]] void startup_error(std::string_view text);
    [[noreturn]] void invalid_switch(std::string_view word);
    // The longest word a switch value may be.
    virtual std::size_t longest_switch_value() const { return std::string::npos; }
    virtual void apply_io_delay(std::uint16_t count) = 0;
    virtual void apply_reset_delay(std::uint16_t ms) = 0;
    // False when the build refuses the PCI_DELAY value (nothing applied then).
    virtual bool apply_pci_delay(std::int32_t value) = 0;
    virtual void apply_no_sync() = 0;
    // A word naming no file ends the start (else it loads nothing and the user is told).
    virtual bool object_file_must_exist() const = 0;
    // The start of every connection: the target taken for stopped, messages on, the register
    // mask and the step bracket reset, the read cache dropped.
    void begin_connect();
    // The end of every connection: a failed background entry reported, the link tested (and
    // recovered), the build's own refresh (after_connect), the breakpoints restored.
    void finish_connect(bool in_background);
    virtual void after_connect() = 0;
    // Waits `ms` for the part to settle, unless the interface is in-process (the simulator).
    virtual void settle_ms(std::uint32_t ms) = 0;
    // The build's test that the target answers, with its message when `report`.
    virtual bool link_answers(bool report) = 0;
    // Opens the selected port again and connects as the dialog's answer says.
    virtual bool connect_after_dialog(ModalResult choice) = 0;
    // How the connection dialog was closed, each time it was shown.
    virtual void dialog_answered(ModalResult) {}
    // The cable models' names of the build.
    virtual ModelTable model_table() const = 0;
    // SR written through the table; answers what the core then holds.
    std::uint16_t put_sr(std::uint16_t sr);
    // CONTROL and DEBUGREG: how a failed access is reported.
    virtual void report_control_error(std::string_view text) = 0;
    // After the register was written.
    virtual void after_control_write() {}
    // STATUS: whether PC, VBR and CCR are read afresh (else the last stop's values stand),
    // and the widest PC line (0: any).
    struct StatusRules {
        bool read_control = false;
        std::size_t pc_line_width = 0;
    };
    virtual StatusRules status_rules() const = 0;
    // VBR and SR as the layer's CPU model holds them.
    virtual std::uint32_t model_vbr() const = 0;
    virtual std::uint16_t model_sr() const = 0;
    // R on a core whose module base can be read: true when the blocks were shown there.
    virtual bool show_blocks_at_read_base(const std::string&) { return false; }
    // R refreshes the windows even when it found no module base.
    virtual bool refresh_without_base() const { return false; }
    // The register whose bit 7 enables the watchdog.
    virtual std::uint32_t watchdog_address() const = 0;
    // CodeMemory, for the disassembler: instruction words through the read cache.
    std::uint32_t read_code_word(std::uint32_t address) override;
    // The windows after a register write; S, M and A7 change the stack window too.
    void after_register_change(bool stack_too);
    // BreakpointMemory: HALT words through the table, in the space the build patches
    // (program space where the core has one); a word that fails or a lost link is no patch.
    std::optional<std::uint32_t> read_patch(std::uint32_t address) override;
    bool write_patch(std::uint32_t address, std::uint32_t value) override;
    void force_patch(std::uint32_t address, std::uint32_t value) override;
    // A long word that keeps a test pattern (and gets its value back).
    bool is_ram(std::uint32_t address) override;
    virtual bool patches_program_space() const = 0;
    // Where a test pattern may be written at all.
    virtual bool may_test_for_ram(std::uint32_t /*address*/) const { return true; }
    // HardwareBreakpoints: breakpoint n in slot n while n fits the core's slots.
    void program(std::span<const std::uint32_t> addresses) override;
    void disarm() override;
    // A hardware slot holds a breakpoint at `address`.
    bool hardware_slot_at(std::uint32_t address) const;
    // TargetBlocks, over the core's block transfers (a write drops the read cache).
    bool write_block(std::uint32_t address, std::span<const std::uint8_t> data) override;
    bool read_block(std::uint32_t address, std::span<std::uint8_t> out) override;
    std::uint16_t read_byte(std::uint32_t address) override;
    void read_control_like(CommandContext& context, bool debug_module);

    CommandLoop& loop_;
    CableLayer& cable_;
    ColdFireOperations& core_;
    CfReadCache& read_cache_;
    PortOpener& opener_;
    Cfv1SessionUi default_ui_;
    Cfv1SessionUi* ui_;
    NoDebugInfo no_info_{8};
    TargetDebugInfo* info_;
    WindowHub null_windows_;
    WindowHub* windows_;
    CfCachedMemory memory_;
    BreakpointTables tables_;
    cpu::TraceRing trace_;
    CfLabelNamer namer_;
    CfDisassembler disassembler_;
    RefreshFanout fanout_;
    DebugInfoSymbolResolver resolver_;
    Cfv1StartupOptions startup_;
    CfAllRegisters regs_;
    SharedCommandGroups groups_;

    unsigned programmed_slots_ = 0;
    bool step_bracket_open_ = false;
    bool halt_seen_ = false;     // the core was seen halted since the last run began
    bool step_failed_ = false;   // the last step did not halt
    bool first_connect_ = true;
    bool recovering_ = false;
    unsigned recoveries_ = 0;
    ChipMode chip_mode_ = ChipMode::none;
    std::uint32_t register_mask_ = 0xFFFFFFFF;
    std::optional<std::uint32_t> register_base_;
    std::optional<SerialSettings> serial_;
};

}  // namespace varnok::coldfire
