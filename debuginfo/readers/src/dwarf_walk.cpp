// The entry walk (functions, variables, unit ranges) and the load-time locations.
#include <algorithm>
#include <string>

#include "debuginfo/byte_cursor.h"
#include "debuginfo/dwarf_stack.h"
#include "debuginfo/readers/elf_reader.h"
#include "debuginfo/store.h"

namespace varnok::debuginfo {

using namespace dwarf;

namespace {

// The most location or frame-base entries one variable gets.
constexpr std::size_t kMaxTable = 1001;

bool is_type_tag(std::uint16_t t) {
    switch (t) {
        case tag::array_type:
        case tag::enumeration_type:
        case tag::pointer_type:
        case tag::structure_type:
        case tag::subroutine_type:
        case tag::typedef_:
        case tag::union_type:
        case tag::base_type:
        case tag::const_type:
        case tag::volatile_type: return true;
        default: return false;
    }
}

std::uint32_t number_of(const Unit& u, const Entry& e, std::uint16_t name) {
    const auto v = u.attribute(e, name);
    return v ? v->number : 0;
}

bool overlaps(std::uint32_t a_lo, std::uint32_t a_hi, std::uint32_t b_lo, std::uint32_t b_hi) {
    return a_lo <= b_hi && b_lo <= a_hi;
}

}  // namespace

// Goes over the units twice: walk_entry stores functions and variables first, then the type
// entries are read. The first pass needs the entries as read_units left them; in the second,
// reread_entries brings back what was given up. An error in the first pass ends the work before
// the sort.
void ElfDwarfReader::read_dies(DebugStore& store) {
    // A unit's bytes leave resident memory once a pass is through with it (a later
    // reference into it reads them in again). When every reference stays inside its unit,
    // the unit's entries go too, and the type pass reads them again unit by unit: the
    // entries of a large file are never all held beside what the store gets from them.
    // The strings and location lists a unit uses lie mostly together too, so those sections
    // go as a whole, and the few shared pages come back when the next unit reads them.
    auto done_with_unit = [&](Unit& u) {
        if (u.sections) done_with(u.sections->info.subspan(u.unit_offset, std::size_t(u.length) + 4));
        done_with(debug_str_);
        done_with(debug_loc_);
        // The swap with an empty vector frees the memory, which clear would keep as capacity. With
        // references between units the entries stay, since a target may have to be found in a unit
        // other than the current one.
        if (!cross_unit_references_) std::vector<Entry>().swap(u.entries);
    };
    for (std::size_t ui = 0; ui < units_.size() && !error_; ++ui) {
        std::size_t pos = 0;
        while (pos < units_[ui].entries.size() && !error_) walk_entry(store, ui, pos);
        done_with_unit(units_[ui]);
    }
    if (error_) return;
    // Every symbol and address entry is in: they are sorted now, before the types come,
    // so the sort's scratch never lies beside the whole store (the loader's build_trees then
    // finds them sorted).
    store.give_back_growth_room();
    store.build_trees();
    for (std::size_t ui = 0; ui < units_.size(); ++ui) {
        if (!reread_entries(units_[ui])) break;
        for (std::size_t pos = 0; pos < units_[ui].entries.size(); ++pos)
            if (is_type_tag(units_[ui].abbrev_of(units_[ui].entries[pos]).tag)) read_type_entry(store, ui, pos);
        done_with_unit(units_[ui]);
    }
    locations_.clear();
    frame_bases_.clear();
}

// Handles one entry and moves pos to the next one to look at, which every path must do or the loop
// in read_dies would not end. Adding 1 goes down into the children, so the variables of functions
// and blocks are met; after_children steps over them, as for types.
void ElfDwarfReader::walk_entry(DebugStore& store, std::size_t ui, std::size_t& pos) {
    Unit& u = units_[ui];
    const Entry& e = u.entries[pos];
    switch (u.abbrev_of(e).tag) {
        case tag::compile_unit: {
            u.low = number_of(u, e, at::low_pc);
            std::uint32_t high = number_of(u, e, at::high_pc);
            // high_pc is the address past the last byte, while ranges here include their end. low
            // and high must be set before read_unit_ranges and before the unit's other entries,
            // whose scopes fall back on them.
            if (high != 0) u.high = high - 1;
            read_unit_ranges(u, e);
            ++pos;
            return;
        }
        case tag::subprogram:
        case tag::inlined_subroutine: {
            // A declaration or an inlined copy without a start of its own has no code to name;
            // stored at address 0 it would answer for the function's label.
            if (!u.attribute(e, at::low_pc)) {
                ++pos;
                return;
            }
            SymbolSpec s;
            s.name = name_of(u, e);
            s.attribute = 4;
            s.type_number = 88;
            s.address = static_cast<std::int32_t>(number_of(u, e, at::low_pc));
            scope_of(ui, pos, s.scope_start, s.scope_end);
            // scope_of gives the whole span of the unit. With ranges 0x1000 to 0x10FF and 0x8000
            // to 0x80FF, a function at 0x8010 gets the second range instead.
            if (e.depth == 1) {
                // The unit's range that holds the function (its code may be in another
                // section than the rest of the unit's).
                for (const auto& [lo, hi] : u.ranges)
                    if (static_cast<std::uint32_t>(s.address) >= lo && static_cast<std::uint32_t>(s.address) <= hi) {
                        s.scope_start = lo;
                        s.scope_end = hi;
                    }
            }
            // Taken before s is moved from. The address is entered only after the store has
            // accepted the symbol.
            const auto address = static_cast<std::uint32_t>(s.address);
            // A symbol the store cannot take is reported, not dropped silently.
            if (!store.PUT_DEBUG_SYMBOL(std::move(s)) || !store.PUT_DEBUG_ADDRESS(address))
                fail(elf_error::out_of_memory);
            ++pos;
            return;
        }
        case tag::formal_parameter:
        case tag::constant:
        case tag::variable:
            store_variable(store, ui, pos);
            pos = u.after_children(pos);
            return;
        case tag::lexical_block:
        case tag::label: ++pos; return;
        default: pos = u.after_children(pos); return;
    }
}

std::optional<ElfDwarfReader::EntryRef> ElfDwarfReader::origin_of(const Unit& u, const Entry& e) const {
    const auto o = u.attribute(e, at::abstract_origin);
    return o ? resolve_reference(u, *o) : std::nullopt;
}

// Prefers the entry's own name and else takes that of its abstract origin, as for an inlined copy.
// One step is followed, not a chain. The origin is read through its own unit, whose abbreviation
// table may differ. Without either name the result is empty.
std::string ElfDwarfReader::name_of(const Unit& u, const Entry& e) const {
    if (const auto n = u.attribute(e, at::name); n && is_string_form(n->form))
        return std::string(n->text().substr(0, 255));
    if (auto o = origin_of(u, e)) {
        const Unit& ou = *o->unit;
        if (const auto n = ou.attribute(o->entry(), at::name); n && is_string_form(n->form))
            return std::string(n->text().substr(0, 255));
    }
    return {};
}

// Gives an inclusive range: the unit's at depth 1, the parent's for deeper entries, and the next
// wider one, up to the image, when that is 0 to 0. A parent with low_pc 0x1000 and high_pc 0x1040
// gives 0x1000 to 0x103F. A parent with neither, such as a block that has just a list of ranges,
// leaves the unit's span.
void ElfDwarfReader::scope_of(std::size_t ui, std::size_t pos, std::uint32_t& start, std::uint32_t& end) const {
    const Unit& u = units_[ui];
    const Entry& e = u.entries[pos];
    start = end = 0;
    if (e.depth == 1) {
        start = u.low;
        end = u.high;
    } else if (e.depth >= 2 && e.parent >= 0) {
        const Entry& p = u.entries[static_cast<std::size_t>(e.parent)];
        start = number_of(u, p, at::low_pc);
        std::uint32_t high = number_of(u, p, at::high_pc);
        end = high != 0 ? high - 1 : 0;
        if (start == 0 && end == 0) {
            start = u.low;
            end = u.high;
        }
    }
    if (start == 0 && end == 0) {
        start = image_low_;
        end = image_high_;
    }
    // start_scope counts from the start of the scope, so it moves the start and leaves the end:
    // 0x10 in a scope from 0x1000 begins at 0x1010.
    if (const auto ss = u.attribute(e, at::start_scope)) start += ss->number;
}

// Collects the unit's code ranges from low and high, from the list named by the ranges attribute
// and from the address-range table, then sorts and joins them. The sources may repeat each other;
// the join takes care of that. Both ends of a stored range belong to it.
void ElfDwarfReader::read_unit_ranges(Unit& u, const Entry& e) const {
    using Range = std::pair<std::uint32_t, std::uint32_t>;
    std::vector<Range> ranges;
    if (u.high != 0 && u.high >= u.low) ranges.emplace_back(u.low, u.high);
    const std::size_t as = u.address_size;
    const std::uint32_t all_ones = as >= 4 ? 0xFFFFFFFFu : ((1u << (8 * as)) - 1);
    if (const auto list = u.attribute(e, at::ranges); list && (as == 2 || as == 4)) {
        // Pairs of begin and end (past the last byte) from the unit's base address; an
        // all-ones begin names a new base; two zeros end the list.
        ByteCursor c(debug_ranges_, std::min<std::size_t>(list->number, debug_ranges_.size()));
        std::uint32_t base = u.low;
        while (!c.at_end() && ranges.size() < kMaxTable) {
            const std::uint32_t begin = c.be(as);
            const std::uint32_t end = c.be(as);
            if (c.overrun() || (begin == 0 && end == 0)) break;
            if (begin == all_ones) {
                base = end;
                continue;
            }
            // An empty pair is left out, as its last byte would lie before its first. From base
            // 0x1000 the pair 0x20, 0x40 gives 0x1020 to 0x103F.
            if (end > begin) ranges.emplace_back(base + begin, base + end - 1);
        }
    }
    // The address-range table: sets of (address, length) pairs, each set naming its unit.
    ByteCursor c(debug_aranges_, 0);
    while (!c.at_end() && ranges.size() < kMaxTable) {
        const std::size_t set = c.pos();
        const std::uint32_t length = c.be32();
        if (c.overrun() || length == 0 || length == 0xFFFFFFFFu) break;
        const std::size_t next = set + 4 + length;
        c.be16();  // version
        const std::uint32_t info_offset = c.be32();
        const std::size_t size = c.be(1);
        const std::size_t segment = c.be(1);
        if (c.overrun() || next > debug_aranges_.size()) break;
        if (info_offset == u.unit_offset && (size == 2 || size == 4) && segment == 0) {
            // The pairs start at a multiple of twice the address size from the set's start.
            const std::size_t tuple = 2 * size;
            // The header takes 12 bytes. With 4-byte addresses a pair takes 8, so the first one
            // starts at 16; with 2-byte addresses a pair takes 4 and the first starts at 12, with
            // nothing skipped.
            c.seek(set + ((c.pos() - set + tuple - 1) / tuple) * tuple);
            while (c.pos() + tuple <= next && ranges.size() < kMaxTable) {
                const std::uint32_t address = c.be(size);
                const std::uint32_t bytes = c.be(size);
                if (c.overrun() || (address == 0 && bytes == 0)) break;
                if (bytes != 0) ranges.emplace_back(address, address + bytes - 1);
            }
        }
        c.seek(next);
    }
    std::sort(ranges.begin(), ranges.end());
    u.ranges.clear();
    for (const Range& r : ranges) {
        // Sorted starts allow comparing with the last range alone. 0x1000 to 0x10FF and 0x1100 to
        // 0x11FF become 0x1000 to 0x11FF. At 0xFFFFFFFF the + 1 wraps to 0, so a range that ends
        // there is not extended.
        if (!u.ranges.empty() && r.first <= u.ranges.back().second + 1 && u.ranges.back().second != 0xFFFFFFFFu) {
            u.ranges.back().second = std::max(u.ranges.back().second, r.second);
            continue;
        }
        u.ranges.push_back(r);
    }
}

// Gives the ranges a variable is known in: the whole image if it is external at unit level, the
// unit's ranges if it is not, and scope_of's single range in the other cases. The result is never
// empty, so store_variable looks at the location at least once.
std::vector<std::pair<std::uint32_t, std::uint32_t>> ElfDwarfReader::scopes_of(std::size_t ui, std::size_t pos) const {
    const Unit& u = units_[ui];
    const Entry& e = u.entries[pos];
    std::vector<std::pair<std::uint32_t, std::uint32_t>> scopes;
    if (e.depth == 1) {
        const auto ext = u.attribute(e, at::external);
        if (ext && (ext->number & 0xFF) != 0) {
            // Named from anywhere in the program.
            scopes.emplace_back(image_low_, image_high_);
        } else if (!u.ranges.empty()) {
            scopes = u.ranges;
        }
    }
    if (scopes.empty()) {
        std::uint32_t start = 0, end = 0;
        scope_of(ui, pos, start, end);
        scopes.emplace_back(start, end);
    } else if (const auto ss = u.attribute(e, at::start_scope)) {
        // scope_of has already added start_scope, so it is added here just for the other two
        // cases, and to the first range alone.
        scopes.front().first += ss->number;
    }
    return scopes;
}

// Turns one variable, parameter or constant into symbols. frame_base fills frame_bases_, then
// classify or read_location_list fills locations_, and each location becomes one symbol. A
// variable in a unit with two ranges, or with a list of several locations, can so get several
// symbols of one name and type.
void ElfDwarfReader::store_variable(DebugStore& store, std::size_t ui, std::size_t pos) {
    const Unit& u = units_[ui];
    const Entry& e = u.entries[pos];
    std::string name = name_of(u, e);
    // A nameless variable is named by its entry offset in decimal: 0x2F becomes 47.
    if (name.empty()) name = std::to_string(e.offset);
    const auto ext = u.attribute(e, at::external);
    std::uint8_t fixed_attr;
    if (e.depth == 1)
        fixed_attr = (ext && (ext->number & 0xFF) != 1) ? 1 : 8;
    else
        fixed_attr = (ext && (ext->number & 0xFF) != 0) ? 8 : 1;
    frame_bases_.clear();
    if (e.depth >= 2) {
        frame_base(ui, pos);
        if (error_) return;
    }
    const auto loc = u.attribute(e, at::location);
    if (!loc) return;
    locations_.clear();
    if (!is_block_form(loc->form) && !is_constant_form(loc->form) && !is_reference_form(loc->form))
        return;  // not a location in DWARF 2
    for (const auto& [start, end] : scopes_of(ui, pos)) {
        if (is_block_form(loc->form)) {
            classify(loc->block(), u, start, end, false, locations_);
        } else {
            // A constant or reference form is an offset into .debug_loc, not a location itself.
            read_location_list(u, loc->number, start, end, false, locations_);
            if (error_) return;
        }
    }
    std::int32_t type = type_number_of(u, e);
    if (type == 0)
        if (auto o = origin_of(u, e)) type = type_number_of(*o->unit, o->entry());
    for (auto& l : locations_) {
        SymbolSpec s;
        s.type_number = type;
        s.name = name;
        s.scope_start = l.low;
        s.scope_end = l.high;
        switch (l.kind) {
            case 2:
                s.attribute = 2;
                s.address = l.reg;
                break;
            case 99:
            case 98: {
                // Such a location needs run-time values, so the expression itself is stored, cut
                // to kMaxMoreLength bytes; for kind 98 the frame-base expression goes along.
                s.attribute = static_cast<std::uint8_t>(l.kind);
                DebugMoreRecord more;
                more.address_size = u.address_size;
                more.more_bytes.assign(l.expression.begin(),
                                       l.expression.begin() +
                                           static_cast<std::ptrdiff_t>(std::min(l.expression.size(), kMaxMoreLength)));
                s.more = std::move(more);
                if (l.kind == 98) s.extra_info.push_back(SymbolExtraInfo{0, l.frame_base});
                break;
            }
            default:
                s.attribute = fixed_attr;
                s.address = l.address;
                break;
        }
        const auto address = static_cast<std::uint32_t>(s.address);
        if (!store.PUT_DEBUG_SYMBOL(std::move(s)) || !store.PUT_DEBUG_ADDRESS(address)) {
            fail(elf_error::out_of_memory);
            return;
        }
    }
}

// Runs one expression on a stack machine and appends what it finds to out. Kind 100 is an address
// settled now, 2 a register, 99 an expression that needs registers or memory, 98 one relative to a
// frame base. The first operation the machine does not complete decides; a malformed expression
// becomes address 0. Reads frame_bases_, so that must be filled before.
void ElfDwarfReader::classify(std::span<const std::uint8_t> expr, const Unit& unit, std::uint32_t low,
                              std::uint32_t high, bool list_entry, std::vector<DwarfLocation>& out) const {
    auto add = [&](DwarfLocation l) {
        if (out.size() >= kMaxTable) return;
        l.low = low;
        l.high = high;
        out.push_back(std::move(l));
    };
    auto fixed = [&](std::int32_t address) {
        DwarfLocation l;
        l.kind = 100;
        l.address = address;
        add(std::move(l));
    };
    dwarf_stack::Machine m;
    ByteCursor c(expr);
    std::size_t steps = 0;
    while (!c.at_end()) {
        // Bounds the loop for an expression whose jumps lead backwards.
        if (++steps > dwarf_stack::kMaxSteps) return fixed(0);
        const std::uint8_t op = c.u8();
        auto r = m.step(op, c, unit.address_size);
        if (r == dwarf_stack::Step::done) continue;
        if (r == dwarf_stack::Step::malformed) return fixed(0);
        if ((op >= 0x50 && op <= 0x6F) || op == 0x90) {
            DwarfLocation l;
            l.kind = 2;
            l.reg = op == 0x90 ? static_cast<std::int32_t>(c.uleb()) : op - 0x50;
            l.expression.assign(expr.begin(), expr.end());
            return add(std::move(l));
        }
        if ((op >= 0x70 && op <= 0x8F) || op == 0x92 || op == 0x06 || op == 0x94) {
            DwarfLocation l;
            l.kind = 99;
            // The whole expression is kept, not just the rest from this operation on, because the
            // results of the earlier steps live in m and are lost.
            l.expression.assign(expr.begin(), expr.end());
            return add(std::move(l));
        }
        if (op == 0x91) {
            if (list_entry && frame_bases_.size() == 1) {
                DwarfLocation l;
                l.kind = 98;
                l.expression.assign(expr.begin(), expr.end());
                l.frame_base = frame_bases_.front().expression;
                return add(std::move(l));
            }
            // Adds one location for each frame base that holds within the range, cut to the common
            // part. For a variable valid from 0x1000 to 0x10FF and frame bases for 0x1000 to
            // 0x100F and 0x1010 to 0x10FF, two are added.
            bool any = false;
            for (const auto& fb : frame_bases_) {
                if (!overlaps(fb.low, fb.high, low, high) || out.size() >= kMaxTable) continue;
                DwarfLocation l;
                l.kind = 98;
                l.low = std::max(fb.low, low);
                l.high = std::min(fb.high, high);
                l.expression.assign(expr.begin(), expr.end());
                l.frame_base = fb.expression;
                out.push_back(std::move(l));
                any = true;
            }
            if (!any) fixed(0);
            return;
        }
        if (op == 0x95) return fixed(list_entry ? 0 : m.top_or_zero());
        return fixed(0);  // piece, xderef, user and unknown operations
    }
    fixed(m.top_or_zero());
}

// Reads entries of begin, end, length and expression until two zeros or the section's end, and
// keeps the part of each that lies within start to end. A frame-base list stores the expressions
// as they are; it must not go through classify, which reads the frame_bases_ being filled here.
void ElfDwarfReader::read_location_list(const Unit& unit, std::uint32_t offset, std::uint32_t start,
                                        std::uint32_t end, bool frame_base_list,
                                        std::vector<DwarfLocation>& out) const {
    const std::size_t as = unit.address_size;
    const std::uint32_t all_ones = as >= 4 ? 0xFFFFFFFFu : ((1u << (8 * as)) - 1);
    const std::size_t before = out.size();
    ByteCursor c(debug_loc_, std::min<std::size_t>(offset, debug_loc_.size()));
    while (c.pos() < debug_loc_.size()) {
        const std::uint32_t begin = c.be(as);
        const std::uint32_t stop = c.be(as);
        if (c.overrun()) break;
        if (begin == 0 && stop == 0) break;
        const std::uint16_t len = c.be16();
        auto expr = c.bytes(len);
        if (c.overrun()) break;  // a list cut short by the section end ends there
        std::uint32_t base = 0;
        if (unit.low != 0 || unit.high != 0)
            base = stop == all_ones ? 0 : unit.low;
        else if (producer_kind_ == 2 && stop != 0xFFFFFFFF)
            base = section_base_address(start);
        const std::uint32_t lo = base + begin;
        // With unit.low 0x1000 the entry 0x10, 0x20 covers 0x1010 to 0x101F, as stop is the first
        // address outside.
        const std::uint32_t hi = base + stop - 1;
        if (!overlaps(lo, hi, start, end)) continue;
        const std::uint32_t clip_lo = std::max(lo, start), clip_hi = std::min(hi, end);
        if (frame_base_list) {
            if (out.size() >= kMaxTable) break;
            DwarfLocation l;
            l.low = clip_lo;
            l.high = clip_hi;
            l.expression.assign(expr.begin(), expr.end());
            out.push_back(std::move(l));
        } else {
            classify(expr, unit, clip_lo, clip_hi, true, out);
        }
    }
    // If no entry fits the range, a variable still gets a location, with its address left at the
    // default, so its name is stored. A frame-base list may stay empty.
    if (!frame_base_list && out.size() == before) {
        DwarfLocation l;
        l.kind = 100;
        l.low = start;
        l.high = end;
        out.push_back(std::move(l));
    }
}

// Climbs the parents from the variable past blocks to the nearest function entry and fills
// frame_bases_ from its frame_base attribute. A single expression gives one record over the
// function's range, a list one for each entry that overlaps it. Without a function or the
// attribute the list stays empty, and classify then gives address 0 for a frame-relative variable.
void ElfDwarfReader::frame_base(std::size_t ui, std::size_t pos) {
    const Unit& u = units_[ui];
    frame_bases_.clear();
    std::int32_t p = u.entries[pos].parent;
    while (p >= 0) {
        const Entry& pe = u.entries[static_cast<std::size_t>(p)];
        const std::uint16_t t = u.abbrev_of(pe).tag;
        if (t == tag::subprogram || t == tag::inlined_subroutine) break;
        p = pe.parent;
    }
    if (p < 0) return;  // no enclosing function: no frame base
    const Entry& fe = u.entries[static_cast<std::size_t>(p)];
    const std::uint32_t low = number_of(u, fe, at::low_pc);
    const std::uint32_t high_pc = number_of(u, fe, at::high_pc);
    const std::uint32_t high = high_pc != 0 ? high_pc - 1 : 0;
    const auto fb = u.attribute(fe, at::frame_base);
    if (!fb) return;
    if (is_block_form(fb->form)) {
        DwarfLocation l;
        l.low = low;
        l.high = high;
        auto b = fb->block();
        l.expression.assign(b.begin(), b.end());
        frame_bases_.push_back(std::move(l));
    } else if (is_constant_form(fb->form) || is_reference_form(fb->form)) {
        read_location_list(u, fb->number, low, high, true, frame_bases_);
    }
}

}  // namespace varnok::debuginfo
