#pragma once
// The HCS08 debugger's target command set: the shared command groups over the HCS08 target,
// its own commands, the start-up connect, the link check after each command and the poll.
// The target is reached through the target operation table (memory, registers, run control,
// the background debug controller's registers) and the cable's link control.
//
// The program makes one, plugs it into its command loop and calls, in this order:
//   Hcs08CommandSet target(loop, core, link, &ui, &debug_info, &windows);   // registers itself
//   target.startup_connect(arguments);   // switches, port, reset into background
//   target.run_command_line_file();      // an object file named on the command line
//   ... every poll tick: target.target_poll();
//   target.target_shutdown();            // when the status window closes
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "cpu/hcs08/debug_module.h"
#include "cpu/hcs08/disassembler.h"
#include "cpu/hcs08/registers.h"
#include "cpu/common/trace_buffer.h"
#include "debuginfo/target_access.h"
#include "session/command/command_loop.h"
#include "session/command/command_sets.h"
#include "session/command/refresh.h"
#include "session/hcs08/command_table.h"
#include "session/hcs08/memory_access.h"
#include "session/hcs08/link_control.h"
#include "session/hcs08/session_ui.h"
#include "probe/interface/debug_target.h"
#include "session/target_commands/breakpoint_tables.h"
#include "session/target_commands/command_line_start.h"
#include "session/target_commands/command_group.h"
#include "session/target_commands/command_groups.h"
#include "session/target_commands/debug_info.h"
#include "session/target_commands/target_session.h"

