#pragma once
// Texts of type numbers and symbol attributes. Two text sets exist: the debuggers' and the
// one the ColdFire V2/V3/V4 programmer shows; builds pick theirs.
#include <cstdint>
#include <string>
#include <string_view>

namespace varnok::debuginfo {

// The kind of file loaded last; symbol attribute codes and register numbers depend on it.
enum class LoadFileType : std::uint8_t {
    none = 0,
    srec_map = 1,
    ieee695 = 2,
    elf = 3,
    imagecraft = 4,
};

inline bool uses_dwarf_numbering(LoadFileType t) {
    return t == LoadFileType::elf || t == LoadFileType::imagecraft;
}

enum class TextSet : std::uint8_t {
    debugger,         // the debuggers' texts
    v234_programmer,  // the V2/V3/V4 programmer's longer texts
};

std::string debug_type_name(std::uint16_t type_number, TextSet texts = TextSet::debugger);
std::string symbol_attribute_name(std::uint16_t code, LoadFileType file_type,
                                  TextSet texts = TextSet::debugger);

}  // namespace varnok::debuginfo
