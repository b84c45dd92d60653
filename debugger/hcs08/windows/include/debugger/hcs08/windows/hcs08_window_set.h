#pragma once
// The HCS08 debugger's own windows as models: the two code windows over the HCS08 target
// (16-bit addresses, the HCS08 disassembler, the direct page read through the cache while
// a window lists), the CPU window, the line assembler, the trace window and the debug module
// setup; what the refresh fan-out, SNAPSHOT and the commands ask of them. The Qt windows
// derive from this and show what it keeps; without them (tests) nothing is shown.
#include <string>
#include <vector>

#include "debugger/hcs08/windows/asm_window_model.h"
#include "debugger/hcs08/windows/bsa_setup_model.h"
#include "debugger/hcs08/windows/cpu_window_model.h"
#include "debugger/hcs08/windows/stack_view_model.h"
#include "session/hcs08/command_set.h"
#include "session/ui/debugger_window_set.h"
#include "session/ui/memory_windows.h"
#include "session/ui/register_window_model.h"
#include "session/ui/variable_source.h"
#include "session/ui/variables_window_model.h"
#include "session/ui/session_code_host.h"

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
    // The hint of a word in a code window: the value of the variable or symbol it names.
    std::function<std::optional<std::string>(std::string_view)> hint;
    std::optional<std::string> word_hint(std::string_view word) override {
        return hint ? hint(word) : std::nullopt;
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
    ui::MemoryWindows& memory_windows() { return memory_windows_; }
    ui::RegisterBlockCommand& register_block() { return register_block_; }
    ui::VariableFormatter& formatter() { return formatter_; }
    ui::VariablesWindowModel& variables() { return variables_; }
    ui::ModifyVariableModel& modify_variable() { return modify_variable_; }
    // Where the variables window's symbol lists come from now.
    ui::SymbolSource symbol_source() const;
    // The register the HCS08 command line sets for a debug register number.
    std::optional<std::string> register_command(std::uint32_t number);

    // The window commands (SHOWCODE, SHOWPC, ASM, INFO, MD, R, VAR and the rest) in front of `next`.
    GuiCommandSet* gui_commands(GuiCommandSet* next);

    // ---- WindowHub ----
    bool cpu_window_exists() const override { return true; }
    void redraw_cpu_window() override;
    bool memory_windows_exist() const override { return true; }
    void redraw_memory_windows() override;
    void redraw_stack_window() override { memory_windows_.refresh_stack(); }
    bool variables_window_exists() const override { return true; }
    bool variables_window_visible() const override { return variables_.visible; }
    void reread_variables() override;

    // ---- SNAPSHOT ----
    void snapshot_cpu_window(StatusOutput& status) override;
    void snapshot_stack_window(StatusOutput& status) override { memory_windows_.snapshot_stack(status); }
    void snapshot_memory_windows(StatusOutput& status) override { memory_windows_.snapshot(status); }
    void snapshot_variables_window(StatusOutput& status) override { variables_.snapshot(status); }

    // ---- what the HCS08 commands ask of the windows ----
    // Source stepping without a redraw shows the new PC alone.
    void show_cpu_pc();
    // SHOWTRACE: the trace window's lines, each listing padded to `pad_to` characters.
    std::vector<std::string> trace_lines(int pad_to);
    void trace_window_refresh() { show_trace_window(); }
    // TRIGGER: the setup dialog; "&Execute" stores its controls.
    void show_bsa_setup();
    // R: the register window over the "*.reg" files of `pattern`'s folder and the shipped data.
    void register_block_command(const std::string& pattern);
    // STACK: the painted stack view, modally.
    void show_stack_window_modal();
    // ASCIIF3 / ASCIIF6.
    void memory_window_apply_format(int n) { memory_windows_.apply_format(n); }

protected:
    // ---- what the Qt windows show (nothing here) ----
    virtual void cpu_window_changed(const std::vector<CpuField>& /*fields*/) {}
    virtual void show_trace_window() {}
    // True when the dialog closed with "&Execute".
    virtual bool run_bsa_setup(BsaSetupModel& /*model*/) { return false; }
    virtual void show_stack_view(const StackView& /*view*/) {}
    // The register window's screen side; none: the command ends after an error box would show.
    virtual ui::RegisterWindowUi* register_window_ui() { return nullptr; }
    // The variables window: rows changed, the window shown, the add dialog and the examine
    // window (the last two modal).
    virtual void variables_changed() {}
    virtual void show_variables_window() {}
    virtual void show_add_variable_dialog(int /*type*/) {}
    virtual void show_examine_window(ui::ExamineModel& /*model*/) {}

    // The examine window over the selected row (&Examine Variable, a double click).
    void examine_selected();
    // _TR: register fields added as watched variables; false when none was chosen.
    bool add_register_fields();

public:
    class Commands;

private:
    std::string listing_line(std::uint32_t pc);

    Hcs08CommandSet& commands_;
    debuginfo::MapFacade& map_;
    Hcs08CodeWindowHost& host_;
    CpuWindowModel cpu_;
    ParameterOperands operands_;
    Hcs08LineAssembler assembler_;
    AsmWindowModel asm_window_;
    ui::MemoryWindows memory_windows_;
    // The register window's screen side as the derived window set gives it (without a
    // screen every pick is a Cancel and error boxes go to the status window).
    class RegisterUi;
    std::unique_ptr<RegisterUi> register_ui_;
    ui::RegisterBlockCommand register_block_;
    ui::MapVariableSource variable_source_;
    ui::VariableFormatter formatter_;
    ui::VariablesWindowModel variables_;
    ui::ModifyVariableModel modify_variable_;
    std::unique_ptr<ui::VariableCommands> variable_commands_;
    std::unique_ptr<Commands> gui_;
};

}  // namespace varnok::hcs08
