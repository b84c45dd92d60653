/*
 * Turns one typed line of HCS08 assembly into bytes in target memory and builds the texts that
 * echo the step. cut_assembler_line() reduces the line to a pattern, with "^" in place of each
 * operand, and a list of operand texts. assemble_instruction() looks the pattern up in
 * opcode_table, and encode() picks the instruction form and fetches operand values through
 * LineValues, which asks the evaluator for a number or symbol. A failure travels back as the
 * AsmError in the result, and AssembleString() writes memory only when there is none. The current
 * address is kept between calls and moves on past each accepted line.
 */
#include "cpu/hcs08/line_assembler.h"

#include "cpu/hcs08/instruction_set.h"
#include "cpu/hcs08/opcode_table.h"
#include "platform/text.h"

namespace varnok::hcs08 {

namespace {

// Cut before a ";" at position 2 or later (1-based), as the command line does.
std::string_view cut_comment(std::string_view line) {
    // The search starts at index 1, so an empty or one-character line finds nothing and comes back
    // whole.
    const std::size_t semi = line.find(';', 1);
    return semi == std::string_view::npos ? line : line.substr(0, semi);
}

} // namespace

// Builds the key for the table lookup: "lda  #$12" gives the pattern "LDA #^" and the one operand
// "$12". Operand order matters, because LineValues finds a value by its index in this list.
AssemblerLine cut_assembler_line(std::string_view raw) {
    std::string line;
    for (char c : cut_comment(raw)) {
        if (c == '\t') c = ' ';
        // Runs of blanks must shrink to one space, since the pattern is later compared with the
        // table rows character by character.
        if (c == ' ' && !line.empty() && line.back() == ' ') continue;
        line += c;
    }
    // The 80-character limit applies after blanks are collapsed, so wide spacing does not use it
    // up.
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
            // A word also ends at a bracket, which then goes into the pattern as a character of
            // its own.
            std::size_t j = i + 1;
            while (j < line.size() && line[j] != ' ' && line[j] != '#' && line[j] != ',' && line[j] != '[' &&
                   line[j] != ']')
                ++j;
            const std::string word = line.substr(i, j - i);
            const std::string up = text::to_upper(word);
            // The first word is taken as the mnemonic and goes into the pattern as it is; only
            // later words can be operands.
            if (first_word) {
                out.pattern += up;
                first_word = false;
            } else if (is_register_word(up)) {
                out.pattern += up;
            } else {
                out.pattern += '^';
                // The operand keeps the case it was typed in, so a symbol lookup sees the original
                // spelling.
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

// Reads an optional sign, then one radix prefix or, failing that, a radix suffix: "-$10" gives
// -16, "17q" gives 15 and "10T" gives 10 whatever the default radix. B and D are not suffixes
// here, so they remain usable as hex digits.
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
    // Catches a bare sign or prefix such as "$"; 32 characters are enough for a full 32-bit binary
    // number.
    if (t.empty() || t.size() > 32) return std::nullopt;
    std::int64_t value = 0;
    for (char c : t) {
        const int d = text::digit_value(c);
        if (d < 0 || d >= radix) return std::nullopt;
        value = value * radix + d;
        // Checking after each digit keeps the value within 32 bits, so the next multiplication
        // cannot overflow the 64-bit type. The sign is applied afterwards, which allows results
        // down to -0xFFFFFFFF.
        if (value > 0xFFFFFFFFLL) return std::nullopt;
    }
    return negative ? -value : value;
}

std::optional<std::int64_t> NumberEvaluator::evaluate(std::string_view text) {
    // Numbers win over symbols: with radix 16 a symbol named "ADD" is read as 0xADD and the symbol
    // lookup is not asked.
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
    // Reached only for a value outside the listed enumerators.
    return "";
}

namespace {

// Operand n of the line is value n + 2 of the command language; each is evaluated once.
class LineValues final : public OperandValues {
public:
    LineValues(const AssemblerLine& line, OperandEvaluator& evaluator, AssembledInstruction& out)
        : line_(line), evaluator_(evaluator), out_(out) {}

    // Fetches a value through the cache, because encode() may need operand 0 to choose the size
    // before the encoder asks for it again. A negative index turns into a huge unsigned one and
    // fails the bounds test like a missing operand.
    bool get(int index, std::int64_t& v) {
        const std::size_t i = static_cast<std::size_t>(index);
        if (i >= line_.operands.size()) return fail(AsmError::kBadOperand);
        if (i >= cache_.size()) cache_.resize(i + 1);
        if (!cache_[i]) {
            cache_[i] = evaluator_.evaluate(line_.operands[i]);
            if (!cache_[i]) return fail(AsmError::kBadOperand);
        }
        v = *cache_[i];
        return true;
    }
    bool value(int index, Field kind, std::int64_t& v) override {
        if (!get(index, v)) return false;
        // A branch target is an address.
        if (kind == Field::kRelative && (v < 0 || v > 0xFFFF)) return fail(AsmError::kValueRange);
        return true;
    }
    // The error depends on the field: a relative field reports the branch distance, a bit field
    // the bit number, and other fields the general range error.
    bool out_of_range(int, Field kind, std::int64_t) override {
        return fail(kind == Field::kRelative ? AsmError::kBranchRange
                    : kind == Field::kBit    ? AsmError::kBitNumber
                                             : AsmError::kValueRange);
    }
    // Returns false so that a caller can record the error and give up in one statement; a later
    // error replaces an earlier one.
    bool fail(AsmError e) {
        out_.error = e;
        return false;
    }

private:
    const AssemblerLine& line_;
    OperandEvaluator& evaluator_;
    AssembledInstruction& out_;
    std::vector<std::optional<std::int64_t>> cache_;
};

// The 8-bit and 16-bit forms the size rules choose between.
struct SizedPair {
    const Instruction* narrow = nullptr;
    const Instruction* wide = nullptr;
};

// Accepts either member of a pair and returns both forms only if the mnemonic has both. Otherwise
// both pointers are null, so testing one of them is enough.
SizedPair sized_pair(const Instruction& form) {
    static constexpr std::pair<AddrMode, AddrMode> kPairs[] = {
        {AddrMode::kDir, AddrMode::kExt}, {AddrMode::kIx1, AddrMode::kIx2}, {AddrMode::kSp1, AddrMode::kSp2}};
    for (const auto& [narrow, wide] : kPairs) {
        if (form.mode != narrow && form.mode != wide) continue;
        SizedPair p{find_instruction(form.mnemonic, narrow), find_instruction(form.mnemonic, wide)};
        if (p.narrow && p.wide) return p;
    }
    return {};
}

bool encode(const AssemblerLine& line, int row, std::uint16_t address, OperandEvaluator& evaluator,
            AssembledInstruction& out) {
    // The instruction the row stands for: the opcode map by row, an alias row by the opcode in
    // its column C, a 0x9E-page row by its second byte.
    const OpcodeRow& r = opcode_table[static_cast<std::size_t>(row)];
    LineValues values(line, evaluator, out);
    if (r.mode == mode::kNone || r.mode == mode::kPreByte) return values.fail(AsmError::kUnknownInstruction);
    const Instruction* form = row < kRowUninitialized ? find_instruction(static_cast<std::uint8_t>(row), 0)
                              : row < kFirstPage9ERow  ? find_instruction(r.cycles, 0)
                                                       : find_instruction(0x9E, r.page_byte);
    if (!form) return values.fail(AsmError::kUnknownInstruction);
    // An address or offset with an 8-bit and a 16-bit form takes 16 bits when the value needs
    // them or the pattern has ">"; "<" keeps 8 bits, and a larger value is then an error.
    if (const SizedPair pair = sized_pair(*form); pair.narrow) {
        std::int64_t v = 0;
        if (!values.get(0, v)) return false;
        const bool force_long = line.pattern.find('>') != std::string::npos;
        const bool force_short = line.pattern.find('<') != std::string::npos;
        // 255 still takes the 8-bit form and 256 the 16-bit one. A negative value stays with the
        // 8-bit form unless ">" is present, and "<" is tested first, so it wins over both.
        form = !force_short && (force_long || v >= 256) ? pair.wide : pair.narrow;
    }
    EncodedBytes bytes;
    // The qualified name selects the namespace's own encoder instead of this function, which has
    // the same name.
    if (!hcs08::encode(*form, address, values, bytes, 0xFFFF)) return false;
    out.bytes = bytes.bytes;
    out.length = bytes.length;
    return true;
}

} // namespace

AssembledInstruction assemble_instruction(const AssemblerLine& line, std::uint16_t address,
                                          OperandEvaluator& evaluator) {
    AssembledInstruction out;
    if (line.pattern.empty()) {
        out.error = AsmError::kEmpty;
        return out;
    }
    // The first row whose pattern is identical wins, so the order of the table decides between
    // rows with equal patterns.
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
        // The encoder can refuse a form without reporting through LineValues; this makes sure a
        // failed result still carries an error.
        if (out.error == AsmError::kNone) out.error = AsmError::kUnknownInstruction;
        out.length = 0;
        out.bytes = {};
    }
    return out;
}

// The disassembler works on the same memory that receives the assembled bytes, so a listing made
// after a write shows the new code.
Hcs08LineAssembler::Hcs08LineAssembler(WritableTargetMemory& memory, OperandEvaluator& evaluator,
                                       const AddressNamer* namer, int address_digits)
    : memory_(memory), evaluator_(evaluator), disassembler_(memory, namer, address_digits),
      digits_(address_digits) {}

std::string Hcs08LineAssembler::address_text() const {
    return "$" + text::hex(address_, digits_);
}

// The address is taken by value because disassemble_at() moves its argument past the instruction.
// The resize both pads and cuts, giving exactly 40 characters.
std::string Hcs08LineAssembler::listing40(std::uint32_t address) {
    std::string line = disassembler_.disassemble_at(address);
    line.resize(40, ' ');
    return line;
}

std::string Hcs08LineAssembler::current_instruction() {
    std::uint32_t a = address_;
    const std::string line = disassembler_.disassemble_at(a);
    // kListingTextColumn counts from 1, hence the minus one; a listing too short to reach that
    // column gives an empty text.
    return line.size() >= kListingTextColumn ? std::string(text::trim(std::string_view(line).substr(kListingTextColumn - 1)))
                                             : std::string();
}

bool Hcs08LineAssembler::current_is_unimplemented() {
    return memory_.read_memory_byte(address_) == kUnimplemented;
}

AsmEcho Hcs08LineAssembler::AssembleString(std::string_view input, bool& accepted) {
    AsmEcho echo;
    const std::string trimmed(text::trim(input));
    // Taken before anything is written, so this text shows the instruction that was there before.
    echo.status_text = ">" + listing40(address_) + ">";
    echo.status_lines.push_back("\x01" + trimmed);
    echo.macro_line = trimmed;

    // With no input, or at an unimplemented address, nothing is assembled: the existing
    // instruction is listed and stepped over.
    if (trimmed.empty() || current_is_unimplemented()) {
        echo.status_lines.push_back(" " + listing40(address_));
        std::uint32_t a = address_;
        disassembler_.disassemble_at(a);
        address_ = static_cast<std::uint16_t>(a & 0xFFFF);
        accepted = true;
        return echo;
    }
    // Cutting the comment first lets ". ; done" count as the closing "." too.
    const std::string text(text::trim(cut_comment(trimmed)));
    if (text == ".") {
        echo.close = true;
        accepted = false;
        return echo;
    }
    const AssembledInstruction result = assemble_instruction(cut_assembler_line(text), address_, evaluator_);
    if (result.error != AsmError::kNone) {
        // address_ and memory stay untouched here, so the next line is assembled at the same
        // address.
        echo.error_number = 53;
        accepted = false;
        return echo;
    }
    // Each byte address wraps separately: three bytes at 0xFFFE go to 0xFFFE, 0xFFFF and 0x0000.
    for (int i = 0; i < result.length; ++i)
        memory_.write_memory_byte((address_ + static_cast<std::uint32_t>(i)) & 0xFFFF, result.bytes[static_cast<std::size_t>(i)]);
    // Must come after the write and before address_ moves, so that it lists the new instruction.
    echo.status_lines.push_back(" " + listing40(address_));
    address_ = static_cast<std::uint16_t>((address_ + result.length) & 0xFFFF);
    echo.refresh_code_windows = true;
    accepted = true;
    return echo;
}

// Gives the closing echo for an exit without a typed "."; it shows just the address, without the
// "$", and reads no memory.
AsmEcho Hcs08LineAssembler::exit_echo() const {
    AsmEcho echo;
    echo.status_text = ">" + address_text().substr(1) + ">";
    echo.status_lines.push_back("\x01.");
    echo.macro_line = ".";
    echo.close = true;
    return echo;
}

} // namespace varnok::hcs08
