/*
 * Supplies source text one line at a time from nested files and macro expansions. SourceStack
 * keeps a stack of each: next_line() takes from the innermost expansion first and goes back to the
 * innermost file when no expansion has lines left. The result is left in line, and the location
 * fields follow the file being read, so an error inside a macro is placed at the calling line. The
 * free functions cut words and operands out of a line.
 */
#include "assembler/common/source.h"

#include <fcntl.h>
#include <unistd.h>

#include <sys/stat.h>

#include <cerrno>
#include <cstring>

#include "platform/paths.h"

namespace varnok::assembler {
namespace fs = std::filesystem;

namespace {

bool is_blank(char c) { return c == ' ' || c == '\t'; }

// Writes the low 16 bits as exactly four digits: 0x1A becomes 001A.
void append_hex4(std::string& out, unsigned v) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    for (int shift = 12; shift >= 0; shift -= 4) out += kHex[(v >> shift) & 0xF];
}

// Also limits the line to 255 characters, counted after expansion, so tabs can push text off the
// end. The width must not be 0, as it is used as a divisor. With width 8, a tab after two
// characters adds six spaces.
void expand_tabs(std::string& text, int width, std::string& scratch) {
    if (text.find('\t') == std::string::npos) {
        if (text.size() > 255) text.resize(255);
        return;
    }
    scratch.clear();
    for (char c : text) {
        if (c == '\t') {
            do scratch += ' ';
            while (scratch.size() % static_cast<std::size_t>(width) != 0);
        } else {
            scratch += c;
        }
    }
    if (scratch.size() > 255) scratch.resize(255);
    text.swap(scratch);
}

}  // namespace

// Skips leading blanks and stops at a blank, a comma or end. If a comma comes first, the result is
// empty.
std::string first_word(std::string_view t, std::size_t pos, std::size_t end) {
    while (pos < end && is_blank(t[pos])) ++pos;
    std::size_t q = pos;
    while (q < end && !is_blank(t[q]) && t[q] != ',') ++q;
    return std::string(t.substr(pos, q - pos));
}

// The character at pos decides the form, so pos should be on the operand itself: a blank there
// hides a quote. Quoted text loses its quotes and keeps its inner blanks; without a closing quote
// before end it runs up to end.
std::string operand_text(std::string_view t, std::size_t pos, std::size_t end, bool rest_of_line) {
    if (pos >= end) return {};
    if (t[pos] == '"' || t[pos] == '\'') {
        const std::size_t close = t.find(t[pos], pos + 1);
        const std::size_t stop = (close == std::string_view::npos || close > end) ? end : close;
        return std::string(t.substr(pos + 1, stop - pos - 1));
    }
    if (!rest_of_line) return first_word(t, pos, end);
    std::size_t q = end;
    while (q > pos && is_blank(t[q - 1])) --q;
    return std::string(t.substr(pos, q - pos));
}

void MacroTable::add(MacroDef def) {
    // Both containers get their room before either changes. The name is indexed under the position
    // the definition is about to take, and it has to be read before def is moved from.
    defs_.reserve(defs_.size() + 1);
    index_.reserve(index_.size() + 1);
    index_.emplace(def.name, defs_.size());
    defs_.push_back(std::move(def));
}

// Prepares for reading the source again from the start; the definitions in macros are kept.
void SourceStack::reset() {
    files_.clear();
    expansions_.clear();
    expansion_counter_ = 0;
    total_lines_ = 0;
    final_line_read_ = false;
}

