// Type entries into type records.
#include <string>
#include <vector>

#include "debuginfo/readers/elf_reader.h"
#include "debuginfo/store.h"

namespace varnok::debuginfo {

using namespace dwarf;

namespace {

// Signed reading of a constant: sdata is sign-extended from the bytes it was stored in,
// so -1 is -1 and not 255 (array bounds, enumerator values).
std::int64_t signed_number(const Value& v) {
    // With size 1 and number 0xFF, bits is 8, bit 7 is set and ones fill the bits above it, giving
    // -1. Other forms are returned unsigned, so 0xFF in them stays 255.
    if (v.form == form::sdata && v.size > 0 && v.size < 4) {
        const unsigned bits = 8u * v.size;
        std::uint32_t x = v.number;
        if (x & (1u << (bits - 1))) x |= ~0u << bits;
        return static_cast<std::int32_t>(x);
    }
    return v.number;
}

bool accepted_size_form(std::uint16_t f) { return is_constant_form(f); }

std::string entry_name(const Unit& u, const Entry& e) {
    if (const auto v = u.attribute(e, at::name); v && is_string_form(v->form))
        return std::string(v->text().substr(0, 255));
    return {};
}

}  // namespace

// Turns a reference into an offset within the whole debug information, then finds the entry there.
// Unit-relative forms add the unit's start: value 0x30 in a unit at 0x200 means 0x230. The result
// points into units_, so it holds only while that vector is unchanged.
std::optional<ElfDwarfReader::EntryRef> ElfDwarfReader::resolve_reference(const Unit& unit, const Value& v) const {
    std::uint32_t target = 0;
    if (v.form == form::ref_addr) {
        target = v.number;
        if (producer_kind_ == 1) target -= info_file_offset_;
    } else if (is_reference_form(v.form)) {
        target = v.number + unit.unit_offset;
    } else {
        return std::nullopt;
    }
    for (const auto& u : units_) {
        // The first unit whose last entry lies at or beyond the target is the one searched, which
        // relies on units and entries standing in ascending offset order.
        if (u.entries.empty() || u.entries.back().offset < target) continue;
        std::int64_t pos = u.find_entry(target);
        // An offset that falls between entries is no reference; later units are not tried.
        if (pos < 0) return std::nullopt;
        return EntryRef{&u, static_cast<std::size_t>(pos)};
    }
    return std::nullopt;
}

// DW_AT_type as a type number: the referenced offset + 1000, 0 without a reference.
std::int32_t ElfDwarfReader::type_number_of(const Unit& unit, const Entry& e) const {
    const auto v = unit.attribute(e, at::type);
    if (!v) return 0;
    std::uint32_t target;
    if (v->form == form::ref_addr)
        target = v->number - (producer_kind_ == 1 ? info_file_offset_ : 0);
    else if (is_reference_form(v->form))
        target = v->number + unit.unit_offset;
    else
        return 0;
    // The same offset + 1000 that read_type_entry gives its records, so offset 90 is type 1090.
    // The target is not looked up, which lets a type refer to one that is stored later.
    return static_cast<std::int32_t>(target + 1000);
}

// Stores at most one type record for the entry at `pos`. The kind stays untyped until a case has
// everything it needs, so an early `return put()` still leaves a record under this number for
// other types to refer to, but without details.
void ElfDwarfReader::read_type_entry(DebugStore& store, std::size_t ui, std::size_t pos) {
    const Unit& u = units_[ui];
    const Entry& e = u.entries[pos];
    const std::uint16_t t = u.abbrev_of(e).tag;
    const auto number = static_cast<std::int32_t>(e.offset + 1000);
    std::string name = entry_name(u, e);
    // These types get their decimal offset as a name when they have none, so an unnamed structure
    // at offset 300 is called "300". Other unnamed types keep an empty name.
    const bool named_by_offset = t == tag::array_type || t == tag::enumeration_type || t == tag::structure_type ||
                                 t == tag::union_type || t == tag::subroutine_type || t == tag::typedef_;
    if (name.empty() && named_by_offset) name = std::to_string(e.offset);
    TypeSpec spec;
    std::int32_t kind = kind::untyped;
    auto put = [&] {
        // Drops whatever a case had collected before it gave up, so no half-filled structure or
        // array reaches the store.
        if (kind == kind::untyped) spec = TypeSpec{};
        if (!store.PUT_DEBUG_TYPE_EXTENDED(name, number, kind, {}, spec)) fail(elf_error::out_of_memory);
    };
    // Children: the entries one level deeper up to the next entry of this depth or less.
    auto children = [&](std::uint16_t child_tag) {
        std::vector<std::size_t> out;
        // Entries lie flat in file order with their depth. For a structure at depth 2 its members
        // are at depth 3, while the members of a structure nested in it are at depth 4 and are
        // passed over.
        for (std::size_t i = pos + 1; i < u.entries.size() && u.entries[i].depth > e.depth; ++i)
            if (u.entries[i].depth == e.depth + 1 && u.abbrev_of(u.entries[i]).tag == child_tag) out.push_back(i);
        return out;
    };
    auto has_any_child = [&] { return pos + 1 < u.entries.size() && u.entries[pos + 1].depth > e.depth; };
    const int small = host_.small_pointer_size();
    const int large = host_.large_pointer_size();

    switch (t) {
        case tag::base_type: {
            const auto enc = u.attribute(e, at::encoding);
            if (!enc) return;  // no encoding, no record
            const auto bs = u.attribute(e, at::byte_size);
            const std::int32_t s = bs ? static_cast<std::int32_t>(bs->number) : 0;
            // Selects by the DW_ATE encoding code, low byte only. Where the size matters it is
            // rounded up to the next kind: a signed integer of 3 bytes gets kind 6, as one of 4
            // bytes does, while spec.size stays 3. A missing byte size counts as 0 and takes the
            // smallest kind.
            switch (enc->number & 0xFF) {
                case 1: kind = 15; spec.size = u.address_size; break;
                case 2: kind = 150; spec.size = 1; break;
                case 4: kind = s <= 4 ? 10 : s <= 8 ? 11 : s <= 12 ? 12 : 13; spec.size = s; break;
                case 5: kind = s <= 1 ? 2 : s == 2 ? 4 : s <= 4 ? 6 : 8; spec.size = s; break;
                case 6: kind = 2; spec.size = 1; break;
                case 7: kind = s <= 1 ? 3 : s == 2 ? 5 : s <= 4 ? 7 : 9; spec.size = s; break;
                case 8: kind = 3; spec.size = 1; break;
                default: kind = kind::untyped; break;
            }
            return put();
        }
        case tag::pointer_type: {
            bool failed = false;
            const auto tv = u.attribute(e, at::type);
            // A pointer without a type reference, as C compilers write `void *`, takes the
            // fallback kind 32 below.
            if (!tv || !(is_reference_form(tv->form))) failed = true;
            std::int32_t size = u.address_size;
            if (const auto bs = u.attribute(e, at::byte_size)) {
                if (!accepted_size_form(bs->form) || bs->number == 0)
                    failed = true;
                else
                    size = static_cast<std::int32_t>(bs->number);
            }
            spec.size = size;
            // Large is tested first, so when both sizes are equal every usable pointer of that
            // size is a large one.
            if (!failed && size == large)
                kind = kind::large_pointer;
            else if (!failed && size == small)
                kind = kind::small_pointer;
            else
                kind = 32;
            if (kind != 32) spec.pointed_type = type_number_of(u, e);
            return put();
        }
        case tag::const_type:
        case tag::volatile_type:
        case tag::typedef_: {
            // A qualifier or typedef without a referenced type, such as plain `const void`, yields
            // 0 and is stored untyped.
            spec.pointed_type = type_number_of(u, e);
            kind = spec.pointed_type == 0 ? kind::untyped : t == tag::typedef_ ? kind::type_name : kind::qualifier;
            return put();
        }
        case tag::subroutine_type:
            kind = kind::procedure;
            spec.size = u.address_size;
            return put();
        case tag::enumeration_type: {
            const auto bs = u.attribute(e, at::byte_size);
            spec.size = bs && bs->number != 0 ? static_cast<std::int32_t>(bs->number) : 4;
            // Any child entry passes this test, whatever its tag; only a childless enumeration
            // gives the warning and an untyped record.
            if (!has_any_child()) {
                host_.status("Error - Enumeration type specifies no enumerators.");
                host_.status("Ignoring type and continuing to load");
                return put();
            }
            for (std::size_t c : children(tag::enumerator)) {
                const Entry& ce = u.entries[c];
                // Values run parallel to the attribute names of the entry's abbreviation, so index
                // i means the same attribute in both.
                auto vals = u.values_of(ce);
                for (std::size_t i = 0; i < vals.size(); ++i) {
                    if (u.abbrev_of(ce).names[i] == at::name && is_string_form(vals[i].form))
                        spec.names.emplace_back(vals[i].text().substr(0, 255));
                    else if (u.abbrev_of(ce).names[i] == at::const_value)
                        spec.enum_values.push_back(static_cast<std::uint32_t>(signed_number(vals[i])));
                }
            }
            kind = kind::enumeration;
            return put();
        }
        case tag::structure_type:
        case tag::union_type: {
            const bool is_struct = t == tag::structure_type;
            const auto bs = u.attribute(e, at::byte_size);
            // A declaration without a size, such as `struct S;`, ends here as an untyped record.
            if (!bs || !accepted_size_form(bs->form) || bs->number == 0) return put();
            spec.size = static_cast<std::int32_t>(bs->number);
            // Only structures must have members; a union with none is still stored as a union.
            if (is_struct && !has_any_child()) return put();
            auto members = children(tag::member);
            if (is_struct && members.empty()) return put();
            for (std::size_t m : members) {
                const Entry& me = u.entries[m];
                std::string mname = entry_name(u, me);
                const auto mt = u.attribute(me, at::type);
                // One member without a name or a usable type makes the whole type untyped, because
                // the kind is set only after the loop.
                if (mname.empty() || !mt || !is_reference_form(mt->form)) return put();
                spec.names.push_back(mname);
                spec.member_types.push_back(static_cast<std::uint32_t>(type_number_of(u, me)));
                // Members of a union all start at its beginning, so only structures record
                // locations. Each is kept as the bytes of its DWARF location expression, not as a
                // computed offset; a location in any other form makes the structure untyped.
                if (is_struct) {
                    const auto loc = u.attribute(me, at::data_member_location);
                    if (!loc || !is_block_form(loc->form)) return put();
                    auto b = loc->block();
                    spec.member_locations.emplace_back(b.begin(), b.end());
                }
            }
            kind = is_struct ? kind::structure : kind::union_type;
            return put();
        }
        case tag::array_type: {
            const auto tv = u.attribute(e, at::type);
            if (!tv) return put();
            // Element: follow arrays, typedefs and qualifiers down to the sized entry.
            std::optional<EntryRef> cur = resolve_reference(u, *tv);
            std::int32_t elem_size = 0;
            bool ok = false;
            // The limit ends the walk when damaged references form a ring.
            for (int guard = 0; cur && guard < 256; ++guard) {
                const Unit& cu = *cur->unit;
                const Entry& ce = cur->entry();
                const std::uint16_t ct = cu.abbrev_of(ce).tag;
                const auto cbs = cu.attribute(ce, at::byte_size);
                if (ct == tag::array_type || ct == tag::typedef_ || ct == tag::const_type ||
                    ct == tag::volatile_type) {
                    const auto next = cu.attribute(ce, at::type);
                    // A missing or unresolvable type empties `cur`, which ends the loop with `ok`
                    // false and leaves the array untyped.
                    cur = next ? resolve_reference(cu, *next) : std::nullopt;
                    continue;
                }
                // A base type is accepted even without a byte size, with element size 0;
                // structures and unions need a size that is not zero.
                if (ct == tag::base_type) {
                    elem_size = cbs ? static_cast<std::int32_t>(cbs->number) : 0;
                    ok = true;
                } else if (ct == tag::structure_type || ct == tag::union_type) {
                    ok = cbs && accepted_size_form(cbs->form) && cbs->number != 0;
                    if (ok) elem_size = static_cast<std::int32_t>(cbs->number);
                } else if (ct == tag::enumeration_type) {
                    elem_size = cbs && cbs->number != 0 ? static_cast<std::int32_t>(cbs->number) : 4;
                    ok = true;
                } else if (ct == tag::pointer_type) {
                    if (!cbs) {
                        elem_size = cu.address_size;
                        ok = true;
                    } else {
                        ok = accepted_size_form(cbs->form) && cbs->number != 0;
                        if (ok) elem_size = static_cast<std::int32_t>(cbs->number);
                    }
                }
                // Names the entry the walk ended on, so an array of a typedef refers to the type
                // behind the typedef.
                if (ok) spec.element_type = static_cast<std::int32_t>(ce.offset + 1000);
                break;
            }
            if (!ok) return put();
            // Dimensions of this array and of the arrays it is an array of.
            const Unit* au = &u;
            std::size_t apos = pos;
            for (int guard = 0; guard < 256; ++guard) {
                const Entry& ae = au->entries[apos];
                std::vector<std::size_t> subs;
                for (std::size_t i = apos + 1; i < au->entries.size() && au->entries[i].depth > ae.depth; ++i)
                    if (au->entries[i].depth == ae.depth + 1 && au->abbrev_of(au->entries[i]).tag == tag::subrange_type)
                        subs.push_back(i);
                // Only the outermost array must have children; an inner one without them adds no
                // dimensions.
                if (apos == pos && !(apos + 1 < au->entries.size() && au->entries[apos + 1].depth > ae.depth))
                    return put();  // no children
                std::size_t dims_before = spec.member_types.size();
                for (std::size_t si : subs) {
                    const Entry& se = au->entries[si];
                    auto vals = au->values_of(se);
                    for (std::size_t i = 0; i < vals.size(); ++i) {
                        const std::uint16_t an = au->abbrev_of(se).names[i];
                        // Each upper bound or count makes one dimension. Other attributes, the
                        // lower bound among them, are ignored, so indexes are taken to start at 0.
                        if (an != at::upper_bound && an != at::count) continue;
                        const Value& v = vals[i];
                        if (is_constant_form(v.form)) {
                            std::int64_t n = signed_number(v);
                            // An upper bound of 9 means 10 elements, and a count of 10 is stored
                            // as it is. member_types, dynamic_bounds and names grow together, so
                            // one index describes one dimension in all three.
                            spec.member_types.push_back(
                                static_cast<std::uint32_t>(an == at::upper_bound ? n + 1 : n));
                            spec.dynamic_bounds.push_back(false);
                            spec.names.emplace_back();
                        } else if (is_reference_form(v.form)) {
                            // The size depends on another entry, usually a variable. Its name goes
                            // into names, and the number stored here is the same correction the
                            // constant case adds at once: 1 for an upper bound, 0 for a count.
                            spec.member_types.push_back(an == at::upper_bound ? 1 : 0);
                            spec.dynamic_bounds.push_back(true);
                            auto r = resolve_reference(*au, v);
                            std::string bound_name = r ? entry_name(*r->unit, r->entry()) : std::string{};
                            if (bound_name.empty()) {
                                std::uint32_t off = v.form == form::ref_addr ? v.number : v.number + au->unit_offset;
                                // A bound without a name is identified by its entry offset in
                                // decimal.
                                bound_name = std::to_string(r ? r->entry().offset : off);
                            }
                            spec.names.push_back(bound_name);
                        } else {
                            return put();
                        }
                    }
                }
                // An outermost array without any bound, such as `int a[]`, stays untyped.
                if (apos == pos && spec.member_types.size() == dims_before) return put();
                // An array of arrays continues with the inner array's dimensions.
                const auto next = au->attribute(ae, at::type);
                auto r = next ? resolve_reference(*au, *next) : std::nullopt;
                if (!r || r->unit->abbrev_of(r->entry()).tag != tag::array_type) break;
                // Unit and position change together, since the inner array may stand in another
                // unit and positions count within one unit.
                au = r->unit;
                apos = r->pos;
            }
            // The size of one element, not of the whole array. For `int a[2][3]` with 4-byte int,
            // size is 4 and member_types holds 2 and 3, outermost dimension first.
            spec.size = elem_size;
            kind = kind::array;
            return put();
        }
        // Entries with other tags store no record at all.
        default: return;
    }
}

}  // namespace varnok::debuginfo
