/*
 * Connects the ColdFire windows to the debugger's own services: code words go through the read
 * cache, labels come from the map, symbol records from the loader's store and operand values from
 * the parameters, while register values flow into the CPU window model. Two call orders matter.
 * Program reads are bracketed by a matching begin and end, and record_count() must run before
 * record(), since it builds the list that record() indexes.
 */
#include "windows/coldfire/session_adapters.h"

#include "base/kstring.h"
#include "debuginfo/listing.h"
#include "debuginfo/loader.h"
#include "debuginfo/map_facade.h"
#include "shell/parameters.h"

namespace varnok::coldfire {

// ---- instruction words through the read cache ----

void CfCacheCodeMemory::begin_program_reads() {
    // Only the outermost begin saves the mode. A nested one would otherwise store program mode as
    // the mode to return to.
    if (depth_++ == 0) {
        saved_ = cache_.mode();
        cache_.set_mode(AccessMode::program);
    }
}

void CfCacheCodeMemory::end_program_reads() {
    // An end without a begin is ignored, and the depth is tested first so that it cannot drop
    // below zero. With depth 2 the first end only counts down; the second restores the mode.
    if (depth_ == 0 || --depth_ != 0) return;
    cache_.set_mode(saved_);
}

std::uint32_t CfCacheCodeMemory::read_code_word(std::uint32_t address) {
    begin_program_reads();
    const std::uint16_t word = cache_.read_word(address);
    // The failure flag is taken before the mode is put back, so it belongs to this access.
    const bool failed = cache_.access_failed();
    end_program_reads();
    return failed ? kBusError : word;
}

bool CfCacheCodeMemory::write_code_word(std::uint32_t address, std::uint16_t value) {
    begin_program_reads();
    cache_.write_word(address, value);
    const bool failed = cache_.access_failed();
    end_program_reads();
    return !failed;
}

// ---- labels ----

std::string_view MapAddressNamer::label_at(std::uint32_t address) const {
    // The result is kept in a member because the returned view points into it; the next call
    // replaces the text.
    label_ = map_.map_address_to_label(address);
    // Where no label stands the map answers with the address in hex; the disassembler
    // prints addresses its own way.
    if (label_ == map_.plain_hex(address)) return {};
    return label_;
}

// ---- the symbol store ----

CfLoadType StoreSymbolSource::load_type() const { return static_cast<CfLoadType>(loader_.load_file_type()); }

std::size_t StoreSymbolSource::record_count() const {
    // Takes a fresh list on each call, so call it again after the store changes.
    order_ = loader_.store().symbols_in_order();
    return order_.size();
}

CfSymbolRecord StoreSymbolSource::record(std::size_t index) const {
    // at() throws on an index past the last counted record, which CfSymbolListModel::fill() turns
    // into a failed fill.
    const debuginfo::DebugSymbolRecord& s = *order_.at(index);
    CfSymbolRecord r;
    r.name = s.name;
    r.attribute = s.attribute;
    r.type_number = s.type_number;
    r.scope_start = s.scope_start;
    r.scope_end = s.scope_end;
    r.address = static_cast<std::uint32_t>(s.address);
    return r;
}

std::string StoreSymbolSource::type_name(std::int32_t type_number) const {
    std::int32_t final_number = type_number;
    // The number is first resolved to its final type; if that fails the name is empty.
    if (!debuginfo::final_type_number(loader_.store(), loader_.load_file_type(), type_number, final_number))
        return {};
    return debuginfo::debug_type_name(static_cast<std::uint16_t>(final_number), loader_.texts());
}

std::string StoreSymbolSource::attribute_name(std::uint8_t attribute) const {
    return debuginfo::symbol_attribute_name(attribute, loader_.load_file_type(), loader_.texts());
}

std::string StoreSymbolSource::register_name(std::uint32_t number) const {
    return loader_.registers().register_name_text(number, loader_.load_file_type());
}

// ---- operand values ----

std::optional<std::int64_t> ParameterValueEvaluator::evaluate(std::string_view text) {
    const auto value = parameters_.evaluate_word(trim_blanks(text), parameters_.default_radix);
    if (!value) return std::nullopt;
    return *value;
}

// ---- the register display ----

void CpuWindowDisplay::data_register(unsigned n, std::uint32_t value) {
    // A value that arrives while the display is not shown is dropped, not kept for later.
    if (!shown()) return;
    model_.cf_cpu_window_set_d(static_cast<int>(n), value);
    done();
}
void CpuWindowDisplay::address_register(unsigned n, std::uint32_t value) {
    if (!shown()) return;
    model_.cf_cpu_window_set_a(static_cast<int>(n), value);
    done();
}
void CpuWindowDisplay::pc(std::uint32_t value) {
    if (!shown()) return;
    model_.set_pc(value);
    done();
}
void CpuWindowDisplay::vbr(std::uint32_t value) {
    if (!shown()) return;
    model_.set_vbr(value);
    done();
}
void CpuWindowDisplay::sr_text(std::string_view text) {
    if (!shown()) return;
    model_.set_sr_text(text);
    done();
}

}  // namespace varnok::coldfire
