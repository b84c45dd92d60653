#pragma once
// The ColdFire V2/V3/V4 debugger's target command set: the shared command groups over the one
// V2/V3/V4 background-debug layer (probe/coldfire, debugger options), the ColdFire registers,
// control and debug-module registers, the start-up switches, reset into background mode, the
// A0 link test after every command and the recovery through the connection dialog.
//
// The program makes one, plugs it into its command loop and calls, in this order:
//   Cfv234LoopHost host(loop);                         // the layer's host, before the layer
//   Cfv234Target layer(cable, V234Options::debugger(), host);
//   Cfv234CommandSet target(loop, layer, opener, &ui, &debug_info, &windows);
//   target.startup_connect(arguments);   // switches, port, first connection
//   target.run_command_line_file();      // an object file named on the command line
//   ... every poll tick: target.target_poll();
//   target.target_shutdown();            // when the status window closes
//
// The session UI, start-up options, chip modes and serial settings are those of the ColdFire
// V1 build (command_set.h): the two builds show the same dialogs and windows.
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "cpu/coldfire/code_memory.h"
#include "cpu/coldfire/disassembler.h"
#include "cpu/hcs08/trace_buffer.h"
#include "debuginfo/target_access.h"
#include "probe/coldfire/v234_read_cache.h"
#include "probe/coldfire/v234_target.h"
#include "session/coldfire/command_set.h"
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

class Cfv234CommandSet final : public BasicTargetCommandSet,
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
    // The link test's pattern in A0.
    static constexpr std::uint32_t kLinkPattern = 0x12345678;

    // Plugs itself into `loop` and becomes the cable layer's failure policy. `ui`, `info` and
    // `windows` may be null: quiet defaults stand in.
    Cfv234CommandSet(CommandLoop& loop, Cfv234Target& target, PortOpener& opener, Cfv1SessionUi* ui = nullptr,
                     TargetDebugInfo* info = nullptr, WindowHub* windows = nullptr,
                     Cfv234SessionOptions options = {});
    ~Cfv234CommandSet() override;
    Cfv234CommandSet(const Cfv234CommandSet&) = delete;
    Cfv234CommandSet& operator=(const Cfv234CommandSet&) = delete;

    // ---- the program's entries ----
    // Poll interval, the switches, the port and the first connection. Bad switches end the
    // start (abort_application after the error line and box).
    void startup_connect(std::span<const std::string> arguments);
    // cfz_reset_and_connect.
    void reset_and_connect();
    void run_command_line_file();
    void target_poll();
    void target_shutdown();
    // cfz_link_check: A0 written with a pattern and read back; A0 keeps its value.
    bool link_check(bool report);
    // cfz_comm_error_recovery: the connection dialog until the link test passes.
    void comm_error_recovery();
    // The closing step of every command.
    bool check_target_link() override;
    void recover_target_link() override { comm_error_recovery(); }

    void execute_target_command(CommandContext& context) override;
    void invalidate_read_cache() override { cache_.invalidate(); }
    void link_down(CableLayer& cable) override;

    // ---- what the windows read ----
    Cfv234Target& layer() { return target_; }
    const CfAllRegisters& registers() const { return regs_; }
    hcs08::TraceRing& trace_ring() { return trace_; }
    CfDisassembler& disassembler() { return disassembler_; }
    Cfv234ReadCache& read_cache() { return cache_; }
    debuginfo::DebugTarget& debug_target() { return *this; }
    Cfv1StartupOptions& startup() { return startup_; }
    const std::string& last_loaded_file() const { return groups_.download.last_loaded_file(); }
    bool first_connection() const { return first_connect_; }
    // Set by the dialog's Connect (Reset), cleared by its Hotsync.
    bool reset_requested() const { return reset_requested_; }
    ChipMode chip_mode() const { return chip_mode_; }
    std::uint32_t register_mask() const { return register_mask_; }
    const std::optional<std::uint32_t>& register_base() const { return register_base_; }
    const std::optional<SerialSettings>& serial_settings() const { return serial_; }
    bool link_check_enabled() const { return link_check_enabled_; }
    unsigned recoveries() const { return recoveries_; }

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
    void end_timed_run() override;
    std::uint32_t next_instruction(std::uint32_t address) override;
    void arm_stop(std::uint32_t address) override;
    void disarm_stop() override;
    void record_trace(std::uint32_t pc) override { trace_.add(pc); }
    std::optional<std::vector<std::string>> trace_dump_lines() override;
    bool select_port(int port) override;
    std::string software_name() const override;
    varnok::CableVersion cable_version() override;

    // ---- the V2/V3/V4 build's own commands ----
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
    void cmd_synch(CommandContext& context);
    void cmd_reset(CommandContext& context);

    SharedCommandGroups& groups() { return groups_; }

