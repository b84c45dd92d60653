/*
 * Turns the text of a watch expression into a location, a register flag and, where known, a type
 * that the variable windows can format. The evaluation tries the debug information first, then a
 * MAP label, then a plain number, and the last two give a location without a type. Register
 * values, register names and pointer sizes come from the loader's register map, and the loaded
 * file type is passed along where a register number has to be interpreted.
 */
#include "windows/variable_source.h"

#include "base/kstring.h"
#include "debuginfo/loader.h"
#include "debuginfo/map_facade.h"
#include "debuginfo/register_map.h"
#include "debuginfo/symbol_lookup.h"

namespace varnok::ui {

namespace {

// A compound record (structure, union, array, enumeration) describes the final type only when
// its kind is that type: a member or an element of a basic type leaves the record of the
// structure or array it was taken from behind (files that number their basic types keep
// no record for them).
bool record_describes(const debuginfo::DebugTypeRecord& r, std::int32_t type_number) {
    namespace k = debuginfo::kind;
    const bool compound =
        r.kind == k::structure || r.kind == k::union_type || r.kind == k::array || r.kind == k::enumeration;
    // When type_number is a basic type but the record is still that of the enclosing structure,
    // the two differ and the record is refused. A record of another kind passes without this
    // comparison.
    return !compound || r.kind == type_number;
}

VariableType type_of(const debuginfo::EvaluationState& st) {
    VariableType t;
    t.code = st.type_number;
    const debuginfo::DebugTypeRecord* record = st.type_record;
    if (record && !record_describes(*record, st.type_number)) record = nullptr;
    if (const debuginfo::DebugTypeRecord* r = record) {
        t.code = r->kind;
        const debuginfo::DebugMoreRecord& m = r->more;
        t.byte_size = m.size;
        if (r->kind == debuginfo::kind::enumeration) {
            t.enum_values = m.enum_values;
            t.enum_names = m.names;
        } else if (r->kind == debuginfo::kind::structure || r->kind == debuginfo::kind::union_type) {
            t.member_names = m.names;
        } else if (r->kind == debuginfo::kind::array) {
            t.dimensions = m.member_types;
            // One dynamic bound is enough to mark the dimensions as unknown, and later fixed
            // bounds can't undo that. The examine tree refuses to expand such an array.
            for (bool dynamic : m.dynamic_bounds) t.dimensions_known = t.dimensions_known && !dynamic;
        }
    }
    return t;
}

}  // namespace

VariableEvaluation MapVariableSource::evaluate(std::string_view expression) {
    VariableEvaluation ev;
    const std::string e = trim_blanks(expression);
    if (e.empty()) return ev;
    if (map_.debug_info_active && loader_.map_loaded()) {
        if (map_.debug_map_lookup_symbol(e)) {
            // The lookup leaves its answer in shared state, so the fields are copied into ev
            // before another lookup can replace them.
            const debuginfo::EvaluationState& st = lookup_.state;
            ev.evaluated = true;
            ev.location = st.value;
            ev.in_register = st.location_class == 2 || st.location_class == 10;
            ev.is_address = st.type_number == debuginfo::kind::procedure || e.front() == '&';
            ev.has_type = true;
            ev.type = type_of(st);
            return ev;
        }
        ev.out_of_scope = lookup_.state.out_of_scope;
    }
    // A MAP-file label or a number: a location of untyped data.
    if (const auto a = map_.map_label_to_address(e)) {
        ev.evaluated = true;
        ev.location = *a;
        return ev;
    }
    if (const auto v = parameters_.evaluate_word(e, parameters_.default_radix)) {
        ev.evaluated = true;
        ev.location = static_cast<std::uint32_t>(*v);
        // A number has no scope, so the mark left by a failed symbol lookup is cleared. A label
        // match above returns with that mark kept.
        ev.out_of_scope = false;
    }
    return ev;
}

debuginfo::LoadFileType MapVariableSource::file_type() const {
    // While debug information is inactive this answers srec_map whatever was loaded, so callers
    // treat the variables as untyped.
    return map_.debug_info_active ? loader_.load_file_type() : debuginfo::LoadFileType::srec_map;
}

std::uint32_t MapVariableSource::register_value(std::uint32_t number) {
    // Without a target the result is 0, which a caller can't tell from a register that holds zero.
    if (!target_) return 0;
    return loader_.registers().read_debug_register(number, loader_.load_file_type(), *target_);
}

std::string MapVariableSource::register_name(std::uint32_t number) {
    return loader_.registers().register_name_text(number, loader_.load_file_type());
}

int MapVariableSource::small_pointer_size() const { return loader_.registers().small_pointer_size(); }
int MapVariableSource::large_pointer_size() const { return loader_.registers().large_pointer_size(); }

}  // namespace varnok::ui
