#pragma once
// The ColdFire line assembler window ("Assembly Window"): the shared window model over the
// ColdFire line assembler. The assembler's status items go to the status window (texts,
// lines, the debugger's numbered messages and error 53), the input line to the macro being
// recorded, and a change of target memory redraws the code windows.
#include <functional>

#include "cpu/coldfire/line_assembler.h"
#include "windows/line_assembler_window.h"

namespace varnok {
class CommandLoop;
}

namespace varnok::coldfire {

class CfAsmWindowModel final : public ui::LineAssemblerWindowModel {
public:
    // `memory_changed`: target memory was written (the code windows follow the PC again and
    // are redrawn).
    CfAsmWindowModel(CfLineAssembler& assembler, CommandLoop& loop, std::function<void()> memory_changed);

    CfLineAssembler& assembler() { return assembler_; }

    void set_address(std::uint32_t address) override { assembler_.set_address(address); }
    bool assemble_string(std::string_view input) override;
    void exit() override { write(assembler_.exit_echo()); }
    // Edit1 takes at most 80 characters.
    std::size_t edit_max_length() const override { return 80; }

protected:
    Texts current_texts() override;
    Entered enter_line(std::string_view input) override;

private:
    void write(const CfAsmEcho& echo);

    CfLineAssembler& assembler_;
    CommandLoop& loop_;
    std::function<void()> memory_changed_;
};

}  // namespace varnok::coldfire
