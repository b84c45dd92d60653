/*
 * Turns a watched expression into one text line, "expression : value". row_text and
 * build_variable_tree reset row_ and value_, set the evaluation ev_, and let format pick a text
 * method; the line is row_ followed by value_. The helpers share these three members, so one
 * formatter handles one variable at a time. Values come in through read_byte, from a register or
 * from target memory, where a result above 0xFF stands for a failed read: 256 for a bus error,
 * more for unimplemented memory.
 */
#include "windows/variable_format.h"

#include <bit>
#include <cmath>
#include <cstdio>

#include "base/kstring.h"
#include "windows/memory_window_target.h"
#include "windows/register_window_model.h"

namespace varnok::ui {

namespace {

// Put at the very front of a row that shows a pointer or an address.
constexpr char kPointerMarker = '\x05';

int group_of(int type) {  // 1 byte, 2 word, 4 long
    switch (type) {
    case kUnsignedWord:
    case kSignedWord: return 2;
    case kUnsignedLong:
    case kSignedLong:
    case kEnumeration: return 4;
    default: return 1;
    }
}

// Writes exactly width digits, taking 3 bits each for base 8 and 1 bit for any other base. Value
// 10 in base 8 with width 3 gives 10 >> 6 = 0, then 10 >> 3 = 1, then 10 & 7 = 2, so "012".
std::string digits_in_base(std::uint64_t value, int base, int width) {
    std::string out;
    const int shift = base == 8 ? 3 : 1;
    const std::uint64_t mask = base == 8 ? 7 : 1;
    for (int i = width - 1; i >= 0; --i) out += static_cast<char>('0' + ((value >> (i * shift)) & mask));
    return out;
}

bool is_signed(int type) { return type == kSignedByte || type == kSignedWord || type == kSignedLong; }

std::string real_text(double value, int precision) {
    if (std::isnan(value)) return "[Not a Number]";
    char buf[48];
    std::snprintf(buf, sizeof buf, "%.*E", precision, value);
    return trim_blanks(buf);
}

}  // namespace

int display_type_bytes(int type, int length) {
    switch (type) {
    case kUnsignedWord:
    case kSignedWord: return 2;
    case kUnsignedLong:
    case kSignedLong:
    case kFloat:
    case kEnumeration: return 4;
    case kDouble: return 8;
    case kString: return length;
    default: return 1;
    }
}

const std::vector<std::string>& display_type_texts() {
    static const std::vector<std::string> texts = {
        "Unsigned Byte ", "Unsigned Word ", "Unsigned Longword", "String", "Float (Decimal)", "Signed 8-bit Integer",
        "Signed 16-bit Integer", "Signed 32-bit Integer", "Boolean", "Double (Decimal)", "Default",
    };
    return texts;
}

// i counts from 1 at the most significant byte: in a 4-byte value, byte 1 is shifted by 8 * (4 -
// 1) = 24 and byte 4 by 0. Register values have 32 bits, so bytes above them read as 0, which also
// avoids an undefined shift by 32 or more.
std::uint16_t VariableFormatter::read_byte(int size, int i, bool) {
    if (ev_.in_register) {
        const std::uint32_t value = source_.register_value(ev_.location);
        // This runs once per byte; the test keeps the register name from being added again.
        if (row_.find("Register") == std::string::npos)
            row_ += "Register " + source_.register_name(ev_.location) + " : ";
        const int shift = 8 * (size - i);
        return shift >= 32 ? 0 : static_cast<std::uint16_t>((value >> shift) & 0xFF);
    }
    // Every byte of a word or longword is the byte at its own address; within a refresh the
    // read cache serves each line of target memory once.
    return memory_.read_memory_byte(ev_.location + static_cast<std::uint32_t>(i - 1));
}

// Joins n bytes, highest first: 0x12 then 0x34 gives 0x1234. The first bad byte ends the read,
// takes the last character off row_ and makes the error text the whole value, so callers return on
// false without adding to it.
bool VariableFormatter::read_value(const WatchVariable& v, int n, std::uint64_t& value) {
    value = 0;
    for (int i = 1; i <= n; ++i) {
        const std::uint16_t b = read_byte(n, i, v.real_time);
        if (b > 0xFF) {
            if (!row_.empty()) row_.pop_back();
            value_ = std::string(b == 256 ? kBusErrorText : kUnimplementedText);
            return false;
        }
        value = value << 8 | b;
    }
    return true;
}

// Unlike read_value it goes on after a bad byte and marks it in place, as in "$12 XX 34 ".
void VariableFormatter::text_bytes(const WatchVariable& v, int n) {
    value_ += "$";
    for (int i = 1; i <= n; ++i) {
        const std::uint16_t b = read_byte(n, i, v.real_time);
        value_ += (b == 256 ? std::string("XX") : b > 256 ? std::string("UU") : byte_to_hex(static_cast<std::uint8_t>(b))) + " ";
    }
}

void VariableFormatter::text_string(const WatchVariable& v) {
    row_ += "'";
    std::string text(static_cast<std::size_t>(std::max(0, v.length)), ' ');
    for (int i = 1; i <= v.length; ++i) {
        const std::uint16_t b = read_byte(v.length, i, v.real_time);
        if (b > 0xFF) {
            value_ = std::string(b == 256 ? kBusErrorText : kUnimplementedText);
            return;
        }
        text[static_cast<std::size_t>(i - 1)] = b >= 0x20 && b <= 0x7F ? static_cast<char>(b) : '.';
    }
    value_ = text + "'";
}

void VariableFormatter::text_location() {
    row_.insert(row_.begin(), kPointerMarker);
    value_ = ev_.in_register ? "Register " + source_.register_name(ev_.location)
                             : "$" + address_hex(ev_.location, state_.address_digits());
}

void VariableFormatter::text_register(const WatchVariable& v) {
    if (!v.register_record) return;
    MemoryRegisterAccess access(memory_);
    value_ = trim_blanks(cpu::register_field_variable_text(*v.register_record, v.register_field, access));
}

void VariableFormatter::text_number(const WatchVariable& v, int type) {
    const int n = display_type_bytes(type, v.length);
    std::uint64_t raw = 0;
    if (!read_value(v, n, raw)) return;
    std::uint64_t magnitude = raw;
    switch (type) {
    // The bits are reinterpreted, not converted, so 0x3F800000 shows as 1.0000000E+00.
    case kFloat: value_ += real_text(static_cast<double>(std::bit_cast<float>(static_cast<std::uint32_t>(raw))), 7); return;
    case kDouble: value_ += real_text(std::bit_cast<double>(raw), 15); return;
    case kBoolean: value_ += raw == 0 ? "False" : "True"; return;
    default: break;
    }
    if (is_signed(type)) {
        const int bits = 8 * n;
        const bool negative = (raw >> (bits - 1)) & 1;
        if (negative) {
            value_ += "-";
            // Turns two's complement into sign and magnitude: a signed byte 0xFE has its top bit
            // set, so "-" is written and 256 - 254 = 2 follows. Signed types have at most 32 bits,
            // which keeps the 64-bit shift in range.
            magnitude = (std::uint64_t{1} << bits) - raw;
        }
    }
    switch (v.base) {
    case kHex: value_ += "$"; break;
    case kOctal: row_ += "@"; break;
    case kBinary: row_ += "%"; break;
    default: break;
    }
    if (type == kString || type == kRegisterField) return;
    const int group = group_of(type);
    switch (v.base) {
    case kHex: {
        const std::string hex = long_to_hex(static_cast<std::uint32_t>(magnitude));
        // Keeps the low digits of an 8-digit text: a byte starts at 8 - 2 = 6 and keeps two, a
        // word keeps four.
        value_ += hex.substr(8 - static_cast<std::size_t>(2 * group));
        break;
    }
    case kOctal: value_ += digits_in_base(magnitude, 8, group == 1 ? 3 : group == 2 ? 6 : 12); break;
    case kBinary: value_ += digits_in_base(magnitude, 2, 8 * group); break;
    default:
        // Unsigned types show their unsigned value: 0xFFFFFFFF is 4294967295, not -1.
        value_ += std::to_string(magnitude);
        break;
    }
}

// Reads as many bytes as the type says when that is 1 to 4, otherwise 4. The first name with a
// matching value is used, and the loop stops at the shorter of the two lists.
void VariableFormatter::text_enumeration(const WatchVariable& v) {
    const int size = ev_.type.byte_size > 0 && ev_.type.byte_size <= 4 ? ev_.type.byte_size : 4;
    std::uint64_t value = 0;
    if (!read_value(v, size, value)) return;
    for (std::size_t i = 0; i < ev_.type.enum_values.size() && i < ev_.type.enum_names.size(); ++i) {
        if (ev_.type.enum_values[i] == value) {
            value_ = ev_.type.enum_names[i];
            return;
        }
    }
    value_ = "[Unknown Enum Value] ";
}

// Picks the display from the type code. Some codes have a text of their own only for certain load
// file types; for other files they give "[Unknown] : " and 8 raw bytes, as do codes without a case
// outside 32 to 57.
void VariableFormatter::text_default(const WatchVariable& v) {
    const int code = ev_.type.code;
    const debuginfo::LoadFileType file = source_.file_type();
    const bool elf = file == debuginfo::LoadFileType::elf;
    const bool structured = elf || file == debuginfo::LoadFileType::imagecraft;
    auto as = [&](int type) { text_number(v, type); };
    auto pointer = [&](int size) {
        row_.insert(row_.begin(), kPointerMarker);
        // Sizes are mapped to a readable type: a byte up to 1, a word for exactly 2, a longword
        // for the rest.
        as(size <= 1 ? kUnsignedByte : size == 2 ? kUnsignedWord : kUnsignedLong);
    };
    auto bytes = [&](std::string_view prefix, int n, std::string_view suffix = {}) {
        value_ += prefix;
        text_bytes(v, n);
        value_ += suffix;
    };
    switch (code) {
    case 0: return as(kUnsignedByte);
    case 1: value_ = "[void]"; return;
    case 2:
    case 19: return as(kSignedByte);
    case 3: return as(kUnsignedByte);
    case 4: case 16: case 21: case 23: case 24: return as(kSignedWord);
    case 5: case 17: case 18: case 22: return as(kUnsignedWord);
    case 6: case 20: return as(kSignedLong);
    case 7: return as(kUnsignedLong);
    case 8: case 9: return bytes("", 8, " [untyped]");
    case 10: return as(kFloat);
    case 11: return as(kDouble);
    case 12: return bytes("", 12, " [untyped]");
    case 13: return bytes("", 16, " [untyped]");
    case 14: return text_string(v);
    case 15: return text_location();
    case 25: return bytes("[Untyped] : ", 8);
    case 26: case 27: case 28: case 29: case 30: case 31: return bytes("", 8);
    case 79: return pointer(ev_.type.byte_size > 0 ? ev_.type.byte_size : source_.small_pointer_size());
    case 80: case 182: return pointer(ev_.type.byte_size > 0 ? ev_.type.byte_size : source_.large_pointer_size());
    case 78:
        if (elf) return text_enumeration(v);
        return bytes("[Unknown] : ", 8);
    case 83:
        if (structured) return bytes("[Structure] : ", 8);
        return bytes("[Unknown] : ", 8);
    case 85:
        if (structured) return bytes("[Union] : ", 8);
        return bytes("[Unknown] : ", 8);
    case 90:
        // Its elements are shown one by one by indexing it; the row shows its first bytes.
        if (structured) return bytes("[Array] : ", 8);
        return bytes("[Unknown] : ", 8);
    case 150: return as(kBoolean);
    case 199: return bytes("[Untyped] : ", 4);
    default:
        if (code >= 32 && code <= 57) return pointer(source_.large_pointer_size());
        return bytes("[Unknown] : ", 8);
    }
}

// The order decides: a register field comes first because row_text does not evaluate its
// expression, and an address shows its location whatever other display type was chosen.
void VariableFormatter::format(const WatchVariable& v) {
    if (v.display_type == kRegisterField) text_register(v);
    else if (ev_.is_address) text_location();
    else if (v.display_type == kDefault) text_default(v);
    else if (v.display_type == kString) text_string(v);
    else text_number(v, v.display_type);
}

// While the target runs, a row already showing one of the three error texts is returned unchanged.
// Evaluation comes before the quiet and running tests, so an unknown or out-of-scope expression is
// reported even then. Only variables with real_time set are formatted while the target runs.
std::string VariableFormatter::row_text(const WatchVariable& v, const std::string& shown) {
    if (state_.target_running) {
        for (std::string_view sticky : {kBusErrorText, kOutOfScopeText, kUnknownText})
            if (shown.find(sticky) != std::string::npos) return shown;
    }
    row_ = v.expression + " : ";
    value_.clear();
    if (v.display_type != kRegisterField) {
        ev_ = source_.evaluate(v.expression);
        if (!ev_.evaluated) return row_ + std::string(ev_.out_of_scope ? kOutOfScopeText : kUnknownText);
    } else {
        // A fresh evaluation keeps the register flag, location and type of the previous row out of
        // this one.
        ev_ = VariableEvaluation{};
        ev_.evaluated = true;
    }
    if (state_.quiet) return row_ + "[In Quiet Mode]";
    if (state_.target_running && !v.real_time) return row_ + "[Running]";
    format(v);
    return row_ + value_;
}

std::string VariableFormatter::build_variable_tree(std::string_view expression, const VariableEvaluation& evaluation) {
    WatchVariable scratch;
    scratch.expression = std::string(expression);
    scratch.length = 0;
    row_ = scratch.expression + " : ";
    value_.clear();
    ev_ = evaluation;
    if (!ev_.evaluated) return {};
    // text_default would show code 0 as one unsigned byte; 199 gives 4 raw bytes marked as
    // untyped.
    if (ev_.type.code == 0) ev_.type.code = 199;
    format(scratch);
    return row_ + value_;
}

// Returns an empty string for a blank expression or one that cannot be evaluated. With
// show_address_and_type the braces hold address and type; with braces alone they stay empty, "
// {}".
std::string VariableFormatter::format_variable_text(std::string_view expression, bool show_address_and_type,
                                                    bool braces) {
    const std::string e = trim_blanks(expression);
    if (e.empty()) return {};
    const VariableEvaluation evaluation = source_.evaluate(e);
    if (!evaluation.evaluated) return {};
    std::string text = build_variable_tree(e, evaluation);
    if (show_address_and_type || braces) text += " {";
    if (show_address_and_type)
        text += "Address=$" + address_hex(ev_.location, state_.address_digits()) + " Type=" + source_.type_name(ev_.type.code);
    if (show_address_and_type || braces) text += "}";
    return text;
}

}  // namespace varnok::ui
