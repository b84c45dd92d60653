/*
 * Turns the text records of an ImageCraft debug file into files, types, symbols and line entries
 * in a debug store. The reader loads the file, checks its header and cuts the text into trimmed
 * lines, and read_debug() hands those after the header to a Loader. The Loader walks them twice:
 * pass1() registers files, gathers their address ranges and stores structures outside functions,
 * then pass2() uses those results to store symbols, lines and function-local structures. Both
 * walks share the current file, the directory and the type counter. The first error stops the load
 * and travels back as a code.
 */
#include "debuginfo/readers/imagecraft_reader.h"

#include <algorithm>
#include <charconv>
#include <filesystem>

#include "debuginfo/store.h"
#include "platform/text.h"
#include "base/kstring.h"

namespace varnok::debuginfo {

namespace {

// The words are views into the line and live no longer than its text. Callers use element 0
// unchecked, which relies on lines() having dropped blank lines.
std::vector<std::string_view> split_words(std::string_view line) {
    std::vector<std::string_view> w;
    std::size_t i = 0;
    while (i < line.size()) {
        while (i < line.size() && (line[i] == ' ' || line[i] == '\t')) ++i;
        std::size_t start = i;
        while (i < line.size() && line[i] != ' ' && line[i] != '\t') ++i;
        if (i > start) w.push_back(line.substr(start, i - start));
    }
    return w;
}

bool parse_hex(std::string_view s, std::uint32_t& v) {
    const auto value = text::parse_hex(s);
    if (value) v = *value;
    return value.has_value();
}

// std::from_chars takes no leading plus sign, so it is removed first. The whole word has to be a
// number in range: "12x" and values beyond 32 bits are refused, though v may already have been
// changed by then.
bool parse_dec(std::string_view s, std::int32_t& v) {
    if (!s.empty() && s.front() == '+') s.remove_prefix(1);
    if (s.empty()) return false;
    auto r = std::from_chars(s.data(), s.data() + s.size(), v, 10);
    return r.ec == std::errc() && r.ptr == s.data() + s.size();
}

struct NamedType {
    std::string name;
    std::int32_t number;
};

struct FileScope {
    std::string name;
    bool has_address = false;
    bool saw_zero = false;
    std::uint32_t low = 0, high = 0;
    std::vector<NamedType> structs;

    // Grows the range so that it covers a; the first address sets both ends. Addresses 0x120,
    // 0x100 and 0x180 give 0x100 to 0x180, and a later 0 pulls low down to 0 and leaves high
    // alone.
    void widen(std::uint32_t a) {
        if (a == 0) {
            saw_zero = true;
            low = 0;
            if (!has_address) high = 0;
            has_address = true;
            return;
        }
        if (!has_address) {
            low = high = a;
            has_address = true;
            if (saw_zero) low = 0;
            return;
        }
        if (a < low) low = a;
        if (a > high) high = a;
    }
};

// One load: the line list, file scopes, structure lists and the type counter.
class Loader {
public:
    Loader(const ReaderHost& host, DebugStore& store, std::string_view debug_dir,
           std::vector<std::string_view> lines)
        : host_(host), store_(store), debug_dir_(debug_dir), lines_(std::move(lines)) {}

    std::uint8_t error = 0;
    std::string detail;

    // The order matters: a global may be defined ahead of the lines that extend its file's range,
    // so pass1() has to finish the ranges before pass2() stores symbols with them.
    void run() {
        if (pass1()) pass2();
    }

private:
    // Keeps the first error and quotes at most 80 characters of its record for the message. The
    // false result lets callers return it directly.
    bool bad(std::size_t i) {
        if (!error) {
            error = imagecraft_error::bad_record;
            detail = "\"" + std::string(lines_[i].substr(0, 80)) + "\"";
        }
        return false;
    }
    bool no_room() {
        if (!error) error = imagecraft_error::no_room;
        return false;
    }

    // Until a DIR record is read, file names are prefixed with the folder of the debug file
    // itself.
    std::string directory_prefix() const {
        if (dir_given_) return dir_;
        std::string d(debug_dir_);
        return d.empty() ? d : add_dir_separator(d);
    }
    static std::string add_dir_separator(std::string d) {
        if (!d.empty() && d.back() != '\\' && d.back() != '/') d += '\\';
        return d;
    }

