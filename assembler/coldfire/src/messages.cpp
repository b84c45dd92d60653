/*
 * Turns an error code into the message for the user. error_message() starts with a prefix, longer
 * for a line from a macro, and looks the code up in kEntries; the entry's Join value then decides
 * whether its text is added to the prefix, takes its place or gives way to the caller's detail
 * text. A number inside a text is part of the wording and need not equal the code: code 28 reads
 * as 18.
 */
#include "assembler/coldfire/messages.h"

namespace varnok::asmcf {
namespace {

// How a text joins the prefix: appended to it, or in its place.
enum class Join { append, replace, detail };

// `text` is empty for Join::detail entries, whose wording error_message() supplies.
struct Entry {
    int code;
    Join join;
    std::string_view text;
};

// The codes are plain numbers here and have to match ErrorCode in messages.h.
constexpr Entry kEntries[] = {
    {1, Join::append, "2 Too many conditional assembly variables."},
    {2, Join::append, "2 Too many conditional assembly variables."},
    {3, Join::append, "3 Conditional assembly variable not found."},
    {4, Join::append, "3 Conditional assembly variable not found."},
    {5, Join::append, "4 Include directives nested too deep."},
    {6, Join::detail, {}},
    {7, Join::detail, {}},
    {8, Join::detail, {}},
    {12, Join::append, "Parameter does not fit in a byte."},
    {13, Join::append, "Parameter does not fit in a word."},
    {15, Join::append, "8 MACRO parameter error."},
    {16, Join::append, "9 MACRO label too long."},
    {17, Join::append, "10 INCLUDE file not found."},
    {18, Join::append, "6 Undefined label."},
    {19, Join::detail, {}},
    {20, Join::append, "11 Unrecognized operation."},
    {21, Join::append, "12 Duplicate label."},
    {24, Join::replace, "error 14 writing .LST or .MAP file - check disk space."},
    {25, Join::replace, "error 15 writing object file - check disk space."},
    {26, Join::replace, "assembly aborted"},
    {27, Join::replace, "error 16 Out of memory."},
    {28, Join::append, "18 Instructions not allowed at odd addresses."},
    {29, Join::replace, "error 19 Too many includes for DEBUG MAP file."},
    {30, Join::replace, "Invalid opcode size specification."},
    {32, Join::replace, "Parameter form does not match instruction type."},
    {33, Join::replace, "Unable to evaluate parameter."},
    {39, Join::replace, "Unable to evaluate expression in parameter."},
    {40, Join::replace, "Invalid character in label."},
    {41, Join::replace, "Relative address does not fit in a byte."},
    {42, Join::replace, "Relative address does not fit in a word."},
    {43, Join::replace, "Base can only be set to 2, 8, 10 and 16 base ten."},
    {44, Join::replace, "Include filename and path is more that 32 characters."},
    {45, Join::replace, "PAGEWIDTH is not in the range 40 to 255 base 10."},
    {46, Join::replace, "PAGELENGTH is not in the range 10 to 255 base 10."},
    {47, Join::replace, "HEADER directive can only be specified once."},
    {48, Join::replace, "MACROEND directive not found."},
    {49, Join::replace, "Attempt to use a reserved name as a label.."},
};

}  // namespace

// Code 18 on an ordinary line gives "error 6 Undefined label." and inside a macro "error Inside
// macro ... 6 Undefined label.".
std::string error_message(int code, bool inside_macro, std::string_view detail) {
    std::string out = inside_macro ? "error Inside macro ... " : "error ";
    for (const Entry& e : kEntries) {
        if (e.code != code) continue;
        switch (e.join) {
        case Join::append: out += e.text; break;
        // The macro prefix is dropped here, so code 27 reads "error 16 Out of memory." wherever it
        // arises.
        case Join::replace: out = std::string(e.text); break;
        case Join::detail:
            // Code 19 with "divide by zero error." puts two blanks after "error", one from the
            // prefix and one added below; without a detail the general wording follows the prefix
            // directly.
            if (detail.empty()) {
                out += "Parameter : invalid, too large, missing, or out of range";
            } else {
                out += ' ';
                out += detail;
            }
            break;
        }
        return out;
    }
    // An operand of a kind its instruction does not expect: the prefix alone.
    return out;
}

}  // namespace varnok::asmcf
