#pragma once
// The HCS08 line assembler: one instruction per input line, matched against the patterns of
// the opcode table, encoded, and written to target memory at the current address. The
// window (and macro playback of the ASM command) drives Hcs08LineAssembler.
#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "cpu/hcs08/disassembler.h"
#include "cpu/hcs08/target_memory.h"

namespace varnok::hcs08 {

// An input line cut into its operand pattern ("LDA #^") and the operand texts in order.
struct AssemblerLine {
    std::string pattern;
    std::vector<std::string> operands;
};
AssemblerLine cut_assembler_line(std::string_view line);

// Evaluates an operand text (number, symbol or expression). The session plugs in its
// command-parameter evaluator; NumberEvaluator handles plain numbers.
class OperandEvaluator {
public:
    virtual ~OperandEvaluator() = default;
    // Empty when the text does not evaluate.
    virtual std::optional<std::int64_t> evaluate(std::string_view text) = 0;
};

// Numbers in the command language's syntax: optional sign, prefixes "!" (decimal), "$" or
// "0x" (hex), "%" (binary), "@" (octal), suffixes H, O, Q, T; otherwise the default radix.
std::optional<std::int64_t> parse_command_number(std::string_view text, int default_radix = 16);

class NumberEvaluator final : public OperandEvaluator {
public:
    using SymbolLookup = std::function<std::optional<std::int64_t>(std::string_view)>;
    explicit NumberEvaluator(int default_radix = 16, SymbolLookup symbols = {})
        : radix_(default_radix), symbols_(std::move(symbols)) {}
    std::optional<std::int64_t> evaluate(std::string_view text) override;

private:
    int radix_;
    SymbolLookup symbols_;
};

enum class AsmError {
    kNone,
    kEmpty,               // nothing to assemble
    kUnknownInstruction,  // no table pattern matches
    kBadOperand,          // an operand does not evaluate or is missing
    kValueRange,          // a byte or word operand does not fit
    kBranchRange,         // a branch target lies outside -128..127
    kBitNumber,           // bit number above 7
};
std::string_view asm_error_text(AsmError error);

struct AssembledInstruction {
    AsmError error = AsmError::kNone;
    int row = -1;                      // the table row whose pattern matched
    std::array<std::uint8_t, 5> bytes{};
    int length = 0;                    // 0 on error
};

// Encodes one cut line for `address` (the address of the first byte, 0x9E included). Pure:
// nothing is written, so a failed line leaves target memory as it was.
AssembledInstruction assemble_instruction(const AssemblerLine& line, std::uint16_t address,
                                          OperandEvaluator& evaluator);

// What one input line leaves behind: the status window echo, the macro line and whether the
// code windows must be redrawn.
struct AsmEcho {
    std::string status_text;                // written without a line end
    std::vector<std::string> status_lines;  // each written as a line
    std::string macro_line;                 // recorded when a macro is being recorded
    int error_number = 0;                   // 53: "UNKNOWN INPUT -- "." to exit"
    bool refresh_code_windows = false;
    bool close = false;                     // "." ends the input
};

class Hcs08LineAssembler {
public:
    Hcs08LineAssembler(WritableTargetMemory& memory, OperandEvaluator& evaluator,
                       const AddressNamer* namer = nullptr, int address_digits = 4);

    void set_address(std::uint32_t address) { address_ = static_cast<std::uint16_t>(address & 0xFFFF); }
    std::uint16_t address() const { return address_; }
    std::string address_text() const;  // "$" + the address in the configured digits
    // The instruction at the current address as the window shows it (listing text, trimmed).
    std::string current_instruction();
    // True when the current opcode byte is unimplemented memory (the edit box is read-only).
    bool current_is_unimplemented();

    // One input line. `accepted` is true when it was assembled or empty.
    AsmEcho AssembleString(std::string_view input, bool& accepted);
    // The Exit button or Escape.
    AsmEcho exit_echo() const;

private:
    std::string listing40(std::uint32_t address);

    WritableTargetMemory& memory_;
    OperandEvaluator& evaluator_;
    Hcs08Disassembler disassembler_;
    int digits_;
    std::uint16_t address_ = 0;
};

} // namespace varnok::hcs08