    // The pointer may lead into scopes_, so it must not be kept across select_file(), which can
    // grow that vector. Structures met before the first FILE record get a list of their own.
    std::vector<NamedType>* file_structs() {
        return current_ >= 0 ? &scopes_[static_cast<std::size_t>(current_)].structs : &no_file_structs_;
    }

    // Gives a structure name one number, whether it is first met in a reference or in its
    // definition. Inside a function the function's names are searched before the file's. An
    // unknown name is listed at once with the next number, so a STRUCT record that comes later is
    // stored under the number pointers already use.
    std::int32_t resolve_struct(std::string_view name, bool declare_in_function) {
        if (inside_function_)
            for (const auto& s : function_structs_)
                if (s.name == name) return s.number;
        for (const auto& s : *file_structs())
            if (s.name == name) return s.number;
        std::int32_t n = counter_++;
        auto& list = inside_function_ && declare_in_function ? function_structs_ : *file_structs();
        list.push_back({std::string(name), n});
        return n;
    }

    // Turns a type text into a type number, storing pointer and array types on the way. 0 means
    // there was no text, 199 a type that is not described. The depth limit makes an overlong chain
    // of prefixes end as 199 instead of exhausting the stack.
    std::int32_t parse_type(std::string_view t, int depth = 0) {
        if (t.empty()) return 0;
        if (depth > ImageCraftReader::kMaxTypeDepth) return 199;
        if (t.size() >= 2 && t[0] == 'S' && t[1] == '[') {
            if (t.size() < 3 || t.back() != ']') return 199;
            return resolve_struct(t.substr(2, t.size() - 3), true);
        }
        if (t[0] == 'p') {
            // Taken before the inner type is parsed, so the outer type gets the lower number. For
            // "pS[node]" with the counter at 1001, the pointer is 1001 and a node not seen before
            // becomes 1002.
            std::int32_t n = counter_++;
            std::int32_t r = parse_type(t.substr(1), depth + 1);
            TypeSpec spec;
            std::int32_t kind = 32;
            // A pointer whose target is not described is still stored, under another kind and
            // without a target type.
            if (r != 0 && r != 199) {
                kind = 79;
                spec.pointed_type = r;
            }
            spec.size = host_.large_pointer_size();
            if (!store_.PUT_DEBUG_TYPE_EXTENDED(std::to_string(n), n, kind, {}, spec)) no_room();
            return n;
        }
        // The brackets hold a total size and then the dimensions, and the element type follows
        // them. For "A[12:2:3]i" the dimensions are 2 and 3, the product is 6, the element size is
        // 12 / 6 = 2 and the element type is 5.
        if (t.size() >= 2 && t[0] == 'A' && t[1] == '[') {
            std::int32_t n = counter_++;
            std::size_t close = t.find(']');
            std::vector<std::string_view> parts;
            std::int32_t elem = 199;
            if (close != std::string_view::npos) {
                std::string_view inner = t.substr(2, close - 2);
                std::size_t s = 0;
                for (;;) {
                    std::size_t c = inner.find(':', s);
                    parts.push_back(inner.substr(s, c == std::string_view::npos ? std::string_view::npos : c - s));
                    if (c == std::string_view::npos) break;
                    s = c + 1;
                }
                elem = parse_type(t.substr(close + 1), depth + 1);
            }
            TypeSpec spec;
            std::int32_t kind = 199;
            std::int32_t total = 0;
            std::uint64_t product = 1;
            bool ok = close != std::string_view::npos && parts.size() >= 2 && parse_dec(parts[0], total) && total >= 0;
            for (std::size_t i = 1; ok && i < parts.size(); ++i) {
                std::int32_t c = 0;
                // A dimension of no elements leaves the element size unknown.
                if (!parse_dec(parts[i], c) || c <= 0) {
                    ok = false;
                    break;
                }
                // For arrays member_types carries the count of each dimension, not type numbers as
                // in read_struct().
                spec.member_types.push_back(static_cast<std::uint32_t>(c));
                spec.dynamic_bounds.push_back(false);
                spec.names.emplace_back();
                product *= static_cast<std::uint64_t>(c);
                // The product fits in 32 bits before each multiplication and c in 31, so the
                // 64-bit result cannot wrap before this test.
                if (product > 0xFFFFFFFFu) ok = false;
            }
            if (ok && elem != 0 && elem != 199) {
                kind = 90;
                spec.element_type = elem;
                spec.size = static_cast<std::int32_t>(static_cast<std::uint64_t>(total) / product);
            } else {
                // Drops the dimensions gathered before the failure; the type is stored as 199 with
                // an empty description, so its number can still be referred to.
                spec = TypeSpec{};
            }
            if (!store_.PUT_DEBUG_TYPE_EXTENDED(std::to_string(n), n, kind, {}, spec)) no_room();
            return n;
        }
        // Only the first letter counts here. "S[" was handled above, so an S that arrives here is
        // the plain letter.
        switch (t[0]) {
            case 'C': return 2;
            case 'c': return 3;
            case 'I':
            case 'S': return 4;
            case 'i':
            case 's': return 5;
            case 'L': return 6;
            case 'l': return 7;
            case 'D': return 10;
            case 'f': return 88;
            default: return 199;  // V, X, F and anything not described
        }
    }

