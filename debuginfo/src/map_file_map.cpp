/*
 * Turns a MAP file into an in-memory list of symbols and source lines, then answers address, label
 * and line queries from it. Bytes go from load_map_file() to load_map_bytes(), which fills ring_
 * itself or hands the older variant to load_older(). Address lookups use two maps of ring_
 * positions that build_index() rebuilds lazily whenever index_valid_ is false, so code that
 * changes ring_ must reset that flag. Line queries walk ring_ from the shared cursor_. User
 * symbols live apart in users_, survive clear(), and are searched before the map's own labels.
 */
#include "debuginfo/map_file_map.h"

#include <fstream>
#include <iterator>

#include "debuginfo/map_format.h"
#include "debuginfo/srec_map_reader.h"
#include "platform/text.h"
#include "platform/paths.h"
#include "base/status_output.h"
#include "breakpoint_rows.h"
#include "source_module_pick.h"

namespace varnok::debuginfo {

using text::hex;

namespace {
// Both limits count the ending 0 byte, and read_name() gives up as soon as the text plus that byte
// would fill them. With 82, the 81st character aborts the load, so the longest accepted file name
// has 80 characters; with 255, the longest symbol name has 253.
constexpr std::size_t kFileNameLimit = 82;
constexpr std::size_t kSymbolNameLimit = 255;
}  // namespace

// Builds the possible locations in order of preference and returns the first that is a regular
// file. For name "src/a.c", dir "/p" and search_path "/s" the order is "src/a.c", "/p/a.c",
// "/s/a.c". A name with a directory part is tried as it stands, not joined to dir; the later tries
// keep just its last component. A bare name "a.c" gives "/p/a.c" twice, which costs one more look
// and changes nothing.
std::optional<std::filesystem::path> find_source_file(std::string_view name, const std::string& dir,
                                                      const std::string& search_path) {
    const std::string n = normalize_separators(name);
    if (n.empty()) return std::nullopt;
    const std::filesystem::path np(n);
    const std::string file_part = np.filename().string();
    std::vector<std::string> candidates;
    if (np.has_parent_path()) candidates.push_back(n);
    else candidates.push_back(dir.empty() ? n : (std::filesystem::path(normalize_separators(dir)) / n).string());
    if (!dir.empty()) candidates.push_back((std::filesystem::path(normalize_separators(dir)) / file_part).string());
    if (!search_path.empty())
        candidates.push_back((std::filesystem::path(normalize_separators(search_path)) / file_part).string());
    for (const auto& c : candidates) {
        auto p = resolve_path(c);
        std::error_code ec;
        // The error_code overload keeps a missing or unreadable candidate from throwing, so the
        // loop simply goes on to the next one.
        if (p && std::filesystem::is_regular_file(*p, ec)) return p;
    }
    return std::nullopt;
}

// The host may be null: methods here test it before calling it, and the helpers for breakpoint
// rows and module choice receive it untested.
MapFileMap::MapFileMap(DebugInfoContext& context, MapHost* host) : context_(context), host_(host) {}

std::string MapFileMap::plain_hex(std::uint32_t address) const {
    return hex(address, context_.address_digits());
}

// Reads the whole file in binary mode, since the format holds 0 bytes and raw numbers that text
// translation could alter, and leaves the parsing to load_map_bytes(). Both failure paths drop the
// map loaded before, so after an error no stale symbols answer queries.
void MapFileMap::load_map_file(const std::string& name) {
    auto path = resolve_path(name, context_.working_directory());
    std::string bytes;
    if (path) {
        std::ifstream f(*path, std::ios::binary);
        if (!f) {
            context_.status_line("Map File Error! (MAP_BUFFER) cannot open " + name);
            if (!ring_.empty()) clear();
            loaded_ = false;
            return;
        }
        bytes.assign(std::istreambuf_iterator<char>(f), {});
    } else {
        if (!ring_.empty()) clear();
        loaded_ = false;
        context_.status_line("Map File Error! (MAP_BUFFER) File not found: " + name);
        return;
    }
    load_map_bytes(name, bytes);
}

// Parses a complete image in file order: header, file names, then entries. The previous map goes
// first, so a rejected image leaves nothing loaded. The short-size test comes before the variant
// test, which therefore sees at least 28 bytes.
void MapFileMap::load_map_bytes(std::string_view name, std::string_view b) {
    if (!ring_.empty()) clear();
    loaded_ = false;
    if (b.size() < 28) {
        context_.status_line("Invalid map file : " + std::string(name));
        return;
    }
    if (looks_like_older_map(b)) return load_older(name, b);
    // The current variant's header runs through the file count; a file that ends before
    // it was cut short, however much of the magic text it holds.
    if (b.size() < kMapHeaderSize || b.substr(0, kMapMagic.size()) != kMapMagic) {
        context_.status_line("Invalid map file : " + std::string(name));
        return;
    }
    const auto u8 = [&](std::size_t i) { return static_cast<std::uint8_t>(b[i]); };
    // The count is stored high byte first: bytes 01 02 mean 258 entries.
    const unsigned count =
        static_cast<unsigned>(u8(kMapEntryCountOffset)) << 8 | u8(kMapEntryCountOffset + 1);
    context_.status_text("Loading map file with " + std::to_string(count) + " entries ...");
    if (count == 0) {
        context_.status_line("Empty.");
        return;
    }
    bool abort = false;
    std::size_t pos = kMapFileCountOffset;
    // A name ends at its 0 byte; reaching the limit first means the file is damaged.
    auto read_name = [&](std::size_t limit, std::string& out) {
        out.clear();
        while (pos < b.size()) {
            char c = b[pos++];
            if (c == '\0') return true;
            out.push_back(c);
            if (out.size() + 1 >= limit) {
                abort = true;
                context_.status_line("BAD MAP FILE, LOADMAP ABORTED");
                return false;
            }
        }
        return false;  // the file ended inside the name
    };
    // One byte holds the number of names, so n is at most 255. The names follow directly and are
    // numbered from 1, which leaves file index 0 free for entries without a source line.
    const std::size_t n = u8(pos++);
    context_.source_files().clear();
    source_file_count_ = n;
    std::string s;
    for (std::size_t i = 1; i <= n && !abort; ++i) {
        bool ok = read_name(kFileNameLimit, s);
        if (!ok && !abort) {
            abort = true;
            context_.status_line("BAD MAP FILE, LOADMAP ABORTED");
        }
        if (ok) context_.source_files().entry(i).name = s;
    }
    // A saturated count means "at least"; the entries then run to the end of the file.
    const std::size_t wanted = count == kMapCountSaturated ? SIZE_MAX : count;
    // Reaching the end of the data exactly between two entries stops the loop without a message,
    // even if the header promised more. This is also how a saturated count finishes.
    for (std::size_t j = 1; j <= wanted && !abort && pos < b.size(); ++j) {
        // The fixed part of an entry is seven bytes: four of address, one of file index and two of
        // line. Checking for them first keeps the reads below inside the buffer.
        if (b.size() - pos < 7) {
            context_.status_line("BAD MAP FILE, LOADMAP ABORTED");
            break;
        }
        MapSymbolNode node;
        // The address is stored low byte first but the line high byte first. Bytes 34 12 00 00
        // give address 0x1234, while line bytes 01 2C give 300. MapFileWriter::write_entry() uses
        // the same mixed order, so both must change together.
        node.address = u8(pos) | u8(pos + 1) << 8 | u8(pos + 2) << 16 | static_cast<std::uint32_t>(u8(pos + 3)) << 24;
        node.file_index = u8(pos + 4);
        node.line = static_cast<std::uint16_t>(u8(pos + 5) << 8 | u8(pos + 6));
        pos += 7;
        if (!read_name(kSymbolNameLimit, node.name)) {
            if (!abort) context_.status_line("BAD MAP FILE, LOADMAP ABORTED");
            break;
        }
        ring_.push_back(std::move(node));
        // The clear() at the start may have redrawn the breakpoints, which builds an index of the
        // empty ring and marks it valid. Without this reset the new entries would not be found by
        // address.
        index_valid_ = false;
        // Prints a progress dot at entry 62 and then after each further 64, so at 126, 190 and so
        // on.
        if (j == 62 || (j > 62 && (j - 62) % 64 == 0)) context_.status_text(".");
    }
    cursor_ = 0;
    // Must be set before refresh_breakpoints(), because the line lookup that call passes on finds
    // nothing while loaded_ is false.
    loaded_ = true;
    refresh_breakpoints();
    context_.status_line(" MAP file Loaded.");
}

void MapFileMap::load_older(std::string_view name, std::string_view b) {
    (void)name;
    auto records = parse_older_map(b);
    if (!records) {
        context_.status_line("Invalid File : MAP Load aborted");
        return;
    }
    // A record with a bad address is reported but still kept, so its name stays in the listings.
    // File index and line are 0 for these records, so find_line() has no match for them and just
    // the label lookups use them.
    for (auto& r : *records) {
        if (!r.address_valid) context_.status_line("error in map file");
        ring_.push_back(MapSymbolNode{r.address, 0, 0, r.name});
    }
    index_valid_ = false;
    cursor_ = 0;
    loaded_ = true;
    context_.status_line("MAP file Loaded.");
}

// Forgets the map but keeps the user symbols. If a map was loaded, the host's two source views are
// invalidated and the breakpoints redrawn; otherwise just the fields are reset.
void MapFileMap::clear() {
    index_valid_ = false;
    if (loaded_ && !ring_.empty()) {
        if (host_) {
            host_->invalidate_source(1);
            host_->invalidate_source(2);
        }
        loaded_ = false;
        context_.source_files().clear();
        ring_.clear();
        cursor_ = 0;
        // Comes after the ring is emptied and loaded_ is false, so the redrawn rows fall back to
        // user labels or plain hex and not to entries of the old map.
        refresh_breakpoints();
    } else {
        loaded_ = false;
        ring_.clear();
        cursor_ = 0;
    }
    source_file_count_ = 0;
}

// Tries each entry once, starting at the cursor and wrapping round: with 5 entries and cursor 3
// the order is 3, 4, 0, 1, 2. The cursor stops on the match, not behind it, so when several
// entries match, repeating a query gives the same one. A failed search leaves the cursor where it
// was.
std::optional<std::size_t> MapFileMap::walk_from_cursor(auto&& match) {
    if (!loaded_ || ring_.empty()) return std::nullopt;
    for (std::size_t k = 0; k < ring_.size(); ++k) {
        std::size_t i = (cursor_ + k) % ring_.size();
        if (match(ring_[i])) {
            cursor_ = i;
            return i;
        }
    }
    return std::nullopt;
}

// Overwrites the fields of a reused result. An entry carries no scope or type, so the scope is set
// to the full 32-bit address range and the type fields to 0.
static void fill(MapQueryResult& r, const MapSymbolNode& n) {
    r.address = n.address;
    r.file_index = static_cast<std::int32_t>(n.file_index);
    r.line = n.line;
    r.name = n.name;
    r.scope_start = 0;
    r.scope_end = 0xFFFFFFFF;
    r.type_number = 0;
    r.result_class = r.attribute = r.symbol_kind = 0;
}

bool MapFileMap::source_file_exists(std::int32_t file_index) const {
    // Source files are numbered from 1, so 0 and negative values are turned away here before the
    // cast and the table access.
    if (file_index < 1 || static_cast<std::size_t>(file_index) > SourceFileTable::kCapacity) return false;
    const auto& name = context_.source_files().entry(static_cast<std::size_t>(file_index)).name;
    return find_source_file(name, source_directory_, host_ ? host_->source_path() : std::string()).has_value();
}

void MapFileMap::build_index() {
    if (index_valid_) return;
    first_entry_.clear();
    first_line_entry_.clear();
    for (std::size_t i = 0; i < ring_.size(); ++i) {
        first_entry_.try_emplace(ring_[i].address, i);
        if (ring_[i].file_index != 0) first_line_entry_.try_emplace(ring_[i].address, i);
    }
    index_valid_ = true;
}

// Skips entries without a source file, and moves the cursor to the hit so that a later line query
// starts its walk from there.
std::optional<std::size_t> MapFileMap::first_line_entry(std::uint32_t address) {
    if (!loaded_ || ring_.empty()) return std::nullopt;
    build_index();
    const auto it = first_line_entry_.find(address);
    if (it == first_line_entry_.end()) return std::nullopt;
    cursor_ = it->second;
    return it->second;
}

bool MapFileMap::find_line(std::uint32_t address, MapQueryResult& result) {
    const auto i = first_line_entry(address);
    if (!i) return false;
    fill(result, ring_[*i]);
    return true;
}

// Differs from find_line() in also requiring that the source file exists on disk. The result is
// filled before that test, so a false return can still leave it changed.
bool MapFileMap::find_source_line(std::uint32_t address, MapQueryResult& result) {
    const auto i = first_line_entry(address);
    if (!i) return false;
    fill(result, ring_[*i]);
    return source_file_exists(static_cast<std::int32_t>(ring_[*i].file_index));
}

// Scans from the start of the ring and leaves the cursor alone, so of several entries for one line
// the earliest gives the address, whatever was looked up before.
std::optional<std::uint32_t> MapFileMap::line_address(std::uint32_t file_index, std::uint32_t line) const {
    if (!loaded_) return std::nullopt;
    for (const auto& n : ring_)
        if (n.file_index == file_index && n.line == line) return n.address;
    return std::nullopt;
}

bool MapFileMap::current_line_of_window(int window, MapQueryResult& result) {
    if (!host_) return false;
    int row = host_->selected_row(window);
    if (row < 0) return false;
    auto module = static_cast<std::uint32_t>(host_->source_module(window));
    auto i = walk_from_cursor([&](const MapSymbolNode& n) {
        return n.line == static_cast<std::uint32_t>(row) + 1 && n.file_index == module;
    });
    if (!i) return false;
    fill(result, ring_[*i]);
    return true;
}

bool MapFileMap::query_selected_line(MapQueryResult& result) {
    if (!host_) return false;
    // The first window with a selected row decides. If window 1 has a selection but no matching
    // entry, the answer is false and window 2 is not tried.
    for (int w = 1; w <= 2; ++w)
        if (host_->selected_row(w) >= 0) return current_line_of_window(w, result);
    return false;
}

bool MapFileMap::goto_module_line(int window, int n) {
    if (n < 0 || !host_) return false;
    auto module = static_cast<std::uint32_t>(host_->source_module(window));
    auto i = walk_from_cursor([&](const MapSymbolNode& node) {
        return node.line == static_cast<std::uint32_t>(n) + 1 && node.file_index == module;
    });
    if (!i) return false;
    host_->set_base_address(window, ring_[*i].address);
    return true;
}

// Names are compared after trimming both sides. New symbols go to the front of the list, so with
// duplicate names the latest definition wins.
std::optional<std::uint32_t> MapFileMap::user_label_to_address(std::string_view label, MapQueryResult* result) const {
    auto key = text::trim(label);
    for (const auto& n : users_)
        if (text::trim(n.name) == key) {
            if (result) fill(*result, n);
            return n.address;
        }
    return std::nullopt;
}

std::optional<std::uint32_t> MapFileMap::label_to_address(std::string_view label, MapQueryResult* result) {
    auto search = [&](std::string_view l) -> std::optional<std::uint32_t> {
        if (auto a = user_label_to_address(l, result)) return a;
        auto key = text::trim(l);
        for (const auto& n : ring_)
            if (text::trim(n.name) == key) {
                if (result) fill(*result, n);
                return n.address;
            }
        return std::nullopt;
    };
    if (auto a = search(label)) return a;
    // A second attempt uses just the first 16 characters, which helps when the stored name was cut
    // to that length: "interrupt_handler" has 17, so "interrupt_handle" is tried. It runs only
    // after the full label has failed in both tables.
    if (label.size() > 16) return search(label.substr(0, 16));
    return std::nullopt;
}

std::optional<std::string> MapFileMap::user_address_to_label(std::uint32_t address) const {
    for (const auto& n : users_)
        if (n.address == address) {
            auto t = text::trim(n.name);
            // A blank name on the newest symbol at this address ends the search; older symbols
            // there are not considered.
            if (t.empty()) return std::nullopt;
            return std::string(std::string_view(t).substr(0, 255));
        }
    return std::nullopt;
}

// Tries user symbols, then the map, and at last returns the address as hex, so the caller gets
// text in each case. The result is not touched in the hex case.
std::string MapFileMap::address_to_label(std::uint32_t address, MapQueryResult* result) {
    for (const auto& n : users_)
        if (n.address == address) {
            auto t = text::trim(n.name);
            if (t.empty()) break;
            if (result) fill(*result, n);
            return std::string(std::string_view(t).substr(0, 255));
        }
    build_index();
    if (const auto it = first_entry_.find(address); it != first_entry_.end()) {
        // The first entry of an address decides; a line-only entry hides later labels.
        const MapSymbolNode& n = ring_[it->second];
        auto t = text::trim(n.name);
        if (!t.empty()) {
            if (result) fill(*result, n);
            return std::string(std::string_view(t).substr(0, 255));
        }
    }
    return plain_hex(address);
}

bool MapFileMap::select_source_module(int window) {
    return pick_source_module(host_, context_, loaded_, source_file_count_, window);
}

void MapFileMap::add_user_symbol(std::string_view name, std::uint32_t address) {
    users_.push_front(MapSymbolNode{address, 0, 0, std::string(name)});
}

// Prints two symbols per status line by holding the first in pending until its partner arrives.
// Nameless entries are skipped before pairing, so they leave no gaps. A stop request ends the loop
// but still counts as success.
bool MapFileMap::list_ring(const std::vector<const MapSymbolNode*>& nodes) {
    std::string pending;
    const int digits = context_.address_digits();
    for (const auto* n : nodes) {
        if (host_ && host_->stop_requested()) break;
        auto t = text::trim(n->name);
        if (t.empty()) continue;
        // The name column is 16 characters wide, and the character '\x04' after it marks a name
        // whose trimmed length is greater.
        std::string field = text::pad_left(std::string(std::string_view(n->name).substr(0, 16)), 16) + (t.size() > 16 ? '\x04' : ' ') + " $" +
                            hex(n->address, digits);
        if (pending.empty()) {
            pending = field;
        } else {
            context_.status_line(pending + " " + field);
            pending.clear();
        }
    }
    // Prints the leftover of an odd count or of a stopped listing; 5 symbols give two pairs and
    // this single one.
    if (!pending.empty()) context_.status_line(pending);
    return true;
}

bool MapFileMap::list_user_symbols() {
    if (users_.empty()) {
        context_.report_error(ErrorMessage::no_symbols);
        return false;
    }
    std::vector<const MapSymbolNode*> v;
    for (const auto& n : users_) v.push_back(&n);
    return list_ring(v);
}

bool MapFileMap::list_symbols() {
    if (ring_.empty()) {
        context_.report_error(ErrorMessage::no_mapfile);
        return false;
    }
    std::vector<const MapSymbolNode*> v;
    for (const auto& n : ring_) v.push_back(&n);
    return list_ring(v);
}

bool MapFileMap::fill_symbol_pick_list() {
    if (ring_.empty()) {
        context_.report_error(ErrorMessage::no_mapfile);
        return false;
    }
    std::vector<std::string> rows, names;
    for (const auto& n : ring_) {
        if (host_ && host_->stop_requested()) break;
        auto t = text::trim(n.name);
        if (t.empty()) continue;
        rows.push_back(text::fit(n.name, 16) + (t.size() > 16 ? '\x04' : ' ') + "  $" +
                       hex(n.address, context_.address_digits()));
        // Pushed together with the row so both lists stay parallel: the row shows a cut name,
        // while the same position in names holds the full one.
        names.push_back(n.name);
    }
    if (host_) host_->show_symbol_pick_list(std::move(rows), std::move(names));
    return true;
}

bool MapFileMap::clear_user_symbols() {
    if (users_.empty()) {
        context_.report_error(ErrorMessage::no_symbols);
        return false;
    }
    users_.clear();
    return true;
}

// Updates the source lines first and then rebuilds the rows. The lookups passed on hold this, so
// they must not be kept beyond the object's life, and the line lookup moves the cursor as a side
// effect.
void MapFileMap::refresh_breakpoints() {
    breakpoint_rows::update_lines(host_,
                                  [this](std::uint32_t address, MapQueryResult& r) { return find_source_line(address, r); });
    breakpoint_list();
}

void MapFileMap::breakpoint_list() {
    breakpoint_rows::fill(host_, context_, [this](std::uint32_t address) { return address_to_label(address); });
}

}  // namespace varnok::debuginfo
