/*
 * Translates numeric type and attribute codes from debug information into display text. Codes are
 * looked up in constant tables, and a TextSet argument chooses between two wordings for the same
 * code. Attribute codes have two separate numberings, so the load file type must be known before a
 * code can be read. Unknown codes produce a fixed text and no error, so callers can print the
 * result directly.
 */
#include "debuginfo/names.h"

#include <array>

namespace varnok::debuginfo {

namespace {

// The position in this table is the type code itself, so entries must not be reordered or inserted
// in the middle. debug_type_name() uses the same positions again, shifted by 32, for the pointer
// forms.
constexpr std::array<std::string_view, 26> kBaseTypes = {
    "untyped",          "void",
    "signed char",      "unsigned char",
    "signed short int", "unsigned short int",
    "signed long",      "unsigned long",
    "signed long long", "unsigned long long",
    "float",            "double",
    "long double",      "long long double",
    "QUOTED STRING",    "instruction address",
    "int",              "unsigned",
    "unsigned int",     "char",
    "long",             "short",
    "unsigned short",   "short int",
    "signed short",     "BCD float",
};

// Holds one code with its wording for each text set. An empty wording means that the set has no
// name for the code.
struct CodeText {
    std::uint16_t code;
    std::string_view debugger;
    std::string_view v234;
};

// Searched by code, so the order of the rows is free. Letter codes are the character values, such
// as 'S' = 83, and lie outside the ranges that the base table answers. Row 182 is 150 + 32, the
// same pointer offset the base types use, but it needs its own row because the computed range ends
// at 57.
constexpr CodeText kLetterTypes[] = {
    {'A', "pascal array with bounds", "pascal array with bounds"},
    {'E', "pascal enumeration 0..N", "pascal enumeration 0..N"},
    {'G', "data structure", "data structure containing bit fields"},
    {'N', "enumeration", "generalized C language enumeration"},
    {'O', "small pointer", "small pointer to another type"},
    {'P', "large pointer", "large pointer to another type"},
    {'R', "range of another type", "range of another type"},
    {'S', "data structure", "data structure"},
    {'T', "type name definition", "type name definition"},
    {'U', "union of members", "union of members"},
    {'X', "procedure", "procedure without compiler dependencies"},
    {'Z', "array", "C array with lower bound = 0"},
    {'a', "fortran array", "fortran array"},
    {'c', "fortran complex type", "fortran complex type"},
    {'d', "fortran double complex type", "fortran double complex type"},
    {'f', "pascal file name", "pascal file name"},
    {'g', "bitfield type", "bitfield type"},
    {'n', "type qualifier", "type qualifier"},
    {'s', "pascal set type", "pascal set type"},
    {'x', "procedure", "procedure with compiler dependencies"},
    {150, "boolean", "boolean"},
    {182, "boolean *", "boolean *"},
    {199, "untyped", "untyped"},
    {32, "UNKNOWN TYPE", "UNKNOWN TYPE"},
};

constexpr std::string_view kUnsupported = "Warning - Unsupported Attribute";

// MAP and IEEE-695 numbering (the same in both text sets).
constexpr CodeText kIeeeAttributes[] = {
    {0, "No Attribute", "No Attribute"},
    {1, "Automatic Variable", "Automatic Variable"},
    {2, "Living Register Variable", "Living Register Variable"},
    {3, "Static Variable", "Static Variable"},
    {4, "External Function", "External Function"},
    {7, "Line number", "Line number"},
    {8, "Global Variable", "Global Variable"},
    {10, "Locked Register Variable", "Locked Register Variable"},
    {16, "Constant", "Constant"},
    {19, "Static Symbol", "Static Symbol"},
};

// ELF/DWARF and ImageCraft numbering. The readers store 8, 98 and 99; the programmer's
// text set names the same symbols under its codes 12, 102 and 103 as well, so a symbol
// never shows a blank where the other build shows a name.
constexpr CodeText kDwarfAttributes[] = {
    {0, "", "No Attribute"},
    {1, "Local Variable", "Local Variable Fixed Address"},
    {2, "Register Variable", "Register Variable"},
    {4, "Function", "Function or Procedure"},
    {8, "Global Variable", "Global Variable Fixed Address"},
    {98, "Local Stack Variable", "Local Variable/Framebase Relative"},
    {99, "Local Variable", "Local Variable"},
    {12, "", "Global Variable Fixed Address"},
    {102, "", "Local Variable/Framebase Relative"},
    {103, "", "Local Variable"},
};

// Each set other than debugger gets the second wording.
std::string_view pick(const CodeText& c, TextSet texts) {
    return texts == TextSet::debugger ? c.debugger : c.v234;
}

}  // namespace

// Code 7 gives "unsigned long" and 39, which is 7 + 32, gives "unsigned long *". Codes that no
// table covers, such as 26 to 31, end as "reserved/unknown".
std::string debug_type_name(std::uint16_t n, TextSet texts) {
    if (n < kBaseTypes.size()) return std::string(kBaseTypes[n]);
    // The range starts at 33 because 32 has its own row in the letter table. It ends at 57, which
    // maps to the last base type, position 25.
    if (n >= 33 && n <= 57) return std::string(kBaseTypes[n - 32]) + " *";
    for (const auto& c : kLetterTypes)
        if (c.code == n) return std::string(pick(c, texts));
    return "reserved/unknown";
}

// The same code can mean different things in the two numberings: in the debugger texts, 1 is
// "Local Variable" for a DWARF-numbered file and "Automatic Variable" otherwise. The file type
// therefore picks the table first, and a code missing there is not looked up in the other one.
std::string symbol_attribute_name(std::uint16_t code, LoadFileType file_type, TextSet texts) {
    if (uses_dwarf_numbering(file_type)) {
        for (const auto& c : kDwarfAttributes) {
            if (c.code != code) continue;
            auto t = pick(c, texts);
            // Code 0 is deliberately blank in the debuggers' set; the programmer-only
            // codes fall through to the warning there.
            if (!t.empty() || code == 0) return std::string(t);
            break;
        }
        return std::string(kUnsupported);
    }
    for (const auto& c : kIeeeAttributes)
        if (c.code == code) return std::string(pick(c, texts));
    return std::string(kUnsupported);
}

}  // namespace varnok::debuginfo
