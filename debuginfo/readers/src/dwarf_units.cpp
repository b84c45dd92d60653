// Abbreviation tables, compilation units, entries and attribute values.
#include <algorithm>
#include <cstring>

#include "debuginfo/byte_cursor.h"
#include "debuginfo/readers/elf_reader.h"
#include "base/kstring.h"

namespace varnok::debuginfo {

namespace dwarf {

// The form tells whether data or number holds a value. Callers can test the form kept in the
// Value, because read_form puts the actual form there in place of indirect. flag and addr belong
// to none of these groups.
bool is_block_form(std::uint16_t f) {
    return f == form::block || f == form::block1 || f == form::block2 || f == form::block4;
}
bool is_constant_form(std::uint16_t f) {
    return f == form::data1 || f == form::data2 || f == form::data4 || f == form::data8 || f == form::sdata ||
           f == form::udata;
}
bool is_reference_form(std::uint16_t f) { return f >= form::ref_addr && f <= form::ref_udata; }
bool is_string_form(std::uint16_t f) { return f == form::string || f == form::strp; }

// The index lists positions in entries, ordered by code, so the entries themselves stay in file
// order. With codes 3, 1, 3 the index is 1, 0, 2, and a search for 3 lands on entry 0, the earlier
// of the two.
const Abbreviation* AbbreviationTable::find(std::uint32_t code) const {
    auto it = std::lower_bound(index.begin(), index.end(), code,
                               [&](std::uint32_t pos, std::uint32_t c) { return entries[pos].code < c; });
    if (it == index.end() || entries[*it].code != code) return nullptr;
    return &entries[*it];
}

// Needs the entries in ascending offset order, which read_entries gives by storing them as it
// moves forward. An offset inside an entry gives -1, and so does any offset while the unit's
// entries are given up.
std::int64_t Unit::find_entry(std::uint32_t offset) const {
    auto it = std::lower_bound(entries.begin(), entries.end(), offset,
                               [](const Entry& e, std::uint32_t o) { return e.offset < o; });
    if (it == entries.end() || it->offset != offset) return -1;
    return it - entries.begin();
}

// Entries lie flat with a parent right before its children, so a subtree is the run of deeper
// entries that follows. For depths 1, 2, 3, 2, 1 and pos 0 the result is 4; for an entry without
// children it is pos + 1.
std::size_t Unit::after_children(std::size_t pos) const {
    const std::int32_t d = entries[pos].depth;
    std::size_t i = pos + 1;
    while (i < entries.size() && entries[i].depth > d) ++i;
    return i;
}

}  // namespace dwarf

using namespace dwarf;

// Splits the section into tables and remembers where each began, since units name their table by
// that offset. Must be done before read_units, which keeps pointers into abbreviations_.
bool ElfDwarfReader::read_abbreviations(std::span<const std::uint8_t> sec) {
    ByteCursor c(sec);
    while (!c.at_end()) {
        AbbreviationTable t;
        t.offset = static_cast<std::int64_t>(c.pos());
        for (;;) {
            std::uint32_t code = c.uleb();
            if (code == 0 || c.overrun()) break;
            Abbreviation a;
            a.code = code;
            a.tag = static_cast<std::uint16_t>(c.uleb());
            a.has_children = c.u8() == 1;
            for (;;) {
                auto n = static_cast<std::uint16_t>(c.uleb());
                auto f = static_cast<std::uint16_t>(c.uleb());
                if (n == 0 || f == 0 || c.overrun()) break;
                a.names.push_back(n);
                a.forms.push_back(f);
            }
            if (c.overrun()) break;
            t.entries.push_back(std::move(a));
        }
        if (c.overrun()) {
            fail_dwarf("an abbreviation table runs past the end of .debug_abbrev");
            return false;
        }
        t.index.resize(t.entries.size());
        for (std::size_t i = 0; i < t.index.size(); ++i) t.index[i] = static_cast<std::uint32_t>(i);
        // Stable: of two entries with one code the first counts.
        std::stable_sort(t.index.begin(), t.index.end(),
                         [&](std::uint32_t a, std::uint32_t b) { return t.entries[a].code < t.entries[b].code; });
        abbreviations_.push_back(std::move(t));
    }
    return true;
}

namespace dwarf {

// Reads one value of form f and leaves the cursor behind it; with v null the value is only stepped
// over. False means an unknown form or an indirect that names another indirect. Running out of
// bytes does not change the result and shows only in the cursor's overrun. String and block values
// point at the section's bytes and are not copied.
bool read_form(ByteCursor& c, std::uint16_t f, const Unit& unit, const ValueSections& sections, Value* v,
               bool* bad_string, int depth) {
    Value scratch;
    Value& out = v ? *v : scratch;
    out.form = f;
    auto numeric = [&](std::size_t n) {
        out.size = static_cast<std::uint8_t>(std::min<std::size_t>(n, 8));
        out.number = c.be(n);
    };
    auto block = [&](std::size_t n) {
        auto b = c.bytes(n);
        out.data = b.data();
        out.length = static_cast<std::uint32_t>(b.size());
    };
    auto leb_number = [&](std::uint32_t value, std::size_t used) {
        // The low n bytes of the 32-bit value, n = bytes of the encoding (at most 4).
        std::size_t n = std::min<std::size_t>(used, 4);
        out.size = static_cast<std::uint8_t>(n);
        // A signed value loses its extended sign bits here: -2 as sdata in the one byte 0x7E gives
        // size 1 and number 0xFE. 300 as udata takes two bytes and gives size 2 and number 0x012C.
        // Four bytes skip the mask, as a shift by 32 is undefined.
        out.number = n >= 4 ? value : (value & ((1u << (8 * n)) - 1));
    };
    switch (f) {
        case form::addr: numeric(unit.address_size); break;
        case form::block2: block(c.be16()); break;
        case form::block4: block(c.be32()); break;
        case form::data2: numeric(2); break;
        case form::data4: numeric(4); break;
        case form::data8: numeric(8); break;
        case form::string: {
            std::string_view s = c.cstring();
            out.data = reinterpret_cast<const std::uint8_t*>(s.data());
            out.length = static_cast<std::uint32_t>(std::min<std::size_t>(s.size(), 255));
            break;
        }
        case form::block: block(c.uleb()); break;
        case form::block1: block(c.u8()); break;
        case form::data1:
        case form::flag: numeric(1); break;
        case form::sdata: {
            std::size_t used = 0;
            auto x = static_cast<std::uint32_t>(c.sleb(&used));
            leb_number(x, used);
            break;
        }
        case form::udata:
        case form::ref_udata: {
            std::size_t used = 0;
            std::uint32_t x = c.uleb(&used);
            leb_number(x, used);
            break;
        }
        case form::strp: {
            std::uint32_t off = c.be32();
            if (c.overrun()) break;
            const auto& str = sections.str;
            // A bad offset still yields true and an empty value: its four bytes are read, so what
            // follows can be decoded. The check runs for a stepped-over value as well, which is
            // how skip_value learns of it.
            if (!sections.has_str || off >= str.size()) {
                if (bad_string) *bad_string = true;
                out.data = nullptr;
                out.length = 0;
                break;
            }
            // Only a value that is asked for needs its length.
            if (!v) break;
            const std::uint8_t* start = str.data() + off;
            const void* z = std::memchr(start, 0, str.size() - off);
            std::size_t len = z ? static_cast<const std::uint8_t*>(z) - start : str.size() - off;
            // Strings read ahead into the cache are cut like every short string.
            bool cached = off >= 1 && off < sections.str_cache_end && str[off - 1] == 0;
            if (cached) len = std::min<std::size_t>(len, 255);
            out.data = start;
            out.length = static_cast<std::uint32_t>(len);
            break;
        }
        // Version 2 gives this form the size of an address, version 3 that of a section offset, 4
        // bytes here. A wrong width would shift every value after it.
        case form::ref_addr: numeric(unit.version >= 3 ? 4 : unit.address_size); break;
        case form::ref1: numeric(1); break;
        case form::ref2: numeric(2); break;
        case form::ref4: numeric(4); break;
        case form::ref8: numeric(8); break;
        case form::indirect: {
            // The actual form precedes the value; it is kept with the value itself, so
            // entries sharing one abbreviation may each carry their own.
            auto actual = static_cast<std::uint16_t>(c.uleb());
            if (depth > 0 || actual == form::indirect) return false;
            return read_form(c, actual, unit, sections, v, bad_string, depth + 1);
        }
        default: return false;
    }
    return true;
}

// Decodes from the section on each call; result i belongs to names[i] of the abbreviation. After a
// form that cannot be read, the remaining values keep their defaults.
std::vector<Value> Unit::values_of(const Entry& e) const {
    std::vector<Value> out;
    if (!table || !sections) return out;
    const Abbreviation& a = abbrev_of(e);
    ByteCursor c(sections->info, e.offset);
    c.uleb();  // the abbreviation code
    out.resize(a.forms.size());
    for (std::size_t i = 0; i < out.size(); ++i)
        if (!read_form(c, a.forms[i], *this, *sections, &out[i])) break;
    return out;
}

// Entries hold no values, so a lookup steps over the forms before the wanted one and decodes that
// one alone. A missing name is settled from the abbreviation without reading the section; of a
// repeated name the first counts.
std::optional<Value> Unit::attribute(const Entry& e, std::uint16_t name) const {
    if (!table || !sections) return std::nullopt;
    const Abbreviation& a = abbrev_of(e);
    const auto& names = a.names;
    const auto at = std::find(names.begin(), names.end(), name);
    if (at == names.end()) return std::nullopt;
    const auto wanted = static_cast<std::size_t>(at - names.begin());
    ByteCursor c(sections->info, e.offset);
    c.uleb();  // the abbreviation code
    Value v;
    for (std::size_t i = 0; i < wanted; ++i)
        if (!read_form(c, a.forms[i], *this, *sections, nullptr)) return std::nullopt;
    if (!read_form(c, a.forms[wanted], *this, *sections, &v)) return std::nullopt;
    return v;
}

}  // namespace dwarf

bool ElfDwarfReader::skip_value(ByteCursor& c, std::uint16_t f, const Unit& unit) {
    const std::size_t at = c.pos();
    bool bad_string = false;
    if (read_form(c, f, unit, value_sections_, nullptr, &bad_string)) {
        if (bad_string) host_.status("Warning - illegal string in debug_string section");
        return true;
    }
    // read_form does not say which form it met, so a second cursor goes back to the start of the
    // value. For an indirect at 0x40 with a one-byte form code, the message names the inner form
    // and offset 0x41.
    ByteCursor again(c.data(), at);
    std::uint16_t actual = f;
    if (f == form::indirect) {
        actual = static_cast<std::uint16_t>(again.uleb());
        if (actual == form::indirect) {
            fail_dwarf("DW_FORM_indirect names itself");
            return false;
        }
    }
    fail_dwarf("unknown attribute form 0x" + word_to_hex(actual) + " at .debug_info offset 0x" +
               long_to_hex(static_cast<std::uint32_t>(again.pos())));
    return false;
}

// Walks the units by their headers and has read_entries list the entries of each. The units keep
// pointers to value_sections_ and into abbreviations_, so neither may move or be rebuilt while
// units_ is in use.
bool ElfDwarfReader::read_units(std::span<const std::uint8_t> sec) {
    value_sections_ = ValueSections{sec, debug_str_, has_debug_str_, str_cache_end_};
    cross_unit_references_ = false;
    ByteCursor c(sec);
    std::size_t expected = 0;
    auto warn = [&](std::string_view second) {
        host_.status("Warning - DWARF information not compliant with version 2.0");
        host_.status(second);
        host_.status("Attempting to continue loading DWARF information");
    };
    while (!c.at_end()) {
        if (c.pos() != expected) {
            warn("DWARF compilation unit header begins or ends unexpectedly");
            c.seek(expected);
            if (c.at_end()) break;
        }
        Unit u;
        u.sections = &value_sections_;
        u.unit_offset = static_cast<std::uint32_t>(c.pos());
        u.length = c.be32();
        if (u.length == 0xFFFFFFFF) {
            fail_dwarf("64-bit DWARF units are not supported");
            return false;
        }
        expected = c.pos() + u.length;
        if (c.overrun() || expected > sec.size()) {
            fail_dwarf("the compilation unit at offset 0x" + long_to_hex(u.unit_offset) +
                       " runs past the end of .debug_info");
            return false;
        }
        u.version = c.be16();
        // Version 3 units have the version 2 layout (today's compilers write them).
        if (u.version != 2 && u.version != 3) {
            fail(elf_error::unit_version);
            return false;
        }
        u.abbrev_offset = c.be32();
        // If no table starts at the offset as given, abbrev_file_offset_ and then abbrev_addr_ are
        // tried as a shift. With the first at 0x1000, a unit asking for 0x1040 gets the table at
        // 0x40.
        auto find_table = [&](std::int64_t shift) -> std::int64_t {
            for (std::size_t i = 0; i < abbreviations_.size(); ++i)
                if (abbreviations_[i].offset + shift == std::int64_t(u.abbrev_offset)) return std::int64_t(i);
            return -1;
        };
        std::int64_t t = find_table(0);
        if (t < 0) {
            warn("Invalid location specified for debug abbreviation information");
            std::int64_t shift = abbrev_file_offset_;
            t = find_table(shift);
            if (t < 0) {
                shift = abbrev_addr_;
                t = find_table(shift);
            }
            if (t < 0) {
                fail(elf_error::abbreviations);
                return false;
            }
            // The shift is kept, so later units with the same base match at once and do not repeat
            // the warning. Earlier units are not disturbed, as they hold a table's position and
            // not its offset.
            for (auto& a : abbreviations_) a.offset += shift;
        }
        u.abbrev_table = static_cast<std::size_t>(t);
        u.address_size = c.u8();
        if (u.address_size != 1 && u.address_size != 2 && u.address_size != 4) {
            fail_dwarf("the compilation unit at offset 0x" + long_to_hex(u.unit_offset) + " has address size " +
                       std::to_string(u.address_size));
            return false;
        }
        u.table = &abbreviations_[u.abbrev_table];
        if (!read_entries(u, c, expected, true)) return false;
        // Every unit's entries stay until the walk ends: no room for growth is kept.
        u.entries.shrink_to_fit();
        units_.push_back(std::move(u));
    }
    return true;
}

// Lists the unit's entries in file order up to expected, working out depth and parent from the
// child flags and the zero codes that close a level. u.table must be set, and u.entries must start
// empty, since parents are stored as positions in it.
bool ElfDwarfReader::read_entries(Unit& u, ByteCursor& c, std::size_t expected, bool first_read) {
    const AbbreviationTable& table = *u.table;
    std::int32_t depth = 0;
    bool just_closed = false;
    std::vector<std::int32_t> open_at_depth;
    while (c.pos() < expected && !c.overrun()) {
        auto offset = static_cast<std::uint32_t>(c.pos());
        std::uint32_t code = c.uleb();
        if (code == 0) {
            just_closed = !u.entries.empty() && u.abbrev_of(u.entries.back()).has_children && !just_closed;
            // Spare zero codes can take depth below 0; the tests on depth further down keep such
            // entries away from open_at_depth.
            --depth;
            continue;
        }
        just_closed = false;
        const Abbreviation* a = table.find(code);
        if (!a) {
            fail_dwarf("abbreviation code " + std::to_string(code) + " at .debug_info offset 0x" +
                       long_to_hex(offset) + " is not in its table");
            return false;
        }
        Entry e;
        e.offset = offset;
        e.abbrev = static_cast<std::uint32_t>(a - table.entries.data());
        e.depth = depth;
        // open_at_depth[d] is the latest entry at depth d. For depths 0, 1, 2, 1, 2 the last entry
        // finds position 3 at depth 1, so its parent is the second child and not the first.
        if (depth >= 1 && std::size_t(depth) <= open_at_depth.size()) e.parent = open_at_depth[depth - 1];
        // The values are only stepped over here; they are read when asked for.
        for (std::uint16_t f : a->forms) {
            if (!first_read) {
                read_form(c, f, u, value_sections_, nullptr);
                continue;
            }
            const std::size_t at = c.pos();
            if (!skip_value(c, f, u)) return false;
            if (cross_unit_references_ || !(is_reference_form(f) || f == form::indirect)) continue;
            // A reference that leaves its unit (or may) keeps every unit's entries until the
            // walk ends; else each unit's entries go once it is read.
            ByteCursor again(c.data(), at);
            Value v;
            if (!read_form(again, f, u, value_sections_, &v) || !is_reference_form(v.form)) continue;
            // References other than ref_addr count from the unit's start. In a unit from 0x200 to
            // 0x300, 0x40 leads to 0x240 and stays inside, while 0x150 leads to 0x350 and sets the
            // flag. A sum that wraps in 32 bits falls below unit_offset and sets it too.
            const std::uint32_t target = v.number + u.unit_offset;
            if (v.form == form::ref_addr || target < u.unit_offset || target >= expected)
                cross_unit_references_ = true;
        }
        if (depth >= 0) {
            open_at_depth.resize(std::size_t(depth) + 1);
            open_at_depth[std::size_t(depth)] = static_cast<std::int32_t>(u.entries.size());
        }
        u.entries.push_back(e);
        if (a->has_children) ++depth;
    }
    // read_form does not report missing bytes, so they are caught here once the loop has stopped.
    if (c.overrun()) {
        fail_dwarf("an entry runs past the end of .debug_info");
        return false;
    }
    return true;
}

// Brings back entries that read_dies gave up; if they are still there it returns true at once.
// read_units must have accepted the unit before, as table, version and address size are taken from
// u.
bool ElfDwarfReader::reread_entries(Unit& u) {
    if (!u.entries.empty() || !u.table || !u.sections) return true;
    // The header is 11 bytes: length 4, version 2, abbreviation offset 4, address size 1. The end,
    // offset + 4 + length, is the same bound read_units used.
    ByteCursor c(u.sections->info, std::size_t(u.unit_offset) + 11);
    const bool ok = read_entries(u, c, std::size_t(u.unit_offset) + 4 + u.length, false);
    u.entries.shrink_to_fit();
    return ok;
}

// Looks at the first unit alone and needs its entries in memory; called after they are given up,
// it would leave producer_ empty.
void ElfDwarfReader::read_producer() {
    producer_.clear();
    if (units_.empty() || units_.front().entries.empty()) return;
    const Unit& u = units_.front();
    const Entry& e = u.entries.front();
    if (u.abbrev_of(e).tag != tag::compile_unit) return;
    if (const auto v = u.attribute(e, at::producer); v && is_string_form(v->form))
        producer_.assign(v->text().substr(0, 255));
}

}  // namespace varnok::debuginfo
