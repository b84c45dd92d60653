#pragma once
// One encoder for both ColdFire assemblers: the operation word and the extension words of a
// row of the instruction description (opcode_table.h) for its operands. Which operand forms a
// row takes is the row's, per tool; what else the two tools do differently is the host's: the
// range a value may take and what one out of it costs, and how an address or a branch without
// a written size is sized.
#include <cstdint>
#include <span>
#include <vector>

#include "cpu/coldfire/opcode_table.h"
#include "cpu/coldfire/operands.h"

namespace varnok::coldfire {

enum class CfTool : std::uint8_t {
    kLineAssembler,
    kAssembler,  // the cross assembler
};

// Operation sizes.
namespace op_size {
inline constexpr int kByte = 0;
inline constexpr int kWord = 1;
inline constexpr int kLong = 2;
} // namespace op_size

// The values whose ranges the tools check, each in its own way.
enum class CfValue : std::uint8_t {
    kImmediate,           // #value of the operation size
    kAbsoluteShort,       // an address written in one word
    kDisplacement,        // (d16,An)
    kPcDisplacement,      // (d16,PC): the distance
    kBrief,               // (d8,An,Xi): the displacement byte (the operand tells index and base)
    kPcBrief,             // (d8,PC,Xi) and (d8,ZPC,Xi)
    kMoveqData,           // MOVEQ #value
    kBitNumber,           // BTST #value,<ea>
    kQuickData,           // ADDQ/SUBQ #value
    kShiftCount,          // ASL #value,Dy
    kTrapVector,          // TRAP #value
    kStopData,            // STOP, LPSTOP and STLDSR #value
    kLinkDisplacement,    // LINK An,#value
    kControlRegister,     // the MOVEC register number
    kRegisterMask,        // a MOVEM register list written as a number
    kMov3qData,           // MOV3Q #value
    kTrapWord,            // TRAPcc.W #value
    kBranchByte,          // the 8-bit displacement of a branch
    kBranchWord,          // the 16-bit one
    kDataWord,            // DW value
    kSizeWithoutOperand,  // a size written on TRAPcc without an operand
};

enum class CfOutcome : std::uint8_t {
    kNoShape,    // the operands are not this row's
    kWrongSize,  // they are, but not with the size written (bit operations, MOVEA.B)
    kError,      // the host refused a value
    kDone,
};

class CfEncodeHost {
public:
    virtual ~CfEncodeHost() = default;
    virtual CfTool tool() const = 0;
    // The value of an operand at the moment the encoding needs it.
    virtual std::int64_t value(const CfOperand& o) = 0;
    // Whether `v` is fine as `kind` (`o` the operand it comes from, null for none); false ends
    // the encoding with kError (the host has said why).
    virtual bool check(CfValue kind, std::int64_t v, const CfOperand* o, int size) = 0;
    // Whether an absolute address is written as a long word.
    virtual bool long_address(const CfOperand& o) = 0;
    // Whether a branch takes its 8-bit displacement.
    virtual bool short_branch(const CfOperand& target, bool fits_a_byte, int size, bool size_given) = 0;
};

// Encodes `operands` (the unused ones kAbsent) for `row` at `address`; `size` is one of
// op_size. `words` gets the operation word and its extension words when the result is kDone;
// before that it holds a 0 in the operation word's place and the extension words made so far.
CfOutcome cf_encode(const CfOpcodeRow& row, int size, bool size_given, std::span<const CfOperand, 5> operands,
                    std::int64_t address, CfEncodeHost& host, std::vector<std::uint16_t>& words);

} // namespace varnok::coldfire
