#pragma once
// The debug-information store: everything one load of an object or debug file produces.
// Readers write only through the PUT_* operations; queries read the sorted ("tree") form.
//
// While a file is read the store is in list form: puts append, nothing is searched. After
// reading, build_trees() sorts the lines, symbols and address index once so every lookup is
// a binary search; flatten_trees() returns to list form before more data is added. Lookups
// answer nothing while the store is flattened.
#include <cstddef>
#include <cstdint>
#include <deque>
#include <memory>
#include <optional>
#include <ostream>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "debuginfo/lazy_vector.h"
#include "debuginfo/names.h"
#include "debuginfo/trace.h"

namespace varnok::debuginfo {

// Type-record kinds that the code tests by letter.
namespace kind {
inline constexpr std::int32_t enumeration = 'N';
inline constexpr std::int32_t small_pointer = 'O';
inline constexpr std::int32_t large_pointer = 'P';
inline constexpr std::int32_t structure = 'S';
inline constexpr std::int32_t type_name = 'T';
inline constexpr std::int32_t union_type = 'U';
inline constexpr std::int32_t procedure = 'X';
inline constexpr std::int32_t array = 'Z';
inline constexpr std::int32_t qualifier = 'n';
inline constexpr std::int32_t untyped = 199;
}  // namespace kind

struct DebugMoreRecord {
    std::uint8_t address_size = 0;
    std::int32_t pointed_type = 0;
    std::int32_t element_type = 0;
    std::int32_t size = 0;
    // The structure, enumeration and array fields stay unallocated for every other record.
    LazyVector<std::uint32_t> enum_values;
    LazyVector<std::string> names;
    LazyVector<std::uint32_t> member_types;  // 'S'/'U' member types; 'Z' element counts
    LazyVector<bool> dynamic_bounds;
    LazyVector<std::vector<std::uint32_t>> member_locations;  // one byte per element
    LazyVector<std::uint8_t> more_bytes;                      // at most kMaxMoreLength
    std::size_t more_length() const { return more_bytes.size(); }
};
inline constexpr std::size_t kMaxMoreLength = 4096;

// An optional DebugMoreRecord kept out of line: a symbol carries one only for a location
// expression, and a file may hold hundreds of thousands of symbols. Used like
// std::optional (test, ->, *, assignment of a record); copies copy the record.
class MoreBox {
public:
    MoreBox() = default;
    MoreBox(std::nullopt_t) {}
    MoreBox(DebugMoreRecord more) : p_(std::make_unique<DebugMoreRecord>(std::move(more))) {}
    MoreBox(const MoreBox& other) : p_(other.p_ ? std::make_unique<DebugMoreRecord>(*other.p_) : nullptr) {}
    MoreBox(MoreBox&&) noexcept = default;
    MoreBox& operator=(const MoreBox& other) {
        if (this != &other) p_ = other.p_ ? std::make_unique<DebugMoreRecord>(*other.p_) : nullptr;
        return *this;
    }
    MoreBox& operator=(MoreBox&&) noexcept = default;
    MoreBox& operator=(DebugMoreRecord more) {
        p_ = std::make_unique<DebugMoreRecord>(std::move(more));
        return *this;
    }
    MoreBox& operator=(std::nullopt_t) {
        p_.reset();
        return *this;
    }

    bool has_value() const { return p_ != nullptr; }
    explicit operator bool() const { return has_value(); }
    DebugMoreRecord* operator->() { return p_.get(); }
    const DebugMoreRecord* operator->() const { return p_.get(); }
    DebugMoreRecord& operator*() { return *p_; }
    const DebugMoreRecord& operator*() const { return *p_; }
    void reset() { p_.reset(); }

private:
    std::unique_ptr<DebugMoreRecord> p_;
};

struct SymbolExtraInfo {
    std::uint16_t key = 0;  // 0: frame-base expression (ELF); 1: routine stack usage (IEEE-695)
    std::vector<std::uint8_t> bytes;
};

// Arguments of PUT_DEBUG_SYMBOL, by name so call sites cannot swap the scope ends; the
// stored record keeps them as given.
struct SymbolSpec {
    std::uint8_t attribute = 0;
    std::int32_t type_number = 0;
    MoreBox more;
    std::uint32_t scope_start = 0;
    std::uint32_t scope_end = 0xFFFFFFFF;
    std::int32_t address = 0;
    std::string name;
    std::vector<SymbolExtraInfo> extra_info;
};

// A name the store keeps: one pointer to its text, the length kept just before the text (a
// byte, or for a long name a marker byte after four bytes of length). Reads as a
// std::string_view; valid while the store keeps its debug records.
class StoredName {
public:
    static constexpr std::uint8_t kLongName = 0xFF;

