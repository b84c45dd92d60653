#pragma once
// The HCS08 debugger's target command set: every command of the target keyword table that
// runs, steps, sets breakpoints and counters, changes registers and memory, downloads and
// verifies, plus the start-up connect, the link check after each command and the poll.
//
// The program makes one, plugs it into its command loop and calls, in this order:
//   Hcs08CommandSet target(loop, port, &ui, &debug_info, &windows);   // registers itself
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
#include "cpu/hcs08/trace_buffer.h"
#include "debuginfo/target_access.h"
#include "session/command/command_loop.h"
#include "session/command/command_sets.h"
#include "session/command/refresh.h"
#include "session/hcs08/breakpoints.h"
#include "session/hcs08/command_table.h"
#include "session/hcs08/debug_info.h"
#include "session/hcs08/memory_access.h"
#include "session/hcs08/session_ui.h"
#include "session/hcs08/srecord.h"
#include "session/hcs08/target_port.h"

namespace varnok::hcs08 {

// What the command line set (or the stored connection settings gave).
struct StartupOptions {
    int selected_port = 1;
    bool running = false;          // RUNNING: connect without resetting a running target
    bool started_running = false;  // RUNNING was given (kept after the first connect)
    bool single_hardware_breakpoint = false;  // /NCL08, /NCL08SYNC
    bool lpt_address_given = false;
    std::uint32_t user_lpt_address = 0;
    std::uint16_t reset_delay_ms = 0;
    std::uint32_t pci_delay = 0;
    bool divider_given = false;
    std::uint32_t io_delay_cnt = 0;
    std::uint32_t ncl08_sync_value = 0;
    bool command_line_file = false;
    std::string command_line_file_name;
    std::string script_file;
    std::uint32_t resync_argument = 10;
};

struct Hcs08SessionOptions {
    std::string title = "BREVIKHCS08 - HCS08 In-Circuit Debugger";
    std::string version = "Version 1.46";
    // The derivative's system-options register (WATCHDOG).
    std::uint16_t sopt_address = 0x1802;
};

// The CPU window's CCR text: "V" or ".", "11", then H I N Z C or "." (".11.I..." with I set).
std::string ccr_text(std::uint8_t ccr);
// "PC:hhhh A:hh HX:hhhh SP:hhhh CCR:cccccccc [instruction]", at most 75 characters before
// the bracket.
std::string cpu_state_text(const TMCURegisters& regs, Hcs08Disassembler& disassembler);

// Undoes a run's changes to the target whichever way the run ends (run_commands.cpp).
class RunGuard;

class Hcs08CommandSet final : public BasicTargetCommandSet,
                              public CommandGroup,
                              private HardwareBreakpoints,
                              private debuginfo::DebugTarget {
public:
    static constexpr CommandGroupId kGroupId = CommandGroupId::family;

    // Plugs itself into `loop` (target commands and the label resolver). `ui`, `info` and
    // `windows` may be null: quiet defaults stand in.
    Hcs08CommandSet(CommandLoop& loop, Hcs08TargetPort& port, Hcs08SessionUi* ui = nullptr,
                    Hcs08DebugInfo* info = nullptr, WindowHub* windows = nullptr,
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
    Hcs08MemoryAccess& memory() { return memory_; }
    BreakpointTables& breakpoints() { return tables_; }
    DebugModule& debug_module() { return dbg_; }
    TraceRing& trace_ring() { return trace_; }
    Hcs08Disassembler& disassembler() { return disassembler_; }
    debuginfo::DebugTarget& debug_target() { return *this; }
    StartupOptions& startup() { return startup_; }
    Hcs08TargetPort& port() { return port_; }
    std::string cpu_state_text() { return hcs08::cpu_state_text(regs_, disassembler_); }
    const std::string& last_loaded_file() const { return last_loaded_; }

    // ---- session flags ----
    bool follow_pc = false;
    bool polling = true;
    bool resync_after_go = true;
    bool use_bus_clock = true;
    bool serial_terminal_mode = false;
    bool source_step_option = false;  // STARTUP12 show_hstep_assembly_details
    bool target_stopped = false;
    bool first_connect = true;
    std::uint32_t go_start_us = 0;
    std::uint32_t go_stop_us = 0;
    std::string target_voltage_text;

    void set_debug_info(Hcs08DebugInfo* info);

    // ---- the routines of the command table ----
    void cmd_go(CommandContext& context);
    void cmd_source_go(CommandContext& context);
    void cmd_gotil(CommandContext& context);
    void cmd_gonext(CommandContext& context);
    void cmd_gotilrom(CommandContext& context);
    void cmd_count(CommandContext& context);
    void cmd_time(CommandContext& context);
    void cmd_bgnd_time(CommandContext& context);
    void cmd_goexit(CommandContext& context);
    void cmd_step(CommandContext& context);
    void cmd_source_step(CommandContext& context);
    void cmd_steptil(CommandContext& context);
    void cmd_stepfor(CommandContext& context);
    void cmd_source_stepfor(CommandContext& context);
    void cmd_ss(CommandContext& context);
    void cmd_trace(CommandContext& context);
    void cmd_br(CommandContext& context);
    void cmd_nobr(CommandContext& context);
    void cmd_counter(CommandContext& context);
    void cmd_register(CommandContext& context);
    void cmd_fill_bytes(CommandContext& context) { cmd_fill(context, 1); }
    void cmd_fill_words(CommandContext& context) { cmd_fill(context, 2); }
    void cmd_fill_longs(CommandContext& context) { cmd_fill(context, 4); }
    void cmd_watchdog(CommandContext& context);
    void cmd_version(CommandContext& context);
    void cmd_reset(CommandContext& context);
    void cmd_quiet(CommandContext& context);
    void cmd_hload(CommandContext& context);
    void cmd_loadv(CommandContext& context);
    void cmd_verify(CommandContext& context);
    void cmd_status_register(CommandContext& context);
    void cmd_freq(CommandContext& context);
    void cmd_stepsync(CommandContext& context);
    void cmd_sync(CommandContext& context);
    void cmd_lpt1(CommandContext&) { select_lpt(1); }
    void cmd_lpt2(CommandContext&) { select_lpt(2); }
    void cmd_lpt3(CommandContext&) { select_lpt(3); }
    void cmd_lpt4(CommandContext&) { select_lpt(4); }
    void cmd_lpt5(CommandContext&) { select_lpt(5); }
    void cmd_ascii_f3(CommandContext& context);
    void cmd_ascii_f6(CommandContext& context);
    void cmd_register_block(CommandContext& context);
    void cmd_dump_trace(CommandContext& context);
    void cmd_capture(CommandContext& context);
    void cmd_capture_off(CommandContext& context);
    void cmd_show_trace(CommandContext& context);
    void cmd_stack(CommandContext& context);
    void cmd_fast(CommandContext& context);
    void cmd_clock_switch(CommandContext& context);
    void cmd_alt_clock(CommandContext& context);
    void cmd_bus_clock(CommandContext& context);
    void cmd_trigger(CommandContext& context);
    void cmd_arm(CommandContext& context);
    void cmd_show_data(CommandContext& context);
    void cmd_no_poll(CommandContext& context);
    // Serial terminal, raw cable bytes, profiling, remote control and the load dialog
    // belong to layers this program links separately.
    void cmd_not_available(CommandContext& context);

protected:
    CommandGroup* group(CommandGroupId id) override { return id == kGroupId ? this : nullptr; }
    bool target_running() const override;

private:
    // HardwareBreakpoints, over the debug module.
    int hardware_count() const override;
    void program(std::span<const std::uint16_t> addresses) override;
    void arm_from_setup() override { dbg_.dbg_arm_from_setup(); }
    void disarm() override { dbg_.dbg_disarm(); }
    // DebugTarget, for the variable evaluators.
    std::uint32_t register_value(std::string_view name) override;
    std::uint32_t read_memory(std::uint32_t address, int bytes) override;
    bool running() const override;

    // ---- shared pieces of the run commands ----
    void message(DebuggerMessage m);
    void line(std::string_view text);
    void text(std::string_view text);
    void end_line();
    bool key_pressed();
    char read_key();
    void set_running(bool on, bool redraw);
    bool read_registers();
    std::uint32_t pc() const { return regs_.pc & 0xFFFF; }
    void write_pc(std::uint32_t pc);
    void bdm_go();
    void bdm_trace_one();
    bool bdm_target_halted();
    void wait_for_halt();
    void wait_for_halt_or_key();
    bool go_and_time();
    void user_break();
    void after_stop_fixup();
    bool step_over_breakpoint_at_start();
    bool check_breakpoint_stop();
    bool start_breakpoint_run(CommandContext& context, RunGuard& guard);
    void end_breakpoint_run(RunGuard& guard);
    bool trace_in_run();
    // After a run: the code windows follow the PC, registers and memory redrawn.
    void show_stop();
    // Registers redrawn and the code windows brought to the PC.
    void show_new_pc();
    void show_step(bool redraw);
    void show_traced_step();
    // A key waiting: read, `notice` printed, true.
    bool key_abort(std::string_view notice);
    void step_to_source_line(int limit, bool redraw);
    void after_run_refresh();
    void redraw_register_windows();
    void after_run_code_refresh();
    bool one_step(bool invalidate);
    bool source_line_at(std::uint32_t address);
    bool require_debug_info();
    std::optional<std::uint32_t> parameter(CommandContext& context, int n);
    void refresh_all() { fanout_.refresh_all_windows(); }
    void refresh_code() { fanout_.refresh_code_windows(); }

    void cmd_fill(CommandContext& context, int unit);
    void gotil(CommandContext& context, bool messages);
    void select_lpt(int lpt);
    void select_clock(bool bus_clock);
    void logfile(CommandContext& context);
    bool download_object_data();
    // The S19 reader: verify or load mode. `ask` asks for the file when no name is given.
    void cmd_load_s19(std::string name, bool ask, bool verify);
    void resync();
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
    SessionState& state_;
    StatusOutput& status_;
    Hcs08TargetPort& port_;
    Hcs08SessionUi default_ui_;
    Hcs08SessionUi* ui_;
    NoDebugInfo no_info_;
    Hcs08DebugInfo* info_;
    WindowHub null_windows_;
    WindowHub* windows_;
    Hcs08SessionOptions options_;
    TMCURegisters regs_;
    Hcs08MemoryAccess memory_;
    DebugModule dbg_;
    BreakpointTables tables_;
    TraceRing trace_;
    Hcs08Disassembler disassembler_;
    RefreshFanout fanout_;
    DebugInfoSymbolResolver resolver_;
    SrecCollector collector_;
    StartupOptions startup_;
    std::string last_loaded_;
    bool last_verify_ok_ = false;
};

// REG and STATUS of the GUI table (the CPU state line) and DUMP (target memory as hex
// lines). Other GUI commands go to `next`.
class Hcs08GuiCommands final : public GuiCommandSet {
public:
    Hcs08GuiCommands(Hcs08CommandSet& target, GuiCommandSet* next = nullptr) : target_(target), next_(next) {}
    void set_next(GuiCommandSet* next) { next_ = next; }
    bool execute_gui_command(CommandContext& context) override;
    // `cmd_reg`: error 46 while the target runs, else the CPU state line.
    void cmd_reg(CommandContext& context);
    // DUMP, DUMP.B, DUMP.W, DUMP.L start end [per-line], `size` bytes per element.
    void cmd_dump(CommandContext& context, int size);
    void cmd_dump_bytes(CommandContext& context) { cmd_dump(context, 1); }
    void cmd_dump_words(CommandContext& context) { cmd_dump(context, 2); }
    void cmd_dump_longs(CommandContext& context) { cmd_dump(context, 4); }

private:
    static const GuiRoutineRow<Hcs08GuiCommands> routines[];
    Hcs08CommandSet& target_;
    GuiCommandSet* next_;
};

}  // namespace varnok::hcs08