void SourceStack::open(const fs::path& path, std::string name, std::uint8_t file_number) {
    SourceFile f;
    // Read with the system calls themselves: a stream would take a read error for the end
    // of the file and assemble what it got so far.
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) throw IoFault{path.generic_string()};
    struct stat st {};
    // The size is just a hint to save reallocations; the loop below reads until the system reports
    // the end.
    if (::fstat(fd, &st) == 0 && st.st_size > 0) f.content.reserve(static_cast<std::size_t>(st.st_size));
    char buffer[1 << 16];
    while (true) {
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n > 0) {
            f.content.append(buffer, static_cast<std::size_t>(n));
        } else if (n == 0) {
            break;
        } else if (errno != EINTR) {
            ::close(fd);
            throw IoFault{path.generic_string()};
        }
    }
    ::close(fd);
    f.name = std::move(name);
    f.file_number = file_number;
    files_.push_back(std::move(f));
    // Taken from the stored file because name has been moved from by now.
    location_name_ = files_.back().name;
    location_line_ = 0;
    location_number_ = file_number;
}

// Returns one line without its end characters. A last line without an end still counts, but an end
// at the very close of the file adds no empty line: "A", CR LF, "B", LF gives two lines.
bool SourceStack::read_file_line(SourceFile& f, std::string& out) {
    const std::string& c = f.content;
    if (f.pos >= c.size()) return false;
    // The line ends at the first LF or CR (CR LF counts as one end).
    const char* begin = c.data() + f.pos;
    const std::size_t left = c.size() - f.pos;
    const void* lf = std::memchr(begin, '\n', left);
    const std::size_t to_lf = lf ? static_cast<std::size_t>(static_cast<const char*>(lf) - begin) : left;
    // Looks for CR just in front of the LF already found, so a file with LF ends is not searched
    // to its close for each line.
    const void* cr = std::memchr(begin, '\r', to_lf);
    const std::size_t e = f.pos + (cr ? static_cast<std::size_t>(static_cast<const char*>(cr) - begin) : to_lf);
    out.assign(c, f.pos, e - f.pos);
    f.pos = e;
    if (f.pos < c.size()) {
        if (c[f.pos] == '\r' && f.pos + 1 < c.size() && c[f.pos + 1] == '\n') ++f.pos;
        ++f.pos;
    }
    return true;
}

void SourceStack::count_line() {
    ++total_lines_;
    host_.line_counted();
}

bool SourceStack::next_line() {
    while (true) {
        if (!expansions_.empty()) {
            const Expansion& e = expansions_.back();
            if (e.next < macros[e.macro].body.size()) {
                build_expansion_line();
                if (rules_.count_expansion_lines) count_line();
                return true;
            }
            // A finished expansion is removed at the next request, not with its last line;
            // inside_macro() allows for that. The loop then goes on with the caller's next line.
            expansions_.pop_back();
            continue;
        }
        if (files_.empty()) return false;
        SourceFile& f = files_.back();
        if (!read_file_line(f, line.text)) {
            // The main file stays on the stack at its end, so its name and line number remain
            // available.
            if (files_.size() == 1) {
                if (!rules_.final_empty_line || final_line_read_) return false;
                // The main file's end is one more line, empty.
                final_line_read_ = true;
                line.text.clear();
            } else {
                files_.pop_back();
                const SourceFile& outer = files_.back();
                location_name_ = outer.name;
                location_line_ = outer.line;
                location_number_ = outer.file_number;
                // The location already points into the outer file when the host is told. If that
                // file is at its end too, the loop closes it in the same call.
                host_.file_resumed(outer);
                continue;
            }
        }
        if (rules_.tab_width != 1) expand_tabs(line.text, rules_.tab_width, scratch_);
        line.from_macro = false;
        line.from_include = files_.size() > 1;
        line.local_label = 0;
        line.expansion = -1;
        ++f.line;
        location_line_ = f.line;
        count_line();
        return true;
    }
}