    StoredName() = default;
    std::string_view view() const;
    operator std::string_view() const { return view(); }
    std::size_t size() const { return view().size(); }
    bool empty() const { return view().empty(); }
    const char* data() const { return view().data(); }
    char operator[](std::size_t i) const { return view()[i]; }
    auto begin() const { return view().begin(); }
    auto end() const { return view().end(); }
    std::string_view substr(std::size_t pos, std::size_t n = std::string_view::npos) const {
        return view().substr(pos, n);
    }
    friend bool operator==(const StoredName& a, const StoredName& b) { return a.view() == b.view(); }
    friend bool operator==(const StoredName& a, std::string_view b) { return a.view() == b; }
    friend auto operator<=>(const StoredName& a, std::string_view b) { return a.view() <=> b; }
    friend std::ostream& operator<<(std::ostream& out, const StoredName& n) { return out << n.view(); }

private:
    friend class DebugStore;
    explicit StoredName(const char* text) : text_(text) {}
    const char* text_ = nullptr;
};

// A stored symbol's extra-info entries: a read-only view of a list the store keeps once for
// every symbol that carries the same entries (a file may hold a hundred thousand symbols
// with one of a few frame bases).
class ExtraInfoList {
public:
    ExtraInfoList() = default;
    explicit ExtraInfoList(const std::vector<SymbolExtraInfo>* list) : list_(list) {}
    const std::vector<SymbolExtraInfo>& view() const { return list_ ? *list_ : none(); }
    bool empty() const { return view().empty(); }
    std::size_t size() const { return view().size(); }
    const SymbolExtraInfo& operator[](std::size_t i) const { return view()[i]; }
    const SymbolExtraInfo& front() const { return view().front(); }
    auto begin() const { return view().begin(); }
    auto end() const { return view().end(); }

private:
    static const std::vector<SymbolExtraInfo>& none() {
        static const std::vector<SymbolExtraInfo> none;
        return none;
    }
    const std::vector<SymbolExtraInfo>* list_ = nullptr;
};

// A stored symbol: the fields of its SymbolSpec, with the name, the more record and the
// extra info kept by the store (valid while the store keeps its debug records). Equal more
// records and extra-info lists are kept once; the record itself stays small because a file
// may hold hundreds of thousands of them.
struct DebugSymbolRecord {
    StoredName name;
    const DebugMoreRecord* more = nullptr;
    ExtraInfoList extra_info;
    // Next record of the same name with a larger scope (valid while trees are built).
    const DebugSymbolRecord* same_name_next = nullptr;
    std::int32_t type_number = 0;
    std::uint32_t scope_start = 0;
    std::uint32_t scope_end = 0xFFFFFFFF;
    std::int32_t address = 0;
    std::uint8_t attribute = 0;
};

// A stored type: its name is kept by the store, and lists equal to another type's (the
// member names of many structures, say) are kept once for both.
struct DebugTypeRecord {
    std::int32_t number = 0;
    std::int32_t kind = 0;
    DebugMoreRecord more;
    StoredName name;
};

struct DebugLineRecord {
    std::int32_t file_index = 0;
    std::int32_t line = 0;
    std::uint32_t address = 0;
};

struct DebugAddressRecord {
    std::uint32_t address = 0;
    const DebugSymbolRecord* symbol = nullptr;
};

struct ObjectRecord {
    std::uint32_t address = 0;
    std::vector<std::uint8_t> data;
};

// Structured fields of PUT_DEBUG_TYPE_EXTENDED; which ones are kept depends on the kind.
struct TypeSpec {
    std::int32_t pointed_type = 0;
    std::vector<std::uint32_t> enum_values;
    std::vector<std::string> names;
    std::int32_t element_type = 0;
    std::int32_t size = 0;
    std::vector<std::uint32_t> member_types;
    std::vector<bool> dynamic_bounds;
    std::vector<std::vector<std::uint32_t>> member_locations;
};

// Upper bounds on what one load may store; a put past them fails as out of memory would.
// Tests lower them to reach the "no room" paths.
struct StoreLimits {
    std::size_t max_files = 20000;
    std::size_t max_lines = SIZE_MAX;
    std::size_t max_symbols = SIZE_MAX;
    std::size_t max_object_bytes = SIZE_MAX;
};

bool unsigned_less(std::uint32_t a, std::uint32_t b);
bool unsigned_greater(std::uint32_t a, std::uint32_t b);
bool unsigned_in_range(std::uint32_t a, std::uint32_t low, std::uint32_t high);

class DebugStore {
public:
    explicit DebugStore(StoreLimits limits = {});
    ~DebugStore();
    DebugStore(DebugStore&&) noexcept;
    DebugStore& operator=(DebugStore&&) noexcept;

