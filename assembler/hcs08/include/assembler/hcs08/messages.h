#pragma once
// The assembler's message table: every problem is reported by number through one routine.
#include <cstdint>
#include <string_view>

#include "assembler/common/program.h"

namespace varnok::asm08 {

enum class Severity : std::uint8_t { none, fatal, normal };
// Where the error file places the message.
enum class MessageKind : char {
    line = ' ',     // "Error line = " + located line
    start = 'S',    // first argument as typed + "(0000): "
    general = 'E',  // located line only
    listing = 'L',  // located by the listing line while the listing is on
};

struct Message {
    Severity severity = Severity::none;  // none: number not used by this assembler
    MessageKind kind = MessageKind::line;
    std::string_view text;
};

inline constexpr int kMessageCount = 98;
// The line-number error when the listing cannot be written (no table entry, no error line).
inline constexpr int kListingWriteExit = 99;
// Exit code under "^" when a file could not be read or the error file written.
using assembler::kIoErrorExit;

// Entry n (1..98); an unused number gives severity none.
const Message& message(int number);

// Named numbers used by the code.
enum ErrorNo : int {
    kErrSourceNotFound = 1,
    kErrIncludeInMacro = 2,
    kErrConditionNotFound = 3,
    kErrLabelChar = 4,
    kErrIncludeTooDeep = 5,
    kErrNotPreviouslyDefined = 6,
    kErrFirstUndefined = 7,
    kErrFirstNotByte = 8,
    kErrFirstNotSigned = 9,
    kErrSecondNotByte = 10,
    kErrSecondUndefined = 11,
    kErrThirdUndefined = 12,
    kErrSecondNotSigned = 13,
    kErrThirdNotSigned = 15,
    kErrFirstNotWord = 16,
    kErrIncludeNotFound = 17,
    kErrBitNumber = 18,
    kErrUnrecognizedOperation = 20,
    kErrMacroParameter = 21,
    kErrMacroLabelTooLong = 22,
    kErrTemporarySpace = 23,
    kErrMapWrite = 24,
    kErrObjectWrite = 25,
    kErrUserAbort = 26,
    kErrOutOfMemory = 27,
    kErrInvalidOpcodeForm = 29,
    kErrHeaderTwice = 30,
    kErrOverlap = 31,
    kErrLabelMemory = 43,
    kErrPageWidth = 44,
    kErrPageLength = 45,
    kErrBase = 46,
    kErrDivideByZero = 49,
    kErrUnbalancedIf = 50,
    kErrDiskWrite = 51,
    kErrExpression = 52,
    kErrMacroDefined = 53,
    kErrMacroSpace = 54,
    kErrMacroEndMissing = 55,
    kErrDuplicateLabel = 64,
    kErrWordData = 66,
    kErrByteData = 67,
    kErrCommandLine = 68,
    kErrMapFiles = 69,
    kErrEquLabel = 70,
    kErrCompareImmediate = 72,
    kErrFileNameLength = 75,
    kErrDataValue = 76,
    kErrMacroNesting = 81,
    kErrNoDigits = 83,
    kErrReservedName = 84,
    kErrParens = 85,
    kErrErrorsOccurred = 86,
    kErrBraces = 91,
    kErrBrackets = 92,
    kErrStringLength = 93,
    kErrConditionalExpression = 94,
    kErrAllocation = 95,
    kErrRelocation = 96,
    kErrSegment = 97,
    kErrConditionDefined = 98,
};

}  // namespace varnok::asm08