namespace varnok::hcs08 {

// The program wires the debug information it loads in as the session's.
using varnok::MapFacadeDebugInfo;

// What the command line set (or the stored connection settings gave).
struct StartupOptions : CommandLineStartup {
    bool single_hardware_breakpoint = false;  // /NCL08, /NCL08SYNC
    bool lpt_address_given = false;
    std::uint32_t user_lpt_address = 0;
    std::uint16_t reset_delay_ms = 0;
    std::uint32_t pci_delay = 0;
    std::uint32_t io_delay_cnt = 0;
    std::uint32_t ncl08_sync_value = 0;
    std::uint32_t resync_argument = 10;
};

inline constexpr std::uint8_t kBackgroundOpcode = 0x82;  // BGND

// BDCSCR bits.
namespace bdcscr {
inline constexpr std::uint8_t kEnbdm = 0x80;
inline constexpr std::uint8_t kBdmact = 0x40;
inline constexpr std::uint8_t kBkpten = 0x20;
inline constexpr std::uint8_t kFts = 0x10;
inline constexpr std::uint8_t kClksw = 0x08;
inline constexpr std::uint8_t kWs = 0x04;  // stop or wait mode
}  // namespace bdcscr

struct Hcs08SessionOptions {
    // The derivative's system-options register (WATCHDOG).
    std::uint16_t sopt_address = 0x1802;
};

// The CPU window's CCR text: "V" or ".", "11", then H I N Z C or "." (".11.I..." with I set).
std::string ccr_text(std::uint8_t ccr);
// "PC:hhhh A:hh HX:hhhh SP:hhhh CCR:cccccccc [instruction]", at most 75 characters before
// the bracket.
std::string cpu_state_text(const TMCURegisters& regs, Hcs08Disassembler& disassembler);

// The HCS08 target session: the shared command groups over the HCS08 registers, memory,
// debug module and background-debug link, and the commands only the HCS08 has (its
// registers, background-debug and clock options, watchdog, reset, start-up and link check).
class Hcs08CommandSet final : public BasicTargetCommandSet,
                              public TargetSession,
                              public TargetCommandGroup,
                              public RunFlags,
                              private HardwareBreakpoints,
                              private BreakpointMemory,
                              private TargetBlocks,
                              private debuginfo::DebugTarget {
public:
    static constexpr CommandGroupId kGroupId = CommandGroupId::family;

    // Plugs itself into `loop` (target commands and the label resolver). `ui`, `info` and
    // `windows` may be null: quiet defaults stand in. The debug information gives the set's
    // PC to its map; it must outlive the set, or be taken back with set_debug_info(nullptr).
    Hcs08CommandSet(CommandLoop& loop, TargetOperations& core, Hcs08LinkControl& link, Hcs08SessionUi* ui = nullptr,
                    TargetDebugInfo* info = nullptr, WindowHub* windows = nullptr,
                    Hcs08SessionOptions options = {});
    ~Hcs08CommandSet() override;
    Hcs08CommandSet(const Hcs08CommandSet&) = delete;
    Hcs08CommandSet& operator=(const Hcs08CommandSet&) = delete;

    // ---- the program's entries ----
    // Poll interval, then the switches and the first connect. Bad switches end the start
    // (abort_application after the error line and box).
    void startup_connect(std::span<const std::string> arguments);
    void read_command_line(std::span<const std::string> arguments);
    void reset_and_connect();
    void run_command_line_file();
    void target_poll();
    void target_shutdown();
    bool check_target_link() override;
    void recover_target_link() override;

    void execute_target_command(CommandContext& context) override;
    void invalidate_read_cache() override { memory_.invalidate_cache(); }

    // ---- what the windows read ----
    TMCURegisters& registers() { return regs_; }
    DebugModule& debug_module() { return dbg_; }
    cpu::TraceRing& trace_ring() { return trace_; }
    Hcs08Disassembler& disassembler() { return disassembler_; }
    debuginfo::DebugTarget& debug_target() { return *this; }
    StartupOptions& startup() { return startup_; }
    TargetOperations& core() { return core_; }
    Hcs08LinkControl& link() { return link_; }
    const std::string& last_loaded_file() const { return groups_.download.last_loaded_file(); }

    // ---- HCS08 session flags (the shared ones are RunFlags) ----
    bool resync_after_go = true;
    bool use_bus_clock = true;
    bool first_connect = true;
    std::string target_voltage_text;

    void set_debug_info(TargetDebugInfo* info);

    // ---- TargetSession ----
    CommandLoop& loop() override { return loop_; }
    Hcs08SessionUi& ui() override { return *ui_; }
    TargetDebugInfo& debug_info() override { return *info_; }
    WindowHub& windows() override { return *windows_; }
    RefreshFanout& fanout() override { return fanout_; }
    BreakpointTables& breakpoints() override { return tables_; }
    RunFlags& flags() override { return *this; }
    Hcs08MemoryAccess& memory() override { return memory_; }
    TargetBlocks& blocks() override { return *this; }
    std::uint32_t address_mask() const override { return 0xFFFF; }
    bool read_registers() override;
    std::uint32_t pc() const override { return regs_.pc & 0xFFFF; }
    void write_pc(std::uint32_t pc) override;
    std::string cpu_state_text() override { return hcs08::cpu_state_text(regs_, disassembler_); }
    void resume() override;
    void step_one() override;
    bool halted() override;
    bool force_background() override { return core_.halt(); }
    void begin_timed_run() override;
    void end_timed_run() override { link_.set_reset_check_enabled(true); }
    std::uint32_t next_instruction(std::uint32_t address) override;
    bool disassembles() const override { return true; }
    void disassemble_at(std::uint32_t& address, std::string& line) override;
    void arm_stop(std::uint32_t address) override;
    void disarm_stop() override { dbg_.dbg_disarm(); }
    void record_trace(std::uint32_t pc) override { trace_.add(pc); }
    std::optional<std::vector<std::string>> trace_dump_lines() override;
    bool answers_at_once() const override { return link_.answers_at_once(); }
    bool select_port(int port) override;
    std::string software_name() const override;
    std::optional<CableVersion> cable_version() override;

    // ---- the HCS08's own commands ----
    void cmd_register(CommandContext& context);
    void cmd_watchdog(CommandContext& context);
    void cmd_reset(CommandContext& context);
    void cmd_register_block(CommandContext& context);
    void cmd_status_register(CommandContext& context);
    void cmd_freq(CommandContext& context);
    void cmd_stepsync(CommandContext& context);
    void cmd_sync(CommandContext& context);
    void cmd_fast(CommandContext& context);
    void cmd_clock_switch(CommandContext& context);
    void cmd_alt_clock(CommandContext&) { select_clock(false); }
    void cmd_bus_clock(CommandContext&) { select_clock(true); }
    void cmd_trigger(CommandContext& context);
    void cmd_arm(CommandContext& context);
    void cmd_show_data(CommandContext& context);
    void cmd_send8(CommandContext& context);
    void cmd_read_cable_words(CommandContext& context);  // _12R
    void cmd_go_bdc_off(CommandContext& context);
    void cmd_profile(CommandContext& context);
    void cmd_load_dialog(CommandContext& context);
    // After another program had the cable (the load dialog's flash programmer): connect
    // again and show the target as it is now.
    void reconnect();

    // PROFILE's sample counts, one per 16-bit PC value; they belong to the current stop
    // while `target_stopped` is set.
    const std::vector<std::uint32_t>& profile_counts() const { return profile_counts_; }

    // ---- the shared command groups ----
    SharedCommandGroups& groups() { return groups_; }

protected:
    CommandGroup* group(CommandGroupId id) override;
    bool target_running() const override;

private:
    // HardwareBreakpoints, over the debug module.
    int hardware_count() const override;
    void program(std::span<const std::uint32_t> addresses) override;
    void arm_from_setup() override { dbg_.dbg_arm_from_setup(); }
    void disarm() override { dbg_.dbg_disarm(); }
    // BreakpointMemory: the BGND opcode, one byte, written through aligned words.
    std::uint32_t stop_opcode() const override { return kBackgroundOpcode; }
    std::uint32_t stop_opcode_size() const override { return 1; }
    std::optional<std::uint32_t> read_patch(std::uint32_t address) override;
    bool write_patch(std::uint32_t address, std::uint32_t value) override;
    void force_patch(std::uint32_t address, std::uint32_t value) override;
    // Probes by writing a pattern and putting the long back; never probes a register area.
    bool is_ram(std::uint32_t address) override;
    // TargetBlocks, over the packet layer (16-bit addresses).
    bool write_block(std::uint32_t address, std::span<const std::uint8_t> data) override;
    bool read_block(std::uint32_t address, std::span<std::uint8_t> out) override;
    std::uint16_t read_byte(std::uint32_t address) override;
    // DebugTarget, for the variable evaluators.
    std::uint32_t register_value(std::string_view name) override;
    std::uint32_t read_memory(std::uint32_t address, int bytes) override;
    bool running() const override;

    // The disassembler names addresses by the loaded program's labels.
    class LabelNamer final : public AddressNamer {
    public:
        explicit LabelNamer(TargetDebugInfo* const& info) : info_(info) {}
        std::string_view label_at(std::uint32_t address) const override;

    private:
        TargetDebugInfo* const& info_;
        mutable std::string label_;
    };

    void select_clock(bool bus_clock);
    // ---- the table in the HCS08's terms ----
    bool core_halted() { return core_.status() == TargetState::halted; }
    std::uint8_t read_bdcscr() { return raw_.read_bdc_status(); }
    void write_bdcscr(std::uint8_t value) { raw_.write_bdc_control(value); }
    // The model's registers to the core: PC and SP, or all of them (PC, SP, CCR, A, H:X).
    void put_pc_sp();
    void put_registers();
    void resync();
    // A wait that gives the cable and the target time to settle (none where the device
    // answers at once), and the rest between two polls of a wait for the target.
    void settle(std::uint32_t ms);
    [[noreturn]] void startup_error(std::string_view status_text, std::string_view box_text);

    // ---- command-line switches (startup.cpp) ----
    struct SwitchWord;
    struct SwitchRow;
    static const SwitchRow switch_rows[];
    std::optional<std::int32_t> switch_value(SwitchWord& w, int radix);
    [[noreturn]] void invalid_switch(const SwitchWord& w);
    void switch_port(SwitchWord& w);
    void switch_running(SwitchWord& w);
    void switch_quiet(SwitchWord& w);
    void switch_io_delay(SwitchWord& w);
    void switch_reset_delay(SwitchWord& w);
    void switch_pci_delay(SwitchWord& w);
    void switch_lpt_address(SwitchWord& w);
    void switch_single_breakpoint(SwitchWord& w);
    void switch_single_breakpoint_sync(SwitchWord& w);
    void switch_script_file(SwitchWord& w);
    void switch_file_name(SwitchWord& w);

    CommandLoop& loop_;
    TargetOperations& core_;
    Hcs08LinkControl& link_;
    Hcs08SessionUi default_ui_;
    Hcs08SessionUi* ui_;
    NoDebugInfo no_info_;
    TargetDebugInfo* info_;
    WindowHub null_windows_;
    WindowHub* windows_;
    Hcs08SessionOptions options_;
    TMCURegisters regs_;
    Hcs08MemoryAccess memory_;
    Hcs08RawAccess raw_;
    DebugModule dbg_;
    BreakpointTables tables_;
    cpu::TraceRing trace_;
    LabelNamer namer_;
    Hcs08Disassembler disassembler_;
    RefreshFanout fanout_;
    DebugInfoSymbolResolver resolver_;
    StartupOptions startup_;
    SharedCommandGroups groups_;
    std::vector<std::uint32_t> profile_counts_ = std::vector<std::uint32_t>(0x10000, 0);
};

// REG/STATUS, DUMP and DASM over the HCS08 session. Other GUI commands go to `next`.
class Hcs08GuiCommands final : public TargetGuiCommands {
public:
    explicit Hcs08GuiCommands(Hcs08CommandSet& target, GuiCommandSet* next = nullptr)
        : TargetGuiCommands(target, next) {}
};

}  // namespace varnok::hcs08
