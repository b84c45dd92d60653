#pragma once
// The HCS08 debugger's own windows as models: the two code windows over the HCS08 target
// (16-bit addresses, the HCS08 disassembler, the direct page read through the cache while
// a window lists), the CPU window, the line assembler, the trace window, the debug module
// setup and the STACK view; the memory, stack, register and variables windows of the base
// over 16-bit addresses, SP and the HCS08 register commands; what the refresh fan-out,
// SNAPSHOT and the commands ask of them. The Qt windows derive from this and show what it
// keeps; without them (tests) nothing is shown.
#include <string>
#include <vector>

#include "windows/hcs08/asm_window_model.h"
#include "windows/hcs08/bsa_setup_model.h"
#include "windows/hcs08/cpu_window_model.h"
#include "windows/hcs08/stack_view_model.h"
#include "session/hcs08/command_set.h"
#include "windows/debugger_window_set.h"
#include "windows/session_code_host.h"

namespace varnok::debuginfo {
class MapFacade;
class DebugInfoLoader;
}  // namespace varnok::debuginfo

namespace varnok::hcs08 {

class Hcs08CodeWindowHost final : public ui::SessionCodeWindowHost {
public:
    Hcs08CodeWindowHost(Hcs08CommandSet& commands, debuginfo::MapFacade& map, debuginfo::DebugInfoLoader& loader)
        : SessionCodeWindowHost(commands, map, loader), commands_(commands) {}
    void disassemble(std::uint32_t& address, std::string& line) override {
        commands_.disassembler().disassemble_at(address, line);
    }

private:
    void set_register_caching(int window, bool on) override {
        if (window >= 1 && window <= 2) commands_.memory().register_caching[window - 1] = on;
    }
    Hcs08CommandSet& commands_;
};

class Hcs08WindowSet : public ui::DebuggerWindowSet {
public:
    Hcs08WindowSet(Hcs08CommandSet& commands, debuginfo::MapFacade& map, debuginfo::DebugInfoLoader& loader);
    ~Hcs08WindowSet() override;

    Hcs08CommandSet& commands() { return commands_; }
    CpuWindowModel& cpu() { return cpu_; }
    AsmWindowModel& asm_window() { return asm_window_; }
    // The register command the HCS08 command line has for a debug register's name.
    static std::optional<std::string> register_command(const std::string& name);

    // ---- WindowHub ----
    bool cpu_window_exists() const override { return true; }
    void redraw_cpu_window() override;

    // ---- SNAPSHOT ----
    void snapshot_cpu_window(StatusOutput& status) override;

    // ---- what the HCS08 commands ask of the windows ----
    // Source stepping without a redraw shows the new PC alone.
    void show_cpu_pc();
    // SHOWTRACE: the trace window's lines, each listing padded to `pad_to` characters.
    std::vector<std::string> trace_lines(int pad_to);
    void trace_window_refresh() { show_trace_window(); }
    // TRIGGER: the setup dialog; "&Execute" stores its controls.
    void show_bsa_setup();
    // STACK: the painted stack view, modally.
    void show_stack_window_modal();

protected:
    // ---- what the Qt windows show (nothing here) ----
    virtual void cpu_window_changed(const std::vector<CpuField>& /*fields*/) {}
    virtual void show_trace_window() {}
    // True when the dialog closed with "&Execute".
    virtual bool run_bsa_setup(BsaSetupModel& /*model*/) { return false; }
    virtual void show_stack_view(const StackView& /*view*/) {}

private:
    std::string listing_line(std::uint32_t pc);

    Hcs08CommandSet& commands_;
    Hcs08CodeWindowHost& host_;
    CpuWindowModel cpu_;
    ParameterOperands operands_;
    Hcs08LineAssembler assembler_;
    AsmWindowModel asm_window_;
};

}  // namespace varnok::hcs08
