#pragma once
// The HCS08 line assembler window ("Assembly Window") and the ASM command: the address and
// instruction texts the window shows, what Enter, "." and Exit do, and the macro playback
// that feeds lines to the same assembler without the window. The status echo and the macro
// line of every input go through the command loop, like a typed command.
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "cpu/hcs08/line_assembler.h"
#include "session/command/command_loop.h"

namespace varnok::hcs08 {

inline constexpr std::string_view kAsmWindowCaption = "Assembly Window";
inline constexpr std::string_view kAsmErrorText = "Error in Instruction";

// Operands are command parameters: labels of the loaded program or numbers.
class ParameterOperands final : public OperandEvaluator {
public:
    explicit ParameterOperands(ParameterEvaluator& parameters) : parameters_(parameters) {}
    std::optional<std::int64_t> evaluate(std::string_view text) override;

private:
    ParameterEvaluator& parameters_;
};

class AsmWindowModel {
public:
    // `refresh_code_windows`: the code windows follow the PC again and are redrawn (after an
    // instruction was written).
    AsmWindowModel(Hcs08LineAssembler& assembler, CommandLoop& loop, std::function<void()> refresh_code_windows);

    std::string_view caption() const { return kAsmWindowCaption; }
    Hcs08LineAssembler& assembler() { return assembler_; }

    // On show and after Enter: the texts are taken from the current address.
    void show();
    const std::string& address_text() const { return address_text_; }
    const std::string& current_instruction() const { return current_; }
    // The edit box: pre-filled with the current instruction, read-only on unimplemented memory.
    const std::string& edit_text() const { return edit_; }
    bool edit_read_only() const { return read_only_; }
    bool error_visible() const { return error_visible_; }

    // TAsmWin.AssembleString: echo, macro line, write. True when assembled or empty.
    bool assemble_string(std::string_view input);
    // Enter in the window; true when the window closes (the input was ".").
    bool enter(std::string_view input);
    // The Exit button or Escape: the echo of "." and the window closes.
    void exit();

private:
    void write(const AsmEcho& echo);

    Hcs08LineAssembler& assembler_;
    CommandLoop& loop_;
    std::function<void()> refresh_code_windows_;
    std::string address_text_;
    std::string current_;
    std::string edit_;
    bool read_only_ = false;
    bool error_visible_ = false;
};

// The ASM command: address handling, macro playback or the window (shown by `show_window`),
// then the read cache is emptied and every window refreshed (`refresh_all`).
class AsmCommand {
public:
    AsmCommand(AsmWindowModel& window, std::function<void()> show_window, std::function<void()> refresh_all)
        : window_(window), show_window_(std::move(show_window)), refresh_all_(std::move(refresh_all)) {}
    void run(CommandContext& context);

private:
    void play_macro_lines(CommandLoop& loop);

    AsmWindowModel& window_;
    std::function<void()> show_window_;
    std::function<void()> refresh_all_;
    bool started_ = false;
};

}  // namespace varnok::hcs08