    // Words are counted from 0, the keyword being word 0. A missing word and a malformed hex
    // number are reported alike.
    bool address_word(std::size_t i, std::size_t word, std::uint32_t& a) {
        auto w = split_words(lines_[i]);
        if (w.size() <= word || !parse_hex(w[word], a)) return bad(i);
        return true;
    }

    void set_dir(std::string_view d) {
        dir_ = add_dir_separator(std::string(d));
        dir_given_ = true;
    }

    // Files are matched by full name, so a FILE record that returns to an earlier file continues
    // its scope. Only pass1() adds names; when adding is off, an unmatched name leaves current_ as
    // it was.
    bool select_file(std::string_view name, bool may_add) {
        std::string full = directory_prefix() + std::string(name);
        for (std::size_t s = 0; s < scopes_.size(); ++s) {
            if (scopes_[s].name == full) {
                current_ = static_cast<std::int32_t>(s);
                return true;
            }
        }
        if (!may_add) return true;
        if (!store_.PUT_DEBUG_FILE(full)) return no_room();
        scopes_.push_back(FileScope{full, false, false, 0, 0, {}});
        current_ = static_cast<std::int32_t>(scopes_.size() - 1);
        return true;
    }

    // STRUCT or UNION at line i, up to its end record; returns the line after it.
    std::size_t read_struct(std::size_t i) {
        // The record holds the keyword, size and name, and each FIELD an offset, name and type.
        // "STRUCT 4 point" with "FIELD 0 x i" and "FIELD 2 y i" stores the names x and y, type 5
        // for both, and the offsets 0 and 2.
        auto w = split_words(lines_[i]);
        const bool is_struct = w[0] == "STRUCT";
        std::string_view end_kw = is_struct ? "STRUCTEND" : "UNIONEND";
        std::int32_t size = 0;
        if (w.size() < 3 || !parse_dec(w[1], size)) {
            bad(i);
            return lines_.size();
        }
        TypeSpec spec;
        std::size_t j = i + 1;
        for (; j < lines_.size(); ++j) {
            auto f = split_words(lines_[j]);
            if (f[0] == end_kw) break;
            if (f[0] != "FIELD") continue;
            std::int32_t offset = 0;
            // The offset word of a union field must be present but is not parsed, and no location
            // is stored for it.
            if (f.size() < 3 || (is_struct && !parse_dec(f[1], offset))) {
                bad(j);
                return lines_.size();
            }
            spec.names.emplace_back(f[2]);
            spec.member_types.push_back(static_cast<std::uint32_t>(parse_type(f.size() > 3 ? f[3] : "")));
            if (is_struct) spec.member_locations.push_back({static_cast<std::uint32_t>(offset)});
        }
        // Looked up after the fields: one that points back to this structure has already caused
        // its number to be given out, and the definition must use the same one.
        const std::int32_t n = resolve_struct(w[2], true);
        std::int32_t kind = is_struct ? 83 : 85;
        spec.size = size;
        // A structure without fields or size is stored as 199 under its own number, so references
        // to it still lead to a type.
        if (spec.names.empty() || size == 0) {
            kind = 199;
            spec = TypeSpec{};
        }
        if (!store_.PUT_DEBUG_TYPE_EXTENDED(w[2], n, kind, {}, spec)) no_room();
        return j < lines_.size() ? j + 1 : j;
    }

