/*
 * Turns a symbol expression such as "*p", "&x" or "s.a->b[2]" into an address or register number
 * and a resolved type, using debug records and the target's memory and registers. lookup_symbol
 * counts the prefix operators, finds the leading symbol, works out where it lives and walks the
 * rest. With DWARF numbering, eval_symbol_expression handles brackets and member_step handles "."
 * and "->"; other formats read members from a raw description through a cursor. The steps share
 * one EvaluationState whose value, type_number, more and cursor belong together, so nested lookups
 * use a Saver to put it back.
 */
#include "debuginfo/symbol_lookup.h"

#include <vector>

#include "debuginfo/dwarf_eval.h"
#include "debuginfo/register_map.h"
#include "debuginfo/target_access.h"
#include "platform/text.h"

namespace varnok::debuginfo {

using text::hex;

namespace {

bool is_pointer_kind(std::int32_t k) { return k == kind::small_pointer || k == kind::large_pointer; }

// Bytes of a built-in type; 0 when it has no fixed size here.
int builtin_size(std::int32_t t) {
    // The code that reads dynamic array bounds accepts just 1, 2 and 4 from here, so both 0 and 8
    // end in failure there.
    switch (t) {
        case 2: case 3: case 19: return 1;
        case 4: case 5: case 21: case 22: case 23: case 24: return 2;
        case 6: case 7: case 16: case 17: case 18: case 20: case 10: return 4;
        case 8: case 9: case 11: case 12: case 13: return 8;
        default: return 0;
    }
}

// Parses "[d][d]..." from the start of `s`; false on anything else.
bool parse_indices(std::string_view s, std::vector<std::uint32_t>& out) {
    // Cleared first, so an empty `s` succeeds with no indices. "[2][10]" gives 2 and 10; on
    // failure `out` may still hold the indices read before the bad one.
    out.clear();
    while (!s.empty()) {
        if (s.front() != '[') return false;
        auto close = s.find(']');
        // `close == 1` is the empty pair "[]", which has no index to give.
        if (close == std::string_view::npos || close == 1) return false;
        std::uint64_t v = 0;
        for (char c : s.substr(1, close - 1)) {
            if (c < '0' || c > '9') return false;
            v = v * 10 + static_cast<std::uint64_t>(c - '0');
            // Tested after each digit, so `v` stays within 32 bits before the next multiplication
            // and the 64-bit sum cannot overflow. 4294967295 passes, 4294967296 does not.
            if (v > 0xFFFFFFFFu) return false;
        }
        out.push_back(static_cast<std::uint32_t>(v));
        s.remove_prefix(close + 1);
    }
    return true;
}

// The position found here also indexes the record's member_types and member_locations. With
// duplicate names the first one wins; -1 means no match.
std::int32_t member_index(const DebugMoreRecord& m, std::string_view name) {
    for (std::size_t i = 0; i < m.names.size(); ++i)
        if (m.names[i] == name) return static_cast<std::int32_t>(i);
    return -1;
}

}  // namespace

// ---- location expressions ----------------------------------------------------------

std::optional<std::uint32_t> BasicLocationEvaluator::evaluate(std::span<const std::uint8_t> expression,
                                                              std::uint8_t address_size,
                                                              std::optional<std::uint32_t> pushed,
                                                              std::optional<std::uint32_t> frame_base) {
    // A pushed value travels with a flag, so a pushed 0 differs from nothing pushed. The frame
    // base has no such flag: an absent one goes in as 0.
    const DwarfEvalResult r = eval_dwarf_location_checked(
        expression, address_size, static_cast<std::int32_t>(pushed.value_or(0)), pushed.has_value(),
        static_cast<std::int32_t>(frame_base.value_or(0)), registers_, target_);
    if (!r.valid) return std::nullopt;
    return static_cast<std::uint32_t>(r.value);
}

// ---- state helpers ---------------------------------------------------------------------

class SymbolLookup::Saver {
public:
    // Copies the whole state on entry and writes it back when the scope ends, early returns
    // included. Whatever a caller wants to keep must be copied out of `l.state` before that.
    explicit Saver(SymbolLookup& l) : l_(l), saved_(l.state) {}
    ~Saver() { l_.state = saved_; }
    Saver(const Saver&) = delete;
    Saver& operator=(const Saver&) = delete;

private:
    SymbolLookup& l_;
    EvaluationState saved_;
};

// Replaces a type number above 255 by the kind of its record, repeating until the number is 255 or
// less. A number already in that range succeeds at once and leaves type_record, more and cursor as
// they were, so callers that need a fresh record clear it first.
bool SymbolLookup::resolve_debug_type() {
    const LoadFileType ft = file_type();
    for (std::size_t guard = 0; state.type_number > 255; ++guard) {
        const DebugTypeRecord* t = ctx_.store.find_type(state.type_number);
        // A chain longer than the number of records must have visited one twice, so the guard ends
        // circular types with the same error as a missing record.
        if (!t || guard > ctx_.store.types().size()) {
            if (ctx_.status) ctx_.status("ERROR - Missing type " + hex(static_cast<std::uint32_t>(state.type_number) & 0xFFFF, 4));
            return false;
        }
        trace("  Extended type for type " + hex(static_cast<std::uint32_t>(state.type_number) & 0xFFFF, 4) + " is " +
              std::to_string(t->kind));
        trace_type_description(t->more);
        state.type_record = t;
        state.more = &t->more;
        // The cursor is an offset into the description `more` points to; keeping the old one would
        // start the next read in the middle of the new description.
        state.cursor = 0;
        state.type_number = t->kind;
        // In ELF files names and qualifiers are looked through to the type behind them. If type
        // 300 is a qualifier with pointed_type 4, type_number becomes 4 and the loop stops, while
        // type_record still refers to record 300.
        if (ft == LoadFileType::elf && (t->kind == kind::type_name || t->kind == kind::qualifier))
            state.type_number = t->more.pointed_type;
    }
    return true;
}

// "More: " and the raw description, 16 bytes to a line, each byte after a blank.
void SymbolLookup::trace_type_description(const DebugMoreRecord& more) const {
    if (!ctx_.trace) return;
    trace("More: ");
    const auto& b = more.more_bytes.view();
    for (std::size_t i = 0; i < b.size(); i += 16) {
        std::string row;
        for (std::size_t k = i; k < b.size() && k < i + 16; ++k) row += " " + hex(b[k], 2);
        trace(row);
    }
}

// Resolves `number` without disturbing the lookup in progress. It yields the last record of the
// chain, and fails for a number of 255 or less, as no record is visited for it.
bool SymbolLookup::find_debug_type(std::int32_t number, const DebugTypeRecord*& record) {
    Saver keep(*this);
    state.type_number = number;
    // Without this a built-in number would return the record left by the previous lookup.
    state.type_record = nullptr;
    if (!resolve_debug_type()) return false;
    record = state.type_record;
    return record != nullptr;
}

// Reads one length byte and that many characters at the cursor: 03 61 62 63 gives "abc" and moves
// the cursor by 4. On failure neither the cursor nor `out` changes.
bool SymbolLookup::debug_more_read_string(std::string& out) {
    if (!state.more) return false;
    const auto& b = state.more->more_bytes.view();
    if (state.cursor >= b.size()) return false;
    std::uint8_t n = b[state.cursor];
    if (n >= 0x80) {
        trace("ERROR - Invalid MORE string");
        return false;
    }
    if (state.cursor + 1u + n > b.size()) return false;
    out.assign(reinterpret_cast<const char*>(b.data()) + state.cursor + 1, n);
    state.cursor = static_cast<std::uint16_t>(state.cursor + 1 + n);
    return true;
}

// A first byte below 0x80 is the number itself; otherwise its low seven bits count the bytes that
// follow, highest first. 82 01 2C gives 300 and moves the cursor by 3, and a lone 80 gives 0. On
// failure the cursor and `out` stay as they were.
bool SymbolLookup::debug_more_read_number(std::uint32_t& out) {
    if (!state.more) return false;
    const auto& b = state.more->more_bytes.view();
    if (state.cursor >= b.size()) return false;
    std::uint8_t first = b[state.cursor];
    if (first < 0x80) {
        out = first;
        ++state.cursor;
        return true;
    }
    std::size_t n = first - 0x80u;
    // Up to 8 bytes are accepted, but the shifts below keep just the low 32 bits of a longer
    // number.
    if (n > 8 || state.cursor + 1 + n > b.size()) return false;
    out = 0;
    for (std::size_t i = 0; i < n; ++i) out = (out << 8) | b[state.cursor + 1 + i];
    state.cursor = static_cast<std::uint16_t>(state.cursor + 1 + n);
    return true;
}

// Fetches the pointer stored at `address`, which for classes 2 and 10 is a register number
// instead. `location_class` is changed through the reference, so passing state.location_class
// updates the shared state too.
std::uint32_t SymbolLookup::read_pointer_value(bool large, std::uint8_t& location_class, std::uint32_t address) {
    const int size = large ? ctx_.registers.large_pointer_size() : ctx_.registers.small_pointer_size();
    if (location_class == 2 || location_class == 10) {
        // The value fetched from the register is a memory address, so a further dereference must
        // read memory and not take it for a register number.
        location_class = 0;
        return ctx_.target ? ctx_.registers.read_debug_register(address, file_type(), *ctx_.target) : 0;
    }
    // With no target or an unsupported pointer size the result is 0, the same as a null pointer
    // read from memory.
    if (!ctx_.target || (size != 1 && size != 2 && size != 4)) return 0;
    return ctx_.target->read_memory(address, size);
}

// Returns the pointer without storing it; the caller assigns it to state.value. The class in the
// state may already have become 0 by then.
std::uint32_t SymbolLookup::read_small_pointer_value() {
    return read_pointer_value(false, state.location_class, state.value);
}
std::uint32_t SymbolLookup::read_large_pointer_value() {
    return read_pointer_value(true, state.location_class, state.value);
}

std::optional<std::uint32_t> SymbolLookup::symbol_location(const DebugSymbolRecord& s) {
    if (!ctx_.locations || !s.more) return std::nullopt;
    std::optional<std::uint32_t> frame_base;
    // Class 98 is relative to a frame base, which has an expression of its own and must be
    // evaluated first. If it is absent or invalid the symbol has no location, rather than one
    // counted from 0.
    if (s.attribute == 98) {
        const SymbolExtraInfo* fb = find_symbol_extra_info(0, s);
        if (!fb) return std::nullopt;
        frame_base = ctx_.locations->evaluate(fb->bytes, s.more->address_size, std::nullopt, std::nullopt);
        if (!frame_base) return std::nullopt;
    }
    return ctx_.locations->evaluate(s.more->more_bytes, s.more->address_size, std::nullopt, frame_base);
}

std::optional<std::uint32_t> SymbolLookup::member_location(const std::vector<std::uint32_t>& location, std::uint32_t base,
                                                           const DebugSymbolRecord* symbol) {
    // Here the first number is a plain byte offset, and an empty list means offset 0. In the other
    // formats the list holds the bytes of a location expression, one per element.
    if (file_type() == LoadFileType::imagecraft) return base + (location.empty() ? 0 : location.front());
    if (!ctx_.locations) return std::nullopt;
    std::vector<std::uint8_t> bytes;
    for (auto v : location) bytes.push_back(static_cast<std::uint8_t>(v));
    std::uint8_t size = static_cast<std::uint8_t>(ctx_.registers.large_pointer_size());
    std::optional<std::uint32_t> frame_base;
    // The member expression follows the address size of the symbol it belongs to for classes 98
    // and 99; otherwise the large pointer size serves.
    if (symbol && symbol->more && (symbol->attribute == 98 || symbol->attribute == 99)) {
        size = symbol->more->address_size;
        if (symbol->attribute == 98)
            if (const auto* fb = find_symbol_extra_info(0, *symbol))
                frame_base = ctx_.locations->evaluate(fb->bytes, size, std::nullopt, std::nullopt);
    }
    // The structure's address is pushed before the expression runs, as DWARF member locations
    // expect. An expression that adds 8 to a base of 0x100 gives 0x108.
    return ctx_.locations->evaluate(bytes, size, base, frame_base);
}

// ---- lookup ----------------------------------------------------------------------------

bool SymbolLookup::lookup_symbol(std::string_view expr, std::uint32_t scope) {
    // On success state.value is the address of the result, or a register number while
    // location_class is 2 or 10; the object itself is not read. On failure the state is left half
    // changed, so callers that still need the old one use lookup_symbol_saved.
    const LoadFileType ft = file_type();
    const bool structured = uses_dwarf_numbering(ft);
    state.symbol_kind = 0;
    state.dereference_count = 0;
    trace(std::string(32, '*'));
    trace("Look up symbol : " + std::string(expr));
    int stars = 0, amps = 0;
    std::size_t p = 0;
    while (p < expr.size() && (expr[p] == '*' || expr[p] == '&')) (expr[p++] == '*' ? stars : amps)++;
    // Stars and ampersands cancel by count, whatever their order: "**&p" leaves one dereference,
    // "*&x" none, "&x" sets symbol_kind to 1 and "&&x" fails.
    if (stars > amps) state.dereference_count = static_cast<std::uint8_t>(stars - amps);
    else if (amps - stars == 1) state.symbol_kind = 1;
    else if (amps - stars > 1) return false;
    std::string_view rest = expr.substr(p);
    // With DWARF numbering the leading part ends at "." or "->"; in the other formats "-" does not
    // separate, so it stays in the name.
    std::size_t end = structured ? rest.find_first_of(".-") : rest.find('.');
    if (end == std::string_view::npos) end = rest.size();
    if (structured && end < rest.size() && rest[end] == '-' && (end + 1 >= rest.size() || rest[end + 1] != '>'))
        return false;
    std::string_view primary = rest.substr(0, end);
    std::string_view name = primary;
    if (structured) {
        auto br = primary.find('[');
        if (br != std::string_view::npos) {
            std::vector<std::uint32_t> idx;
            // Parsed here to refuse malformed brackets before the store is searched. The indices
            // are then dropped, as eval_symbol_expression parses them again from `primary`.
            if (!parse_indices(primary.substr(br), idx)) return false;
            name = primary.substr(0, br);
        }
    }
    const DebugSymbolRecord* s = ctx_.store.find_symbol_in_scope(name, scope, ft, state.out_of_scope);
    if (!s) {
        trace("  ERROR - Symbol " + std::string(name) + " not found");
        return false;
    }
    state.symbol = s;
    // For now this is the symbol's own description; resolve_debug_type replaces it with the type's
    // when the type number is above 255.
    state.more = s->more ? &*s->more : nullptr;
    state.value = static_cast<std::uint32_t>(s->address);
    state.location_class = s->attribute;
    const bool running = ctx_.target && ctx_.target->running();
    if (ft == LoadFileType::elf) {
        // The place of these classes depends on a register or a location expression, so they are
        // refused while the target runs. Others, such as 3 and 8, can still be looked up.
        if (running && (s->attribute == 2 || s->attribute == 98 || s->attribute == 99)) return false;
        if (s->attribute == 98 || s->attribute == 99) {
            auto v = symbol_location(*s);
            if (!v) return false;
            state.value = *v;
        }
    } else if (ft == LoadFileType::imagecraft) {
        if (running && s->attribute == 98) return false;
        if (s->attribute == 98) {
            if (!ctx_.target) return false;
            // Registers 6 and 7 form the high and low byte of the base. With 0x02 and 0x10 the
            // base is 0x0210, and a symbol offset of 4 gives 0x0214.
            state.value += ctx_.registers.dwarf_register_value(6, *ctx_.target) * 256 +
                           ctx_.registers.dwarf_register_value(7, *ctx_.target);
        }
    } else if (s->attribute == 1) {
        if (const auto* usage = find_symbol_extra_info(1, *s); usage && usage->bytes.size() >= 2 && ctx_.target) {
            // The routine's stack usage is stored low byte first. With SP 0x1F0, offset 3 and
            // usage bytes 04 00 the address is 0x1F0 + 3 + 4 + 1 = 0x1F8, then cut to the address
            // mask.
            std::uint32_t stack_usage = usage->bytes[0] | static_cast<std::uint32_t>(usage->bytes[1]) << 8;
            std::uint32_t sp = ctx_.registers.current_stack_pointer(*ctx_.target);
            std::uint32_t mask = ctx_.address_mask ? ctx_.address_mask() : 0xFFFFFFFFu;
            state.value = (sp + state.value + stack_usage + 1) & mask;
            trace("New Address = Stack Offset + SP + 1 + Routine_Stack_Usage = SP + $" + hex(state.value, 8));
        }
        state.location_class = 0;
    }
    switch (s->attribute) {
        case 1: trace("  Stack offset    = " + std::to_string(s->address)); break;
        case 2: trace("  Living Register number = " + std::to_string(s->address)); break;
        case 3: trace("  Static address  = $" + hex(state.value, 8)); break;
        case 8: trace("  Global address  = $" + hex(state.value, 8)); break;
        case 10:
            trace("  Locked Register number = " + std::to_string(s->address) + "(Register " +
                  ctx_.registers.register_name_text(static_cast<std::uint32_t>(s->address), ft) + ")");
            break;
        default: trace("  Not yet implemented"); break;
    }
    state.type_number = s->type_number;
    state.type_record = nullptr;
    // result_class keeps the symbol's attribute even where location_class has been set to 0 above:
    // location_class tells how to read state.value next, result_class what kind of object was
    // found.
    state.result_class = s->attribute;
    if (!resolve_debug_type()) return false;

    std::string_view tail = rest.substr(end);
    if (structured) {
        if (rest.find("..") != std::string_view::npos || rest.find(".-") != std::string_view::npos ||
            rest.find("--") != std::string_view::npos || rest.ends_with('.') || rest.ends_with('-'))
            return false;
        // The brackets of the leading symbol come before any member, so in "a[2].b" the element is
        // chosen first and member_step starts from its type.
        if (!eval_symbol_expression(primary, scope)) return false;
        while (!tail.empty()) {
            const bool arrow = tail.front() == '-';
            tail.remove_prefix(arrow ? 2 : 1);
            auto next = tail.find_first_of(".-");
            std::string_view word = tail.substr(0, next == std::string_view::npos ? tail.size() : next);
            // The separator stays at the front of `tail`, so the next pass can tell "." from "->".
            // "s.a->b[1]" yields the words "a" and then "b[1]", the second through a pointer.
            tail = next == std::string_view::npos ? std::string_view{} : tail.substr(next);
            if (!member_step(word, arrow, scope)) return false;
        }
    }
    // Remaining dereferences, and (other files) member selections.
    for (;;) {
        // With DWARF numbering `tail` is empty by now and just dereferences are left. In the other
        // formats members are taken before dereferences, so "*s.p" selects p and then follows it,
        // as in C.
        if (tail.empty() && state.dereference_count == 0) {
            const std::string prefix = state.symbol_kind == 1 ? "Address of : " : "";
            trace(prefix + "final type = " + std::to_string(state.type_number));
            trace(prefix + "type string = " +
                  debug_type_name(static_cast<std::uint16_t>(state.type_number), texts_));
            return true;
        }
        std::string member;
        if (tail.empty()) {
            state.result_class = 0;
            --state.dereference_count;
            trace("Dereferencing");
        } else {
            if (tail.front() != '.') {
                trace("  ERROR - Invalid symbol ;");
                return false;
            }
            tail.remove_prefix(1);
            auto next = tail.find('.');
            // Without a further dot `next` is npos, which substr takes as "to the end", so the
            // last member needs no special case.
            member = std::string(tail.substr(0, next));
            tail = next == std::string_view::npos ? std::string_view{} : tail.substr(next);
            trace("  Secondary symbol = " + member);
        }
        // A member selection through a pointer ("p.m") follows the pointer and then
        // selects the member; dropping the name instead would answer with the structure's
        // address. The bound stops pointer types that point to themselves.
        for (std::size_t steps = 0;; ++steps) {
            const std::int32_t t = state.type_number;
            if (steps > ctx_.store.types().size() + 1) {
                trace("  ERROR - Extended symbol type;");
                return false;
            }
            // These numbers are pointers to the built-in type 32 below them: 36 points to type 4.
            // The result is at most 25, so there is nothing to resolve.
            if (t >= 32 && t <= 57) {
                std::uint32_t old = state.value;
                state.value = read_large_pointer_value();
                state.type_number = t - 32;
                trace("   Old Address = $" + hex(old, 8) + " New Address = $" + hex(state.value, 8));
            } else if (is_pointer_kind(t)) {
                state.value = t == kind::small_pointer ? read_small_pointer_value() : read_large_pointer_value();
                if (structured) {
                    state.type_number = state.more ? state.more->pointed_type : 0;
                } else {
                    std::uint32_t pointed = 0;
                    // These formats keep the pointed-to type as the first number of the raw
                    // description, which is why the cursor has to be at its start.
                    if (!debug_more_read_number(pointed)) return false;
                    state.type_number = static_cast<std::int32_t>(pointed);
                }
                if (!resolve_debug_type()) return false;
            } else if (t == kind::structure && !structured && !member.empty()) {
                if (!other_file_member(member)) return false;
                break;
            } else {
                trace("  ERROR - Extended symbol type;");
                return false;
            }
            // A plain dereference follows one pointer and stops. With a member name the loop goes
            // on, so a pointer to a pointer to a structure is followed to the structure itself.
            if (member.empty()) break;
        }
    }
}

// IEEE-695 structure: size, then (name, type, offset) entries in the raw description.
bool SymbolLookup::other_file_member(std::string_view name) {
    std::uint32_t size = 0;
    // The size is not used, but it has to be read to bring the cursor to the first entry.
    if (!debug_more_read_number(size)) return false;
    for (;;) {
        std::string n;
        std::uint32_t type = 0, offset = 0;
        // Entries have no overall length, so all three fields are read even when the name does not
        // match. A name that is not there ends here, when the bytes run out.
        if (!debug_more_read_string(n) || !debug_more_read_number(type) || !debug_more_read_number(offset))
            return false;
        if (n == name) {
            state.value += offset;
            state.type_number = static_cast<std::int32_t>(type);
            return resolve_debug_type();
        }
    }
}

// Moves the state from a structure or union to one of its members, then applies the brackets of
// `word`. With `through_pointer` the current type must be a pointer to such a type.
bool SymbolLookup::member_step(std::string_view word, bool through_pointer, std::uint32_t scope) {
    std::string_view name = word.substr(0, word.find('['));
    if (through_pointer) {
        if (!is_pointer_kind(state.type_number) || !state.more) return false;
        // Remembered now because resolve_debug_type overwrites type_number, and the pointer's
        // width is needed afterwards to read it.
        const bool large = state.type_number == kind::large_pointer;
        state.type_number = state.more->pointed_type;
        if (!resolve_debug_type()) return false;
        if (state.type_number != kind::structure && state.type_number != kind::union_type) return false;
        state.value = read_pointer_value(large, state.location_class, state.value);
        // A pointer may sit in a register, but what it points to is in memory, so the result is no
        // longer class 2.
        if (state.result_class == 2) state.result_class = 8;
    } else if (state.type_number != kind::structure && state.type_number != kind::union_type) {
        return false;
    }
    if (!state.more) return false;
    const DebugMoreRecord& m = *state.more;
    std::int32_t i = member_index(m, name);
    if (i < 0 || static_cast<std::size_t>(i) >= m.member_types.size()) return false;
    // Union members all start at the union's own address, so state.value changes for structures
    // alone.
    if (state.type_number == kind::structure) {
        if (static_cast<std::size_t>(i) >= m.member_locations.size()) return false;
        auto v = member_location(m.member_locations[static_cast<std::size_t>(i)], state.value, state.symbol);
        if (!v) return false;
        state.value = *v;
    }
    state.type_number = static_cast<std::int32_t>(m.member_types[static_cast<std::size_t>(i)]);
    if (!resolve_debug_type()) return false;
    return eval_symbol_expression(word, scope);
}

bool SymbolLookup::lookup_symbol_saved(std::string_view expression, std::uint32_t scope, EvaluationState& result) {
    Saver keep(*this);
    // Starts from a blank state so that nothing of the outer expression leaks in. `result` is
    // filled on failure too, before `keep` restores the outer state.
    state = EvaluationState{};
    bool ok = lookup_symbol(expression, scope);
    result = state;
    return ok;
}

bool SymbolLookup::eval_symbol_expression_saved(std::string_view segment, std::uint32_t scope,
                                                EvaluationState& operand) {
    Saver keep(*this);
    // `operand` is both input and output: the segment is applied to the caller's state, and the
    // lookup's own state comes back afterwards.
    state = operand;
    bool ok = eval_symbol_expression(segment, scope);
    operand = state;
    return ok;
}

// Applies the brackets of `segment` to the current type; the name in front of them is skipped.
// Arrays use the indices in one go, pointers are followed index by index, and an array without
// brackets stands for its address or, when dereferenced, its first element.
bool SymbolLookup::eval_symbol_expression(std::string_view segment, std::uint32_t scope) {
    const auto br = segment.find('[');
    const bool has_brackets = br != std::string_view::npos && segment.find(']') != std::string_view::npos;
    std::vector<std::uint32_t> idx;
    if (has_brackets && !parse_indices(segment.substr(br), idx)) return false;
    // Adds the offset for the indices from `first` on, which must not exceed idx.size() or the
    // unsigned subtraction wraps. For counts 3 and 4 and elements of 2 bytes, [1][2] adds 1 * 8 +
    // 2 * 2 = 12.
    auto add_array_offset = [&](const DebugMoreRecord& m, std::size_t first, const std::vector<std::uint32_t>& counts) {
        // Row-major: each index times the product of the later dimensions' counts.
        if (idx.size() - first < counts.size()) return false;
        for (std::size_t d = 0; d < counts.size(); ++d) {
            std::uint64_t stride = static_cast<std::uint64_t>(m.size > 0 ? m.size : 0);
            for (std::size_t k = d + 1; k < counts.size(); ++k) stride *= counts[k];
            state.value += static_cast<std::uint32_t>(idx[first + d] * stride);
        }
        return true;
    };
    if (state.type_number == kind::array && has_brackets) {
        if (!state.more) return false;
        // Taken by value, so `m` keeps describing the array while the steps below move state.more.
        const DebugMoreRecord m = *state.more;
        // In an array record member_types holds the element count of each dimension, and for a
        // dynamic dimension `names` gives the variable that completes it. A stored 1 with a
        // variable holding 9 makes 10.
        std::vector<std::uint32_t> counts = m.member_types;
        for (std::size_t d = 0; d < counts.size(); ++d) {
            if (d >= m.dynamic_bounds.size() || !m.dynamic_bounds[d]) continue;
            EvaluationState bound;
            if (d >= m.names.size() || !lookup_symbol_saved(m.names[d], scope, bound)) return false;
            // For these classes bound.value is a register number, so the bound comes from the
            // register; otherwise it is an address to read.
            if (bound.location_class == 2 || bound.location_class == 10) {
                if (!ctx_.target) return false;
                counts[d] += ctx_.registers.read_debug_register(bound.value, file_type(), *ctx_.target);
            } else if (bound.result_class == 1 || bound.result_class == 8 || bound.result_class == 98 ||
                       bound.result_class == 99) {
                int n = builtin_size(bound.type_number);
                // Type 10 is refused although builtin_size gives it 4 bytes, as are types of 8
                // bytes or of no fixed size.
                if ((n != 1 && n != 2 && n != 4) || bound.type_number == 10 || !ctx_.target) return false;
                counts[d] += ctx_.target->read_memory(bound.value, n);
            } else {
                return false;
            }
        }
        // An array must be indexed in every dimension; a[1] on a two-dimensional array fails
        // instead of giving a row.
        if (idx.size() != counts.size()) return false;
        if (!add_array_offset(m, 0, counts)) return false;
        state.type_number = m.element_type;
        if (!resolve_debug_type()) return false;
        if (state.result_class == 2) state.result_class = 8;
        return true;
    }
    if (is_pointer_kind(state.type_number) && has_brackets) {
        std::size_t used = 0;
        while (used < idx.size()) {
            if (!state.more) return false;
            const bool large = state.type_number == kind::large_pointer;
            state.type_number = state.more->pointed_type;
            if (!resolve_debug_type()) return false;
            // Reads the pointer itself, so state.value becomes the start of the data it points to
            // and the index is added to that.
            state.value = read_pointer_value(large, state.location_class, state.value);
            if (state.result_class == 2) state.result_class = 8;
            const std::int32_t t = state.type_number;
            if ((t >= 2 && t <= 24) || t == kind::enumeration || t == kind::structure || t == kind::union_type) {
                // With a pointer value of 0x100 to a 2-byte type, p[3] gives 0x100 + 3 * 2 =
                // 0x106. These types cannot be indexed again, so a leftover index makes the lookup
                // fail.
                std::int32_t sz = t <= 24 ? builtin_size(t) : (state.more ? state.more->size : 0);
                state.value += idx[used++] * static_cast<std::uint32_t>(sz);
                return used == idx.size();
            }
            if (t == kind::array) {
                if (!state.more) return false;
                const DebugMoreRecord m = *state.more;
                // The array behind the pointer takes one index for each of its dimensions,
                // starting at `used`; there is no extra index for stepping over whole arrays.
                if (!add_array_offset(m, used, m.member_types)) return false;
                used += m.member_types.size();
                state.type_number = m.element_type;
                if (!resolve_debug_type()) return false;
                return used == idx.size();
            }
            if (!is_pointer_kind(t)) return false;
            // A pointer to pointers: the index steps over pointers, then on to the next.
            state.value += idx[used++] * static_cast<std::uint32_t>(
                               t == kind::large_pointer ? ctx_.registers.large_pointer_size()
                                                        : ctx_.registers.small_pointer_size());
        }
        // Reached when the last index selected a pointer, as with one index on a pointer to
        // pointers. state.value is then the address of that pointer, which has not been read.
        return true;
    }
    if (state.type_number == kind::array) {
        // "*a" is the first element, so the address stays and the type changes. The dereference is
        // used up here because the loop in lookup_symbol does not accept an array type.
        if (state.dereference_count > 0 && state.more) {
            --state.dereference_count;
            state.type_number = state.more->element_type;
            return resolve_debug_type();
        }
        // A bare array name stands for its address, so it is marked the same way as an explicit
        // "&".
        state.symbol_kind = 1;
        return true;
    }
    // Other types need no work without brackets; brackets on something that is neither array nor
    // pointer are an error.
    return br == std::string_view::npos;
}

}  // namespace varnok::debuginfo
