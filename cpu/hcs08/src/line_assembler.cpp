#include "cpu/hcs08/line_assembler.h"

#include "cpu/hcs08/opcode_table.h"
#include "platform/text.h"

namespace varnok::hcs08 {

namespace {

// Cut before a ";" at position 2 or later (1-based), as the command line does.
std::string_view cut_comment(std::string_view line) {
    const std::size_t semi = line.find(';', 1);
    return semi == std::string_view::npos ? line : line.substr(0, semi);
}

} // namespace

AssemblerLine cut_assembler_line(std::string_view raw) {
    std::string line;
    for (char c : cut_comment(raw)) {
        if (c == '\t') c = ' ';
        if (c == ' ' && !line.empty() && line.back() == ' ') continue;
        line += c;
    }
    if (line.size() > 80) line.resize(80);
    while (!line.empty() && line.back() == ' ') line.pop_back();

    AssemblerLine out;
    bool first_word = true;
    std::size_t i = 0;
    while (i < line.size()) {
        const char c = line[i];
        const char u = text::to_upper(c);
        if (u == ' ' || u == '#' || u == ',' || u == '.' || u == '<' || u == '>' || u == '[' || u == ']') {
            out.pattern += u;
            ++i;
        } else if (u == '!' || u == '$' || u == '%' || u == '+' || u == '-' || u == '@' || text::is_digit(u)) {
            // An operand; "@" (octal) starts one too, so "@17" is not read as hex 17.
            std::size_t j = i + 1;
            while (j < line.size() && line[j] != ' ' && line[j] != '#' && line[j] != ',') ++j;
            out.pattern += '^';
            out.operands.emplace_back(line.substr(i, j - i));
            i = j;
        } else if (text::is_letter(u) || u == '_') {
            std::size_t j = i + 1;
            while (j < line.size() && line[j] != ' ' && line[j] != '#' && line[j] != ',' && line[j] != '[' &&
                   line[j] != ']')
                ++j;
            const std::string word = line.substr(i, j - i);
            const std::string up = text::to_upper(word);
            if (first_word) {
                out.pattern += up;
                first_word = false;
            } else if (up == "X" || up == "SP" || up == "X+") {
                out.pattern += up;
            } else {
                out.pattern += '^';
                out.operands.push_back(word);
            }
            i = j;
        } else {
            ++i;
        }
    }
    out.pattern = text::to_upper(text::trim(out.pattern));
    return out;
}

std::optional<std::int64_t> parse_command_number(std::string_view text, int default_radix) {
    std::string t(text::trim(text));
    if (t.empty()) return std::nullopt;
    bool negative = false;
    if (t[0] == '+' || t[0] == '-') {
        negative = t[0] == '-';
        t.erase(0, 1);
    }
    int radix = default_radix;
    if (!t.empty() && t[0] == '!') { radix = 10; t.erase(0, 1); }
    else if (!t.empty() && t[0] == '$') { radix = 16; t.erase(0, 1); }
    else if (!t.empty() && t[0] == '%') { radix = 2; t.erase(0, 1); }
    else if (!t.empty() && t[0] == '@') { radix = 8; t.erase(0, 1); }
    else if (t.size() > 2 && t[0] == '0' && text::to_upper(t[1]) == 'X') { radix = 16; t.erase(0, 2); }
    else if (t.size() > 1) {
        switch (text::to_upper(t.back())) {
        case 'H': radix = 16; t.pop_back(); break;
        case 'O':
        case 'Q': radix = 8; t.pop_back(); break;
        case 'T': radix = 10; t.pop_back(); break;
        default: break;
        }
    }
    if (t.empty() || t.size() > 32) return std::nullopt;
    std::int64_t value = 0;
    for (char c : t) {
        const int d = text::digit_value(c);
        if (d < 0 || d >= radix) return std::nullopt;
        value = value * radix + d;
        if (value > 0xFFFFFFFFLL) return std::nullopt;
    }
    return negative ? -value : value;
}

std::optional<std::int64_t> NumberEvaluator::evaluate(std::string_view text) {
    if (auto n = parse_command_number(text, radix_)) return n;
    if (symbols_) return symbols_(text::trim(text));
    return std::nullopt;
}

std::string_view asm_error_text(AsmError error) {
    switch (error) {
    case AsmError::kNone: return "";
    case AsmError::kEmpty: return "nothing to assemble";
    case AsmError::kUnknownInstruction: return "unknown instruction or addressing mode";
    case AsmError::kBadOperand: return "operand missing or not understood";
    case AsmError::kValueRange: return "operand value out of range";
    case AsmError::kBranchRange: return "branch target out of range";
    case AsmError::kBitNumber: return "bit number must be 0 to 7";
    }
    return "";
}

namespace {

class Encoder {
public:
    Encoder(const AssemblerLine& line, OperandEvaluator& evaluator, AssembledInstruction& out)
        : line_(line), evaluator_(evaluator), out_(out) {}

