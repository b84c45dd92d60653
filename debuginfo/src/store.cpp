/*
 * Holds what the load file readers deliver: object bytes, source files, types, lines, symbols and
 * symbol addresses. The PUT methods append in arrival order and note when that order breaks;
 * sorting waits until build_trees or a method that sorts on demand. Most address and symbol
 * lookups answer null until build_trees has run, and a later line, symbol or address put switches
 * them off again. Symbols stay where they were stored and are ordered through per-name chains,
 * since address records point at them. Names and repeated lists are kept in shared storage that
 * lives until free_debug_records.
 */
#include "debuginfo/store.h"

#include <algorithm>
#include <cstring>
#include <type_traits>
#include <unordered_set>

#include "platform/text.h"

namespace varnok::debuginfo {

using text::hex;

bool unsigned_less(std::uint32_t a, std::uint32_t b) { return a < b; }
bool unsigned_greater(std::uint32_t a, std::uint32_t b) { return a > b; }
// Both ends belong to the range; a low bound above the high one matches nothing.
bool unsigned_in_range(std::uint32_t a, std::uint32_t low, std::uint32_t high) {
    return low <= a && a <= high;
}

// Sorting and lookup both compare names through this, so blanks around a name do not matter. Using
// it on one side only would break the binary searches.
std::string_view trim_symbol_name(std::string_view name) { return text::trim(name); }

namespace {

// Opens a trace level for the length of a scope and closes it on each way out. With no trace, or a
// disabled one, the pointer is null and the calls do nothing.
class TraceLevel {
public:
    TraceLevel(DebugTrace* t, std::string_view title) : t_(t && t->enabled() ? t : nullptr) {
        if (t_) t_->begin(title);
    }
    ~TraceLevel() {
        if (t_) t_->end();
    }
    TraceLevel(const TraceLevel&) = delete;
    TraceLevel& operator=(const TraceLevel&) = delete;
    // Lets callers skip building the trace texts, which would otherwise cost time for every record
    // put.
    explicit operator bool() const { return t_ != nullptr; }
    void line(std::string_view s) {
        if (t_) t_->line(s);
    }
    void bytes(std::string_view heading, std::span<const std::uint8_t> b) {
        if (t_ && !b.empty()) t_->line(std::string(heading) + text::hex_bytes(b));
    }

private:
    DebugTrace* t_;
};

// The full scope 0 to $FFFFFFFF gives the largest value, so global symbols sort behind local ones;
// $100 to $1FF gives $FF.
std::uint32_t scope_size(const DebugSymbolRecord& s) { return s.scope_end - s.scope_start; }

}  // namespace

namespace {

// Hashes strings, integers and, by recursion, containers of them. The element type is named
// explicitly because the elements of a std::vector<bool> are proxies and would not match the
// integer branch.
template <typename T>
std::size_t content_hash(const T& v) {
    if constexpr (std::is_same_v<T, std::string>) {
        return std::hash<std::string_view>{}(v);
    } else if constexpr (std::is_integral_v<T>) {
        return static_cast<std::size_t>(v);
    } else {
        std::size_t h = v.size();
        for (auto&& e : v) h = (h * 1000003u) ^ content_hash<typename T::value_type>(e);
        return h;
    }
}

// Lists of one element type, each kept once however many records read it.
template <typename T>
struct KeptLists {
    // Hash and Equal look through the pointers at the contents, so a list not yet kept can be
    // looked up by its own address.
    struct Hash {
        std::size_t operator()(const std::vector<T>* v) const { return content_hash(*v); }
    };
    struct Equal {
        bool operator()(const std::vector<T>* a, const std::vector<T>* b) const { return *a == *b; }
    };
    // A deque does not move its elements when it grows at the end, so the pointers in the index
    // and in the records sharing a list stay good.
    std::deque<std::vector<T>> lists;
    std::unordered_set<const std::vector<T>*, Hash, Equal> index;

    // The first list of some content is moved in here and its record then shares it; later equal
    // lists are dropped in favour of that one. Empty and already shared lists are left alone, so
    // calling this twice does no harm.
    void keep(LazyVector<T>& v) {
        if (v.empty() || v.is_shared()) return;
        if (auto it = index.find(&v.view()); it != index.end()) return v.share(*it);
        const std::vector<T>* kept = &lists.emplace_back(v.release_own());
        index.insert(kept);
        v.share(kept);
    }
    // Swapping with an empty set gives back the memory of the buckets too. The lists themselves
    // stay, as records still share them.
    void forget_index() { decltype(index)().swap(index); }
};

}  // namespace

// The type lists that repeat from record to record (the member names and offsets of
// generated structures, an array's one-dimension flags); the others stay with their records.
struct DebugStore::KeptTypeLists {
    KeptLists<std::string> names;
    KeptLists<bool> dynamic_bounds;
    KeptLists<std::vector<std::uint32_t>> member_locations;
    KeptLists<std::uint32_t> dimensions;  // an array's element counts (a structure's member types differ)