// Makes the next body line into source text: a label at the start gets the expansion number, and
// the rest has its parameters replaced.
void SourceStack::build_expansion_line() {
    Expansion& e = expansions_.back();
    const MacroLine& body_line = macros[e.macro].body[e.next++];
    const std::string& body = body_line.text;
    // Each copy group of the body has its own expansion number after the call's own.
    const auto number = static_cast<std::uint16_t>(e.number + body_line.group);
    std::string& out = scratch_;
    out.clear();
    std::size_t i = 0;
    bool label_too_long = false;
    bool parameter_error = false;
    line.local_label = 0;
    // The number keeps labels of different expansions apart: LOOP in expansion 26 becomes
    // LOOP:001A, and local_label is 9, the length with the suffix. A label that is too long is
    // reported but not shortened.
    if (!body.empty() && rules_.label_start(body[0])) {
        std::size_t j = 0;
        while (j < body.size() && !is_blank(body[j]) && body[j] != ':') ++j;
        if (j > rules_.local_label_max) label_too_long = true;
        out.assign(body, 0, j);
        out += ':';
        append_hex4(out, number);
        line.local_label = out.size();
        i = j;
    }
    for (; i < body.size(); ++i) {
        const char c = body[i];
        // %1 to %9 stand for the arguments. With the arguments A and #5, "LD %1,%2" becomes "LD
        // A,#5". A parameter without an argument is dropped and reported; any other % is copied as
        // it is. Inserted text is not searched again.
        if (c == '%' && i + 1 < body.size() && body[i + 1] >= '1' && body[i + 1] <= '9') {
            const std::size_t k = static_cast<std::size_t>(body[i + 1] - '1');
            if (k < e.args.size()) {
                out += e.args[k];
            } else {
                parameter_error = true;
            }
            ++i;
        } else {
            out += c;
        }
    }
    line.text.swap(out);
    line.from_macro = true;
    line.from_include = e.from_include;
    line.expansion = number;
    // Reported after line is complete, so the host finds the expanded text there.
    if (label_too_long) host_.source_error(rules_.err_label_too_long);
    if (parameter_error) host_.source_error(rules_.err_parameter);
}

// Has to be called while line still holds the calling line, as from_include is taken from it. If
// the first macro called has two copy groups, it gets number 1, its copies use 2 and 3, and the
// next call gets 4.
void SourceStack::start_expansion(std::size_t macro, std::vector<std::string> args) {
    Expansion e;
    e.macro = macro;
    e.number = ++expansion_counter_;
    // The copies of other macros inside the body take the numbers that follow.
    expansion_counter_ = static_cast<std::uint16_t>(expansion_counter_ + macros[macro].groups);
    e.from_include = line.from_include;
    e.args = std::move(args);
    expansions_.push_back(std::move(e));
}

// Asks for lines still to come, not for entries on the stack, so the last line of an outermost
// macro already counts as outside.
bool SourceStack::inside_macro() const {
    for (const Expansion& e : expansions_)
        if (e.next < macros[e.macro].body.size()) return true;
    return false;
}

// Goes back to the main file at its current position and drops pending expansions, without calling
// file_resumed().
void SourceStack::close_includes() {
    while (files_.size() > 1) files_.pop_back();
    if (!files_.empty()) {
        location_name_ = files_.front().name;
        location_line_ = files_.front().line;
        location_number_ = files_.front().file_number;
    }
    expansions_.clear();
}

// Tries the name by itself, then under include_dir, then just its last part there: sub/defs.inc is
// finally looked for as defs.inc. Only regular files are accepted, so a folder of that name does
// not end the search.
std::optional<fs::path> SourceStack::find_include_file(const std::string& name, const fs::path& include_dir) {
    auto usable = [](const std::optional<fs::path>& p) {
        std::error_code ec;
        return p && fs::is_regular_file(*p, ec);
    };
    if (auto p = resolve_path(name); usable(p)) return p;
    if (!include_dir.empty()) {
        if (auto p = resolve_path(name, include_dir); usable(p)) return p;
        const std::string normalized = normalize_separators(name);
        const std::size_t sep = normalized.rfind('/');
        if (sep != std::string::npos) {
            if (auto p = resolve_path(normalized.substr(sep + 1), include_dir); usable(p)) return p;
        }
    }
    return std::nullopt;
}

}  // namespace varnok::assembler
