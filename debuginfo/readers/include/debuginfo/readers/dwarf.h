#pragma once
// DWARF 2 as the ELF reader keeps it between opening a file and closing it: abbreviation
// tables, compilation units with their entries and attribute values, and the numbers the
// rest of the reader uses. Version 3 units and line programs are read like version 2.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace varnok::debuginfo {
class ByteCursor;
}

namespace varnok::debuginfo::dwarf {

// Tags, attributes and forms the reader looks at.
namespace tag {
inline constexpr std::uint16_t array_type = 0x01;
inline constexpr std::uint16_t enumeration_type = 0x04;
inline constexpr std::uint16_t formal_parameter = 0x05;
inline constexpr std::uint16_t label = 0x0A;
inline constexpr std::uint16_t lexical_block = 0x0B;
inline constexpr std::uint16_t member = 0x0D;
inline constexpr std::uint16_t pointer_type = 0x0F;
inline constexpr std::uint16_t compile_unit = 0x11;
inline constexpr std::uint16_t structure_type = 0x13;
inline constexpr std::uint16_t subroutine_type = 0x15;
inline constexpr std::uint16_t typedef_ = 0x16;
inline constexpr std::uint16_t union_type = 0x17;
inline constexpr std::uint16_t inlined_subroutine = 0x1D;
inline constexpr std::uint16_t subrange_type = 0x21;
inline constexpr std::uint16_t base_type = 0x24;
inline constexpr std::uint16_t const_type = 0x26;
inline constexpr std::uint16_t constant = 0x27;
inline constexpr std::uint16_t enumerator = 0x28;
inline constexpr std::uint16_t subprogram = 0x2E;
inline constexpr std::uint16_t variable = 0x34;
inline constexpr std::uint16_t volatile_type = 0x35;
}  // namespace tag

namespace at {
inline constexpr std::uint16_t location = 0x02;
inline constexpr std::uint16_t name = 0x03;
inline constexpr std::uint16_t byte_size = 0x0B;
inline constexpr std::uint16_t low_pc = 0x11;
inline constexpr std::uint16_t high_pc = 0x12;
inline constexpr std::uint16_t language = 0x13;
inline constexpr std::uint16_t const_value = 0x1C;
inline constexpr std::uint16_t producer = 0x25;
inline constexpr std::uint16_t start_scope = 0x2C;
inline constexpr std::uint16_t abstract_origin = 0x31;
inline constexpr std::uint16_t upper_bound = 0x2F;
inline constexpr std::uint16_t count = 0x37;
inline constexpr std::uint16_t data_member_location = 0x38;
inline constexpr std::uint16_t encoding = 0x3E;
inline constexpr std::uint16_t external = 0x3F;
inline constexpr std::uint16_t frame_base = 0x40;
inline constexpr std::uint16_t type = 0x49;
inline constexpr std::uint16_t ranges = 0x55;  // DWARF 3: the unit's or block's address ranges
}  // namespace at

namespace form {
inline constexpr std::uint16_t addr = 0x01;
inline constexpr std::uint16_t block2 = 0x03;
inline constexpr std::uint16_t block4 = 0x04;
inline constexpr std::uint16_t data2 = 0x05;
inline constexpr std::uint16_t data4 = 0x06;
inline constexpr std::uint16_t data8 = 0x07;
inline constexpr std::uint16_t string = 0x08;
inline constexpr std::uint16_t block = 0x09;
inline constexpr std::uint16_t block1 = 0x0A;
inline constexpr std::uint16_t data1 = 0x0B;
inline constexpr std::uint16_t flag = 0x0C;
inline constexpr std::uint16_t sdata = 0x0D;
inline constexpr std::uint16_t strp = 0x0E;
inline constexpr std::uint16_t udata = 0x0F;
inline constexpr std::uint16_t ref_addr = 0x10;
inline constexpr std::uint16_t ref1 = 0x11;
inline constexpr std::uint16_t ref2 = 0x12;
inline constexpr std::uint16_t ref4 = 0x13;
inline constexpr std::uint16_t ref8 = 0x14;
inline constexpr std::uint16_t ref_udata = 0x15;
inline constexpr std::uint16_t indirect = 0x16;
}  // namespace form

bool is_block_form(std::uint16_t f);
bool is_constant_form(std::uint16_t f);   // data1/2/4/8, sdata, udata
bool is_reference_form(std::uint16_t f);  // ref_addr, ref1..ref_udata
bool is_string_form(std::uint16_t f);

struct Abbreviation {
    std::uint32_t code = 0;
    std::uint16_t tag = 0;
    bool has_children = false;
    std::vector<std::uint16_t> names;
    std::vector<std::uint16_t> forms;
};

struct AbbreviationTable {
    std::int64_t offset = 0;  // from the start of .debug_abbrev (shifted by the repair)
    std::vector<Abbreviation> entries;
    std::vector<std::uint32_t> index;  // entry positions sorted by code
    const Abbreviation* find(std::uint32_t code) const;
};

// One attribute value. Numbers read as the sum of their first four stored bytes (low byte
// first), so a short negative sdata reads as a positive number. Blocks and strings refer
// to the section bytes, which live as long as the reader holds the file.
struct Value {
    std::uint16_t form = 0;  // the actual form (after DW_FORM_indirect)
    std::uint8_t size = 0;   // stored bytes of a numeric form
    std::uint32_t number = 0;
    const std::uint8_t* data = nullptr;  // block bytes or string characters
    std::uint32_t length = 0;