    void forget_index() {
        names.forget_index();
        dynamic_bounds.forget_index();
        member_locations.forget_index();
        dimensions.forget_index();
    }
};

DebugStore::DebugStore(StoreLimits limits)
    : limits_(limits), kept_type_lists_(std::make_unique<KeptTypeLists>()) {}
DebugStore::~DebugStore() = default;
// A move leaves the source without its kept_type_lists_, which is why the methods that use it
// check for null first.
DebugStore::DebugStore(DebugStore&&) noexcept = default;
DebugStore& DebugStore::operator=(DebugStore&&) noexcept = default;

// The length check comes before anything is stored, so a false result leaves the store unchanged.
// Types with the same number are all stored; find_type settles which one answers.
bool DebugStore::PUT_DEBUG_TYPE(std::string_view name, std::int32_t number, std::int32_t kind,
                                std::span<const std::uint8_t> more_bytes) {
    TraceLevel tr(trace_, "PUT_DEBUG_TYPE:");
    if (more_bytes.size() > kMaxMoreLength) {
        tr.line("Error - During Memory Allocation of debug_more_new.");
        return false;
    }
    DebugTypeRecord t;
    t.number = number;
    t.kind = kind;
    t.name = keep_name(name);
    t.more.more_bytes.assign(more_bytes.begin(), more_bytes.end());
    if (tr) {
        tr.line("Debug Type: Name = " + std::string(t.name));
        tr.line("Debug Type: Type = $" + hex(static_cast<std::uint32_t>(kind), 8) + "(" +
                debug_type_name(static_cast<std::uint16_t>(kind), texts_) + ")");
        tr.line("Debug Type: Number = $" + hex(static_cast<std::uint32_t>(number), 8));
        tr.line("Debug Type: More Length = $" + hex(more_bytes.size(), 8));
        tr.bytes("Debug Type: More Bytes = $", more_bytes);
        if (types_.empty()) tr.line("Note - This is the first created debug type record.");
        tr.line("Success.");
    }
    // Equal numbers also count as unsorted, because sorting is the step that removes duplicates
    // from the index. Numbers arriving in strictly rising order need no sort at all.
    if (!type_index_.empty() && number <= type_index_.back().first) type_index_sorted_ = false;
    type_index_.emplace_back(number, static_cast<std::uint32_t>(types_.size()));
    types_.push_back(std::move(t));
    return true;
}

// Stores the plain type first, then fills in the record just added, which is why it works on
// types_.back(). Just the fields that belong to the kind are taken from spec; others that the
// caller set are ignored.
bool DebugStore::PUT_DEBUG_TYPE_EXTENDED(std::string_view name, std::int32_t number,
                                         std::int32_t kind, std::span<const std::uint8_t> more_bytes,
                                         const TypeSpec& spec) {
    if (!PUT_DEBUG_TYPE(name, number, kind, more_bytes)) return false;
    DebugMoreRecord& m = types_.back().more;
    switch (kind) {
        case kind::enumeration:
            m.enum_values = spec.enum_values;
            m.names = spec.names;
            m.size = spec.size;
            break;
        case kind::array:
            m.element_type = spec.element_type;
            m.member_types = spec.member_types;
            m.dynamic_bounds = spec.dynamic_bounds;
            m.names = spec.names;
            m.size = spec.size;
            // Every dimension has a flag and a name text, so lookups never index past them.
            m.dynamic_bounds.resize(m.member_types.size(), false);
            // The names can grow but are not cut: three dimensions with one name give three names,
            // two of them empty, while two dimensions with four names keep all four.
            m.names.resize(std::max(m.names.size(), m.member_types.size()));
            break;
        case kind::structure:
            m.names = spec.names;
            m.member_types = spec.member_types;
            m.member_locations = spec.member_locations;
            m.size = spec.size;
            break;
        case kind::union_type:
            m.names = spec.names;
            m.member_types = spec.member_types;
            m.size = spec.size;
            break;
        case kind::small_pointer:
        case kind::large_pointer:
            m.pointed_type = spec.pointed_type;
            m.size = spec.size;
            break;
        case kind::type_name:
        case kind::qualifier:
            m.pointed_type = spec.pointed_type;
            // A type name or qualifier has no size of its own, whatever spec says; pointed_type
            // leads to the type it stands for.
            m.size = 0;
            break;
        default:
            m.size = spec.size;
            break;
    }
    if (!kept_type_lists_) kept_type_lists_ = std::make_unique<KeptTypeLists>();  // after a move
    kept_type_lists_->names.keep(m.names);
    kept_type_lists_->dynamic_bounds.keep(m.dynamic_bounds);
    kept_type_lists_->member_locations.keep(m.member_locations);
    if (kind == kind::array) kept_type_lists_->dimensions.keep(m.member_types);
    return true;
}

bool DebugStore::PUT_OBJECT_RECORD(std::uint32_t address, std::span<const std::uint8_t> data) {
    TraceLevel tr(trace_, "PUT_OBJECT_RECORD: Loading binary records into PC memory...");
    // Two limits apply: one record holds at most $FFFF bytes, and all records together stay within
    // the configured total.
    if (data.size() > 0xFFFF || object_byte_total_ + data.size() > limits_.max_object_bytes) {
        tr.line("Error - During Memory Allocation of object_record_new.");
        return false;
    }
    if (tr) {
        tr.line("Object Record: Address = $" + hex(address, 8));
        tr.line("Object Record: Length = $" + hex(data.size(), 8));
        tr.bytes("Object Record: Data Bytes = $", data);
        tr.line("Success.");
    }
    // Equal addresses do not count as out of order, since arrival order is the wanted order among
    // them.
    if (!objects_.empty() && address < objects_.back().address) objects_sorted_ = false;
    objects_.push_back(ObjectRecord{address, std::vector<std::uint8_t>(data.begin(), data.end())});
    object_byte_total_ += data.size();
    return true;
}

bool DebugStore::PUT_DEBUG_FILE(std::string_view name) {
    TraceLevel tr(trace_, "PUT_DEBUG_FILE: Get source filename...");
    if (files_.size() >= limits_.max_files) {
        tr.line("Error during debug_file_new memory allocation.");
        return false;
    }
    // Names are stored with backslashes, so src/main.c becomes src\main.c. A comparison with a
    // stored name must use the same form.
    std::string n(name);
    std::replace(n.begin(), n.end(), '/', '\\');
    files_.push_back(n);
    if (tr) {
        tr.line("Debug Filename: Filename = " + n);
        tr.line("Debug Filename: Index = $" + hex(files_.size() & 0xFF, 2));
        tr.line("Success.");
    }
    return true;
}

bool DebugStore::PUT_DEBUG_LINE(std::uint32_t address, std::int32_t file_index, std::int32_t line) {
    TraceLevel tr(trace_, "PUT_DEBUG_LINE: Source level Debug - Line number information.");
    if (lines_.size() >= limits_.max_lines) {
        tr.line("Error during debug_line_new memory allocation.");
        return false;
    }
    // A put after build_trees switches the tree lookups off until the next build. Record pointers
    // handed out before are no longer to be used, since the vector may move when it grows.
    if (trees_built_) flatten_trees();
    if (tr) {
        tr.line("Debug Line: File Number = $" + hex(static_cast<std::uint32_t>(file_index) & 0xFF, 2));
        tr.line("Debug Line: Line Number = $" + hex(static_cast<std::uint32_t>(line), 8));
        tr.line("Debug Line: Address = $" + hex(address, 8));
        tr.line(lines_.empty() ? "Success. Note - This is the first source line record." : "Success.");
    }
    if (!lines_.empty() && address < lines_.back().address) lines_sorted_ = false;
    lines_.push_back({file_index, line, address});
    return true;
}

// Takes the spec by value because its extra info may be moved into the store. A following
// PUT_DEBUG_ADDRESS without a record refers to the symbol stored here.
bool DebugStore::PUT_DEBUG_SYMBOL(SymbolSpec spec) {
    TraceLevel tr(trace_, "PUT_DEBUG_SYMBOL: Symbols/Variables/Procedures");
    if (symbols_.size() >= limits_.max_symbols) {
        tr.line("Error during debug_symbol_new memory allocation.");
        return false;
    }
    if (trees_built_) flatten_trees();
    DebugSymbolRecord s;
    // The record holds references into storage shared by the store: the name in a name block, more
    // and extra info possibly shared with other symbols. All of it must outlive the record.
    s.name = keep_name(spec.name);
    s.more = spec.more ? keep_more(*spec.more) : nullptr;
    s.extra_info = ExtraInfoList(keep_extra_info(spec.extra_info));
    s.type_number = spec.type_number;
    s.scope_start = spec.scope_start;
    s.scope_end = spec.scope_end;
    s.address = spec.address;
    s.attribute = spec.attribute;
    if (tr) {
        tr.line("Debug Symbol : Name = " + std::string(s.name));
        tr.line("Debug Symbol : Address = $" + hex(static_cast<std::uint32_t>(s.address), 8));
        tr.line("Debug Symbol : Type = $" + hex(static_cast<std::uint32_t>(s.type_number) & 0xFFFF, 4) +
                "(" + debug_type_name(static_cast<std::uint16_t>(s.type_number), texts_) + ")");
        tr.line("Debug Symbol : Attribute = $" + hex(s.attribute, 2) + "(" +
                symbol_attribute_name(s.attribute, trace_file_type_, texts_) + ")");
        tr.line("Debug Symbol : Scope = $" + hex(s.scope_start, 8) + "-$" + hex(s.scope_end, 8) +
                "(Not Necessarily Finalized)");
        if (!s.more) {
            tr.line("Debug Symbol : More Length = 0");
            tr.line("Debug Symbol : More = NIL");
        } else {
            tr.line("Debug Symbol: More Length = $" + hex(s.more->more_length(), 8));
            tr.bytes("Debug Type: More Bytes = $", s.more->more_bytes.view());
        }
        if (s.extra_info.empty()) {
            tr.line("Debug Symbol : ExtraInfo Length = 0");
            tr.line("Debug Symbol : ExtraInfo = NIL");
        }
        // The outcome names how the name met the ones stored before.
        if (symbols_.empty()) {
            tr.line("Success6. First symbol created.");
        } else {
            // A linear search over the symbols stored so far, run just while tracing. It keeps the
            // latest one of the same name and reports Success1 when that one's scope is wider than
            // the new one's, for example $0-$FFFFFFFF against $100-$1FF.
            const DebugSymbolRecord* same = nullptr;
            for (const auto& o : symbols_)
                if (o.name == s.name) same = &o;
            if (!same) tr.line("Success5.");
            else tr.line(scope_size(*same) > scope_size(s) ? "Success1." : "Success2.");
        }
    }
    symbols_.push_back(std::move(s));
    // Set even when the name happens to arrive in order, because the chains and heads must take in
    // the new symbol.
    symbols_sorted_ = false;
    // The pointer stays good as more symbols arrive, because symbols_ is a deque and grows without
    // moving its elements. Address records rely on the same property.
    last_symbol_ = &symbols_.back();
    return true;
}

// Without a record the address goes to the most recent symbol; it fails if no symbol has been
// stored since the debug records were last freed.
bool DebugStore::PUT_DEBUG_ADDRESS(std::uint32_t address, const DebugSymbolRecord* symbol) {
    TraceLevel tr(trace_, "PUT_DEBUG_ADDRESS: Address of symbols (Sorted by address)...");
    if (!symbol) symbol = last_symbol_;
    if (!symbol) {
        tr.line("Error during debug_address_new memory allocation.");
        return false;
    }
    if (trees_built_) flatten_trees();
    if (tr) {
        tr.line("Debug Address : $" + hex(address, 8));
        tr.line("Debug Name : " + std::string(symbol->name));
        tr.line("Debug Symbol Record Pointer : " +
                hex(reinterpret_cast<std::uintptr_t>(symbol) & 0xFFFFFFFFu, 8));
        tr.line(addresses_.empty() ? "Success1. First Address of symbol." : "Success.");
    }
    if (!addresses_.empty() && address < addresses_.back().address) addresses_sorted_ = false;
    addresses_.push_back({address, symbol});
    return true;
}

// Reads the length stored in front of the text. A short name has one length byte, so "main" lies
// as 4, m, a, i, n with text_ at the m. A long name has the marker kLongName there and its real
// length in the four bytes before that, copied with memcpy because they need not be aligned.
std::string_view StoredName::view() const {
    if (!text_) return {};
    const auto n = static_cast<std::uint8_t>(text_[-1]);
    if (n != kLongName) return {text_, n};
    std::uint32_t length = 0;
    std::memcpy(&length, text_ - 5, sizeof length);
    return {text_, length};
}

// Packs names into blocks of 64 KB instead of allocating each one. Blocks do not move once made,
// so a StoredName stays good until free_debug_records drops them. An empty name takes no room and
// is a null StoredName.
StoredName DebugStore::keep_name(std::string_view name) {
    constexpr std::size_t kBlock = 64 * 1024;
    if (name.empty()) return {};
    // A name whose length equals the marker must already use the long form, or view would take its
    // length byte for the marker.
    const bool long_name = name.size() >= StoredName::kLongName;
    const std::size_t need = name.size() + (long_name ? 5 : 1);
    char* at = nullptr;
    // Names needing more than 8192 bytes go this way. That also bounds what is lost when a new
    // block is opened below: fewer than 8192 bytes at the end of the old one.
    if (need > kBlock / 8) {
        // A long name gets a block of its own; the open block stays open.
        at = name_blocks_.emplace_back(std::make_unique<char[]>(need)).get();
    } else {
        if (need > name_left_) {
            name_next_ = name_blocks_.emplace_back(std::make_unique<char[]>(kBlock)).get();
            name_left_ = kBlock;
        }
        at = name_next_;
        name_next_ += need;
        name_left_ -= need;
    }
    if (long_name) {
        const auto length = static_cast<std::uint32_t>(std::min<std::size_t>(name.size(), UINT32_MAX));
        // Must match view: length, marker, text, which puts the length five bytes before the first
        // character.
        std::memcpy(at, &length, sizeof length);
        at += sizeof length;
        *at++ = static_cast<char>(StoredName::kLongName);
    } else {
        *at++ = static_cast<char>(name.size());
    }
    std::copy(name.begin(), name.end(), at);
    return StoredName(at);
}

// Returns one shared record for all equal ones, found through a key made of the contents. Callers
// must treat the result as unchangeable, as other symbols may point at it.
const DebugMoreRecord* DebugStore::keep_more(const DebugMoreRecord& more) {
    // Symbols carry location expressions only; a record with structure or array fields is
    // kept as it is.
    const bool plain = more.enum_values.empty() && more.names.empty() && more.member_types.empty() &&
                       more.dynamic_bounds.empty() && more.member_locations.empty();
    if (!plain) return &symbol_more_.emplace_back(more);
    std::string key;
    // 13 is one byte of address size plus three numbers of four bytes. The variable part comes
    // last, so it needs no length in the key.
    key.reserve(13 + more.more_bytes.size());
    auto add = [&](std::uint32_t v) {
        for (int i = 0; i < 4; ++i) key.push_back(static_cast<char>(v >> (8 * i)));
    };
    key.push_back(static_cast<char>(more.address_size));
    add(static_cast<std::uint32_t>(more.pointed_type));
    add(static_cast<std::uint32_t>(more.element_type));
    add(static_cast<std::uint32_t>(more.size));
    key.append(more.more_bytes.begin(), more.more_bytes.end());
    // One lookup serves both cases: the null placeholder is replaced at once when the key is new,
    // and an existing key already leads to its record.
    auto [at, added] = symbol_more_ids_.try_emplace(std::move(key), nullptr);
    if (added) at->second = &symbol_more_.emplace_back(more);
    return at->second;
}

// Keeps one copy of each distinct list. The caller's list is moved from if it is new and left as
// it was if an equal one exists, so it should not be used afterwards. An empty list is represented
// by null.
const std::vector<SymbolExtraInfo>* DebugStore::keep_extra_info(std::vector<SymbolExtraInfo>& list) {
    if (list.empty()) return nullptr;
    std::string key;
    for (const auto& e : list) {
        const auto n = static_cast<std::uint32_t>(e.bytes.size());
        // Each entry starts with its key and byte count, low byte first: key 3 with two bytes
        // gives 3, 0, 2, 0, 0, 0. Without the count, differently divided lists could produce the
        // same text.
        const char head[6] = {static_cast<char>(e.key), static_cast<char>(e.key >> 8), static_cast<char>(n),
                              static_cast<char>(n >> 8), static_cast<char>(n >> 16), static_cast<char>(n >> 24)};
        key.append(head, sizeof head);
        key.append(e.bytes.begin(), e.bytes.end());
    }
    auto [at, added] = extra_list_ids_.try_emplace(std::move(key), nullptr);
    if (added) at->second = &extra_lists_.emplace_back(std::move(list));
    return at->second;
}

// ---- object records ------------------------------------------------------------------

void DebugStore::first_object_record() { object_cursor_ = 0; }

// Hands out records in address order from a cursor that first_object_record resets. The data is a
// view into the stored record. Putting a record between calls can cause a new sort, and the
// cursor, being a mere position, would then point at another record.
bool DebugStore::next_object_record(std::uint32_t& address, std::span<const std::uint8_t>& data) {
    sort_objects();
    if (object_cursor_ >= objects_.size()) return false;
    const auto& r = objects_[object_cursor_++];
    address = r.address;
    data = r.data;
    return true;
}

// Leaves the byte total as it is, so bytes cleared here still count towards the limit;
// free_object_records resets that too.
void DebugStore::clear_object_records() {
    objects_.clear();
    objects_sorted_ = true;
    object_cursor_ = 0;
}

void DebugStore::free_object_records() {
    clear_object_records();
    object_byte_total_ = 0;
}

// ---- debug records -------------------------------------------------------------------

void DebugStore::free_debug_records() {
    flatten_trees();
    files_.clear();
    types_.clear();
    // The type records that share these lists were cleared just before; the other way round they
    // would briefly point at freed lists.
    kept_type_lists_ = std::make_unique<KeptTypeLists>();
    type_index_.clear();
    type_index_sorted_ = true;
    lines_.clear();
    lines_sorted_ = true;
    addresses_.clear();
    addresses_sorted_ = true;
    sorted_symbol_count_ = 0;
    symbol_heads_.clear();
    symbols_.clear();
    // Type and symbol names point into these blocks, so the records go first. With name_left_ at 0
    // the next name opens a new block.
    name_blocks_.clear();
    name_next_ = nullptr;
    name_left_ = 0;
    symbol_more_.clear();
    symbol_more_ids_.clear();
    extra_lists_.clear();
    extra_list_ids_.clear();
    // Together with the zero count above this describes an empty store as sorted, so sort_symbols
    // returns at once.
    symbols_sorted_ = true;
    // Would otherwise point at a destroyed symbol, which the next PUT_DEBUG_ADDRESS without a
    // record would use.
    last_symbol_ = nullptr;
}

// File numbers start at 1. Number 0, negative ones and those past the end give an empty name.
std::string_view DebugStore::debug_file(std::int32_t index) const {
    if (index < 1 || static_cast<std::size_t>(index) > files_.size()) return {};
    return files_[static_cast<std::size_t>(index) - 1];
}

// Works without build_trees, as it sorts its index on demand. The index maps a number to a
// position in types_, which itself stays in arrival order.
const DebugTypeRecord* DebugStore::find_type(std::int32_t number) const {
    sort_type_index();
    auto it = std::lower_bound(type_index_.begin(), type_index_.end(), number,
                               [](const auto& e, std::int32_t n) { return e.first < n; });
    return it == type_index_.end() || it->first != number ? nullptr : &types_[it->second];
}

// ---- sorting -------------------------------------------------------------------------

void DebugStore::sort_type_index() const {
    if (type_index_sorted_) return;
    // Stability puts the earliest type of a number first, where std::unique keeps it. Numbers 7,
    // 3, 7 stored at positions 0, 1, 2 leave the pairs (3, 1) and (7, 0).
    std::stable_sort(type_index_.begin(), type_index_.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
    // The first stored type of a number stays.
    type_index_.erase(std::unique(type_index_.begin(), type_index_.end(),
                                  [](const auto& a, const auto& b) { return a.first == b.first; }),
                      type_index_.end());
    type_index_sorted_ = true;
}

void DebugStore::sort_objects() const {
    if (objects_sorted_) return;
    // Stable: records of one address stay in arrival order, so the later one wins when
    // they are written out in this order.
    std::stable_sort(objects_.begin(), objects_.end(),
                     [](const ObjectRecord& a, const ObjectRecord& b) { return a.address < b.address; });
    objects_sorted_ = true;
}

namespace {

// Sorts `records` by address, records of one address in arrival order, with four bytes of
// scratch per record where std::stable_sort would take a copy of them all: the lists are
// sorted when the store is at its largest.
template <typename T>
void stable_sort_by_address(std::vector<T>& records) {
    std::vector<std::uint32_t> order(records.size());
    for (std::uint32_t i = 0; i < order.size(); ++i) order[i] = i;
    // Sorts positions, not records. The position breaks ties, which gives arrival order among
    // equal addresses although std::sort is not stable.
    std::sort(order.begin(), order.end(), [&](std::uint32_t a, std::uint32_t b) {
        const auto x = records[a].address, y = records[b].address;
        return x < y || (x == y && a < b);
    });
    // Record i takes the one at order[i]: each cycle of the permutation moves once.
    for (std::size_t i = 0; i < order.size(); ++i) {
        if (order[i] == i) continue;
        // Addresses 30, 10, 20 give the order 1, 2, 0. The 30 is held aside, 10 moves to place 0,
        // 20 to place 1, and the held 30 closes the cycle at place 2.
        T held = std::move(records[i]);
        std::size_t j = i;
        for (;;) {
            const std::size_t from = order[j];
            // Marks the place as done, so the outer loop passes over it and no cycle is run twice.
            order[j] = static_cast<std::uint32_t>(j);
            if (from == i) {
                records[j] = std::move(held);
                break;
            }
            records[j] = std::move(records[from]);
            j = from;
        }
    }
}

}  // namespace

// Callable on a const store, yet it moves the records when they are out of order. Pointers to line
// records taken before such a sort may afterwards show a different record.
void DebugStore::sort_lines() const {
    if (lines_sorted_) return;
    stable_sort_by_address(lines_);
    lines_sorted_ = true;
}

void DebugStore::sort_addresses() const {
    if (addresses_sorted_) return;
    stable_sort_by_address(addresses_);
    addresses_sorted_ = true;
}

void DebugStore::sort_symbols() const {
    // The count is checked as well as the flag, so chains built for another number of symbols are
    // not taken as current.
    if (symbols_sorted_ && sorted_symbol_count_ == symbols_.size()) return;
    // Name order; within a name the innermost scope first, equal sizes in arrival order.
    // Files repeat names a great deal (every function's "i"): the distinct names are sorted
    // once, and the symbols are put in their names' order by counting.
    // This runs when the store is at its largest, so the scratch is kept small: numbers
    // of four bytes, and the distinct names found through a table of first positions.
    auto& symbols = const_cast<std::deque<DebugSymbolRecord>&>(symbols_);
    auto name_at = [&](std::uint32_t i) { return trim_symbol_name(symbols[i].name); };
    std::vector<std::uint32_t> name_of(symbols.size());  // a symbol's name's number, then rank
    std::vector<std::uint32_t> first_of;                 // per distinct name: its first symbol
    {
        constexpr std::uint32_t kFree = 0xFFFFFFFF;
        std::vector<std::uint32_t> table(1024, kFree);  // distinct-name numbers, open addressing
        const std::hash<std::string_view> hash;
        auto slot_of = [&](std::string_view name) {
            // Masking works as a modulo because the table size is a power of two: it starts at
            // 1024 and doubles.
            std::size_t h = hash(name) & (table.size() - 1);
            while (table[h] != kFree && name_at(first_of[table[h]]) != name) h = (h + 1) & (table.size() - 1);
            return h;
        };
        for (std::uint32_t i = 0; i < symbols.size(); ++i) {
            const std::size_t h = slot_of(name_at(i));
            if (table[h] != kFree) {
                name_of[i] = table[h];
                continue;
            }
            name_of[i] = table[h] = static_cast<std::uint32_t>(first_of.size());
            first_of.push_back(i);
            // Keeps the table at most half full, so the probing in slot_of finds a free slot and
            // ends. The 513th distinct name makes 1026 > 1024, and the table is rebuilt with 2048
            // slots.
            if (first_of.size() * 2 > table.size()) {
                table.assign(table.size() * 2, kFree);
                for (std::uint32_t n = 0; n < first_of.size(); ++n) table[slot_of(name_at(first_of[n]))] = n;
            }
        }
    }
    const std::size_t distinct = first_of.size();
    std::vector<std::uint32_t> rank(distinct);
    {
        std::vector<std::string_view> names(distinct);
        for (std::size_t n = 0; n < distinct; ++n) names[n] = name_at(first_of[n]);
        std::vector<std::uint32_t>().swap(first_of);
        std::vector<std::uint32_t> by_name(distinct);
        for (std::uint32_t i = 0; i < by_name.size(); ++i) by_name[i] = i;
        // No tie-break is needed, since the names are distinct by now.
        std::sort(by_name.begin(), by_name.end(),
                  [&](std::uint32_t a, std::uint32_t b) { return names[a] < names[b]; });
        // Inverts the list: if by_name is 2, 0, 1, then rank[2] is 0, rank[0] is 1 and rank[1] is
        // 2.
        for (std::uint32_t r = 0; r < by_name.size(); ++r) rank[by_name[r]] = r;
    }
    // First holds the number of symbols per rank, shifted by one place, and after the summing
    // below the place where each rank begins. For symbols i, a, i the ranks are 1, 0, 1; the
    // counts 0, 1, 2 become 0, 1, 3, so "a" takes place 0 and "i" places 1 and 2.
    std::vector<std::uint32_t> start(distinct + 1, 0);
    for (auto& n : name_of) {
        n = rank[n];
        ++start[n + 1];
    }
    std::vector<std::uint32_t>().swap(rank);
    for (std::size_t r = 0; r < distinct; ++r) start[r + 1] += start[r];
    // The name order lives on in the chains and their heads only.
    std::vector<std::uint32_t> order(symbols.size());
    {
        // Works on a copy, as start is still needed for the group limits. Going through the
        // symbols from first to last keeps arrival order within a name.
        std::vector<std::uint32_t> next(start.begin(), start.end() - 1);
        for (std::uint32_t i = 0; i < symbols.size(); ++i) order[next[name_of[i]]++] = i;
    }
    std::vector<std::uint32_t>().swap(name_of);
    std::vector<std::uint32_t>().swap(symbol_heads_);
    symbol_heads_.reserve(distinct);
    for (std::size_t r = 0; r < distinct; ++r) {
        const auto first = order.begin() + start[r], last = order.begin() + start[r + 1];
        if (last - first > 1)
            std::stable_sort(first, last, [&](std::uint32_t a, std::uint32_t b) {
                return scope_size(symbols[a]) < scope_size(symbols[b]);
            });
        // After the sort the first of the group has the smallest scope, so a chain starts with the
        // innermost symbol.
        symbol_heads_.push_back(*first);
        // Every link is written anew, including the null at the end, so nothing of an earlier sort
        // remains in the chains.
        for (auto it = first; it != last; ++it) symbols[*it].same_name_next = it + 1 != last ? &symbols[*(it + 1)] : nullptr;
    }
    sorted_symbol_count_ = symbols.size();
    symbols_sorted_ = true;
}

// To be called once the puts are done; the lookups that test trees_built_ answer null before that.
// Lists still in order are not sorted again, so a repeated call is cheap.
void DebugStore::build_trees() {
    // What found equal lists and records is only needed while puts come; the sort below runs
    // when the store is at its largest. Later puts keep their own copies.
    if (kept_type_lists_) kept_type_lists_->forget_index();
    std::unordered_map<std::string, const DebugMoreRecord*>().swap(symbol_more_ids_);
    std::unordered_map<std::string, const std::vector<SymbolExtraInfo>*>().swap(extra_list_ids_);
    sort_lines();
    sort_addresses();
    sort_symbols();
    trees_built_ = true;
}

// Only drops the flag. The sorted lists stay as they are, and the next build sorts just those that
// a put has disturbed.
void DebugStore::flatten_trees() { trees_built_ = false; }

// Needs no build_trees, since it sorts on demand. The pointers lead into lines_ and hold until
// lines are added, sorted again or freed.
std::vector<const DebugLineRecord*> DebugStore::lines_in_order() const {
    sort_lines();
    std::vector<const DebugLineRecord*> r;
    r.reserve(lines_.size());
    for (const auto& l : lines_) r.push_back(&l);
    return r;
}

std::vector<const DebugAddressRecord*> DebugStore::addresses_in_order() const {
    sort_addresses();
    std::vector<const DebugAddressRecord*> r;
    r.reserve(addresses_.size());
    for (const auto& a : addresses_) r.push_back(&a);
    return r;
}

std::vector<const DebugSymbolRecord*> DebugStore::symbols_in_order() const {
    sort_symbols();
    std::vector<const DebugSymbolRecord*> r;
    r.reserve(symbols_.size());
    // Heads run in name order and each chain from the innermost scope outwards, which together
    // gives the full order.
    for (auto i : symbol_heads_)
        for (const DebugSymbolRecord* s = &symbols_[i]; s; s = s->same_name_next) r.push_back(s);
    return r;
}

// One symbol per distinct name, the one with the smallest scope; the others are reached through
// same_name_next.
std::vector<const DebugSymbolRecord*> DebugStore::symbol_heads_in_order() const {
    sort_symbols();
    std::vector<const DebugSymbolRecord*> r;
    r.reserve(symbol_heads_.size());
    for (auto i : symbol_heads_) r.push_back(&symbols_[i]);
    return r;
}

// ---- lookups -------------------------------------------------------------------------

const DebugLineRecord* DebugStore::find_line_by_address(std::uint32_t address) const {
    if (!trees_built_) return nullptr;
    // With several lines at one address this finds the one that arrived first, thanks to the
    // stable order.
    auto it = std::lower_bound(lines_.begin(), lines_.end(), address,
                               [](const DebugLineRecord& l, std::uint32_t a) { return l.address < a; });
    return it != lines_.end() && it->address == address ? &*it : nullptr;
}

const DebugLineRecord* DebugStore::find_line_at_or_before(std::uint32_t address) const {
    if (!trees_built_) return nullptr;
    // Finds the first line beyond the address and steps back one. With lines at $100, $104 and
    // $104, address $106 gives the second $104 record, the later arrival; $FF lies before the
    // first line and gives null.
    auto it = std::upper_bound(lines_.begin(), lines_.end(), address,
                               [](std::uint32_t a, const DebugLineRecord& l) { return a < l.address; });
    return it == lines_.begin() ? nullptr : &*std::prev(it);
}

const DebugLineRecord* DebugStore::find_line_by_file_line(std::int32_t file_index,
                                                          std::int32_t line) const {
    if (!trees_built_) return nullptr;
    // A linear search, as the lines are ordered by address. A source line with several addresses
    // therefore yields the lowest.
    for (const auto& l : lines_)
        if (l.file_index == file_index && l.line == line) return &l;
    return nullptr;
}

// Unlike find_symbol_chain this answers before build_trees too, by sorting on demand. Since each
// symbol put marks the order as broken, alternating puts with this call sorts all symbols every
// time.
bool DebugStore::has_symbol_named(std::string_view name) const {
    sort_symbols();
    const auto key = trim_symbol_name(name);
    const auto it = std::lower_bound(symbol_heads_.begin(), symbol_heads_.end(), key, [this](std::uint32_t i, std::string_view k) {
        return trim_symbol_name(symbols_[i].name) < k;
    });
    return it != symbol_heads_.end() && trim_symbol_name(symbols_[*it].name) == key;
}

// Sorts on demand, so it can be asked while records are still being put; find_address_entry needs
// build_trees.
bool DebugStore::has_address_entry(std::uint32_t address) const {
    sort_addresses();
    const auto it = std::lower_bound(addresses_.begin(), addresses_.end(), address,
                                     [](const DebugAddressRecord& r, std::uint32_t a) { return r.address < a; });
    return it != addresses_.end() && it->address == address;
}

const DebugAddressRecord* DebugStore::find_address_entry(std::uint32_t address) const {
    if (!trees_built_) return nullptr;
    auto it = std::lower_bound(addresses_.begin(), addresses_.end(), address,
                               [](const DebugAddressRecord& r, std::uint32_t a) { return r.address < a; });
    return it != addresses_.end() && it->address == address ? &*it : nullptr;
}

// Returns the innermost symbol of the name; the caller follows same_name_next for the wider
// scopes.
const DebugSymbolRecord* DebugStore::find_symbol_chain(std::string_view name) const {
    if (!trees_built_) return nullptr;
    auto key = trim_symbol_name(name);
    auto it = std::lower_bound(symbol_heads_.begin(), symbol_heads_.end(), key,
                               [this](std::uint32_t i, std::string_view k) {
                                   return trim_symbol_name(symbols_[i].name) < k;
                               });
    if (it == symbol_heads_.end()) return nullptr;
    const DebugSymbolRecord* s = &symbols_[*it];
    return trim_symbol_name(s->name) == key ? s : nullptr;
}

// Null has two meanings, told apart by out_of_scope: false means the name was not found or the
// trees are not built, true means it exists but not at this address.
const DebugSymbolRecord* DebugStore::find_symbol_in_scope(std::string_view name, std::uint32_t address,
                                                          LoadFileType file_type,
                                                          bool& out_of_scope) const {
    out_of_scope = false;
    const DebugSymbolRecord* s = find_symbol_chain(name);
    if (!s) return nullptr;
    const bool elf = file_type == LoadFileType::elf;
    const DebugSymbolRecord* function = nullptr;
    bool function_placed = false;
    for (; s; s = s->same_name_next) {
        // An inlined copy of an ELF function has no start of its own (0, outside its scope):
        // a label names the function's own code.
        const bool placed = s->attribute != 4 ||
                            unsigned_in_range(static_cast<std::uint32_t>(s->address), s->scope_start, s->scope_end);
        // The chain runs from the smallest scope up, so the first hit is the innermost: at $150 a
        // symbol with scope $100-$1FF wins over one with $0-$FFFFFFFF. Placement counts for ELF
        // files alone.
        if (unsigned_in_range(address, s->scope_start, s->scope_end) && (placed || !elf)) return s;
        // Remembers a function as a fallback for ELF files: the first one in the chain, replaced
        // once by the first whose address lies in its own scope.
        if (s->attribute == 4 && (!function || (placed && !function_placed))) {
            function = s;
            function_placed = placed;
        }
    }
    // A function of an ELF file is named from anywhere: its scope is that of its unit, and a
    // breakpoint on it is set before the PC ever enters that unit.
    if (elf && function) return function;
    out_of_scope = true;
    return nullptr;
}

}  // namespace varnok::debuginfo

namespace varnok::debuginfo {
// Returns the first entry with the key, or null; a later entry with the same key stays hidden.
const SymbolExtraInfo* find_symbol_extra_info(std::uint16_t key, const DebugSymbolRecord& symbol) {
    for (const auto& e : symbol.extra_info)
        if (e.key == key) return &e;
    return nullptr;
}
}  // namespace varnok::debuginfo
