/*
 * Loads a program from an S-record file, a binary MAP file, or both under one load name. open
 * looks for the two files and keeps their contents in memory, with views into them as the working
 * data. read_object then hands out one S-record per call from a running position, while read_debug
 * walks the whole MAP in one go and puts its files, lines and symbols into the store. Failures go
 * through fail, which sets the code and keeps a detail that error_text later appends. The variant
 * changes how lines are recognised as S-records, the file filter and some message texts.
 */
#include "debuginfo/srec_map_reader.h"

#include "base/kstring.h"
#include "debuginfo/store.h"
#include "base/srecord.h"
#include "platform/text.h"
#include "platform/paths.h"

namespace varnok::debuginfo {

namespace {

bool is_data_type(char c) { return c == '1' || c == '2' || c == '3'; }

// Moves pos past the terminator on success and leaves it alone otherwise. The complete flag is
// what separates an empty string, which is valid, from one cut off by the end of the file. The
// result is a view into bytes, not a copy.
std::string_view read_cstring(std::string_view bytes, std::size_t& pos, bool& complete) {
    auto end = bytes.find('\0', pos);
    if (end == std::string_view::npos) {
        complete = false;
        return {};
    }
    complete = true;
    auto r = bytes.substr(pos, end - pos);
    pos = end + 1;
    return r;
}

}  // namespace

// A cheap test of the first letter; try_map runs it before the full decode in parse_older_map.
bool looks_like_older_map(std::string_view b) {
    return !b.empty() && (b[0] == 'I' || b[0] == 'E' || b[0] == 'O');
}

std::optional<std::vector<OlderMapRecord>> parse_older_map(std::string_view b) {
    auto mark = b.find(static_cast<char>(kMapEndOfText));
    if (mark == std::string_view::npos) return std::nullopt;
    // At most 16 header bytes are kept and the last kept one is dropped.
    auto kept = b.substr(0, std::min<std::size_t>(mark + 1, 16));
    // With the end mark at index 5, six bytes are kept and dropping the last removes the mark,
    // leaving the five bytes of text. With the mark at index 20, 16 are kept and 15 remain.
    kept.remove_suffix(1);
    bool known = false;
    for (auto t : kOlderMapTypeTexts) known = known || kept == t;
    if (!known) return std::nullopt;
    std::vector<OlderMapRecord> out;
    std::uint8_t prev = kOlderMapSeed;
    std::string plain;
    // Takes whole records; a shorter remainder at the end of the file is ignored.
    for (std::size_t i = mark + 1; i + kOlderMapRecordSize <= b.size(); i += kOlderMapRecordSize) {
        plain.clear();
        for (std::size_t k = 0; k < kOlderMapRecordSize; ++k) {
            // Every stored byte is XORed with the plain byte before it, and the chain runs on
            // across records. With prev $10, a stored $51 gives $41, which then decodes the next
            // byte. So records cannot be skipped or decoded out of order.
            prev = static_cast<std::uint8_t>(static_cast<std::uint8_t>(b[i + k]) ^ prev);
            plain.push_back(static_cast<char>(prev));
        }
        OlderMapRecord r;
        r.name = std::string(text::trim(std::string_view(plain).substr(0, kOlderMapNameField)));
        std::uint32_t v = 0;
        for (std::size_t k = kOlderMapNameField; k < kOlderMapRecordSize; ++k) {
            int d = text::hex_value(plain[k]);
            // A bad digit counts as 0 and marks the record instead of ending the parse, so the
            // file is still recognised as a MAP and read_debug can name the symbol at fault.
            if (d < 0) {
                r.address_valid = false;
                d = 0;
            }
            v = v * 16 + static_cast<std::uint32_t>(d);
        }
        r.address = static_cast<std::uint16_t>(v);
        out.push_back(std::move(r));
    }
    return out;
}

SrecMapReader::SrecMapReader(SrecMapVariant variant, std::filesystem::path base_directory)
    : variant_(variant), base_(std::move(base_directory)) {}

void SrecMapReader::identify(ReaderState& state) { state.format_name = "S-RECORD/VNK-MAP"; }

std::string SrecMapReader::file_filter() const {
    return variant_ == SrecMapVariant::debugger ? "S-RECORD/VNK-MAP Object/Debug | *.map;*.s19"
                                                : "S-RECORD Object File (*.s19) | *.phy;*.s19";
}

void SrecMapReader::error_text(ReaderState& state) {
    const bool v234 = variant_ == SrecMapVariant::v234_programmer;
    const char* insufficient = v234 ? "Insufficint" : "Insufficient";
    std::string t;
    switch (state.error_code) {
        case srec_error::not_found:
            t = "ERROR - Neither MAP nor S-Record file " + state.load_name + " exists.";
            break;
        case srec_error::bad_hex: t = "ERROR - Invalid HEX character in S-Record file."; break;
        case srec_error::bad_checksum: t = "ERROR - Invalid Checksum in S-Record file."; break;
        case srec_error::bad_map_header: t = "ERROR - Invalid header in MAP file."; break;
        case srec_error::no_room_files:
            t = std::string("ERROR - To Many Files or ") + insufficient + " Space.";
            break;
        case srec_error::no_room_lines:
            t = std::string("ERROR - ") + insufficient + " Space for Debug Line Numbers.";
            break;
        case srec_error::no_room_symbols:
            t = std::string("ERROR - ") + insufficient + " Space for Debug Symbols.";
            break;
        case srec_error::map_cut_short: t = "ERROR - MAP file ends inside its header or an entry."; break;
        case srec_error::read_failed: t = "ERROR - File cannot be read."; break;
        default: t = "ERROR - Unknown"; break;
    }
    // The not-found text already names the file, so it takes no detail.
    if (!detail_.empty() && state.error_code != srec_error::not_found) t += " (" + detail_ + ")";
    state.error_text = t;
}

// Returns nothing so that void methods can set the error and leave in one statement.
void SrecMapReader::fail(ReaderState& state, std::uint8_t code, std::string detail) {
    state.error_code = code;
    detail_ = std::move(detail);
}

// Leaves the members untouched unless the file is recognised, so open can try several names in
// turn.
bool SrecMapReader::try_map(const ReaderState& state, const std::string& name) {
    auto path = resolve_path(name, base_);
    if (!path) return false;
    auto file = read_load_file(state, *path);
    if (!file) return false;
    const std::string_view bytes = file->text();
    // A file holding the magic text and nothing more is not accepted, since the size must exceed
    // it.
    bool current = bytes.size() > kMapMagic.size() && bytes.substr(0, kMapMagic.size()) == kMapMagic;
    // Our assemblers' older variant loads here too (symbols only).
    bool older = !current && looks_like_older_map(bytes) && parse_older_map(bytes).has_value();
    if (!current && !older) return false;
    // map_bytes_ views memory owned by the file, so the two members are kept together; moving the
    // shared pointer does not move that memory.
    map_file_ = std::move(file);
    map_bytes_ = bytes;
    map_name_ = path->string();
    map_open_ = true;
    return true;
}

// Scans for the first line that passes as a data record, then rewinds so that read_object starts
// at the top with line number 0. A file without such a line is released again.
bool SrecMapReader::try_srec(const ReaderState& state, const std::string& name) {
    auto path = resolve_path(name, base_);
    if (!path) return false;
    auto file = read_load_file(state, *path);
    if (!file) return false;
    srec_file_ = std::move(file);
    srec_bytes_ = srec_file_->text();
    srec_pos_ = 0;
    srec_line_no_ = 0;
    std::string line;
    while (next_line(line)) {
        // A 0 byte means a binary file; text that merely looks like a record in it is
        // no reason to take it for S-records.
        if (line.find('\0') != std::string::npos) break;
        std::string t;
        if (variant_ == SrecMapVariant::debugger) {
            // The debugger variant tolerates blanks inside a line, so "S1 13 00" is tested as
            // "S11300"; the other variants only get upper case.
            for (char c : line)
                if (c != ' ' && c != '\t') t.push_back(text::to_upper(c));
            t = std::string(text::trim(t));
        } else {
            t = text::to_upper(line);
        }
        // Eight characters are the least a data record can start with: S, the type, two digits of
        // byte count and four of address.
        if (t.size() <= 7 || t[0] != 'S' || !is_data_type(t[1])) continue;
        bool all_hex = true;
        for (std::size_t i = 1; i < t.size() && all_hex; ++i) all_hex = text::is_hex_digit(t[i]);
        // A record whose type and byte count read but whose rest does not is a damaged
        // S-record: the file is taken as S-records, so the read names the line and the fault
        // instead of calling the file unknown.
        if (!all_hex && !(text::is_hex_digit(t[2]) && text::is_hex_digit(t[3]))) continue;
        srec_open_ = true;
        srec_name_ = path->string();
        srec_pos_ = 0;
        srec_line_no_ = 0;
        return true;
    }
    srec_bytes_ = {};
    srec_file_.reset();
    return false;
}

// Returns true for blank lines too; false means the end of the data. For "S1", CR, LF, "S9" the
// first call stops at index 2, sees the pair and continues at index 4, so CR LF counts as one
// line.
bool SrecMapReader::next_line(std::string& line) {
    if (srec_pos_ >= srec_bytes_.size()) return false;
    // A plain scan: find_first_of looks each character up in the set by a call of its own.
    std::size_t end = srec_pos_;
    while (end < srec_bytes_.size() && srec_bytes_[end] != '\r' && srec_bytes_[end] != '\n') ++end;
    line.assign(srec_bytes_.substr(srec_pos_, end - srec_pos_));
    srec_pos_ = end;
    // LF, CR LF and CR all end a line.
    if (srec_pos_ < srec_bytes_.size()) {
        bool crlf = srec_bytes_[srec_pos_] == '\r' && srec_pos_ + 1 < srec_bytes_.size() &&
                    srec_bytes_[srec_pos_ + 1] == '\n';
        srec_pos_ += crlf ? 2 : 1;
    }
    ++srec_line_no_;
    return true;
}

void SrecMapReader::open(ReaderState& state) {
    map_open_ = srec_open_ = false;
    map_bytes_ = srec_bytes_ = {};
    map_file_.reset();
    srec_file_.reset();
    map_name_.clear();
    srec_name_.clear();
    state.error_code = 0;
    detail_.clear();
    const std::string& n = state.load_name;
    // The name as given is tried as both kinds of file. Whichever kind is still missing is then
    // looked for under its default extension, so one load name can open a MAP and an S-record file
    // together.
    if (!n.empty() && resolve_path(n, base_)) {
        try_map(state, n);
        try_srec(state, n);
    }
    if (!map_open_) {
        auto m = default_extension(n, "MAP");
        if (!n.empty()) try_map(state, m);
    }
    if (!srec_open_) {
        auto s = default_extension(n, "S19");
        if (!n.empty()) try_srec(state, s);
    }
    // Either file alone is enough for a successful open.
    if (!map_open_ && !srec_open_) fail(state, srec_error::not_found);
}

void SrecMapReader::close(ReaderState&) {
    // Files are read whole at open, so there is nothing left to release but the files.
    srec_bytes_ = map_bytes_ = {};
    srec_file_.reset();
    map_file_.reset();
}

// Delivers one data record per call. Empty object data with error code 0 marks the end, so the
// caller repeats until then; a file set without S-records gives that answer at once.
void SrecMapReader::read_object(ReaderState& state) {
    state.error_code = 0;
    state.object_data.clear();
    if (!srec_open_) return;
    std::string line;
    while (next_line(line)) {
        SrecordLine record = read_srecord_line(line);
        if (record.kind == SrecordLine::Kind::other) continue;
        if (record.kind == SrecordLine::Kind::bad) {
            // next_line has already counted the line it returned, so the number is that of the
            // faulty line, starting from 1.
            const auto where = srec_name_ + " line " + std::to_string(srec_line_no_);
            return fail(state, record.fault == SrecordFault::checksum ? srec_error::bad_checksum : srec_error::bad_hex,
                        where);
        }
        // A record without data carries nothing; it must not end the object data early.
        if (record.data.empty()) continue;
        state.object_address = record.address;
        state.object_data = std::move(record.data);
        return;
    }
}

void SrecMapReader::read_debug(ReaderState& state, DebugStore& store) {
    state.error_code = 0;
    if (!map_open_) return;
    std::string_view b = map_bytes_;
    // A MAP symbol gets the widest scope, 0 to $FFFFFFFF, so it is visible from any address. The
    // symbol must go in first: PUT_DEBUG_ADDRESS is given no record here and ties the address to
    // the last symbol stored.
    auto put_symbol = [&](std::uint32_t address, std::string_view name) {
        SymbolSpec s;
        s.attribute = 0;
        s.type_number = 0;
        s.scope_start = 0;
        s.scope_end = 0xFFFFFFFF;
        s.address = static_cast<std::int32_t>(address);
        s.name = std::string(name.substr(0, std::min<std::size_t>(name.size(), 255)));
        return store.PUT_DEBUG_SYMBOL(std::move(s)) && store.PUT_DEBUG_ADDRESS(address);
    };
    if (b.substr(0, kMapMagic.size()) != kMapMagic) {
        auto records = parse_older_map(b);
        if (!records) return fail(state, srec_error::bad_map_header, map_name_);
        for (const auto& r : *records) {
            if (!r.address_valid)
                return fail(state, srec_error::bad_map_header, map_name_ + " symbol " + r.name);
            // Nameless records are passed over, but only after the address check, so a bad address
            // in one still fails the read.
            if (r.name.empty()) continue;
            if (!put_symbol(r.address, r.name)) return fail(state, srec_error::no_room_symbols);
        }
        return;
    }
    if (b.size() < kMapHeaderSize) return fail(state, srec_error::map_cut_short, map_name_);
    // The cast to unsigned matters: a plain char may be signed, and $FF would then spread its sign
    // over the shifted values below.
    const auto u8 = [&](std::size_t i) { return static_cast<std::uint8_t>(b[i]); };
    if (u8(26) != kMapEndOfText) return fail(state, srec_error::bad_map_header, map_name_);
    // High byte first: $01 $02 gives 258. Only zero or non-zero matters later; the entry loop runs
    // to the end of the data, not to this count.
    const unsigned count = static_cast<unsigned>(u8(27)) << 8 | u8(28);
    const unsigned n = u8(29);
    std::size_t pos = kMapHeaderSize;
    // The order of these puts fixes the file numbers that the entries refer to, starting from 1.
    for (unsigned i = 0; i < n; ++i) {
        bool complete;
        auto name = read_cstring(b, pos, complete);
        if (!complete) return fail(state, srec_error::map_cut_short, map_name_);
        if (!store.PUT_DEBUG_FILE(name.substr(0, std::min<std::size_t>(name.size(), 255))))
            return fail(state, srec_error::no_room_files);
    }
    // Count 0 is what an assembly that stopped on a fatal error leaves; its entries are
    // not to be trusted. A file that simply has no entries is sound.
    if (count == 0) {
        if (pos != b.size()) return fail(state, srec_error::bad_map_header, map_name_);
        return;
    }
    while (pos < b.size()) {
        // Eight is the smallest entry: four bytes of address, one of file, two of line and the
        // terminator of an empty name.
        if (b.size() - pos < 8) return fail(state, srec_error::map_cut_short, map_name_);
        // The address is stored low byte first but the line high byte first: $78 $56 $34 $12 is
        // address $12345678, while line bytes $01 $02 are 258.
        std::uint32_t address = u8(pos) | u8(pos + 1) << 8 | u8(pos + 2) << 16 |
                                static_cast<std::uint32_t>(u8(pos + 3)) << 24;
        std::uint8_t file = u8(pos + 4);
        std::uint16_t line = static_cast<std::uint16_t>(u8(pos + 5) << 8 | u8(pos + 6));
        pos += 7;
        bool complete;
        auto name = read_cstring(b, pos, complete);
        if (!complete) return fail(state, srec_error::map_cut_short, map_name_);
        if (file != 0 && line != 0 && !store.PUT_DEBUG_LINE(address, file, line))
            return fail(state, srec_error::no_room_lines);
        if (!name.empty() && !put_symbol(address, name)) return fail(state, srec_error::no_room_symbols);
    }
}

}  // namespace varnok::debuginfo
