#pragma once
// The ColdFire debugger's own windows as models: the two code windows over the ColdFire
// target (32-bit addresses, the ColdFire disassembler fetching through the read cache in
// program space, labels from the maps), the CPU window, the line assembler window with the
// ASM command, the five symbol lists, and the memory, stack, register and variables windows
// of every debugger over 32-bit addresses and the ColdFire registers; what the refresh
// fan-out, SNAPSHOT, the loader and the commands ask of them. The Qt windows derive from this and show what it keeps; without
// them (tests) nothing is shown.
//
// The program's target layer makes one from the pieces of its session (ColdFireWindowParts),
// hands register_display() to the background-debug layer, puts gui_commands() in its chain of
// window commands and calls symbol_lists_after_load() from the loader's hook.
#include <array>
#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "windows/coldfire/cpu_window.h"
#include "cpu/coldfire/disassembler.h"
#include "cpu/coldfire/line_assembler.h"
#include "windows/coldfire/symbol_lists.h"
#include "cpu/common/trace_buffer.h"
#include "probe/coldfire/cf_target_operations.h"
#include "windows/coldfire/cf_asm_window_model.h"
#include "windows/coldfire/session_adapters.h"
#include "windows/debugger_window_set.h"

namespace varnok::debuginfo {
class MapFacade;
class DebugInfoLoader;
}  // namespace varnok::debuginfo

namespace varnok::coldfire {

// What the windows are made over.
struct ColdFireWindowParts {
    // Run state, PC, breakpoints, the read cache switch, the refresh fan-out, the command loop
    // and its parameter evaluator.
    TargetSession& session;
    // Labels and source lines of the loaded program.
    debuginfo::MapFacade& map;
    // The symbol store, its load type, register names and text set; the source folder.
    debuginfo::DebugInfoLoader& loader;
    // The session's target read cache: instruction fetches and patches go through it.
    CfReadCache& cache;
    // The CPU window's register reads (TableRegisterReader over the core's operation table).
    CfRegisterReader& registers;
    // The core: run control's "No INTs during step" option, which the CPU window's check box
    // mirrors.
    ColdFireOperations& core;
    // Registers and frames of the halted part for watched variables on the stack and in
    // registers (the command set's debug target); none: only variables in memory.
    debuginfo::DebugTarget* debug_target = nullptr;
    // Names a symbol list visits (2500 in the V2/V3/V4 build).
    std::size_t symbol_name_limit = kV1SymbolNameLimit;
    // The PCs recorded while stepping and tracing, which the trace window lists; none: the
    // window lists no records.
    const cpu::TraceRing* trace = nullptr;
    // The names the build's shipped register blocks begin with (R offers only those).
    std::vector<std::string> register_file_prefixes = {"CFV1"};
};

// The code windows' host over a ColdFire session: its own disassembler over the read cache
// in program space, which stays in program space for the reads of one listing.
class CfCodeWindowHost final : public ui::SessionCodeWindowHost {
public:
    CfCodeWindowHost(TargetSession& session, debuginfo::MapFacade& map, debuginfo::DebugInfoLoader& loader,
                     CfReadCache& cache);

    CfCacheCodeMemory& code_memory() { return memory_; }
    const AddressNamer& namer() const { return namer_; }

    void disassemble(std::uint32_t& address, std::string& line) override { disassembler_.disassemble(address, line); }
    // Instructions are whole 16-bit words: an odd PC (a lost part reads all ones) would
    // list every odd address after it.
    std::uint32_t instruction_start(std::uint32_t address) const override { return address & ~1u; }
    void begin_listing_reads(int window) override;
    void end_listing_reads(int window) override;

private:
    CfCacheCodeMemory memory_;
    MapAddressNamer namer_;
    CfDisassembler disassembler_;
};

inline constexpr std::array<CfSymbolListKind, 5> kSymbolListKinds = {
    CfSymbolListKind::kAll, CfSymbolListKind::kGlobal, CfSymbolListKind::kLocal, CfSymbolListKind::kRegister,
    CfSymbolListKind::kFunctions};

class ColdFireWindowSet : public ui::DebuggerWindowSet {
public:
    explicit ColdFireWindowSet(const ColdFireWindowParts& parts);
    ~ColdFireWindowSet() override;

    CfCodeWindowHost& cf_code_host() { return host_; }
    CfCpuWindowModel& cpu() { return cpu_; }
    CfAsmWindowModel& asm_window() { return asm_window_; }
    CfSymbolListModel& symbol_list(CfSymbolListKind kind) { return *lists_[static_cast<std::size_t>(kind)]; }
    // The background-debug layer's register reads write the CPU window's fields through
    // this (ColdFireOperations::set_display).
    CfRegisterDisplay& register_display() { return display_; }

    // ---- WindowHub ----
    bool cpu_window_exists() const override { return true; }
    // cf_cpu_window_refresh: halted, every register is read; running, the placeholders.
    void redraw_cpu_window() override;

    // ---- SNAPSHOT ----
    void snapshot_cpu_window(StatusOutput& status) override;

    // ---- what the ColdFire commands and the loader ask of the windows ----
    // SHOWTRACE: the trace window's lines, each listing padded to `pad_to` characters.
    std::vector<std::string> trace_lines(int pad_to);
    void trace_window_refresh() { show_trace_window(); }
    // cf_cpu_window_show_pc: the PC field alone (the breakpoint code).
    void cf_cpu_window_show_pc();
    // cf_cpu_window_registers_text: the window's ten lines as status lines.
    void cf_cpu_window_registers_text();
    // The loader's symbol_lists hook: with a good load of IEEE-695, ELF or ImageCraft
    // information the lists are filled, otherwise they get their header form.
    void symbol_lists_after_load(bool fill);
    // cf_show_*: the list's window, only while debug information is loaded; the local list
    // is filled for the current PC first.
    void show_symbol_list(CfSymbolListKind kind);
    // The variables window's drop-down: its item's list; the functions list shows code
    // window 2 in source mode first.
    void open_symbol_list(int item) override;

    // ---- what the CPU window and the symbol lists do ----
    // Label1DblClick on a register's name or value: error 35 while running; otherwise the
    // register is read and the input box asks; its answer runs as a register command.
    void edit_register(int tag);
    // A symbol list's row command (double-click or its button) runs as a command line.
    void run_symbol_row(CfSymbolListKind kind, int row);
    void double_click_symbol(CfSymbolListKind kind, int column, int row);

    // The register command the ColdFire command line has for a debug register's name.
    static std::optional<std::string> register_command(const std::string& name);

protected:
    // ---- what the Qt windows show (nothing here) ----
    // The CPU window's fields changed.
    virtual void cpu_window_changed() {}
    // A list's rows changed.
    virtual void symbol_list_changed(CfSymbolListKind /*kind*/) {}
    // The list's modal window.
    virtual void show_symbol_list_window(CfSymbolListKind /*kind*/) {}
    // The trace window, filled from trace_lines.
    virtual void show_trace_window() {}

private:
    bool target_running();
    // Runs a target read of a window handler; a lost link is reported, not thrown into the
    // window system.
    template <class Read>
    void guarded(Read read);

    CfCodeWindowHost& host_;
    CfRegisterReader& registers_;
    const cpu::TraceRing* trace_;
    CfCpuWindowModel cpu_;
    CpuWindowDisplay display_;
    ParameterValueEvaluator evaluator_;
    CfLineAssembler assembler_;
    CfAsmWindowModel asm_window_;
    StoreSymbolSource symbols_;
    std::array<std::unique_ptr<CfSymbolListModel>, 5> lists_;
};

}  // namespace varnok::coldfire
