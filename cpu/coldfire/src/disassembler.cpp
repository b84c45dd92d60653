/*
 * Turns the instruction at an address into one listing line: a label or the address, padding, then
 * the mnemonic and operands. CfDisassembler::disassemble sets up a Decoder for a single
 * instruction; it reads the first word, finds the table row through cf_decode_row and switches on
 * the row's kind. The branches append to one shared Text and record the outcome in a CfDecoded.
 * The caller's address is itself the read cursor, moved on by every word fetched, so operand words
 * must be fetched in the order they lie in memory even where they print in another order. A form
 * found illegal part way replaces the text built so far.
 */
#include "cpu/coldfire/disassembler.h"

#include <algorithm>
#include <array>

#include "cpu/coldfire/opcode_table.h"

namespace varnok::coldfire {

namespace {

constexpr char kHex[] = "0123456789ABCDEF";
// Indexed by extension-word bits 11-9: bit 11 picks the word or long half, bits 10-9 the factor.
// The order of the entries is therefore part of the decoding.
constexpr std::array<std::string_view, 8> kScale = {".w*1", ".w*2", ".w*4", ".w*8",
                                                    ".l*1", ".l*2", ".l*4", ".l*8"};
// Indexed by the row parameter; 3 onwards are the EMAC's.
constexpr std::array<std::string_view, 8> kMacRegister = {"ACC", "MACSR", "MASK", "ACC1", "ACC2", "ACC3",
                                                          "ACCEXT01", "ACCEXT23"};
// The EMAC's accumulators by number; ACC0 is the MAC unit's ACC.
constexpr std::array<std::string_view, 4> kAccumulator = {"ACC", "ACC1", "ACC2", "ACC3"};

// The first three values equal the size field in bits 7-6, which size_of casts straight to this
// type, and each value indexes kSuffix. Value 3 gives an empty suffix.
enum Size : int { kByte = 0, kWord = 1, kLong = 2, kUnsized = 3 };
constexpr std::array<std::string_view, 4> kSuffix = {".B", ".W", ".L", ""};

// The instruction text while it is built; at most 255 characters, as the decoder's text.
class Text {
public:
    void put(char c) {
        if (n_ < buf_.size()) buf_[n_++] = c;
    }
    // Copies what still fits and drops the rest silently, so an overlong label shortens the line
    // and cannot overrun the buffer.
    void put(std::string_view s) { n_ += s.copy(buf_.data() + n_, buf_.size() - n_); }
    void digit(unsigned d) { put(kHex[d & 15]); }
    void hex(std::uint32_t value, int digits) {
        for (int i = digits - 1; i >= 0; --i) put(kHex[(value >> (4 * i)) & 15]);
    }
    // `digits` hex digits under the leading-zero rule.
    void number(std::uint32_t value, int digits) {
        // Skips leading zeros but keeps the last digit, so zero prints as "0". When digits were
        // dropped and the first one left is a letter, a "0" goes in front: 00A0 in four digits
        // prints as "0A0", while A000 lost nothing and stays "A000".
        int first = digits - 1;
        while (first > 0 && ((value >> (4 * first)) & 15) == 0) --first;
        if (first < digits - 1 && ((value >> (4 * first)) & 15) > 9) put('0');
        hex(value, first + 1);
    }
    std::string_view view() const { return {buf_.data(), n_}; }
    void clear() { n_ = 0; }

private:
    std::array<char, 255> buf_;  // not cleared: only [0, n_) is ever read
    std::size_t n_ = 0;
};

// Drops the bits above 15 and repeats bit 15 upwards: FFFC becomes FFFFFFFC. Added to an address
// in 32-bit unsigned arithmetic, that wraps round and moves back by 4.
std::uint32_t sign_extend16(std::uint32_t w) { return static_cast<std::uint32_t>(static_cast<std::int16_t>(w)); }
std::uint32_t sign_extend8(std::uint32_t b) { return static_cast<std::uint32_t>(static_cast<std::int8_t>(b)); }

// Decodes a single instruction. The address, text and result belong to the caller and are held by
// reference, so they must outlive the object. run() sets w_, x_ and n_, which the helpers read,
// before it calls them.
class Decoder {
public:
    Decoder(CodeMemory& memory, const AddressNamer* namer, std::uint32_t& address, Text& text, CfDecoded& out)
        : memory_(memory), namer_(namer), address_(address), t_(text), out_(out) {}