    // Value n counts as in the command language: value 2 is the first operand.
    bool value(int n, std::int64_t& v) {
        const std::size_t index = static_cast<std::size_t>(n - 2);
        if (index >= line_.operands.size()) return fail(AsmError::kBadOperand);
        auto r = evaluator_.evaluate(line_.operands[index]);
        if (!r) return fail(AsmError::kBadOperand);
        v = *r;
        return true;
    }
    bool byte_value(int n, std::uint8_t& b) {
        std::int64_t v;
        if (!value(n, v)) return false;
        if (v < 0 || v > 255) return fail(AsmError::kValueRange);
        b = static_cast<std::uint8_t>(v);
        return true;
    }
    bool word_value(int n, std::uint16_t& w) {
        std::int64_t v;
        if (!value(n, v)) return false;
        if (v < 0 || v > 0xFFFF) return fail(AsmError::kValueRange);
        w = static_cast<std::uint16_t>(v);
        return true;
    }
    bool offset(int n, std::uint32_t from, std::uint8_t& b) {
        std::uint16_t target;
        if (!word_value(n, target)) return false;
        const std::int64_t off = static_cast<std::int64_t>(target) - static_cast<std::int64_t>(from & 0xFFFF);
        if (off < -128 || off > 127) return fail(AsmError::kBranchRange);
        b = static_cast<std::uint8_t>(off & 0xFF);
        return true;
    }
    bool bit_number(int n, int& bit) {
        std::int64_t v;
        if (!value(n, v)) return false;
        if (v < 0 || v > 7) return fail(AsmError::kBitNumber);
        bit = static_cast<int>(v);
        return true;
    }
    bool fail(AsmError e) {
        out_.error = e;
        return false;
    }
    void put(std::uint8_t b) { out_.bytes[static_cast<std::size_t>(out_.length++)] = b; }
    void put_word(std::uint16_t w) {
        put(static_cast<std::uint8_t>(w >> 8));
        put(static_cast<std::uint8_t>(w & 0xFF));
    }

private:
    const AssemblerLine& line_;
    OperandEvaluator& evaluator_;
    AssembledInstruction& out_;
};

bool encode(const AssemblerLine& line, int row, std::uint16_t address, OperandEvaluator& evaluator,
            AssembledInstruction& out) {
    Encoder e(line, evaluator, out);
    std::uint8_t opcode;
    int mode_row;
    std::uint32_t at = address;  // address of the page-0 style opcode byte
    if (row < kRowUninitialized) {
        opcode = static_cast<std::uint8_t>(row);
        mode_row = row;
    } else if (row < kFirstPage9ERow) {
        opcode = opcode_table[static_cast<std::size_t>(row)].cycles;
        mode_row = opcode;
    } else {
        e.put(0x9E);
        at = (at + 1) & 0xFFFF;
        opcode = opcode_table[static_cast<std::size_t>(row)].page_byte;
        mode_row = row < kFirstOwnModePage9ERow ? opcode : row;
    }
    const bool force_long = line.pattern.find('>') != std::string::npos;
    const bool force_short = line.pattern.find('<') != std::string::npos;
    std::uint8_t b1 = 0, b2 = 0;
    std::uint16_t w = 0;
    int bit = 0;
    switch (opcode_mode(mode_row)) {
    case mode::kInherent:
        e.put(opcode);
        return true;
    case mode::kRelative:
        if (!e.offset(2, at + 2, b1)) return false;
        e.put(opcode);
        e.put(b1);
        return true;
    case mode::kImmediate16:
        // A 16-bit immediate that does not fit is an error, not silently cut.
        if (!e.word_value(2, w)) return false;
        e.put(opcode);
        e.put_word(w);
        return true;
    case mode::kDirectRel:
    case mode::kByteRel:
        if (!e.byte_value(2, b1) || !e.offset(3, at + 3, b2)) return false;
        e.put(opcode);
        e.put(b1);
        e.put(b2);
        return true;
    case mode::kDirect:
    case mode::kByte:
        if (!e.byte_value(2, b1)) return false;
        e.put(opcode);
        e.put(b1);
        return true;
    case mode::kBitDirect:
        if (!e.bit_number(2, bit) || !e.byte_value(3, b1)) return false;
        e.put(static_cast<std::uint8_t>(opcode + 2 * bit));
        e.put(b1);
        return true;
    case mode::kMoveDirDir:
    case mode::kMoveImmDir:
        if (!e.byte_value(2, b1) || !e.byte_value(3, b2)) return false;
        e.put(opcode);
        e.put(b1);
        e.put(b2);
        return true;
    case mode::kBitBranch:
        if (!e.bit_number(2, bit) || !e.byte_value(3, b1) || !e.offset(4, at + 3, b2)) return false;
        e.put(static_cast<std::uint8_t>(opcode + 2 * bit));
        e.put(b1);
        e.put(b2);
        return true;
    case mode::kDirOrExt: {
        if (!e.word_value(2, w)) return false;
        const bool extended = w >= 256 || force_long;
        // "<" asks for the direct form; an address beyond the direct page cannot have it.
        if (extended && force_short) return e.fail(AsmError::kValueRange);
        if (extended) {
            switch (opcode) {
            case 0x55: opcode = 0x32; break;
            case 0x75: opcode = 0x3E; break;
            case 0x35: opcode = 0x96; break;
            case 0x32:
            case 0x3E:
            case 0x96: break;
            default: opcode = static_cast<std::uint8_t>(opcode + 0x10); break;
            }
            e.put(opcode);
            e.put_word(w);
        } else {
            switch (opcode) {
            case 0x32: opcode = 0x55; break;
            case 0x3E: opcode = 0x75; break;
            case 0x96: opcode = 0x35; break;
            default: break;
            }
            e.put(opcode);
            e.put(static_cast<std::uint8_t>(w));
        }
        return true;
    }
    case mode::kIndexed:
    case mode::kStack: {
        if (!e.word_value(2, w)) return false;
        const bool eight_bit_only = opcode == 0xF3 || opcode == 0xFE || opcode == 0xFF;
        const bool wide = w >= 256 || force_long;
        if (eight_bit_only && wide) return e.fail(AsmError::kValueRange);
        if (wide && force_short) return e.fail(AsmError::kValueRange);
        if (eight_bit_only) {
            e.put(opcode);
            e.put(static_cast<std::uint8_t>(w));
        } else if (wide) {
            e.put(opcode);
            e.put_word(w);
        } else {
            e.put(static_cast<std::uint8_t>(opcode + 0x10));
            e.put(static_cast<std::uint8_t>(w));
        }
        return true;
    }
    case mode::kSigned: {
        std::int64_t v;
        if (!e.value(2, v)) return false;
        if (v < -128 || v > 127) return e.fail(AsmError::kValueRange);
        e.put(opcode);
        e.put(static_cast<std::uint8_t>(v & 0xFF));
        return true;
    }
    case mode::kCall:
        // CALL page,address: the page byte, then the 16-bit address in the page window.
        if (!e.byte_value(2, b1) || !e.word_value(3, w)) return false;
        e.put(opcode);
        e.put(b1);
        e.put_word(w);
        return true;
    default:
        return e.fail(AsmError::kUnknownInstruction);
    }
}

} // namespace

AssembledInstruction assemble_instruction(const AssemblerLine& line, std::uint16_t address,
                                          OperandEvaluator& evaluator) {
    AssembledInstruction out;
    if (line.pattern.empty()) {
        out.error = AsmError::kEmpty;
        return out;
    }
    for (int row = 0; row < kOpcodeRows; ++row) {
        if (opcode_table[static_cast<std::size_t>(row)].pattern == line.pattern) {
            out.row = row;
            break;
        }
    }
    if (out.row < 0) {
        out.error = AsmError::kUnknownInstruction;
        return out;
    }
    if (!encode(line, out.row, address, evaluator, out)) {
        if (out.error == AsmError::kNone) out.error = AsmError::kUnknownInstruction;
        out.length = 0;
        out.bytes = {};
    }
    return out;
}

Hcs08LineAssembler::Hcs08LineAssembler(WritableTargetMemory& memory, OperandEvaluator& evaluator,
                                       const AddressNamer* namer, int address_digits)
    : memory_(memory), evaluator_(evaluator), disassembler_(memory, namer, address_digits),
      digits_(address_digits) {}

std::string Hcs08LineAssembler::address_text() const {
    return "$" + text::hex(address_, digits_);
}

std::string Hcs08LineAssembler::listing40(std::uint32_t address) {
    std::string line = disassembler_.disassemble_at(address);
    line.resize(40, ' ');
    return line;
}

std::string Hcs08LineAssembler::current_instruction() {
    std::uint32_t a = address_;
    const std::string line = disassembler_.disassemble_at(a);
    return line.size() >= kListingTextColumn ? std::string(text::trim(std::string_view(line).substr(kListingTextColumn - 1)))
                                             : std::string();
}

bool Hcs08LineAssembler::current_is_unimplemented() {
    return memory_.read_memory_byte(address_) == kUnimplemented;
}

AsmEcho Hcs08LineAssembler::AssembleString(std::string_view input, bool& accepted) {
    AsmEcho echo;
    const std::string trimmed(text::trim(input));
    echo.status_text = ">" + listing40(address_) + ">";
    echo.status_lines.push_back("\x01" + trimmed);
    echo.macro_line = trimmed;

    if (trimmed.empty() || current_is_unimplemented()) {
        echo.status_lines.push_back(" " + listing40(address_));
        std::uint32_t a = address_;
        disassembler_.disassemble_at(a);
        address_ = static_cast<std::uint16_t>(a & 0xFFFF);
        accepted = true;
        return echo;
    }
    const std::string text(text::trim(cut_comment(trimmed)));
    if (text == ".") {
        echo.close = true;
        accepted = false;
        return echo;
    }
    const AssembledInstruction result = assemble_instruction(cut_assembler_line(text), address_, evaluator_);
    if (result.error != AsmError::kNone) {
        echo.error_number = 53;
        accepted = false;
        return echo;
    }
    for (int i = 0; i < result.length; ++i)
        memory_.write_memory_byte((address_ + static_cast<std::uint32_t>(i)) & 0xFFFF, result.bytes[static_cast<std::size_t>(i)]);
    echo.status_lines.push_back(" " + listing40(address_));
    address_ = static_cast<std::uint16_t>((address_ + result.length) & 0xFFFF);
    echo.refresh_code_windows = true;
    accepted = true;
    return echo;
}

AsmEcho Hcs08LineAssembler::exit_echo() const {
    AsmEcho echo;
    echo.status_text = ">" + address_text().substr(1) + ">";
    echo.status_lines.push_back("\x01.");
    echo.macro_line = ".";
    echo.close = true;
    return echo;
}

} // namespace varnok::hcs08