    // Where put operations write their trace; none by default.
    void set_trace(DebugTrace* trace) { trace_ = trace; }
    // The text set used by trace lines (type and attribute names) and the file type.
    void set_trace_names(TextSet texts, LoadFileType type) {
        texts_ = texts;
        trace_file_type_ = type;
    }

    // --- put operations (list form) -------------------------------------------------
    bool PUT_DEBUG_TYPE(std::string_view name, std::int32_t number, std::int32_t kind,
                        std::span<const std::uint8_t> more_bytes);
    bool PUT_DEBUG_TYPE_EXTENDED(std::string_view name, std::int32_t number, std::int32_t kind,
                                 std::span<const std::uint8_t> more_bytes, const TypeSpec& spec);
    bool PUT_OBJECT_RECORD(std::uint32_t address, std::span<const std::uint8_t> data);
    bool PUT_DEBUG_FILE(std::string_view name);
    bool PUT_DEBUG_LINE(std::uint32_t address, std::int32_t file_index, std::int32_t line);
    bool PUT_DEBUG_SYMBOL(SymbolSpec symbol);
    // Indexes the symbol stored last (or `symbol`, when given).
    bool PUT_DEBUG_ADDRESS(std::uint32_t address, const DebugSymbolRecord* symbol = nullptr);
    const DebugSymbolRecord* last_stored_symbol() const { return last_symbol_; }

    // --- object records ------------------------------------------------------------
    // In unsigned address order; records of one address in arrival order, so writing
    // them out in this order lets the later record win.
    const std::vector<ObjectRecord>& object_records() const {
        sort_objects();
        return objects_;
    }
    void first_object_record();
    bool next_object_record(std::uint32_t& address, std::span<const std::uint8_t>& data);
    void clear_object_records();
    void free_object_records();
    std::uint64_t object_byte_total() const { return object_byte_total_; }

    // --- debug records -------------------------------------------------------------
    void free_debug_records();
    const std::vector<std::string>& debug_file_table() const { return files_; }
    // 1-based; empty text for an index out of range.
    std::string_view debug_file(std::int32_t index) const;
    std::size_t line_count() const { return lines_.size(); }
    // Gives back the room the line, address and object lists keep for growth: a reader
    // calls it when one of them is complete, before it stores what takes the most room.
    void give_back_growth_room() {
        lines_.shrink_to_fit();
        addresses_.shrink_to_fit();
        objects_.shrink_to_fit();
    }
    std::size_t symbol_count() const { return symbols_.size(); }
    const std::deque<DebugTypeRecord>& types() const { return types_; }
    // First type record with that number (the one a search from the list head finds).
    const DebugTypeRecord* find_type(std::int32_t number) const;

    // --- list/tree forms ---------------------------------------------------------
    void build_trees();
    void flatten_trees();
    bool trees_built() const { return trees_built_; }

    // Sorted walks (also in list form): lines and address entries by unsigned address,
    // symbols by name with each same-name chain (innermost scope first) after its head.
    std::vector<const DebugLineRecord*> lines_in_order() const;
    std::vector<const DebugAddressRecord*> addresses_in_order() const;
    std::vector<const DebugSymbolRecord*> symbols_in_order() const;
    // Only the heads of the same-name chains, in name order.
    std::vector<const DebugSymbolRecord*> symbol_heads_in_order() const;
    // While reading too: a symbol of that name (blanks around it ignored), an address entry
    // at that address. Each sorts what came since it was last asked, so a reader asks its
    // questions before it adds again.
    bool has_symbol_named(std::string_view name) const;
    bool has_address_entry(std::uint32_t address) const;

