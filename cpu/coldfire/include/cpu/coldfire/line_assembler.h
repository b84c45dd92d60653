#pragma once
// The ColdFire line assembler: one instruction per input line, looked up by mnemonic in the
// opcode table (opcode_table.h), encoded into one to three words (five for a MOVE with two
// extended operands) and written to target memory at the current address. The window and the
// ASM command's macro playback drive CfLineAssembler; cf_assemble_line is the pure encoder
// under it.
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "cpu/coldfire/code_memory.h"
#include "cpu/coldfire/disassembler.h"
#include "cpu/coldfire/opcode_table.h"
#include "cpu/coldfire/operands.h"

namespace varnok::coldfire {

// Evaluates an operand value (number, symbol or expression) as a command parameter. The
// session plugs in its parameter evaluator, which reports its own errors.
class CfValueEvaluator {
public:
    virtual ~CfValueEvaluator() = default;
    // Empty when the text does not evaluate (the evaluator has reported why).
    virtual std::optional<std::int64_t> evaluate(std::string_view text) = 0;
};

// Debugger-table messages the assembler reports (show_debugger_message numbers).
namespace asm_message {
inline constexpr int kWordRange = 39;         // "ERROR - data does not fit in a word."
inline constexpr int kRelativeRange = 40;     // "ERROR - relative address does not fit in a word."
inline constexpr int kDisplacementWord = 41;  // "ERROR - displacement does not fit in a word."
inline constexpr int kBadOperand = 42;        // "An illegal or unidentified operand was encountered."
inline constexpr int kByteRange = 43;         // "ERROR - data does not fit in a byte."
inline constexpr int kOneToEight = 44;        // "ERROR - data must be in the range 1 to 8."
inline constexpr int kSizeNotAllowed = 48;    // "ERROR - opcode size not allowed."
inline constexpr int kDisplacementByte = 68;  // "Error - displacement does not fit in a byte."
inline constexpr int kBusCycle = 25;          // a word the target did not accept
} // namespace asm_message
// Message of the error table (report_error) for input that wrote nothing.
inline constexpr int kUnknownInputError = 53;  // "UNKNOWN INPUT -- "." to exit"

// One status-window output, in the order the assembler produces them.
struct CfStatusItem {
    enum class Kind : std::uint8_t {
        kText,             // status text without a line end
        kLine,             // status line
        kDebuggerMessage,  // show_debugger_message(number)
        kErrorMessage,     // report_error(number)
    };
    Kind kind = Kind::kLine;
    int number = 0;
    std::string text;
    bool operator==(const CfStatusItem&) const = default;
};

// What cf_assemble_line produced (TAsmWin.AssembleOld).
struct CfAsmResult {
    int code = 0;                        // 0 success, 50 an error was reported, 90 no mnemonic
    bool evaluation_failed = false;      // the evaluator refused a value
    int row = -1;                        // opcode-table row that encoded the line
    std::vector<std::uint16_t> words;    // empty unless code is 0
    std::vector<CfStatusItem> messages;  // errors, in order
    bool ok() const { return code == 0 && !evaluation_failed; }
};

// Encodes one comment-free line for `address` (the address of the first word). Pure: writes
// nothing.
CfAsmResult cf_assemble_line(std::string_view line, std::uint32_t address, CfValueEvaluator& evaluator);

// What one input line leaves behind: status output, the line for the macro being recorded,
// and what the window does next.
struct CfAsmEcho {
    bool accepted = false;                    // assembled, or empty input
    std::vector<CfStatusItem> status;         // in order
    std::string macro_line;                   // recorded when a macro is being recorded
    bool memory_changed = false;              // set the memory-changed flag, redraw code windows
    bool close = false;                       // "." ends the input
};

class CfLineAssembler {
public:
    CfLineAssembler(WritableCodeMemory& memory, CfValueEvaluator& evaluator, const AddressNamer* namer = nullptr,
                    std::uint32_t address_mask = 0xFFFFFFFF);

    void set_address(std::uint32_t address) { address_ = address & mask_; }
    std::uint32_t address() const { return address_; }
    void set_namer(const AddressNamer* namer) { disassembler_.set_namer(namer); }

    // The window's fields: "$" and the address in 8 hex digits; the instruction at the address
    // (the disassembly line from column 18, trimmed), also the edit box's starting text.
    std::string address_text() const;
    std::string current_instruction();

    // TAsmWin.AssembleString: one input line, from the window or from macro playback.
    CfAsmEcho AssembleString(std::string_view input);
    // cf_assemble_and_write: bytes written at the current address (0 when nothing was).
    int cf_assemble_and_write(std::string_view line, std::vector<CfStatusItem>& status);
    // The "Enter" button: AssembleString; an edit text of "." also closes the window.
    CfAsmEcho enter(std::string_view edit_text);
    // The "Exit" button or Escape.
    CfAsmEcho exit_echo() const;

private:
    std::string listing40(std::uint32_t address);

    WritableCodeMemory& memory_;
    CfValueEvaluator& evaluator_;
    CfDisassembler disassembler_;
    std::uint32_t mask_;
    std::uint32_t address_ = 0;
    bool partial_write_ = false;
};

} // namespace varnok::coldfire
