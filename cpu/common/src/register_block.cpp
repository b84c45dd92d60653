/*
 * Turns column-positioned register descriptions into records and renders registers, fields and
 * values as display text. A whole block is parsed once into a RegisterBlockFile, which holds the
 * lines and the indexes of those that open a register; read_register_block then builds a
 * RegisterRecord for one of them on request. The text functions work from the record's stored
 * value, so read_register_value has to run first for them to show the target's state. Field and
 * value-line indexes count from 0 and are checked on entry, with blank, empty or unchanged results
 * when out of range; register_field_variable_text alone counts fields from 1.
 */
#include "cpu/common/register_block.h"

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <system_error>

#include "platform/paths.h"
#include "platform/text.h"

namespace varnok::cpu {

namespace {

constexpr std::size_t kMaxLine = 255;
constexpr std::size_t kMaxTitle = 120;
constexpr std::size_t kMaxFieldLine = 99;
constexpr std::size_t kMaxValueLine = 120;
constexpr std::uintmax_t kMaxFileSize = 4u << 20;  // a register block is a few KB
// The position in this string is the bit number, so 'A' is bit 10 and 'V' is bit 31.
constexpr std::string_view kBitAlphabet = "0123456789ABCDEFGHIJKLMNOPQRSTUV";

// Column c (1-based) of a line; blank past its end.
char col(std::string_view line, std::size_t c) { return c <= line.size() ? line[c - 1] : ' '; }
std::string_view from_col(std::string_view line, std::size_t c) {
    return c <= line.size() ? line.substr(c - 1) : std::string_view();
}
// Both ends are inclusive and 1-based. A line that stops inside the range yields the part it has,
// and one that stops before it yields nothing.
std::string_view cols(std::string_view line, std::size_t first, std::size_t last) {
    if (first > line.size()) return {};
    return line.substr(first - 1, std::min(last, line.size()) - first + 1);
}

// Answers -1 for a character outside the alphabet, such as a blank or '-'. Callers read that as
// "no bit given", so it must stay distinct from bit 0.
int bit_number(char c) {
    const std::size_t p = kBitAlphabet.find(text::to_upper(c));
    return p == std::string_view::npos ? -1 : static_cast<int>(p);
}

// The name ends at the first blank or hyphen: "PTAD - Port A" gives "PTAD". A name that itself
// holds a hyphen is therefore cut there as well.
std::string first_word(std::string_view text) {
    std::string t(text::trim(text));
    const std::size_t end = t.find_first_of(" -");
    return end == std::string::npos ? t : t.substr(0, end);
}

std::string binary_digits(std::uint32_t v, int digits) {
    std::string out(static_cast<std::size_t>(digits), '0');
    // Filled from the right, lowest bit first; bits of v above the requested digits are dropped.
    for (int i = digits - 1; i >= 0; --i) {
        out[static_cast<std::size_t>(i)] = (v & 1) ? '1' : '0';
        v >>= 1;
    }
    return out;
}

// Shifting a 32-bit value by 32 is undefined in C++, so the full width needs its own case. For 4
// bits the result is 0xF.
std::uint32_t width_mask(int bits) { return bits >= 32 ? 0xFFFFFFFFu : ((1u << bits) - 1u); }

// A value line: a hex value and its text, or a scaled-number description.
struct ValueLine {
    bool is_value = false;
    std::uint32_t value = 0;
    bool scaled = false;
    int shift = 0;
    int digits = 0;
    std::string text;
    bool wide = false;  // the value field spans columns 3-10
};

ValueLine parse_value_line(std::string_view line) {
    ValueLine v;
    // Column 7 is the blank after a four-digit value. Anything else there means the value runs on
    // to column 10, which also moves the text from column 8 to column 12.
    v.wide = line.size() >= 7 && col(line, 7) != ' ';
    const std::string_view value_cols = v.wide ? cols(line, 3, 10) : cols(line, 3, 6);
    v.text = text::trim(from_col(line, v.wide ? 12 : 8));
    // Hex is tried first, so a line that parses as a number is never taken for a scaled
    // description.
    if (auto n = text::parse_hex(text::trim(value_cols))) {
        v.is_value = true;
        v.value = *n;
        return v;
    }
    const char s1 = col(line, 4), s2 = col(line, 5), d = col(line, 6);
    // Reached for lines such as "N023": columns 4-5 give a shift of 2 and column 6 gives 3 hex
    // digits. A shift of 32 or more leaves the line neither a value nor scaled.
    if (s1 >= '0' && s1 <= '9' && s2 >= '0' && s2 <= '9' && d >= '1' && d <= '8') {
        v.shift = (s1 - '0') * 10 + (s2 - '0');
        v.digits = d - '0';
        v.scaled = v.shift < 32;
    }
    return v;
}

std::string field_value_text(std::uint32_t value, int width) {
    std::string t;
    // Fields of up to 7 bits are shown in binary, since '%' and 7 digits just fill the 8 columns.
    // Wider ones use hex rounded up to whole digits: 12 bits take 3, as in "$123".
    if (width > 7) {
        const int digits = (width + 3) / 4;
        t = text::hex(value, digits);
        // Eight hex digits already fill the column, so only shorter values get the '$'.
        if (t.size() < 8) t.insert(t.begin(), '$');
    } else {
        t = "%" + binary_digits(value, width < 1 ? 1 : width);
    }
    t.resize(8, ' ');
    return t;
}

bool valid_field(const RegisterRecord& r, int field) {
    return field >= 0 && static_cast<std::size_t>(field) < r.fields.size();
}

// Column 1 alone separates registers from their field and value lines, which start with a blank.
// Both the index built while parsing and the end of a block in read_register_block depend on this
// test.
bool is_register_line(std::string_view line) { return !line.empty() && line[0] != ' '; }

} // namespace

RegisterBlockFile parse_register_block_text(std::string_view text) {
    RegisterBlockFile file;
    bool first = true;
    std::size_t i = 0;
    while (i < text.size()) {
        // CR, LF and CRLF all end a line, even mixed within one text. CRLF is stepped over as a
        // pair; otherwise each would add an empty line.
        std::size_t end = text.find_first_of("\r\n", i);
        if (end == std::string_view::npos) end = text.size();
        std::string line(text.substr(i, end - i));
        if (end < text.size() && text[end] == '\r' && end + 1 < text.size() && text[end + 1] == '\n') i = end + 2;
        else i = end + 1;
        // A tab counts as a single column and is not expanded, so the characters after it keep
        // their positions.
        for (char& c : line)
            if (c == '\t') c = ' ';
        if (line.size() > kMaxLine) line.resize(kMaxLine);
        if (first) {
            // The first line is the title whatever it looks like. It is not stored in lines, so
            // line indexes start at the line after it.
            file.title = text::trim(line.substr(0, std::min(line.size(), kMaxTitle)));
            first = false;
            continue;
        }
        // Has to come before the push: lines.size() is then the index this line is about to get,
        // and the text has not been moved away yet.
        if (is_register_line(line)) file.register_lines.push_back(file.lines.size());
        file.lines.push_back(std::move(line));
    }
    return file;
}

// On failure returns nullopt and, if error is not null, stores a message there; on success error
// is left alone.
std::optional<RegisterBlockFile> load_register_block_file(const std::filesystem::path& path, std::string* error) {
    const auto resolved = resolve_path(path.string());
    auto fail = [&](std::string message) -> std::optional<RegisterBlockFile> {
        if (error) *error = std::move(message);
        return std::nullopt;
    };
    if (!resolved) return fail("Register file not found: " + path.string());
    std::error_code ec;
    // The size is checked before reading, so an oversized file is refused without being loaded
    // into memory. The error_code form reports a failure here instead of throwing.
    const auto size = std::filesystem::file_size(*resolved, ec);
    if (ec) return fail("Cannot read register file: " + resolved->string());
    if (size > kMaxFileSize) return fail("Register file too large: " + resolved->string());
    // Binary mode hands the line ends unchanged to the parser, which deals with all three kinds
    // itself.
    std::ifstream in(*resolved, std::ios::binary);
    if (!in) return fail("Cannot open register file: " + resolved->string());
    std::ostringstream content;
    content << in.rdbuf();
    if (in.bad()) return fail("Cannot read register file: " + resolved->string());
    RegisterBlockFile file = parse_register_block_text(content.str());
    file.path = *resolved;
    return file;
}

// Earlier folders take precedence: a file name found in one hides the same name, compared without
// case, in later ones. Entries are sorted within each folder, not across folders.
std::vector<RegisterFileEntry> list_register_files(std::span<const std::filesystem::path> folders,
                                                   const RegisterFileFilter& accept) {
    std::vector<RegisterFileEntry> out;
    std::vector<std::string> seen;
    for (const auto& folder : folders) {
        std::error_code ec;
        std::vector<std::filesystem::path> found;
        // A folder that is missing or cannot be opened sets ec and simply adds nothing; no
        // exception leaves the loop for it.
        for (auto it = std::filesystem::directory_iterator(folder, ec); !ec && it != std::filesystem::directory_iterator();
             it.increment(ec)) {
            if (!it->is_regular_file(ec)) continue;
            const std::string name = it->path().filename().string();
            // Five characters is the shortest name with something before ".REG".
            if (name.size() < 5 || text::to_upper(name.substr(name.size() - 4)) != ".REG") continue;
            // seen is extended only after a folder has been scanned, so this compares with earlier
            // folders and not with files of the same one.
            if (std::find(seen.begin(), seen.end(), text::to_upper(name)) != seen.end()) continue;
            // A rejected file is not remembered in seen, so one of the same name in a later folder
            // can still be listed.
            if (accept && !accept(it->path())) continue;
            found.push_back(it->path());
        }
        // Directory iteration has no defined order; sorting gives the list, and the index a picker
        // returns, a repeatable meaning.
        std::sort(found.begin(), found.end(), [](const auto& a, const auto& b) {
            return text::to_upper(a.filename().string()) < text::to_upper(b.filename().string());
        });
        for (const auto& p : found) {
            seen.push_back(text::to_upper(p.filename().string()));
            std::ifstream in(p, std::ios::binary);
            std::string title;
            std::getline(in, title);
            if (!title.empty() && title.back() == '\r') title.pop_back();
            // getline stops only at LF. In a file with bare CR line ends it returns far more than
            // the title, so the text is cut at the first CR.
            const std::size_t cr = title.find('\r');
            if (cr != std::string::npos) title.resize(cr);
            if (title.size() > kMaxTitle) title.resize(kMaxTitle);
            out.push_back({std::string(text::trim(title)), p});
        }
    }
    return out;
}

// Tries the preferred name first and asks the picker only if that finds nothing. Status 2 means no
// files, 98 an answer without a usable index, and 99 a cancelled choice or a failed load; the
// failed load also sets a message.
RegisterFileChoice choose_register_file(std::span<const std::filesystem::path> folders, std::string_view preferred,
                                        const RegisterFilePicker& picker, const RegisterFileFilter& accept) {
    RegisterFileChoice choice;
    const std::vector<RegisterFileEntry> entries = list_register_files(folders, accept);
    if (entries.empty()) {
        choice.status = 2;
        choice.message = std::string(kNoRegisterFiles);
        return choice;
    }
    std::optional<std::size_t> pick;
    const std::string want = text::to_upper(text::trim(normalize_separators(preferred)));
    if (!want.empty()) {
        for (std::size_t i = 0; i < entries.size() && !pick; ++i) {
            // Only the bare file name is compared, with or without its extension: "b" and "b.reg"
            // both find B.REG.
            const std::string name = text::to_upper(entries[i].path.filename().string());
            if (name == want || name == want + ".REG") pick = i;
        }
    }
    if (!pick) {
        // Without a picker nobody can be asked, so this counts as cancelled.
        const PickAnswer answer = picker ? picker(entries) : PickAnswer{true, std::nullopt};
        if (answer.cancelled) {
            choice.status = 99;
            return choice;
        }
        if (!answer.index || *answer.index >= entries.size()) {
            choice.status = 98;
            return choice;
        }
        pick = answer.index;
    }
    std::string error;
    choice.file = load_register_block_file(entries[*pick].path, &error);
    if (!choice.file) {
        choice.status = 99;
        choice.message = error;
    }
    return choice;
}

std::vector<std::string> read_register_list(const RegisterBlockFile& file, int address_digits) {
    const int digits = std::clamp(address_digits, 1, 8);
    std::vector<std::string> out;
    for (std::size_t index : file.register_lines)
        out.emplace_back(from_col(file.lines[index], static_cast<std::size_t>(11 - digits)));
    return out;
}

// Builds the record for the n-th register of the block, or nullopt past the last one. mask and
// offset relocate its address; the register's value is not read here.
std::optional<RegisterRecord> read_register_block(const RegisterBlockFile& file, std::size_t n, std::uint32_t mask,
                                                  std::uint32_t offset) {
    if (n >= file.register_lines.size()) return std::nullopt;
    const std::size_t start = file.register_lines[n];
    const std::string& line = file.lines[start];
    RegisterRecord r;
    r.block_title = " " + file.title + " ";
    r.type = text::to_upper(col(line, 1));
    // An unknown type letter is handled as a byte register.
    if (r.type != 'B' && r.type != 'W' && r.type != 'L' && r.type != 'X') r.type = 'B';
    r.address = text::parse_hex(text::trim(cols(line, 3, 10))).value_or(0);
    // A mark in column 2 makes the address absolute, and X addresses are never moved. Otherwise
    // 0x40 with mask 0xFFFF and offset 0x1000 becomes 0x1040.
    if (col(line, 2) == ' ' && r.type != 'X') r.address = (r.address & mask) + offset;
    // Rebuilt so that it shows the relocated address; the eight digits keep the name at its
    // original column, while the mark is replaced by a blank.
    r.register_line = std::string(1, r.type) + " " + text::hex(r.address, 8) + std::string(from_col(line, 11));
    // The short name is the first word of the name field: counting words across the whole
    // line would take the description's second word whenever column 2 holds a mark.
    r.short_name = first_word(from_col(line, 11));

    // The field that takes the value lines that follow. It points into r.fields, which may
    // reallocate when it grows, so it is set anew after each push_back.
    RegisterField* current = nullptr;
    for (std::size_t k = start + 1; k < file.lines.size() && !is_register_line(file.lines[k]); ++k) {
        const std::string& l = file.lines[k];
        if (text::trim(l).empty()) continue;
        if (col(l, 2) != ' ') {
            // Cleared before the checks below, so that the value lines of a skipped field are not
            // added to the field before it.
            current = nullptr;
            const int high = bit_number(col(l, 3));
            if (high < 0) continue;  // not a field line: no usable bit number
            if (static_cast<int>(r.fields.size()) >= kMaxRegisterFields) {
                r.fields_dropped = true;
                continue;
            }
            int low = bit_number(col(l, 4));
            RegisterField f;
            f.line = l.substr(0, std::min(l.size(), kMaxFieldLine));
            f.access = text::to_upper(col(l, 2));
            f.high = high;
            // Without a second bit number the field is a single bit, as with "F-", which gives bit
            // 15 alone.
            f.low = low < 0 ? high : low;
            // Shifts and widths elsewhere rely on low not being above high, so reversed bits are
            // swapped.
            if (f.low > f.high) std::swap(f.low, f.high);
            f.short_name = first_word(cols(l, 5, 35));
            r.fields.push_back(std::move(f));
            current = &r.fields.back();
        } else if (current) {
            current->values.push_back(l.substr(0, std::min(l.size(), kMaxValueLine)));
        }
    }
    // A register without field lines gets one field covering its whole width, so a returned record
    // has at least one field.
    if (r.fields.empty()) {
        RegisterField f;
        f.line = " B  Unspecified";
        f.access = 'B';
        f.high = r.width_bits() - 1;
        f.low = 0;
        f.short_name = "Unspecified";
        r.fields.push_back(std::move(f));
    }
    return r;
}

// Replaces both value and value_read, so a change made to value beforehand is lost. An X register
// gets 0 in both.
void read_register_value(RegisterRecord& record, RegisterAccess& access) {
    std::uint32_t v = 0;
    switch (record.type) {
    // The access may return more bits than were asked for, so the result is cut to the register's
    // width.
    case 'B': v = access.read_register(record.address, 1) & 0xFF; break;
    case 'W': v = access.read_register(record.address, 2) & 0xFFFF; break;
    case 'L': v = access.read_register(record.address, 4); break;
    default: break;  // X registers are shown, never read
    }
    record.value_read = v;
    record.value = v;
}

std::string register_value_text(const RegisterRecord& record) {
    const int bits = record.width_bits();
    const std::uint32_t v = record.value & width_mask(bits);
    const bool negative = (v >> (bits - 1)) & 1;
    // Two's complement: 0xFF is -1, not "-127".
    const std::uint64_t magnitude = negative ? (std::uint64_t{1} << bits) - v : v;
    // Enough digits for the largest magnitude of each width: 128, 32768 and 2147483648.
    const int digits = bits == 8 ? 3 : (bits == 16 ? 5 : 10);
    char dec[24];
    std::snprintf(dec, sizeof dec, "%0*llu", digits, static_cast<unsigned long long>(magnitude));
    return binary_digits(v, bits) + "  $" + text::hex(v, bits / 4) + "  " + (negative ? "-" : " ") + dec + "T";
}

std::uint32_t register_field_value(const RegisterRecord& record, int field) {
    if (!valid_field(record, field)) return 0;
    const RegisterField& f = record.fields[static_cast<std::size_t>(field)];
    return (record.value >> f.low) & width_mask(f.width());
}

// Returns the changed register value and leaves the record as it is; the caller decides whether to
// store it.
std::uint32_t with_field_value(const RegisterRecord& record, int field, std::uint32_t field_value) {
    if (!valid_field(record, field)) return record.value;
    const RegisterField& f = record.fields[static_cast<std::size_t>(field)];
    const std::uint32_t mask = width_mask(f.width()) << f.low;
    // The second mask cuts a value too wide for the field, so neighbouring bits stay intact.
    // Putting 3 into bits 7-4 of 0xFF gives 0x0F | 0x30 = 0x3F.
    return (record.value & ~mask) | ((field_value << f.low) & mask);
}

std::string register_field_text(const RegisterRecord& record, int field) {
    if (!valid_field(record, field)) return std::string(8, ' ');
    return field_value_text(register_field_value(record, field), record.fields[static_cast<std::size_t>(field)].width());
}

std::string register_value_line_text(const RegisterRecord& record, int field, std::size_t value_line) {
    if (!valid_field(record, field)) return std::string(8, ' ');
    const RegisterField& f = record.fields[static_cast<std::size_t>(field)];
    if (value_line >= f.values.size()) return std::string(8, ' ');
    const ValueLine v = parse_value_line(f.values[value_line]);
    // Lines without a fixed value show a placeholder as wide as their value column, padded to the
    // same 8 characters.
    if (!v.is_value) return v.wide ? "NNNNNNNN" : "NNNN    ";
    return field_value_text(v.value & width_mask(f.width()), f.width());
}

std::optional<std::uint32_t> register_value_line_value(const RegisterRecord& record, int field,
                                                       std::size_t value_line) {
    if (!valid_field(record, field)) return std::nullopt;
    const RegisterField& f = record.fields[static_cast<std::size_t>(field)];
    if (value_line >= f.values.size()) return std::nullopt;
    const ValueLine v = parse_value_line(f.values[value_line]);
    if (!v.is_value) return std::nullopt;
    return v.value & width_mask(f.width());
}

std::string register_value_line_meaning(const RegisterRecord& record, int field, std::size_t value_line) {
    if (!valid_field(record, field)) return {};
    const RegisterField& f = record.fields[static_cast<std::size_t>(field)];
    if (value_line >= f.values.size()) return {};
    return parse_value_line(f.values[value_line]).text;
}

bool value_line_selectable(const RegisterRecord& record, int field, std::size_t value_line) {
    if (!valid_field(record, field)) return false;
    const RegisterField& f = record.fields[static_cast<std::size_t>(field)];
    return value_line < f.values.size() && text::to_upper(col(f.values[value_line], 3)) != 'N';
}

// Looks for the first line, in file order, that covers the field's current value. The result is
// padded or cut to exactly 30 characters.
std::string register_field_description(const RegisterRecord& record, int field) {
    std::string text;
    if (!valid_field(record, field)) {
        text = "Unspecified Field";
    } else {
        const RegisterField& f = record.fields[static_cast<std::size_t>(field)];
        const std::uint32_t value = register_field_value(record, field);
        if (f.values.empty()) text = "Unspecified Field";
        for (const std::string& line : f.values) {
            const ValueLine v = parse_value_line(line);
            if (v.is_value && v.value == value) {
                text = v.text;
                break;
            }
            // A scaled line covers every value, so the search ends here and lines after it are not
            // reached.
            if (v.scaled) {
                // Shifted in 64 bits and then cut to 32. A field value of 3 with shift 2 and 3
                // digits is shown as "$00C".
                const std::uint64_t shifted = static_cast<std::uint64_t>(value) << v.shift;
                text = v.text + " $" + text::hex(static_cast<std::uint32_t>(shifted & 0xFFFFFFFFu), v.digits);
                break;
            }
        }
        if (text.empty()) text = "Illegal Field Value";
    }
    text.resize(30, ' ');
    return text;
}

std::string register_access_text(const RegisterRecord& record, int field) {
    if (!valid_field(record, field)) return std::string(10, ' ');
    switch (record.fields[static_cast<std::size_t>(field)].access) {
    case 'B': return "Read/Write";
    case 'R': return "Read Only";
    case 'W': return "Write Only";
    default: return std::string(10, ' ');
    }
}

std::string register_field_variable_text(RegisterRecord& record, int field, RegisterAccess& access) {
    // field counts from 1 here, unlike in the other functions. An index out of range returns
    // before the target is read.
    if (field < 1 || field > kMaxRegisterFields || !valid_field(record, field - 1)) return {};
    // Must come before the two texts below, which are both made from record.value.
    read_register_value(record, access);
    return std::string(text::trim(register_field_description(record, field - 1))) + "(" +
           std::string(text::trim(register_field_text(record, field - 1))) + ")";
}

} // namespace varnok::cpu
