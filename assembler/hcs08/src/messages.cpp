/*
 * Turns an error number into its severity, its placement in the error file and its text. A sparse
 * list of numbered entries is spread at compile time over an array indexed by the number, so a
 * lookup is one range check and one index. Numbers without an entry, and numbers outside the
 * range, both yield a message with severity none and empty text.
 */
#include "assembler/hcs08/messages.h"

#include <array>

namespace varnok::asm08 {
namespace {

// The number stands beside its message so that the list can leave gaps, such as 14, 19 and 28,
// without filler entries.
struct Entry {
    int number;
    Message message;
};

// One-letter names keep each entry of the list on one line; Li takes two letters because L already
// stands for the located-line kind.
constexpr Severity F = Severity::fatal;
constexpr Severity N = Severity::normal;
constexpr MessageKind L = MessageKind::line;
constexpr MessageKind S = MessageKind::start;
constexpr MessageKind E = MessageKind::general;
constexpr MessageKind Li = MessageKind::listing;

// Each number must agree with the ErrorNo constant that reports it: kErrOverlap is 31, so entry 31
// holds the overlap text. The order of the entries does not matter, since each is placed by its
// number. Text 75 ends in "=" because the name concerned belongs after it.
constexpr Entry kEntries[] = {
    {1, {F, S, "Source file not found."}},
    {2, {F, L, "INCLUDE statements not allowed in macros."}},
    {3, {N, L, "Conditional assembly variable not found."}},
    {4, {N, L, "Invalid character in label."}},
    {5, {F, L, "Include directives nested too deep."}},
    {6, {N, L, "Parameter value must be previously defined."}},
    {7, {N, L, "First parameter undefined or invalid."}},
    {8, {N, L, "First parameter does not fit in a byte."}},
    {9, {N, L, "First parameter not in range -128t to 127t."}},
    {10, {N, L, "Second parameter does not fit in a byte."}},
    {11, {N, L, "Second parameter undefined or invalid."}},
    {12, {N, L, "Third parameter undefined or invalid.."}},
    {13, {N, L, "Second parameter not in range -128t to 127t."}},
    {15, {N, L, "Third parameter not in range -128t to 127t."}},
    {16, {N, L, "First parameter does not fit in a word."}},
    {17, {F, L, "Include file not found."}},
    {18, {N, L, "First parameter not in range 0 to 7t."}},
    {20, {N, L, "Unrecognized operation."}},
    {21, {N, L, "Macro parameter error."}},
    {22, {N, L, "Macro label too long."}},
    {23, {F, L, "Insufficient space for temporary variables."}},
    {24, {F, L, "Writing .MAP file - check disk space."}},
    {25, {F, L, "Writing object file - check disk space."}},
    {26, {F, L, "Assembly aborted by user input."}},
    {27, {F, L, "Out of system memory."}},
    {29, {N, L, "Invalid opcode form."}},
    {30, {N, L, "Header can only be set once."}},
    {31, {N, Li, "Multiple use (overlap) of absolute memory. "}},
    {43, {F, L, "Out of system memory to store labels."}},
    {44, {N, L, "Pagewidth is not in the range 40t to 255t."}},
    {45, {N, L, "Pagelength is not in the range 10t to 255t."}},
    {46, {N, L, "Base must be 2t, 8t, 10t, or 16t."}},
    {49, {N, L, "Divide by zero error in parameter evaluation."}},
    {50, {N, L, "Unbalanced IFxxx, ELSEIF, ENDIF sequence."}},
    {51, {F, L, "Problem writing disk - check disk space."}},
    {52, {N, L, "Unable to evaluate expression in parameter."}},
    {53, {N, L, "Macro name previously defined."}},
    {54, {F, L, "Out of space to store macro definitions."}},
    {55, {F, L, "Unable to find end of macro definition."}},
    {64, {N, L, "Duplicate label."}},
    {66, {N, L, "DW or DC.W parameter does not fit in a word."}},
    {67, {N, L, "DB or DC.B parameter does not fit in a byte."}},
    {68, {F, E, "Invalid command line option."}},
    {69, {F, L, "Too many file names for a .MAP file. Max=255."}},
    {70, {N, L, "Label missing on EQU statement."}},
    {72, {N, L, "First parameter not in range -128t to 255t."}},
    {75, {N, S, "File name exceeds 80 characters ="}},
    {76, {N, L, "Error in DB, DC.B, DW, DC,W, DL or DC.L parameter value."}},
    {81, {F, L, "Out of space for nested macros."}},
    {83, {N, L, "No digits in a numeric field."}},
    {84, {N, L, "Reserved names can not be used as labels."}},
    {85, {N, L, "Unbalanced () in expression."}},
    {86, {F, E, "Errors occurred during assembly."}},
    {91, {N, L, "Unbalanced {} in expression."}},
    {92, {N, L, "Unbalanced [] in expression."}},
    {93, {N, L, "String length > 4 not allowed in expressions."}},
    {94, {F, L, "Unable to evaluate conditional expression."}},
    {95, {N, Li, "Does not fit in memory allocation."}},
    {96, {N, E, "Can not use S-Records with relocation."}},
    {97, {N, L, "Segment previously specified or parameters not allowed."}},
    {98, {F, L, "Conditional previously defined by SET, SETNOT, or DEFINE."}},
};

// The array has one slot more than there are numbers, so that the number itself is the index.
// Entry 20 lands in slot 20, while slot 19 has no entry and keeps the default severity none.
constexpr std::array<Message, kMessageCount + 1> build() {
    std::array<Message, kMessageCount + 1> table{};
    // This runs in a constant expression, so an entry numbered above 98 stops the build instead of
    // writing past the array. A number listed twice does compile, and the later entry wins. Number
    // 0 must stay unlisted, because slot 0 is the answer for out-of-range numbers.
    for (const Entry& e : kEntries) table[static_cast<std::size_t>(e.number)] = e.message;
    return table;
}

constexpr std::array<Message, kMessageCount + 1> kTable = build();

}  // namespace

// The reference points into a constant table that lasts for the whole program, so callers may keep
// it. kListingWriteExit, 99, lies just past the range and therefore gets the empty message of slot
// 0.
const Message& message(int number) {
    if (number < 1 || number > kMessageCount) return kTable[0];
    return kTable[static_cast<std::size_t>(number)];
}

}  // namespace varnok::asm08