    // Steps i by hand because read_struct() moves it past a whole block. Structures inside
    // functions are left to pass2(), which keeps their names apart for each function.
    bool pass1() {
        for (std::size_t i = 0; i < lines_.size() && !error;) {
            auto w = split_words(lines_[i]);
            const std::string_view k = w[0];
            std::uint32_t a = 0;
            if (k == "DIR") {
                if (w.size() < 2) return bad(i);
                set_dir(w[1]);
            } else if (k == "FILE") {
                if (w.size() < 2) return bad(i);
                if (!select_file(w[1], true)) return false;
            } else if (k == "FUNC" || k == "FUNCEND" || k == "BLOCK" || k == "BLOCKEND" || k == "LINE") {
                const bool func = k == "FUNC";
                // The address is word 1 after FUNCEND and after a FUNC without a name; otherwise
                // it is word 2, behind the name or line number.
                const std::size_t word = k == "FUNCEND" ? 1 : (func && w.size() == 2 ? 1 : 2);
                if (!address_word(i, word, a)) return false;
                if (current_ >= 0) scopes_[static_cast<std::size_t>(current_)].widen(a);
                if (func) inside_function_ = true;
                if (k == "FUNCEND") inside_function_ = false;
            } else if ((k == "STRUCT" || k == "UNION") && !inside_function_) {
                i = read_struct(i);
                continue;
            }
            ++i;
        }
        // A last FUNC without FUNCEND would leave this set, and pass2() would then pass over
        // globals as if they were inside a function.
        inside_function_ = false;
        return !error;
    }