    std::span<const std::uint8_t> block() const { return {data, length}; }
    std::string_view text() const { return {reinterpret_cast<const char*>(data), length}; }
};

// What reading an attribute value needs besides its unit: the sections values point into.
struct ValueSections {
    std::span<const std::uint8_t> info;
    std::span<const std::uint8_t> str;
    bool has_str = false;
    std::size_t str_cache_end = 0;  // strings before this offset are cut to 255 characters
};

// An entry keeps where it starts; its attribute values are read from the section when they
// are asked for (most entries are asked for a few attributes once, and a file may hold
// millions of values). Sixteen bytes: a large file holds half a million entries.
struct Entry {
    std::uint32_t offset = 0;  // from the start of .debug_info
    std::int32_t depth = 0;
    std::int32_t parent = -1;  // position of the nearest earlier entry one level up
    std::uint32_t abbrev = 0;  // position in its unit's abbreviation table (Unit::abbrev_of)
};

struct Unit;
// Reads one value of form `f` at the cursor into `v` (when given); false for a form it does
// not know or an indirect form that names itself. A string offset outside .debug_str gives
// an empty string and sets `bad_string` (when given).
bool read_form(ByteCursor& c, std::uint16_t f, const Unit& unit, const ValueSections& sections, Value* v,
               bool* bad_string = nullptr, int depth = 0);

struct Unit {
    std::uint32_t length = 0;
    std::uint16_t version = 0;
    std::uint32_t abbrev_offset = 0;
    std::uint32_t unit_offset = 0;  // of the header, from the start of .debug_info
    std::uint8_t address_size = 0;
    std::size_t abbrev_table = 0;  // into Dwarf::abbreviations
    std::uint32_t low = 0;   // DW_AT_low_pc: the base of its location and range lists
    std::uint32_t high = 0;
    // The addresses of the unit's code, inclusive, in order: its low and high pc, its range
    // list and its address-range table entries (a unit's code may lie in several sections).
    std::vector<std::pair<std::uint32_t, std::uint32_t>> ranges;
    std::vector<Entry> entries;
    const ValueSections* sections = nullptr;  // the reader's, valid while it holds the file
    const AbbreviationTable* table = nullptr;  // the reader's, of abbrev_table

    const Abbreviation& abbrev_of(const Entry& e) const { return table->entries[e.abbrev]; }

    // Every value of the entry, in its abbreviation's order.
    std::vector<Value> values_of(const Entry& e) const;
    // Position of the entry at `offset`; -1 when none starts there.
    std::int64_t find_entry(std::uint32_t offset) const;
    // First value of attribute `name` of the entry, none when absent.
    std::optional<Value> attribute(const Entry& e, std::uint16_t name) const;
    // Position after the entry's last descendant (the next entry of its depth or less).
    std::size_t after_children(std::size_t pos) const;
};

// Error codes the DWARF parts report (the ELF reader's numbering).
namespace error {
inline constexpr std::uint8_t file_table_full = 13;
inline constexpr std::uint8_t line_table_full = 14;
inline constexpr std::uint8_t unit_version = 18;
inline constexpr std::uint8_t out_of_memory = 20;
inline constexpr std::uint8_t line_version = 21;
inline constexpr std::uint8_t abbreviations = 22;
inline constexpr std::uint8_t damaged = 24;  // offsets, lengths or codes outside their data
}  // namespace error

}  // namespace varnok::debuginfo::dwarf