    // --- lookups (tree form; none while flattened) -----------------------------------
    const DebugLineRecord* find_line_by_address(std::uint32_t address) const;
    const DebugLineRecord* find_line_by_file_line(std::int32_t file_index, std::int32_t line) const;
    // The line record with the greatest address not above `address` (for "which line am I
    // in" questions of windows); none below the first record.
    const DebugLineRecord* find_line_at_or_before(std::uint32_t address) const;
    const DebugAddressRecord* find_address_entry(std::uint32_t address) const;
    // Symbol named `name` (blanks and control characters around it ignored) visible at
    // `address`; sets `out_of_scope` when the name exists but no scope holds the address.
    // For ELF files a function is returned whatever its scope.
    const DebugSymbolRecord* find_symbol_in_scope(std::string_view name, std::uint32_t address,
                                                  LoadFileType file_type, bool& out_of_scope) const;
    // Head of the same-name chain of `name`, none when unknown.
    const DebugSymbolRecord* find_symbol_chain(std::string_view name) const;

private:
    void sort_lines() const;
    // Records arrive in any order (a file may fill one range again and again): they are
    // sorted once, when first read, not shifted into place one by one.
    void sort_objects() const;
    void sort_addresses() const;
    void sort_symbols() const;

    StoreLimits limits_;
    DebugTrace* trace_ = nullptr;
    TextSet texts_ = TextSet::debugger;
    LoadFileType trace_file_type_ = LoadFileType::srec_map;

    mutable std::vector<ObjectRecord> objects_;
    mutable bool objects_sorted_ = true;
    std::size_t object_cursor_ = 0;
    std::uint64_t object_byte_total_ = 0;

    std::vector<std::string> files_;
    std::deque<DebugTypeRecord> types_;  // grows without moving (or briefly doubling) its records
    // (number, position) in number order once sorted; of two types with one number the first
    // stored counts. Readers store types mostly in number order, so sorting is rare.
    mutable std::vector<std::pair<std::int32_t, std::uint32_t>> type_index_;
    mutable bool type_index_sorted_ = true;
    void sort_type_index() const;

    // Sorted lazily; arrival order is the tie-break everywhere.
    mutable std::vector<DebugLineRecord> lines_;
    mutable bool lines_sorted_ = true;
    std::deque<DebugSymbolRecord> symbols_;  // owns the records; never moves them
    // What the symbol records point at: names one after another in blocks, more records and
    // extra-info lists once per distinct content.
    std::vector<std::unique_ptr<char[]>> name_blocks_;
    char* name_next_ = nullptr;
    std::size_t name_left_ = 0;
    std::deque<DebugMoreRecord> symbol_more_;
    std::unordered_map<std::string, const DebugMoreRecord*> symbol_more_ids_;
    std::deque<std::vector<SymbolExtraInfo>> extra_lists_;
    std::unordered_map<std::string, const std::vector<SymbolExtraInfo>*> extra_list_ids_;
    StoredName keep_name(std::string_view name);
    const DebugMoreRecord* keep_more(const DebugMoreRecord& more);
    const std::vector<SymbolExtraInfo>* keep_extra_info(std::vector<SymbolExtraInfo>& list);
    struct KeptTypeLists;
    std::unique_ptr<KeptTypeLists> kept_type_lists_;
    // Positions in symbols_ of the chain heads, in name order; the chains hold the rest.
    mutable std::vector<std::uint32_t> symbol_heads_;
    mutable std::size_t sorted_symbol_count_ = 0;
    mutable bool symbols_sorted_ = true;
    mutable std::vector<DebugAddressRecord> addresses_;
    mutable bool addresses_sorted_ = true;
    const DebugSymbolRecord* last_symbol_ = nullptr;
    bool trees_built_ = false;
};

// Names compared by the symbol lookups: blanks and control characters around them dropped.
std::string_view trim_symbol_name(std::string_view name);

}  // namespace varnok::debuginfo

namespace varnok::debuginfo {
// First extra-info entry of `symbol` with that key, none when absent.
const SymbolExtraInfo* find_symbol_extra_info(std::uint16_t key, const DebugSymbolRecord& symbol);
}  // namespace varnok::debuginfo