    void run();

private:
    // cf_fetch_word: a failed extension-word read gives 0.
    std::uint32_t fetch() {
        const std::uint32_t w = memory_.read_code_word(address_);
        // The cursor moves on even when the read failed, so the instruction keeps the length its
        // first word implies.
        address_ += 2;
        return w > 0xFFFF ? 0 : w;
    }
    std::uint32_t fetch_long() {
        // The high half is read in a statement of its own because the order of two fetch() calls
        // within one expression is not fixed.
        const std::uint32_t hi = fetch();
        return hi << 16 | fetch();
    }
    // Throws away the partial text and shows the first word as data. The address is not wound
    // back, so extension words fetched before the decision stay consumed.
    void illegal() {
        out_.illegal = true;
        t_.clear();
        t_.put("DW $");
        t_.hex(w_, 4);
        t_.put(" Illegal Instruction");
    }
    // An address operand: its label, else the address in hex under the leading-zero rule.
    void address(std::uint32_t value) {
        // Blanks round a label are cut before the test, so a label of nothing but blanks counts as
        // none and the number is printed.
        if (namer_) {
            std::string_view label = namer_->label_at(value);
            while (!label.empty() && label.front() == ' ') label.remove_prefix(1);
            while (!label.empty() && label.back() == ' ') label.remove_suffix(1);
            if (!label.empty()) {
                t_.put(label);
                return;
            }
        }
        t_.number(value, 8);
    }
    // Bit 15 selects an address register, bits 14-12 number it and bits 11-9 give size and scale.
    // For example 2C04 yields "D2.l*4": register 2, long, scale code 2.
    void index(std::uint32_t ext) {
        t_.put((ext & 0x8000) ? 'A' : 'D');
        t_.digit((ext >> 12) & 7);
        t_.put(kScale[(ext >> 9) & 7]);
    }
    void immediate(int size) {
        if (size == kByte) {
            // A byte immediate still takes up a whole word; its value is the low half.
            t_.number(fetch() & 0xFF, 2);
        } else if (size == kWord) {
            t_.number(fetch(), 4);
        } else {
            // Unsized operands come here too and take two words.
            t_.number(fetch_long(), 8);
        }
    }
    void ea(unsigned mode, unsigned reg, int size);
    void ea(int size) { ea((w_ >> 3) & 7, w_ & 7, size); }
    void dn(unsigned n) { t_.put('D'); t_.digit(n); }
    void an(unsigned n) { t_.put('A'); t_.digit(n); }
    void reg16(unsigned r) { t_.put((r & 8) ? 'A' : 'D'); t_.digit(r & 7); }
    int size_of(const CfOpcodeRow& row) const;
    void mnemonic(const CfOpcodeRow& row, int size) {
        t_.put(row.mnemonic);
        t_.put(kSuffix[static_cast<std::size_t>(size)]);
    }
    // The mnemonic of the row of `kind` and `param` that the extension word names.
    void variant(CfKind kind, std::uint32_t param, int size) {
        mnemonic(cf_opcode_table()[static_cast<std::size_t>(cf_variant_row(kind, static_cast<std::uint16_t>(param)))], size);
    }
    void movem(const CfOpcodeRow& row);
    void mac();
    void branch();