protected:
    CommandGroup* group(CommandGroupId id) override;
    bool target_running() const override;

private:
    class Memory final : public TargetMemoryAccess {
    public:
        explicit Memory(Cfv234CommandSet& set) : set_(set) {}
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
        Cfv234CommandSet& set_;
    };

    class LabelNamer final : public AddressNamer {
    public:
        explicit LabelNamer(TargetDebugInfo* const& info) : info_(info) {}
        std::string_view label_at(std::uint32_t address) const override;

    private:
        TargetDebugInfo* const& info_;
        mutable std::string label_;
    };

    // HardwareBreakpoints: the debug module's PC breakpoint registers (4 on a V4 core).
    int hardware_count() const override { return target_.debug.hardware_breakpoint_slots; }
    void program(std::span<const std::uint32_t> addresses) override;
    void arm_from_setup() override {}
    void disarm() override;
    // BreakpointMemory: the HALT word.
    std::uint32_t stop_opcode() const override { return v234::kHaltInstruction; }
    std::uint32_t stop_opcode_size() const override { return 2; }
    std::optional<std::uint32_t> read_patch(std::uint32_t address) override;
    bool write_patch(std::uint32_t address, std::uint32_t value) override;
    void force_patch(std::uint32_t address, std::uint32_t value) override;
    bool is_ram(std::uint32_t address) override;
    // TargetBlocks.
    void write_block(std::uint32_t address, std::span<const std::uint8_t> data) override;
    bool read_block(std::uint32_t address, std::span<std::uint8_t> out) override;
    std::uint16_t read_byte(std::uint32_t address) override;
    // CodeMemory.
    std::uint32_t read_code_word(std::uint32_t address) override;
    // DebugTarget.
    std::uint32_t register_value(std::string_view name) override;
    std::uint32_t read_memory(std::uint32_t address, int bytes) override;
    bool running() const override;

    bool access_ok() const { return !target_.bdm.last_access_failed; }
    void close_step_bracket() noexcept;
    bool hardware_slot_at(std::uint32_t address) const;
    void after_register_change(bool stack_too);
    void read_control_like(CommandContext& context, bool debug_module);
    void load_all_registers();
    bool open_port(int port);
    bool connect_after_dialog(ModalResult choice);
    void power_warning();

    // ---- start-up (v234_startup.cpp) ----
    [[noreturn]] void startup_error(std::string_view text);
    [[noreturn]] void invalid_switch(std::string_view word);
    void read_command_line(std::span<const std::string> arguments);
    void reset_session_state();

    CommandLoop& loop_;
    Cfv234Target& target_;
    PortOpener& opener_;
    Cfv1SessionUi default_ui_;
    Cfv1SessionUi* ui_;
    NoDebugInfo no_info_{8};
    TargetDebugInfo* info_;
    WindowHub null_windows_;
    WindowHub* windows_;
    Cfv234SessionOptions options_;
    Cfv234ReadCache cache_;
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

    unsigned programmed_slots_ = 0;
    bool step_bracket_open_ = false;
    bool halt_seen_ = false;
    bool step_failed_ = false;
    bool first_connect_ = true;
    bool reset_requested_ = true;
    bool link_check_enabled_ = true;
    bool recovering_ = false;
    unsigned recoveries_ = 0;
    ChipMode chip_mode_ = ChipMode::none;
    std::uint32_t register_mask_ = 0xFFFFFFFF;
    std::optional<std::uint32_t> register_base_;
    std::optional<SerialSettings> serial_;
};

}  // namespace varnok::coldfire
