/*
 * Answers questions about addresses, source lines and labels from one of two sources: the loaded
 * debug information when debug_info_active is set, otherwise the map file. The map_ methods choose
 * the side, and the debug_map_ methods work on the loader's store. Lookups leave their details in
 * the shared result, and label lookups also set found, so a caller has to read both before the
 * next query. The host that represents the windows is optional and is tested before use.
 */
#include "debuginfo/map_facade.h"

#include "debuginfo/listing.h"
#include "debuginfo/loader.h"
#include "debuginfo/symbol_lookup.h"
#include "platform/text.h"
#include "debuginfo/variable_expression.h"
#include "breakpoint_rows.h"
#include "source_module_pick.h"

namespace varnok::debuginfo {

using text::hex;

namespace {
// Counts distinct names. Symbols that share a name are listed together and count once.
constexpr std::size_t kMaxListedSymbols = 10000;
}  // namespace

MapFacade::MapFacade(DebugInfoContext& context, DebugInfoLoader& loader, MapFileMap& map_file, SymbolLookup& lookup,
                     MapHost* host)
    : context_(context), loader_(loader), map_file_(map_file), lookup_(lookup), host_(host) {}

std::string MapFacade::plain_hex(std::uint32_t address) const { return hex(address, context_.address_digits()); }

// ---- facade --------------------------------------------------------------------------

bool MapFacade::map_find_source_line(std::uint32_t address) {
    if (debug_info_active) return debug_map_find_source_line(address);
    // Passed on before each query, because a load may have changed the directory since the last
    // one.
    map_file_.set_source_directory(loader_.source_directory());
    return map_file_.find_source_line(address, result);
}

bool MapFacade::map_loaded() const { return debug_info_active ? loader_.map_loaded() : map_file_.map_loaded(); }

bool MapFacade::map_find_line(std::uint32_t address) {
    if (!debug_info_active) {
        map_file_.set_source_directory(loader_.source_directory());
        return map_file_.find_line(address, result);
    }
    return debug_map_find_line(address);
}

std::string MapFacade::source_file_name(std::int32_t file_index) const {
    // File numbers start at 1. A number outside the table gives an empty name instead of reaching
    // entry.
    if (file_index < 1 || static_cast<std::size_t>(file_index) > SourceFileTable::kCapacity) return {};
    return context_.source_files().entry(static_cast<std::size_t>(file_index)).name;
}

std::optional<std::uint32_t> MapFacade::map_line_address(std::int32_t file_index, std::int32_t line) {
    if (!debug_info_active) {
        // The map file takes unsigned numbers, so a -1 would turn into 4294967295 if it were let
        // through.
        if (file_index < 0 || line < 0) return std::nullopt;
        return map_file_.line_address(static_cast<std::uint32_t>(file_index), static_cast<std::uint32_t>(line));
    }
    if (!loader_.map_loaded()) return std::nullopt;
    const DebugLineRecord* l = loader_.store().find_line_by_file_line(file_index, line);
    if (!l) return std::nullopt;
    return l->address;
}

bool MapFacade::map_query_selected_line() {
    if (!debug_info_active) return map_file_.query_selected_line(result);
    if (!host_) return false;
    // Window 1 comes first. The first window with a selected row decides the outcome, even when
    // that row has no line record.
    for (int w = 1; w <= 2; ++w)
        if (host_->selected_row(w) >= 0) return debug_map_current_line_of_window(w);
    return false;
}

bool MapFacade::map_current_line_of_window(int window) {
    return debug_info_active ? debug_map_current_line_of_window(window) : map_file_.current_line_of_window(window, result);
}

bool MapFacade::map_goto_module_line(int window, int line_index) {
    return debug_info_active ? debug_map_goto_module_line(window, line_index)
                             : map_file_.goto_module_line(window, line_index);
}

// Asks the active side first and then the other, so labels from either source can be found. The
// debug side sets found itself; for the map file it is set here.
std::optional<std::uint32_t> MapFacade::map_label_to_address(std::string_view name) {
    auto ask = [&](bool debug_side) -> std::optional<std::uint32_t> {
        if (debug_side) return debug_map_label_to_address(name);
        auto a = map_file_.label_to_address(name, &result);
        found = a.has_value();
        return a;
    };
    if (auto a = ask(debug_info_active)) return a;
    return ask(!debug_info_active);
}

// Tries the name as typed, then in capitals: "main" is followed by "MAIN". A name already in
// capitals is not looked up twice.
std::optional<std::uint32_t> MapFacade::resolve_label(std::string_view name) {
    if (auto a = map_label_to_address(name)) return a;
    std::string upper = text::to_upper(name);
    if (upper != name) return map_label_to_address(upper);
    return std::nullopt;
}

// Both sides answer an unknown address with its plain hex text, so a result equal to that text
// means no label and sends the query to the other side. This works as long as both format the
// digits the way plain_hex does.
std::string MapFacade::map_address_to_label(std::uint32_t address) {
    const std::string plain = plain_hex(address);
    auto ask = [&](bool debug_side) {
        if (debug_side) return debug_map_address_to_label(address);
        map_file_.set_source_directory(loader_.source_directory());
        return map_file_.address_to_label(address, &result);
    };
    std::string t = ask(debug_info_active);
    if (t != plain) return t;
    return ask(!debug_info_active);
}

// A map file is read only while debug information is inactive; otherwise the request ends in a
// status message. The variables window is updated in both cases.
void MapFacade::map_load(const std::string& name) {
    if (debug_info_active) context_.status_line("Loadmap is not active in this version.");
    else map_file_.load_map_file(name);
    if (host_) host_->variables_window_update();
}

void MapFacade::map_clear_all(bool terminating) {
    if (debug_info_active) debug_map_clear();
    else map_file_.clear();
    if (host_) {
        host_->invalidate_source(1);
        host_->invalidate_source(2);
        // The variables window is left alone when the program is terminating.
        if (!terminating) host_->variables_window_update();
    }
}

bool MapFacade::map_select_source_module(int window) {
    return debug_info_active ? debug_map_select_source_module(window) : map_file_.select_source_module(window);
}

void MapFacade::map_define_symbol(std::string_view name, std::uint32_t address) {
    // User symbols are kept in the map file object even while debug information is active; the
    // debug lookups ask there first.
    map_file_.add_user_symbol(name, address);
}
bool MapFacade::map_list_user_symbols() { return map_file_.list_user_symbols(); }
bool MapFacade::map_clear_user_symbols() { return map_file_.clear_user_symbols(); }
bool MapFacade::map_list_symbols() { return debug_info_active ? debug_map_list_symbols() : map_file_.list_symbols(); }
bool MapFacade::map_fill_symbol_pick_list() {
    return debug_info_active ? debug_map_fill_symbol_pick_list() : map_file_.fill_symbol_pick_list();
}
void MapFacade::map_fill_breakpoint_list() {
    if (debug_info_active) debug_map_fill_breakpoint_list();
    else map_file_.breakpoint_list();
}

// ---- debug-information map -------------------------------------------------------------

void MapFacade::clear_result() { result = MapQueryResult{}; }

// Writes the line's address, file and number into result on success. On failure result keeps what
// the previous query left.
bool MapFacade::debug_map_find_line(std::uint32_t address) {
    if (!loader_.map_loaded()) return false;
    const DebugLineRecord* l = loader_.store().find_line_by_address(address);
    if (!l) return false;
    result.address = l->address;
    result.file_index = l->file_index;
    result.line = static_cast<std::uint16_t>(l->line);
    return true;
}

// True requires a line record and a source file that can be found. When just the file is missing,
// this returns false although result already holds the new line.
bool MapFacade::debug_map_find_source_line(std::uint32_t address) {
    if (!debug_map_find_line(address)) return false;
    const std::int32_t file = result.file_index;
    // The line records can refer to more files than the table has room for, so the number is
    // checked before entry is used.
    if (file < 1 || static_cast<std::size_t>(file) > SourceFileTable::kCapacity) return false;
    const auto& name = context_.source_files().entry(static_cast<std::size_t>(file)).name;
    return find_source_file(name, loader_.source_directory(), host_ ? host_->source_path() : std::string()).has_value();
}

bool MapFacade::debug_map_current_line_of_window(int window) {
    if (!host_) return false;
    int row = host_->selected_row(window);
    if (row < 0) return false;
    const DebugLineRecord* l = loader_.store().find_line_by_file_line(host_->source_module(window), row + 1);
    if (!l) return false;
    result.address = l->address;
    result.file_index = l->file_index;
    result.line = static_cast<std::uint16_t>(l->line);
    return true;
}

bool MapFacade::debug_map_goto_module_line(int window, int line_index) {
    if (line_index < 0 || !host_) return false;
    const DebugLineRecord* l = loader_.store().find_line_by_file_line(host_->source_module(window), line_index + 1);
    if (!l) return false;
    // Moves the window to the code of the line; result is not touched.
    host_->set_base_address(window, l->address);
    return true;
}

// Looks among the user's symbols before the debug symbols, so a user symbol hides a program symbol
// of the same name.
std::optional<std::uint32_t> MapFacade::debug_map_label_to_address(std::string_view name) {
    auto attempt = [&](std::string_view n) -> std::optional<std::uint32_t> {
        if (auto a = map_file_.user_label_to_address(n, &result)) {
            found = true;
            return a;
        }
        if (debug_map_lookup_symbol(n)) return result.address;
        return std::nullopt;
    };
    if (auto a = attempt(name)) return a;
    const auto ft = loader_.load_file_type();
    // For file types without DWARF numbering, a long name gets a second try with its first 16
    // characters: "initialise_timer_a" is tried again as "initialise_timer".
    if (name.size() > 16 && !uses_dwarf_numbering(ft))
        if (auto a = attempt(name.substr(0, 16))) return a;
    found = false;
    return std::nullopt;
}

// Finds a symbol through the expression evaluator for ELF files when one is set, and otherwise
// through the lookup with the current program counter. Both ways fill a local state, which is
// copied to lookup_ and result once the outcome is known.
bool MapFacade::debug_map_lookup_symbol(std::string_view name) {
    // Cleared first, so a failed lookup leaves an empty result and not the previous symbol.
    clear_result();
    found = false;
    if (!loader_.map_loaded()) return false;
    EvaluationState st;
    bool ok = false;
    if (loader_.load_file_type() == LoadFileType::elf && evaluator_) {
        VariableResult v;
        ok = evaluator_->eval_variable_expression(name, v, 255);
        // Copied before the success test, because the failure path below passes this flag on.
        st.out_of_scope = v.out_of_scope;
        if (ok) {
            st.symbol = v.symbol;
            st.value = v.value;
            st.type_number = static_cast<std::int32_t>(v.type_number);
            st.type_record = v.type_record;
            st.location_class = v.location_class;
            st.result_class = v.result_class;
            st.symbol_kind = v.symbol_kind;
            st.out_of_scope = v.out_of_scope;
        }
    } else {
        ok = lookup_.lookup_symbol_saved(name, pc(), st);
    }
    // A success replaces the whole saved state; a failure changes just the scope flag and leaves
    // the rest from the previous lookup.
    if (ok) lookup_.state = st;
    // A name that exists outside the current scope: the watched variable says so.
    else lookup_.state.out_of_scope = st.out_of_scope;
    // An evaluation can succeed without a symbol. Its value then stays in lookup_.state, but for a
    // label query it counts as not found.
    if (!ok || !st.symbol) return false;
    result.name = st.symbol->name;
    // This is the value the lookup worked out, not the address field of the symbol record.
    // debug_map_label_to_address returns it as the label's address.
    result.address = st.value;
    result.scope_start = st.symbol->scope_start;
    result.scope_end = st.symbol->scope_end;
    result.type_number = static_cast<std::uint32_t>(st.type_number);
    result.result_class = st.result_class;
    result.attribute = st.symbol->attribute;
    result.symbol_kind = st.symbol_kind;
    found = true;
    return true;
}

// A user symbol wins over a debug symbol at the same address. The plain hex text at the end is
// what map_address_to_label takes as no label.
std::string MapFacade::debug_map_address_to_label(std::uint32_t address) {
    if (auto u = map_file_.user_address_to_label(address)) return *u;
    if (const DebugAddressRecord* a = loader_.store().find_address_entry(address)) return std::string(a->symbol->name);
    return plain_hex(address);
}

// Drops the loaded program: windows, file names, debug records and object data. The loaded flag
// goes off before the records are freed, and line lookups test that flag first.
void MapFacade::debug_map_clear() {
    if (host_) {
        host_->invalidate_source(1);
        host_->invalidate_source(2);
    }
    loader_.set_map_loaded(false);
    context_.source_files().clear();
    loader_.clear_debug_information();
    loader_.store().free_object_records();
    // Has to come last: with the loaded flag off, the line lookups fail and the breakpoint rows
    // are worked out without the old program.
    debug_map_update_breakpoint_lines();
}

bool MapFacade::debug_map_list_symbols() {
    DebugStore& s = loader_.store();
    // The ordered walk below needs the trees, so nothing can be listed before a load has built
    // them.
    if (!s.trees_built()) return false;
    ListingContext ctx{s, loader_.load_file_type(), loader_.texts(), &loader_.registers()};
    std::size_t heads = 0;
    for (const auto* head : s.symbol_heads_in_order()) {
        // The limit and the stop request are tested between names, so symbols sharing one name are
        // listed without a break.
        if (++heads > kMaxListedSymbols || (host_ && host_->stop_requested())) break;
        for (const auto* y = head; y; y = y->same_name_next) context_.status_line(symbol_list_line(ctx, y));
    }
    return true;
}

bool MapFacade::debug_map_fill_symbol_pick_list() {
    DebugStore& s = loader_.store();
    if (!s.trees_built()) return false;
    ListingContext ctx{s, loader_.load_file_type(), loader_.texts(), &loader_.registers()};
    // Filled in step: the name at an index belongs to the row at the same index.
    std::vector<std::string> rows, names;
    std::size_t heads = 0;
    for (const auto* head : s.symbol_heads_in_order()) {
        if (++heads > kMaxListedSymbols || (host_ && host_->stop_requested())) break;
        for (const auto* y = head; y; y = y->same_name_next) {
            rows.push_back(symbol_list_line(ctx, y));
            names.emplace_back(y->name);
        }
    }
    // Without a host the collected rows are dropped, and the call still returns true.
    if (host_) host_->show_symbol_pick_list(std::move(rows), std::move(names));
    return true;
}

bool MapFacade::debug_map_select_source_module(int window) {
    return pick_source_module(host_, context_, loader_.map_loaded(), loader_.source_file_count(), window);
}

void MapFacade::debug_map_update_breakpoint_lines() {
    // The lookup writes into the shared result and the callback copies it out for the row.
    // Afterwards result holds what the last successful breakpoint lookup left, not the caller's
    // earlier query.
    breakpoint_rows::update_lines(host_, [this](std::uint32_t address, MapQueryResult& r) {
        if (!debug_map_find_source_line(address)) return false;
        r = result;
        return true;
    });
    // The list is filled after the lines have been updated.
    debug_map_fill_breakpoint_list();
}

void MapFacade::debug_map_fill_breakpoint_list() {
    // Labels come from the debug side here; an address without one is shown as plain hex.
    breakpoint_rows::fill(host_, context_, [this](std::uint32_t address) { return debug_map_address_to_label(address); });
}

}  // namespace varnok::debuginfo
