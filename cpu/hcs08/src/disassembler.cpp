/*
 * Turns bytes of target memory into text lines with a location, the instruction bytes and the
 * instruction itself. A decode reads the opcode, picks a row of the opcode table (a 0x9E byte
 * leads to a second page), prints the row's pattern with its operands filled in, and moves the
 * caller's address past the instruction, so repeated calls walk through memory. Read results above
 * 255 are not data and are carried through as marks instead of digits. The free functions at the
 * end offer the same number and byte formatting on their own.
 */
#include "cpu/hcs08/disassembler.h"

#include "cpu/hcs08/opcode_table.h"
#include "platform/text.h"

namespace varnok::hcs08 {

namespace {

void append_hex(std::string& out, std::uint32_t value, int digits) { out += text::hex(value, digits); }

// Two characters come out in every case, so the columns after an unreadable byte stay in place.
void append_byte_or_unknown(std::string& out, std::uint16_t value) {
    if (value < 256) {
        append_hex(out, value, 2);
    } else {
        out += value == kUnimplemented ? "UU" : "XX";
    }
}

// As few hex digits as the value needs, behind a 0 when the first is a letter.
void append_number(std::string& out, std::uint32_t value) {
    // The limit of 8 digits also keeps the shift below 32, the width of the value. 0x1F gets two
    // digits, and 0 still gets one.
    int digits = 1;
    while (digits < 8 && value >> (4 * digits) != 0) ++digits;
    const std::string number = text::hex(value, digits);
    // 0xA5 becomes 0A5 while 0x5A stays 5A, so the text begins with a decimal digit either way.
    if (!text::is_digit(number.front())) out += '0';
    out += number;
}

// An operand built from a byte that could not be read shows the same mark as the bytes
// field instead of a number made up from the read result.
char unknown_mark(std::uint16_t a, std::uint16_t b = 0) {
    // When both bytes are bad the first one decides the mark.
    const std::uint16_t bad = a > 255 ? a : b;
    return bad == kUnimplemented ? 'U' : 'X';
}

// The source of one printed operand. b1 to b3 are the bytes after the opcode, not counting a 0x9E
// prefix, and rel(b, n) is the signed byte b added to the address n bytes past the opcode.
enum class Operand : std::uint8_t {
    kNone,
    kAddr1,      // address b1
    kAddr2,      // address b2
    kAddr12,     // address b1:b2
    kAddr23,     // address b2:b3
    kRel1At2,    // address rel(b1, 2)
    kRel2At3,    // address rel(b2, 3)
    kNum1,       // number b1
    kNum2,       // number b2
    kNum12,      // number b1:b2
    kSigned1,    // signed number b1
};

// The operands in the order of the carets in a row's pattern; a slot left at kNone makes its caret
// print as it is.
struct OperandList {
    Operand op[2] = {Operand::kNone, Operand::kNone};
};

// The addressing mode alone settles most rows. Modes shared by one-byte and two-byte forms also
// need the row's operand size.
OperandList operands_for(int row) {
    switch (opcode_mode(row)) {
    case mode::kRelative: return {{Operand::kRel1At2}};
    case mode::kImmediate16: return {{Operand::kNum12}};
    case mode::kDirectRel:
    case mode::kBitBranch: return {{Operand::kAddr1, Operand::kRel2At3}};
    case mode::kDirect:
    case mode::kBitDirect: return {{Operand::kAddr1}};
    case mode::kMoveDirDir: return {{Operand::kAddr1, Operand::kAddr2}};
    case mode::kByteRel:
    case mode::kStackRel: return {{Operand::kNum1, Operand::kRel2At3}};
    case mode::kMoveImmDir: return {{Operand::kNum1, Operand::kNum2}};
    case mode::kDirOrExt: return {{row_has_word_operand(row) ? Operand::kAddr12 : Operand::kAddr1}};
    // A 16-bit offset is printed like an address and may show a label; an 8-bit one is printed as
    // a plain number.
    case mode::kIndexed: return {{row_has_word_operand(row) ? Operand::kAddr12 : Operand::kNum1}};
    case mode::kStack8:
    case mode::kByte: return {{Operand::kNum1}};
    case mode::kStack: return {{row_has_word_operand(row) ? Operand::kNum12 : Operand::kNum1}};
    case mode::kSigned:
    case mode::kSignedAlt1:
    case mode::kSignedAlt2: return {{Operand::kSigned1}};
    case mode::kCall: return {{Operand::kNum1, Operand::kAddr23}};
    default: return {};
    }
}

} // namespace

// Eight digits cover a 32-bit address and still fit the 11-character location field. A null namer
// is allowed and means that no labels are printed.
Hcs08Disassembler::Hcs08Disassembler(TargetMemory& memory, const AddressNamer* namer, int address_digits)
    : memory_(memory), namer_(namer), digits_(address_digits < 1 ? 1 : (address_digits > 8 ? 8 : address_digits)) {}

// Cuts or pads to 11 characters counted from where the field starts, so text already in the line
// is kept.
void Hcs08Disassembler::append_location(std::string& out, std::uint32_t address) const {
    const std::size_t start = out.size();
    std::string_view label = namer_ ? namer_->label_at(address) : std::string_view();
    if (!label.empty()) {
        out.append(label.substr(0, 11));
    } else {
        append_hex(out, address, digits_);
    }
    out.resize(start + 11, ' ');
}

// Unlike the location field this has no fixed width: a label goes in at its full trimmed length.
void Hcs08Disassembler::append_address(std::string& out, std::uint32_t value) const {
    std::string_view label = namer_ ? namer_->label_at(value) : std::string_view();
    if (!label.empty()) {
        // Operands are put in trimmed.
        while (!label.empty() && label.front() == ' ') label.remove_prefix(1);
        while (!label.empty() && label.back() == ' ') label.remove_suffix(1);
        out.append(label);
    } else {
        append_hex(out, value, digits_);
    }
}

// Appends the bytes field and the instruction text. For a page row, opcode_address and opcode_byte
// belong to the byte after 0x9E, and the caller has already written the "9E".
void Hcs08Disassembler::format_instruction(std::string& line, int row, std::uint32_t opcode_address,
                                           std::uint16_t opcode_byte, bool page9e) {
    const OpcodeRow& r = opcode_table[row];
    // The row length counts the prefix, but b[] starts at the byte after it. A 4-byte page
    // instruction gives n = 3.
    const int n = r.length - (page9e ? 1 : 0);
    std::uint16_t b[4] = {opcode_byte, 0, 0, 0};
    append_byte_or_unknown(line, opcode_byte);
    for (int i = 1; i < n && i < 4; ++i) {
        b[i] = read(opcode_address + static_cast<std::uint32_t>(i));
        append_byte_or_unknown(line, b[i]);
    }
    // The bytes field is 9 characters; after "9E" the page-row bytes fill the rest.
    const int used = 2 * (n < 1 ? 1 : n) + (page9e ? 2 : 0);
    // A 3-byte instruction uses 6 characters and gets 3 blanks; a 4-byte one, prefixed or not,
    // uses 8 and gets 1.
    if (used < 9) line.append(static_cast<std::size_t>(9 - used), ' ');

    const OperandList ops = operands_for(row);
    int next_operand = 0;
    for (char c : r.pattern) {
        if (c != '^') {
            line += c;
            continue;
        }
        const Operand op = next_operand < 2 ? ops.op[next_operand] : Operand::kNone;
        ++next_operand;
        switch (op) {
        case Operand::kNone: line += '^'; break;
        case Operand::kAddr1:
            if (b[1] > 255) line.append(static_cast<std::size_t>(digits_), unknown_mark(b[1]));
            else append_address(line, b[1]);
            break;
        case Operand::kAddr2:
            if (b[2] > 255) line.append(static_cast<std::size_t>(digits_), unknown_mark(b[2]));
            else append_address(line, b[2]);
            break;
        case Operand::kAddr12:
            if (b[1] > 255 || b[2] > 255) line.append(static_cast<std::size_t>(digits_), unknown_mark(b[1], b[2]));
            else append_address(line, static_cast<std::uint32_t>(b[1] << 8 | b[2]));
            break;
        case Operand::kAddr23:
            if (b[2] > 255 || b[3] > 255) line.append(static_cast<std::size_t>(digits_), unknown_mark(b[2], b[3]));
            else append_address(line, static_cast<std::uint32_t>(b[2] << 8 | b[3]));
            break;
        case Operand::kRel1At2:
        case Operand::kRel2At3: {
            const bool first = op == Operand::kRel1At2;
            const std::uint16_t off = first ? b[1] : b[2];
            if (off > 255) {
                line.append(static_cast<std::size_t>(digits_), unknown_mark(off));
            } else {
                // The offset counts from the next instruction. A two-byte branch at 0x8000 with
                // offset 0xFE gives 0x8000 + 2 - 2, a branch to itself.
                const std::uint32_t target =
                    opcode_address + (first ? 2u : 3u) + static_cast<std::uint32_t>(static_cast<std::int8_t>(off));
                // The target wraps within 16 bits, so a branch across either end of the address
                // space still prints a valid address.
                append_address(line, target & 0xFFFF);
            }
            break;
        }
        case Operand::kNum1:
            if (b[1] > 255) line.append(2, unknown_mark(b[1]));
            else append_number(line, b[1]);
            break;
        case Operand::kNum2:
            if (b[2] > 255) line.append(2, unknown_mark(b[2]));
            else append_number(line, b[2]);
            break;
        case Operand::kNum12:
            if (b[1] > 255 || b[2] > 255) line.append(4, unknown_mark(b[1], b[2]));
            else append_number(line, static_cast<std::uint32_t>(b[1] << 8 | b[2]));
            break;
        case Operand::kSigned1:
            if (b[1] > 255) {
                line.append(2, unknown_mark(b[1]));
            } else if (b[1] & 0x80) {
                // 0xFE is printed as -2 and 0x80 as -80, the magnitude being hexadecimal.
                line += '-';
                append_number(line, static_cast<std::uint32_t>(256 - b[1]));
            } else {
                append_number(line, b[1]);
            }
            break;
        }
    }
    // The template field is 16 characters before its operands are put in.
    if (r.pattern.size() < 16) line.append(16 - r.pattern.size(), ' ');
}

// Replaces the content of line and advances address by the length of what was decoded, at least
// past the opcode byte read.
void Hcs08Disassembler::disassemble_at(std::uint32_t& address, std::string& line) {
    line.clear();
    const std::uint16_t opcode = read(address);
    append_location(line, address & 0xFFFF);
    line += ' ';
    if (opcode == 0x9E) {
        line += "9E";
        const std::uint16_t second = read(address + 1);
        const int row = page9e_row(second);
        // From here address points at the second byte. With no row for it, only the prefix is
        // consumed and the next call decodes that second byte as an opcode.
        address += 1;
        if (row < 0) {
            line += "         Invalid pre-byte";
        } else {
            format_instruction(line, row, address, second, true);
            // The prefix has been stepped over already, so it is taken off the row length.
            address += opcode_table[row].length - 1u;
        }
    } else {
        // Rows 0 to 255 are indexed by the opcode itself; the two rows for unreadable bytes lie
        // outside that range.
        const int row = opcode < 256 ? opcode : (opcode == kUnimplemented ? kRowUnimplemented : kRowUninitialized);
        format_instruction(line, row, address, opcode, false);
        address += opcode_table[row].length;
    }
    line.append(14, ' ');
}

std::string Hcs08Disassembler::disassemble_at(std::uint32_t& address) {
    std::string line;
    line.reserve(96);
    disassemble_at(address, line);
    return line;
}

// The returned reference is to a member that the next call overwrites, so a caller that keeps the
// text must copy it.
const std::string& Hcs08Disassembler::disassemble_line(std::uint32_t& address) {
    disassemble_at(address, last_line_);
    if (last_line_.size() > 80) last_line_.resize(80);
    return last_line_;
}

// Gives digits typed as text the same form as a printed number: "00ff" becomes "0FF", and an empty
// or all-zero string becomes "0".
std::string number_operand_text(std::string_view hex) {
    std::size_t i = 0;
    while (i < hex.size() && hex[i] == '0') ++i;
    std::string out = text::to_upper(hex.substr(i));
    if (out.empty() || text::is_letter(out[0])) out.insert(out.begin(), '0');
    return out;
}

std::string number_operand_text(std::uint32_t value) {
    std::string out;
    append_number(out, value);
    return out;
}

std::string byte_hex_or_unknown(std::uint16_t value) {
    std::string out;
    append_byte_or_unknown(out, value);
    return out;
}

} // namespace varnok::hcs08
