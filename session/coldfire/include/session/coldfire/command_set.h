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
#include "cpu/hcs08/trace_buffer.h"
#include "debuginfo/target_access.h"
#include "probe/coldfire/cfv1_read_cache.h"
#include "probe/coldfire/cfv1_target.h"
#include "probe/interface/cable_link.h"
#include "probe/interface/modal_result.h"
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

// What the command line set (or the stored connection settings gave).
struct Cfv1StartupOptions {
    int selected_port = 1;
    bool running = false;          // RUNNING: connect without resetting a running target
    bool started_running = false;  // RUNNING was given (kept after the first connection)
    bool divider_given = false;    // IO_DELAY_CNT on the command line
    std::uint16_t io_delay_cnt = 0;
    std::optional<std::int32_t> pci_delay;  // PCI_DELAY / BDM_SPEED on the command line
    std::optional<std::uint32_t> lpt_address;
    bool command_line_file = false;
    std::string command_line_file_name;
    std::string script_file;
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

struct Cfv1SessionOptions {
    // The V1 part's system options register, whose bit 7 enables the watchdog (WATCHDOG).
    std::uint32_t watchdog_address = 0xFF9802;
    // The "No INTs during step" option at start.
    bool no_ints_during_step = true;
};

// The CPU state line of REG: PC, SR with its flags, A7 and the instruction at the PC.
std::string cfv1_cpu_state_text(const CfAllRegisters& regs, const std::string& disassembly);

class Cfv1CommandSet final : public BasicTargetCommandSet,
                             public TargetSession,
                             public TargetCommandGroup,
                             public RunFlags,
                             public LinkFailurePolicy,
                             private HardwareBreakpoints,
                             private BreakpointMemory,
                             private TargetBlocks,
                             private CodeMemory,
                             private debuginfo::DebugTarget {
public:
    static constexpr CommandGroupId kGroupId = CommandGroupId::family;
    static constexpr std::uint32_t kAddressMask = 0xFFFFFFFF;

    // Plugs itself into `loop` (target commands, label resolver) and becomes the cable
    // layer's failure policy. `ui`, `info` and `windows` may be null: quiet defaults stand in.
    Cfv1CommandSet(CommandLoop& loop, Cfv1Target& target, PortOpener& opener, Cfv1SessionUi* ui = nullptr,
                   TargetDebugInfo* info = nullptr, WindowHub* windows = nullptr, Cfv1SessionOptions options = {});
    ~Cfv1CommandSet() override;
    Cfv1CommandSet(const Cfv1CommandSet&) = delete;
    Cfv1CommandSet& operator=(const Cfv1CommandSet&) = delete;

    // ---- the program's entries ----
    // Poll interval, then the switches, the port and the first connection. Bad switches end
    // the start (abort_application after the error line and box).
    void startup_connect(std::span<const std::string> arguments);
    void read_command_line(std::span<const std::string> arguments);
    // cf_reset_and_connect: the first connection without reset (unless the dialog was closed
    // with Connect (Reset)), later ones by reset into background.
    void reset_and_connect();
    void run_command_line_file();
    void target_poll();
    void target_shutdown();
    // cf_check_communication with its message; false when the target does not answer.
    bool check_target_link() override;
    // cf_communication_recovery: the connection dialog until the target answers.
    void recover_target_link() override;
    bool check_communication(bool show_message);
    // cf_ensure_background: background mode again when the status says it was lost.
    bool ensure_background();

    void execute_target_command(CommandContext& context) override;
    void invalidate_read_cache() override { cache_.invalidate(); }

    // LinkFailurePolicy: a transfer found the link down.
    void link_down(CableLayer& cable) override;

    // ---- what the windows read ----
    Cfv1Target& layer() { return target_; }
    const CfAllRegisters& registers() const { return regs_; }
    hcs08::TraceRing& trace_ring() { return trace_; }
    CfDisassembler& disassembler() { return disassembler_; }
    Cfv1ReadCache& read_cache() { return cache_; }
    debuginfo::DebugTarget& debug_target() { return *this; }
    Cfv1StartupOptions& startup() { return startup_; }
    const std::string& last_loaded_file() const { return groups_.download.last_loaded_file(); }
    // The hardware breakpoint slots: 1 until the first halt wait, then 4.
    int hardware_slots() const { return slots_; }
    bool first_connection() const { return first_connect_; }
    ChipMode chip_mode() const { return chip_mode_; }
    std::uint32_t register_mask() const { return register_mask_; }
    const std::optional<std::uint32_t>& register_base() const { return register_base_; }
    const std::optional<SerialSettings>& serial_settings() const { return serial_; }
    // How the connection dialog was last closed (none before it was shown: Hotsync).
    ModalResult last_dialog_result() const { return last_dialog_; }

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
    bool read_registers() override;
    std::uint32_t pc() const override { return target_.cpu.pc; }
    void write_pc(std::uint32_t pc) override;
    std::string cpu_state_text() override;
    void resume() override;
    void step_one() override;
    bool halted() override;
    bool force_background() override;
    void begin_timed_run() override;
    std::uint32_t next_instruction(std::uint32_t address) override;
    void arm_stop(std::uint32_t address) override;
    void disarm_stop() override;
    void record_trace(std::uint32_t pc) override { trace_.add(pc); }
    std::optional<std::vector<std::string>> trace_dump_lines() override;
    bool select_port(int port) override;
    std::string software_name() const override;
    varnok::CableVersion cable_version() override;

    // ---- the ColdFire's own commands ----
    void cmd_register(CommandContext& context);
    void cmd_status(CommandContext& context);
    void cmd_control(CommandContext& context);
    void cmd_debug_register(CommandContext& context);
    void cmd_mbar(CommandContext& context);
    void cmd_register_block(CommandContext& context);
    void cmd_watchdog(CommandContext& context);
    void cmd_sim7(CommandContext& context);
    void cmd_serial(CommandContext& context);
    void cmd_serial_on(CommandContext& context);
    void cmd_serial_off(CommandContext& context);
    void cmd_chip_mode(CommandContext& context);
    void cmd_alt_clock(CommandContext&) { select_clock(false); }
    void cmd_bus_clock(CommandContext&) { select_clock(true); }
    void cmd_cable_flash(CommandContext& context);
    void cmd_synch(CommandContext& context);
    void cmd_reset(CommandContext& context);

    SharedCommandGroups& groups() { return groups_; }

protected:
    CommandGroup* group(CommandGroupId id) override;
    bool target_running() const override;

private:
    // Target memory for the commands and windows, through the read cache.
    class Memory final : public TargetMemoryAccess {
    public:
        Memory(Cfv1CommandSet& set) : set_(set) {}
        bool cache_enabled() const override { return set_.cache_.enabled(); }
        void set_cache_enabled(bool on) override { set_.cache_.set_enabled(on); }
        void invalidate_cache() override { set_.cache_.invalidate(); }
        std::uint16_t read_memory_byte(std::uint32_t address) override;
        std::uint16_t read_memory_word(std::uint32_t address) override;
        std::uint32_t read_memory_long(std::uint32_t address) override;
        void write_memory_byte(std::uint32_t address, std::uint8_t value) override;
        void write_memory_word(std::uint32_t address, std::uint16_t value) override;
        void write_memory_long(std::uint32_t address, std::uint32_t value) override;

    private:
        void sync_running();
        Cfv1CommandSet& set_;
    };

    // The disassembler names addresses by the loaded program's labels.
    class LabelNamer final : public AddressNamer {
    public:
        explicit LabelNamer(TargetDebugInfo* const& info) : info_(info) {}
        std::string_view label_at(std::uint32_t address) const override;

    private:
        TargetDebugInfo* const& info_;
        mutable std::string label_;
    };

    // HardwareBreakpoints, over the debug module's PC breakpoint registers.
    int hardware_count() const override { return slots_; }
    void program(std::span<const std::uint32_t> addresses) override;
    void arm_from_setup() override {}
    void disarm() override;
    // BreakpointMemory: the HALT word.
    std::uint32_t stop_opcode() const override { return cfv1::kHaltInstruction; }
    std::uint32_t stop_opcode_size() const override { return 2; }
    std::optional<std::uint32_t> read_patch(std::uint32_t address) override;
    bool write_patch(std::uint32_t address, std::uint32_t value) override;
    void force_patch(std::uint32_t address, std::uint32_t value) override;
    bool is_ram(std::uint32_t address) override;
    // TargetBlocks, over the layer's block transfers.
    void write_block(std::uint32_t address, std::span<const std::uint8_t> data) override;
    bool read_block(std::uint32_t address, std::span<std::uint8_t> out) override;
    std::uint16_t read_byte(std::uint32_t address) override;
    // CodeMemory, for the disassembler.
    std::uint32_t read_code_word(std::uint32_t address) override;
    // DebugTarget, for the variable evaluators.
    std::uint32_t register_value(std::string_view name) override;
    std::uint32_t read_memory(std::uint32_t address, int bytes) override;
    bool running() const override;

    // ---- run control details ----
    // The layer's 200-poll halt wait; every one makes all four hardware slots usable.
    bool wait_for_halt();
    // BEFORE_STEP opens a bracket that AFTER_STEP closes; steps in between share one saved CSR.
    void close_step_bracket() noexcept;
    bool hardware_slot_at(std::uint32_t address) const;
    void after_register_change(bool stack_too);
    void select_clock(bool bus_clock);
    void read_control_like(CommandContext& context, bool debug_module);
    void load_all_registers();
    bool open_port(int port);
    bool cable_usable() const;
    // A link found down by an earlier transfer comes back through the connection dialog.
    void ensure_link();

    // ---- start-up (startup.cpp) ----
    [[noreturn]] void startup_error(std::string_view status_text, std::string_view box_text);
    [[noreturn]] void invalid_switch(std::string_view word);
    struct SwitchWord;
    struct SwitchRow;
    static const SwitchRow switch_rows[];
    std::optional<std::int32_t> switch_value(SwitchWord& w, int radix);
    void switch_port(SwitchWord& w);
    void switch_running(SwitchWord& w);
    void switch_quiet(SwitchWord& w);
    void switch_io_delay(SwitchWord& w);
    void switch_reset_delay(SwitchWord& w);
    void switch_pci_delay(SwitchWord& w);
    void switch_lpt_address(SwitchWord& w);
    void switch_no_sync(SwitchWord& w);
    void switch_chip(SwitchWord& w);
    void switch_script_file(SwitchWord& w);
    void switch_file_name(SwitchWord& w);
    bool connect_after_dialog(ModalResult choice);

    CommandLoop& loop_;
    Cfv1Target& target_;
    PortOpener& opener_;
    Cfv1SessionUi default_ui_;
    Cfv1SessionUi* ui_;
    NoDebugInfo no_info_{8};
    TargetDebugInfo* info_;
    WindowHub null_windows_;
    WindowHub* windows_;
    Cfv1SessionOptions options_;
    Cfv1ReadCache cache_;
    Memory memory_;
    BreakpointTables tables_;
    hcs08::TraceRing trace_;
    LabelNamer namer_;
    CfDisassembler disassembler_;
    RefreshFanout fanout_;
    DebugInfoSymbolResolver resolver_;
    Cfv1StartupOptions startup_;
    CfAllRegisters regs_;
    SharedCommandGroups groups_;

    int slots_ = 1;
    unsigned programmed_slots_ = 0;
    bool step_bracket_open_ = false;
    bool halt_seen_ = false;     // the core was seen halted since the last run began
    bool step_failed_ = false;   // the last step did not halt
    bool first_connect_ = true;
    bool recovering_ = false;
    unsigned recoveries_ = 0;
    ModalResult last_dialog_ = ModalResult::none;
    ChipMode chip_mode_ = ChipMode::none;
    std::uint32_t register_mask_ = 0xFFFFFFFF;
    std::optional<std::uint32_t> register_base_;
    std::optional<SerialSettings> serial_;
};

// REG/STATUS of the GUI table and DUMP over the ColdFire session. Other GUI commands go to
// `next`.
class Cfv1GuiCommands final : public TargetGuiCommands {
public:
    explicit Cfv1GuiCommands(Cfv1CommandSet& target, GuiCommandSet* next = nullptr)
        : TargetGuiCommands(target, next) {}
};

}  // namespace varnok::coldfire
