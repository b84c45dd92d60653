#pragma once
// The HCS08 line assembler window ("Assembly Window"): the shared window model over the HCS08
// line assembler. The status echo and the macro line of every input go through the command
// loop, like a typed command.
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "cpu/hcs08/line_assembler.h"
#include "session/command/command_loop.h"
#include "windows/line_assembler_window.h"

namespace varnok::hcs08 {

// Operands are command parameters: labels of the loaded program or numbers.
class ParameterOperands final : public OperandEvaluator {
public:
    explicit ParameterOperands(ParameterEvaluator& parameters) : parameters_(parameters) {}
    std::optional<std::int64_t> evaluate(std::string_view text) override;

private:
    ParameterEvaluator& parameters_;
};

// The window's texts and what Enter does come from the shared line assembler window; the
// HCS08 assembler writes the echo, the macro line and the bytes.
class AsmWindowModel final : public ui::LineAssemblerWindowModel {
public:
    // `refresh_code_windows`: the code windows follow the PC again and are redrawn (after an
    // instruction was written).
    AsmWindowModel(Hcs08LineAssembler& assembler, CommandLoop& loop, std::function<void()> refresh_code_windows);

    Hcs08LineAssembler& assembler() { return assembler_; }

    void set_address(std::uint32_t address) override { assembler_.set_address(address); }
    bool assemble_string(std::string_view input) override;
    void exit() override;

protected:
    Texts current_texts() override;

private:
    void write(const AsmEcho& echo);

    Hcs08LineAssembler& assembler_;
    CommandLoop& loop_;
    std::function<void()> refresh_code_windows_;
};

}  // namespace varnok::hcs08
