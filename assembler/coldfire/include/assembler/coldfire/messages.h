#pragma once
// Error codes of the ColdFire/CPU32 assembler and the message each becomes.
#include <string>
#include <string_view>

namespace varnok::asmcf {

enum ErrorCode : int {
    kErrTooManyConditionsSet = 1,
    kErrTooManyConditionsSetNot = 2,
    kErrConditionNotFoundIf = 3,
    kErrConditionNotFoundIfNot = 4,
    kErrIncludeTooDeep = 5,
    kErrSpaceUndefined = 6,
    kErrEquUndefined = 7,
    kErrOrgUndefined = 8,
    kErrNotByte = 12,
    kErrNotWord = 13,
    kErrMacroParameter = 15,
    kErrMacroLabelTooLong = 16,
    kErrIncludeNotFound = 17,
    kErrUndefinedLabel = 18,
    kErrParameter = 19,  // with a detail text: divide by zero, modulus zero, line too long
    kErrUnrecognizedOperation = 20,
    kErrDuplicateLabel = 21,
    kErrListingOrMapWrite = 24,
    kErrObjectWrite = 25,
    kErrAborted = 26,
    kErrOutOfMemory = 27,
    kErrOddAddress = 28,
    kErrTooManyIncludes = 29,
    kErrSize = 30,
    kErrForm = 32,
    kErrUnableToEvaluate = 33,
    kErrExpression = 39,
    kErrLabelCharacter = 40,
    kErrByteBranch = 41,
    kErrWordBranch = 42,
    kErrBase = 43,
    kErrIncludeNameLength = 44,
    kErrPageWidth = 45,
    kErrPageLength = 46,
    kErrHeaderTwice = 47,
    kErrMacroEndMissing = 48,
    kErrReservedLabel = 49,
    kErrOperandKind = 99,
};

// Detail texts some checks leave for errors 6, 7, 8 and 19.
inline constexpr std::string_view kDetailUnknownLabel = "unknown label.";
inline constexpr std::string_view kDetailDivideByZero = "divide by zero error.";
inline constexpr std::string_view kDetailModulusZero = "modulus zero error.";
inline constexpr std::string_view kDetailLineTooLong = "source code line too long.";

// The whole message of error `code` on a line inside a macro expansion or not, with the
// detail text in force. Every code the assembler reports has one.
std::string error_message(int code, bool inside_macro, std::string_view detail);

}  // namespace varnok::asmcf