    void pass2() {
        // DIR and FILE are replayed from the start, so the same full names are built and found
        // among the scopes pass1() made.
        dir_given_ = false;
        dir_.clear();
        current_ = -1;
        std::uint32_t func_start = 0, func_end = 0;
        for (std::size_t i = 0; i < lines_.size() && !error; ++i) {
            auto w = split_words(lines_[i]);
            const std::string_view k = w[0];
            std::uint32_t a = 0;
            if (k == "DIR") {
                if (w.size() < 2) return (void)bad(i);
                set_dir(w[1]);
            } else if (k == "FILE") {
                if (w.size() < 2) return (void)bad(i);
                select_file(w[1], false);
            } else if (k == "START") {
                if (!address_word(i, 1, a)) return;
                host_.run_command("pc " + long_to_hex(a) + "   ;Setting PC to entry point of application.");
            } else if (k == "FUNC") {
                inside_function_ = true;
                // Also cleared here, in case the function before this one had no FUNCEND.
                function_structs_.clear();
                std::string name;
                std::size_t addr_word = 2;
                if (w.size() == 2) {
                    addr_word = 1;
                } else if (w.size() >= 3) {
                    name = std::string(w[1]);
                }
                if (!address_word(i, addr_word, func_start)) return;
                // A function without a name is called by the next counter value, which keeps such
                // names distinct.
                if (name.empty()) name = std::to_string(counter_++);
                // The end: the FUNCEND address, else the last line address of the function.
                func_end = func_start;
                std::size_t j = i + 1;
                bool has_end = false;
                for (; j < lines_.size(); ++j) {
                    auto f = split_words(lines_[j]);
                    if (f[0] == "FUNCEND") {
                        has_end = true;
                        break;
                    }
                    if (f[0] == "BLOCK" || f[0] == "BLOCKEND" || f[0] == "LINE") {
                        if (!address_word(j, 2, a)) return;
                        func_end = std::max(func_end, a);
                    }
                }
                // Stores the function's structures before the main loop reaches its locals.
                // inside_function_ is already set, so new names go into function_structs_.
                for (std::size_t s = i + 1; s < j && !error;) {
                    auto f = split_words(lines_[s]);
                    if (f[0] == "STRUCT" || f[0] == "UNION") {
                        s = read_struct(s);
                        continue;
                    }
                    ++s;
                }
                // A FUNCEND address replaces the highest line address found by the scan, even if
                // it is lower.
                if (has_end && !address_word(j, 1, func_end)) return;
                SymbolSpec sym;
                sym.attribute = 4;
                sym.type_number = 88;
                sym.name = name;
                sym.address = static_cast<std::int32_t>(func_start);
                // The symbol's scope is the address range of the whole file, not just the
                // function's own code.
                file_scope(sym.scope_start, sym.scope_end);
                if (!store_.PUT_DEBUG_SYMBOL(std::move(sym)) || !store_.PUT_DEBUG_ADDRESS(func_start)) no_room();
            } else if (k == "DEFGLOBAL" || k == "DEFSTATIC") {
                // Inside a function these records are passed over before their words are checked,
                // so a malformed one there raises no error.
                if (inside_function_) continue;
                if (w.size() < 3 || !parse_hex(w[2], a)) return (void)bad(i);
                SymbolSpec sym;
                sym.attribute = 8;
                sym.type_number = parse_type(w.size() > 3 ? w[3] : "");
                sym.name = std::string(w[1]);
                sym.address = static_cast<std::int32_t>(a);
                file_scope(sym.scope_start, sym.scope_end);
                if (!store_.PUT_DEBUG_SYMBOL(std::move(sym)) || !store_.PUT_DEBUG_ADDRESS(a)) no_room();
            } else if (k == "BLOCK" || k == "BLOCKEND" || k == "LINE") {
                std::int32_t line = 0;
                if (w.size() < 3 || !parse_dec(w[1], line) || !parse_hex(w[2], a)) return (void)bad(i);
                if (current_ < 0) continue;  // no FILE yet: the line belongs to no file
                // File numbers count from 1 in the order pass1() registered the files, so scope
                // index 0 goes out as file 1.
                if (!store_.PUT_DEBUG_LINE(a, current_ + 1, line)) no_room();
            } else if (k == "DEFLOCAL") {
                std::int32_t offset = 0;
                if (w.size() < 3 || !parse_dec(w[2], offset)) return (void)bad(i);
                SymbolSpec sym;
                sym.attribute = 98;
                sym.type_number = parse_type(w.size() > 3 ? w[3] : "");
                sym.name = std::string(w[1]);
                // For a local this field carries a signed decimal offset, not a hex address; the
                // scope is the function range worked out at its FUNC record.
                sym.address = offset;
                DebugMoreRecord more;
                more.address_size = static_cast<std::uint8_t>(host_.large_pointer_size());
                more.more_bytes.push_back(0);
                sym.more = std::move(more);
                sym.extra_info.push_back({0, {0}});
                sym.scope_start = func_start;
                sym.scope_end = func_end;
                if (!store_.PUT_DEBUG_SYMBOL(std::move(sym))) no_room();
            } else if (k == "FUNCEND") {
                inside_function_ = false;
                // Names and range end with the function, so its structures cannot be matched from
                // the next one, and a local met outside a function gets the range 0 to 0.
                function_structs_.clear();
                func_start = func_end = 0;
            }
        }
    }

    void file_scope(std::uint32_t& low, std::uint32_t& high) const {
        low = high = 0;
        if (current_ < 0) return;
        const auto& s = scopes_[static_cast<std::size_t>(current_)];
        low = s.low;
        high = s.high;
    }