    CodeMemory& memory_;
    const AddressNamer* namer_;
    std::uint32_t& address_;
    Text& t_;
    CfDecoded& out_;
    std::uint32_t w_ = 0;
    unsigned x_ = 0, n_ = 0;
};

// Prints one effective address and fetches its extension words. The caller must already have
// fetched whatever words come before them, such as a register mask or an immediate. `size` matters
// only for the immediate mode, where it sets how many words to read.
void Decoder::ea(unsigned mode, unsigned reg, int size) {
    switch (mode) {
    case 0: dn(reg); return;
    case 1: an(reg); return;
    case 2: t_.put("(A"); t_.digit(reg); t_.put(')'); return;
    case 3: t_.put("(A"); t_.digit(reg); t_.put(")+"); return;
    case 4: t_.put("-(A"); t_.digit(reg); t_.put(')'); return;
    case 5:
        t_.put('(');
        // The displacement prints as its raw 16 bits, without a sign: -4 from A6 shows as
        // "(FFFC,A6)".
        t_.number(fetch(), 4);
        t_.put(",A");
        t_.digit(reg);
        t_.put(')');
        return;
    case 6: {
        const std::uint32_t ext = fetch();
        // Bit 8 marks a full-format extension word, which is not decoded further: just this one
        // word is consumed.
        if (ext & 0x100) {
            t_.put(" address error");
            return;
        }
        t_.put('(');
        t_.hex(ext & 0xFF, 2);
        t_.put(",A");
        t_.digit(reg);
        t_.put(',');
        index(ext);
        t_.put(')');
        return;
    }
    default: break;
    }
    // Mode 7 uses the register field to choose among the absolute, PC-relative and immediate
    // forms.
    switch (reg) {
    case 0:
        // The processor sign-extends a short absolute address: (8021).W reaches FFFF8021,
        // where V1 parts keep their peripheral registers.
        t_.put('(');
        address(sign_extend16(fetch()));
        t_.put(").W");
        return;
    case 1:
        t_.put('(');
        address(fetch_long());
        t_.put(").L");
        return;
    case 2: {
        // The distance counts from the extension word itself, so the cursor is saved before
        // fetch() moves it. An extension word 0010 at 1002 gives the target 1012.
        const std::uint32_t at = address_;
        const std::uint32_t target = at + sign_extend16(fetch());
        t_.put('(');
        address(target);
        t_.put(",PC)");
        return;
    }
    case 3: {
        const std::uint32_t at = address_;
        const std::uint32_t ext = fetch();
        // The PC form shows a full-format extension word like the address-register form.
        if (ext & 0x100) {
            t_.put(" address error");
            return;
        }
        t_.put('(');
        address(at + sign_extend8(ext & 0xFF));
        t_.put(",PC,");
        index(ext);
        t_.put(')');
        return;
    }
    case 4:
        t_.put('#');
        immediate(size);
        return;
    default:
        t_.put("*???*");
        return;
    }
}

// Yields the operand size for both the suffix and the immediate length. It reads w_, so run() must
// have stored the first word already.
int Decoder::size_of(const CfOpcodeRow& row) const {
    switch (row.suffix) {
    case CfSuffix::kNone: return kUnsized;
    case CfSuffix::kB: return kByte;
    case CfSuffix::kW: return kWord;
    case CfSuffix::kL: return kLong;
    case CfSuffix::kSize76: return static_cast<int>((w_ >> 6) & 3);
    case CfSuffix::kBit6: return (w_ & 0x40) ? kLong : kWord;
    case CfSuffix::kBit7W: return (w_ & 0x80) ? kWord : kLong;
    case CfSuffix::kBit8: return (w_ & 0x100) ? kLong : kWord;
    case CfSuffix::kMoveSize: {
        // MOVE numbers its sizes differently from bits 7-6, hence the table: code 2 is long and
        // code 3 is word.
        static constexpr int kMoveSizes[4] = {kUnsized, kByte, kLong, kWord};
        return kMoveSizes[(w_ >> 12) & 3];
    }
    }
    return kUnsized;
}

void Decoder::movem(const CfOpcodeRow& row) {
    // The mask word comes directly after the first word, ahead of the address's own extension
    // words, so it is read first even when the list prints last.
    std::uint32_t mask = fetch();
    const int size = size_of(row);
    mnemonic(row, size);
    t_.put(' ');
    const unsigned mode = (w_ >> 3) & 7;
    const bool to_registers = (w_ & 0x400) != 0;
    // With -(An) the mask is stored back to front, bit 0 standing for A7. Turning it round lets
    // the list code below treat bit 0 as D0 in both cases: C000 becomes 0003 and prints as
    // "D0-D1".
    if (!to_registers && mode == 4) {
        std::uint32_t reversed = 0;
        for (int i = 0; i < 16; ++i)
            if (mask & (1u << i)) reversed |= 1u << (15 - i);
        mask = reversed;
    }
    auto list = [&] {
        bool empty = true;
        // Data and address registers are scanned as separate banks, so a run cannot join D7 to A0.
        // Mask 010F prints as "D0-D3/A0"; an empty mask prints nothing.
        for (unsigned bank = 0; bank < 2; ++bank) {
            const char letter = bank ? 'A' : 'D';
            unsigned i = 0;
            while (i < 8) {
                if (!(mask & (1u << (bank * 8 + i)))) {
                    ++i;
                    continue;
                }
                unsigned last = i;
                while (last + 1 < 8 && (mask & (1u << (bank * 8 + last + 1)))) ++last;
                if (!empty) t_.put('/');
                empty = false;
                t_.put(letter);
                t_.digit(i);
                if (last > i) {
                    t_.put('-');
                    t_.put(letter);
                    t_.digit(last);
                }
                i = last + 1;
            }
        }
    };
    if (to_registers) {
        ea(size);
        t_.put(',');
        list();
    } else {
        list();
        t_.put(',');
        ea(size);
    }
}

void Decoder::mac() {
    const std::uint32_t e = fetch();
    const unsigned mode = (w_ >> 3) & 7;
    // An effective address of mode 2 to 5 is the load form. The EMAC keeps the accumulator
    // number in first-word bit 7 (inverted in the load form, where the MAC unit sets it) and
    // extension bit 4; on the MAC unit both read as accumulator 0.
    const bool load = (mode >= 2 && mode <= 5) || (w_ & 0x80) != 0;
    const bool long_size = (e & 0x800) != 0;
    const unsigned scale = (e >> 9) & 3;
    // Scale code 2 has no shift text and is refused; 0 means no shift, 1 left and 3 right.
    if (scale == 2) return illegal();
    // Bit 7 set together with mode 6 or 7 is no load form and is refused. With mode 0 or 1 the
    // same bit is the low bit of the accumulator number instead.
    if (load && !(mode >= 2 && mode <= 5) && mode >= 2) return illegal();
    const bool with_load = load && mode >= 2;
    // In the load form bit 7 is flipped before use, so a set bit gives accumulator 0 there but 1
    // in the register form. Extension bit 4 moves down to bit 1 and adds 2.
    const unsigned accumulator = (((w_ >> 7) & 1) ^ (with_load ? 1u : 0u)) | ((e >> 3) & 2);
    variant(with_load ? CfKind::kMacl : CfKind::kMac, e & 0x100, long_size ? kLong : kWord);
    t_.put(' ');
    unsigned first, second;
    if (with_load) {
        // Register numbers here run 0-15, with 8 and up for the address registers. The load form
        // takes both factors from the extension word, because the first word holds the address and
        // the load's destination.
        first = e & 15;
        second = ((e >> 12) & 7) | ((e >> 12) & 8);
    } else {
        // Bit 6 moves down to bit 3 to select the address bank: bits 11-9 equal to 3 with bit 6
        // set make 11, which is A3.
        first = ((w_ >> 9) & 7) | ((w_ >> 3) & 8);
        second = w_ & 15;
    }
    // Extension bit 7 marks the upper half of Rx, bit 6 that of Ry. Rx is printed first in
    // the form without load and second in the form with load.
    const std::uint32_t first_upper = with_load ? 0x40 : 0x80, second_upper = with_load ? 0x80 : 0x40;
    reg16(first);
    // Only word operands name a register half; long ones use the whole register.
    if (!long_size) t_.put((e & first_upper) ? ".U" : ".L");
    t_.put(',');
    reg16(second);
    if (!long_size) t_.put((e & second_upper) ? ".U" : ".L");
    if (scale == 1) t_.put(",<<");
    if (scale == 3) t_.put(",>>");
    if (with_load) {
        t_.put(',');
        ea(kLong);
        if (e & 0x20) t_.put('&');
        t_.put(',');
        reg16(((w_ >> 9) & 7) | ((w_ >> 3) & 8));
    }
    if (accumulator != 0) {
        t_.put(',');
        t_.put(kAccumulator[accumulator]);
    }
}

// Continues the line after the bare mnemonic and adds the size suffix with its blank. The low byte
// gives the displacement, except that 00 means a word follows and FF a long.
void Decoder::branch() {
    // Displacements count from just after the first word, so this is taken before more words are
    // fetched. 60FE at 1000 gives 1002 - 2, a branch to itself.
    const std::uint32_t base = address_;
    const std::uint32_t d8 = w_ & 0xFF;
    std::uint32_t displacement;
    std::string_view suffix;
    if (d8 == 0) {
        displacement = sign_extend16(fetch());
        suffix = ".W ";
    } else if (d8 == 0xFF) {
        displacement = fetch_long();
        suffix = ".L ";
    } else {
        displacement = sign_extend8(d8);
        suffix = ".B ";
    }
    t_.put(suffix);
    address(base + displacement);
}

void Decoder::run() {
    const std::uint32_t first = memory_.read_code_word(address_);
    address_ += 2;
    // Only a failed read of the first word is reported as a bus error. The address has already
    // moved on by 2, so a listing loop still advances.
    if (first > 0xFFFF) {
        out_.bus_error = true;
        t_.put("Bus Error occurred - No Instruction");
        return;
    }
    w_ = first;
    out_.opcode = static_cast<std::uint16_t>(first);
    x_ = (w_ >> 9) & 7;
    n_ = w_ & 7;
    const int row_index = cf_decode_row(static_cast<std::uint16_t>(w_));
    out_.row = row_index;
    if (row_index < 0) return illegal();
    const CfOpcodeRow& row = cf_opcode_table()[static_cast<std::size_t>(row_index)];
    const unsigned mode = (w_ >> 3) & 7;
    const int size = size_of(row);
    // Rows without a suffix read an immediate operand as a long.
    const int imm_size = size == kUnsized ? kLong : size;

    switch (row.kind) {
    case CfKind::kIllegal:
    case CfKind::kRemLong:
    case CfKind::kMacl:
    case CfKind::kDw:
    case CfKind::kDl:
    case CfKind::kLpstop:
        // Kinds that exist for the assemblers end here as well, so they would print as illegal
        // words even if a row of theirs were matched.
        return illegal();
    case CfKind::kNone:
        t_.put(row.mnemonic);
        return;
    case CfKind::kImmediate:
        mnemonic(row, size);
        t_.put(" #");
        // The immediate lies before the address's extension words. Bytes print as two fixed
        // digits, so 5 is "05"; larger sizes drop leading zeros.
        if (size == kByte) {
            t_.hex(fetch() & 0xFF, 2);
        } else {
            immediate(size);
        }
        t_.put(',');
        return ea(imm_size);
    case CfKind::kBitDynamic:
        if (!row.legal(static_cast<std::uint16_t>(w_))) return illegal();
        t_.put(row.mnemonic);
        t_.put(" D");
        t_.digit(x_);
        t_.put(',');
        return ea(kByte);
    case CfKind::kBitStatic:
        if (!row.legal(static_cast<std::uint16_t>(w_))) return illegal();
        t_.put(row.mnemonic);
        t_.put(" #");
        t_.hex(fetch() & 0xFF, 2);
        t_.put(',');
        return ea(kByte);
    case CfKind::kDn:
        mnemonic(row, size);
        t_.put(' ');
        return dn(n_);
    case CfKind::kAn:
        t_.put(row.mnemonic);
        t_.put(' ');
        return an(n_);
    case CfKind::kIndirectAn:
        t_.put(row.mnemonic);
        t_.put(" (A");
        t_.digit(n_);
        t_.put(')');
        return;
    case CfKind::kUnaryEa:
        if (!row.legal(static_cast<std::uint16_t>(w_))) return illegal();
        mnemonic(row, size);
        t_.put(' ');
        return ea(imm_size);
    case CfKind::kEaDx:
        if (!row.legal(static_cast<std::uint16_t>(w_))) return illegal();
        mnemonic(row, size);
        t_.put(' ');
        ea(imm_size);
        t_.put(",D");
        t_.digit(x_);
        return;
    case CfKind::kEaAx:
    case CfKind::kMoveA:
        mnemonic(row, size);
        t_.put(' ');
        ea(imm_size);
        t_.put(",A");
        t_.digit(x_);
        return;
    case CfKind::kDxEa:
        mnemonic(row, size);
        t_.put(" D");
        t_.digit(x_);
        t_.put(',');
        return ea(imm_size);
    case CfKind::kTwoOperand:
        mnemonic(row, size);
        // Bit 8 set makes the data register the source and the address the destination.
        if (w_ & 0x100) {
            t_.put(" D");
            t_.digit(x_);
            t_.put(',');
            return ea(imm_size);
        }
        t_.put(' ');
        ea(imm_size);
        t_.put(",D");
        t_.digit(x_);
        return;
    case CfKind::kAddxSubx:
        mnemonic(row, size);
        // Bit 3 selects the memory form. In both forms the source register is in bits 2-0 and the
        // destination in bits 11-9.
        if (w_ & 8) {
            t_.put(" -(A");
            t_.digit(n_);
            t_.put("),-(A");
            t_.digit(x_);
            t_.put(')');
        } else {
            t_.put(" D");
            t_.digit(n_);
            t_.put(",D");
            t_.digit(x_);
        }
        return;
    case CfKind::kMove:
        mnemonic(row, size);
        t_.put(' ');
        ea(imm_size);
        t_.put(',');
        // The destination has its fields swapped: mode in bits 8-6, register in bits 11-9. 2F00 is
        // thus D0 to -(A7). The source goes first because its extension words come first.
        return ea((w_ >> 6) & 7, x_, imm_size);
    case CfKind::kMoveq:
        t_.put(row.mnemonic);
        t_.put(" #");
        // The byte is shown as stored, without the sign extension the processor applies: 70FF
        // prints "#FF,D0".
        t_.hex(w_ & 0xFF, 2);
        t_.put(",D");
        t_.digit(x_);
        return;
    case CfKind::kMov3q:
        mnemonic(row, size);
        t_.put(" #");
        // The field holds 1 to 7 as they are, and 0 stands for -1, printed as FFFFFFFF.
        t_.number(x_ == 0 ? 0xFFFFFFFFu : x_, 8);
        t_.put(',');
        return ea(kLong);
    case CfKind::kStldsr:
        // Looks at the second word without moving the cursor, since that word belongs to the next
        // instruction if it does not match.
        if (memory_.read_code_word(address_) == 0x46FC) {
            fetch();
            t_.put(row.mnemonic);
            t_.put(" #");
            return immediate(kWord);
        }
        // Without its second word the pattern is the 68000 MOVE.W SR,-(A7).
        out_.row = cf_decode_row(0x40C0);
        // The recorded row is switched as well, so the result names the instruction that is
        // printed.
        mnemonic(cf_opcode_table()[static_cast<std::size_t>(out_.row)], kWord);
        t_.put(" SR,");
        return ea(kWord);
    case CfKind::kFromSr:
        mnemonic(row, size);
        t_.put(" SR,");
        return ea(kWord);
    case CfKind::kFromCcr:
        mnemonic(row, size);
        t_.put(" CCR,");
        return ea(kWord);
    case CfKind::kToCcr:
        mnemonic(row, size);
        t_.put(' ');
        ea(kWord);
        t_.put(",CCR");
        return;
    case CfKind::kToSr:
        mnemonic(row, size);
        t_.put(' ');
        ea(kWord);
        t_.put(",SR");
        return;
    case CfKind::kLinkW:
        mnemonic(row, size);
        t_.put(" A");
        t_.digit(n_);
        t_.put(",#");
        t_.number(fetch(), 4);
        return;
    case CfKind::kLinkL: {
        mnemonic(row, size);
        t_.put(" A");
        t_.digit(n_);
        t_.put(",#");
        // The high half drops leading zeros but the low half keeps four digits: 00012000 prints
        // "12000", and 00000010 prints "00010".
        t_.number(fetch(), 4);
        t_.hex(fetch(), 4);
        return;
    }
    case CfKind::kTrap:
        t_.put(row.mnemonic);
        t_.put(" #");
        t_.hex(w_ & 15, 2);
        return;
    case CfKind::kBkpt:
        t_.put(row.mnemonic);
        t_.put(" #");
        t_.digit(n_);
        return;
    case CfKind::kStop:
        t_.put(row.mnemonic);
        t_.put(" #");
        t_.number(fetch(), 4);
        return;
    case CfKind::kMovec: {
        const std::uint32_t ext = fetch();
        t_.put(row.mnemonic);
        t_.put(' ');
        // Bit 0 set means the general register is the source. The 12-bit control register number
        // goes through address(), so a label with that value replaces the number.
        if (w_ & 1) {
            reg16(ext >> 12);
            t_.put(',');
            address(ext & 0xFFF);
        } else {
            address(ext & 0xFFF);
            t_.put(',');
            reg16(ext >> 12);
        }
        return;
    }
    case CfKind::kMovem:
        return movem(row);
    case CfKind::kMulLong: {
        const std::uint32_t ext = fetch();
        if (!row.legal(static_cast<std::uint16_t>(w_))) return illegal();
        // Extension bit 11 selects the signed or unsigned row. That word is read before ea()
        // because it precedes the address's words.
        variant(CfKind::kMulLong, ext & 0x800, kLong);
        t_.put(' ');
        ea(kLong);
        t_.put(",D");
        // Bit 10 marks a 64-bit product held in a register pair, high half first: 1C02 prints
        // "D2:D1".
        if (ext & 0x400) {
            t_.digit(ext & 7);
            t_.put(":D");
        }
        t_.digit((ext >> 12) & 7);
        return;
    }
    case CfKind::kDivLong: {
        const std::uint32_t ext = fetch();
        const unsigned q = (ext >> 12) & 7, r = ext & 7;
        // Equal register fields mean a plain division and different ones a remainder, printed as
        // remainder:quotient; 1802 ends in "D2:D1". The -(An) refusal here applies to the division
        // case alone.
        if (!row.legal(static_cast<std::uint16_t>(w_)) || (q == r && mode == 4)) return illegal();
        variant(q == r ? CfKind::kDivLong : CfKind::kRemLong, ext & 0x800, kLong);
        t_.put(' ');
        ea(kLong);
        t_.put(",D");
        t_.digit(r);
        if (q != r) {
            t_.put(":D");
            t_.digit(q);
        }
        return;
    }
    case CfKind::kQuick:
        mnemonic(row, size);
        t_.put(" #");
        // Three bits cannot hold 8, so a zero field stands for it; the shift counts below follow
        // the same rule.
        t_.digit(x_ == 0 ? 8 : x_);
        t_.put(',');
        return ea(imm_size);
    case CfKind::kTrapcc:
        t_.put(row.mnemonic);
        // The low three bits tell whether a word, a long or no operand follows. The operand is
        // fetched so that the next instruction starts after it.
        if (n_ == 2) {
            t_.put(".W #");
            t_.number(fetch(), 4);
        } else if (n_ == 3) {
            t_.put(".L #");
            t_.number(fetch(), 4);
            t_.hex(fetch(), 4);
        }
        return;
    case CfKind::kBranch:
        t_.put(row.mnemonic);
        return branch();
    case CfKind::kShift:
        mnemonic(row, size);
        // Bit 5 set takes the count from a data register, clear from the field itself.
        if (w_ & 0x20) {
            t_.put(" D");
            t_.digit(x_);
        } else {
            t_.put(" #");
            t_.digit(x_ == 0 ? 8 : x_);
        }
        t_.put(",D");
        t_.digit(n_);
        return;
    case CfKind::kMacsrToCcr:
        mnemonic(row, size);
        t_.put(" MACSR,CCR");
        return;
    case CfKind::kMacMoveFrom:
        t_.put(row.mnemonic);
        t_.put(' ');
        t_.put(kMacRegister[row.param]);
        t_.put(',');
        return reg16(w_ & 15);
    case CfKind::kMacMoveTo:
        if (!row.legal(static_cast<std::uint16_t>(w_))) return illegal();
        t_.put(row.mnemonic);
        t_.put(' ');
        ea(kLong);
        t_.put(',');
        t_.put(kMacRegister[row.param]);
        return;
    case CfKind::kMovclr:
        mnemonic(row, size);
        t_.put(' ');
        t_.put(kAccumulator[(w_ >> 9) & 3]);
        t_.put(',');
        return reg16(w_ & 15);
    case CfKind::kAccToAcc:
        t_.put(row.mnemonic);
        t_.put(' ');
        // The source accumulator is in bits 1-0 and the destination in bits 10-9, the reverse of
        // their order in the text.
        t_.put(kAccumulator[w_ & 3]);
        t_.put(',');
        t_.put(kAccumulator[(w_ >> 9) & 3]);
        return;
    case CfKind::kMac:
        return mac();
    case CfKind::kWdebug: {
        const std::uint32_t ext = fetch();
        // The second word is fixed for this instruction, so another value there makes the whole
        // form illegal, with both words consumed.
        if (ext != 0x0003 || !row.legal(static_cast<std::uint16_t>(w_))) return illegal();
        t_.put(row.mnemonic);
        t_.put(' ');
        return ea(kLong);
    }
    }
}

} // namespace

void CfDisassembler::disassemble(std::uint32_t& address, std::string& line) {
    // Decoding moves `address` on, so the start is kept for the label lookup and the left-hand
    // column.
    const std::uint32_t start = address;
    char out[kCfLineMax];
    std::string_view label = namer_ ? namer_->label_at(start) : std::string_view();
    std::size_t n = 0;
    if (!label.empty()) {
        // A label is cut to 16 characters; without one the address prints as eight digits with its
        // leading zeros kept.
        n = std::min<std::size_t>(label.size(), 16);
        label.copy(out, n);
    } else {
        for (int i = 7; i >= 0; --i) out[n++] = kHex[(start >> (4 * i)) & 15];
    }
    while (n < kCfTextColumn - 1) out[n++] = ' ';

    Text text;
    // Clears the flags of the previous instruction, since the decoder sets the illegal and bus
    // error flags but does not reset them.
    decoded_ = CfDecoded{};
    Decoder(memory_, namer_, address, text, decoded_).run();
    std::string_view body = text.view();
    while (!body.empty() && body.front() == ' ') body.remove_prefix(1);
    while (!body.empty() && body.back() == ' ') body.remove_suffix(1);
    n += body.copy(out + n, kCfLineMax - n);
    line.assign(out, n);
}

// The returned reference is to a member that the next call overwrites; cf_disassemble_text returns
// a copy to keep.
const std::string& CfDisassembler::cf_disassemble(std::uint32_t& address) {
    disassemble(address, line_);
    return line_;
}

std::string CfDisassembler::cf_disassemble_text(std::uint32_t& address) { return cf_disassemble(address); }

// Undoes the layout of disassemble(): drops the column before the instruction and the blanks round
// the rest. A line too short to reach the text gives an empty view. The result points into the
// caller's line and lives no longer than it.
std::string_view cf_instruction_text(std::string_view line) {
    if (line.size() < kCfTextColumn) return {};
    line.remove_prefix(kCfTextColumn - 1);
    while (!line.empty() && line.front() == ' ') line.remove_prefix(1);
    while (!line.empty() && line.back() == ' ') line.remove_suffix(1);
    return line;
}

// Applies the rule of Text::number to hex already in text form: "000A" becomes "0A", "0000"
// becomes "0" and "A000" stays as it is. Only upper-case letters get the extra zero.
std::string cf_strip_zeros(std::string_view hex) {
    std::size_t i = 0;
    while (i + 1 < hex.size() && hex[i] == '0') ++i;
    std::string out;
    if (i > 0 && hex[i] >= 'A' && hex[i] <= 'F') out += '0';
    out.append(hex.substr(i));
    return out;
}

// Trailing blanks go first so that a padded zero such as "00  " ends as "0". Leading blanks stay,
// and they stop the zeros after them from being stripped.
std::string trim_hex_text(std::string_view text) {
    while (!text.empty() && text.back() == ' ') text.remove_suffix(1);
    return cf_strip_zeros(text);
}

} // namespace varnok::coldfire