    const ReaderHost& host_;
    DebugStore& store_;
    // Only a view, so the string built in read_debug() has to outlive the loader.
    std::string_view debug_dir_;
    std::vector<std::string_view> lines_;
    std::vector<FileScope> scopes_;
    std::vector<NamedType> no_file_structs_;
    std::vector<NamedType> function_structs_;
    // Index into scopes_, or -1 before the first FILE record of a pass.
    std::int32_t current_ = -1;
    // Starts above the fixed numbers parse_type() returns, the highest of which is 199, so new
    // types do not collide with them.
    std::int32_t counter_ = 1001;
    bool inside_function_ = false;
    std::string dir_;
    bool dir_given_ = false;
};

}  // namespace

ImageCraftReader::ImageCraftReader(ReaderHost host) : LoadFileReader(std::move(host)) {}

void ImageCraftReader::identify(ReaderState& state) { state.format_name = "ImageCraft(v1.1)"; }

std::string ImageCraftReader::file_filter() const { return "ImageCraft(v1.1) | *.dbg"; }

void ImageCraftReader::error_text(ReaderState& state) {
    switch (state.error_code) {
        case imagecraft_error::not_found:
            state.error_text = "ERROR - Load file " + file_name_ + " does not exist.";
            break;
        case imagecraft_error::unexpected_text: state.error_text = "ERROR - Unexpected text at line 1."; break;
        case imagecraft_error::not_version_1_1:
            state.error_text = "ERROR - File is not ImageCraft debug file version 1.1.";
            break;
        case imagecraft_error::not_hc08:
            state.error_text = "ERROR - Unknown value specified for target architecture.";
            break;
        case imagecraft_error::no_room:
            state.error_text = "ERROR - Insufficient space to load ImageCraft debug info.";
            break;
        case imagecraft_error::bad_record:
            state.error_text = "ERROR - Invalid record in ImageCraft debug file, " + detail_ + ".";
            break;
        default: state.error_text = "ERROR - Unknown"; break;
    }
}

bool ImageCraftReader::find_and_read(ReaderState& state) {
    file_ = open_load_file(state, "dbg");
    if (!file_) {
        error_ = imagecraft_error::not_found;
        return false;
    }
    text_ = file_->text();
    return true;
}

// The non-blank lines, trimmed; LF, CRLF and CR all end a line.
std::vector<std::string_view> ImageCraftReader::lines() const {
    std::vector<std::string_view> out;
    std::string_view t(text_);
    std::size_t i = 0;
    while (i < t.size()) {
        std::size_t e = t.find_first_of("\r\n", i);
        if (e == std::string_view::npos) e = t.size();
        std::string_view l = text::trim(t.substr(i, e - i));
        if (!l.empty()) out.push_back(l);
        i = e + 1;
        if (e < t.size() && t[e] == '\r' && i < t.size() && t[i] == '\n') ++i;
    }
    return out;
}

// Tests the first line only, while open() also demands the version and CPU lines. On success the
// text stays loaded.
void ImageCraftReader::probe(ReaderState& state) {
    state.error_code = 0;
    error_ = 0;
    open_ = false;
    if (find_and_read(state)) {
        auto l = lines();
        if (l.empty() || l[0] != "IMAGECRAFT DEBUG FORMAT")
            error_ = imagecraft_error::unexpected_text;
        else
            open_ = true;
    }
    if (!open_) release_text();
    state.error_code = error_;
}

// The three header lines must come in this order and match exactly after trimming. Each size test
// guards the index behind it, so a short file gets the code of the first line it lacks.
void ImageCraftReader::open(ReaderState& state) {
    state.error_code = 0;
    error_ = 0;
    open_ = false;
    if (find_and_read(state)) {
        auto l = lines();
        if (l.empty() || l[0] != "IMAGECRAFT DEBUG FORMAT") {
            error_ = imagecraft_error::unexpected_text;
            host_.status(error_text_of(error_));
        } else if (l.size() < 2 || l[1] != "VERSION 1.1") {
            error_ = imagecraft_error::not_version_1_1;
        } else if (l.size() < 3 || l[2] != "CPU HC08") {
            error_ = imagecraft_error::not_hc08;
        } else {
            open_ = true;
        }
    }
    if (!open_) release_text();
    state.error_code = error_;
}

// This reader delivers debug records only, so the answer is empty data without an error.
void ImageCraftReader::read_object(ReaderState& state) {
    state.error_code = 0;
    state.object_data.clear();
}

void ImageCraftReader::read_debug(ReaderState& state, DebugStore& store) {
    state.error_code = 0;
    error_ = 0;
    // Opens the file on demand, so a caller may come here without a call to open().
    if (!open_) {
        open(state);
        if (state.error_code) return;
    }
    auto all = lines();
    // The three header lines are not records.
    std::vector<std::string_view> records(all.begin() + std::min<std::ptrdiff_t>(3, std::ssize(all)), all.end());
    std::string dir = std::filesystem::path(file_name_).parent_path().string();
    Loader loader(host_, store, dir, std::move(records));
    loader.run();
    error_ = loader.error;
    // Kept for error_text(), which quotes the record. Entries stored before the error are not
    // withdrawn here.
    detail_ = loader.detail;
    state.error_code = error_;
}

void ImageCraftReader::close(ReaderState& state) {
    (void)state;
    open_ = false;
    release_text();
}

}  // namespace varnok::debuginfo
