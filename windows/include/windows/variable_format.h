#pragma once
// Watched variables and how their values are read and shown (TVariable and the formatting of
// the variables window): display types and bases, the default display by the debug type of
// the symbol, unreadable memory and the states of a row that has no value. The formatter
// reads through the family's memory access and asks a VariableSource to evaluate expressions,
// so the HCS08 and ColdFire debuggers share it; addresses show with the session's digits.
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/session_state.h"
#include "cpu/common/register_block.h"
#include "debuginfo/names.h"
#include "session/target_commands/target_session.h"

namespace varnok::ui {

// Display types: the items of the "Type" choice, then the register field and the enumeration.
enum DisplayType : int {
    kUnsignedByte = 0,
    kUnsignedWord = 1,
    kUnsignedLong = 2,
    kString = 3,
    kFloat = 4,
    kSignedByte = 5,
    kSignedWord = 6,
    kSignedLong = 7,
    kBoolean = 8,
    kDouble = 9,
    kDefault = 10,
    kRegisterField = 11,
    kEnumeration = 12,
};
enum Base : int { kHex = 0, kDecimal = 1, kOctal = 2, kBinary = 3 };

// Bytes read for a display type (a string: its length).
int display_type_bytes(int type, int length = 1);
// The texts of the add dialog's "Type" choice, in order (display types 0 to 10).
const std::vector<std::string>& display_type_texts();

inline constexpr std::string_view kSentinelExpression = "VNK FIRST BLANK RECORD";
inline constexpr std::string_view kBusErrorText = "[Bus Error Occured]";
inline constexpr std::string_view kUnimplementedText = "[Unimplemented Memory]";
inline constexpr std::string_view kOutOfScopeText = "[Out Of Scope]";
inline constexpr std::string_view kUnknownText = "[Unknown]";

// A register record a watched register field reads through; shared by the fields of one pick.
using SharedRegisterRecord = std::shared_ptr<cpu::RegisterRecord>;

struct WatchVariable {
    std::string expression;
    int display_type = kDefault;
    int base = kHex;
    int length = 1;
    bool real_time = true;
    SharedRegisterRecord register_record;  // display type 11 only
    int register_field = 1;
};

// What a debug type tells the formatter and the examine window.
struct VariableType {
    int code = 0;  // the type code of the debug-information store (83 structure, 90 array, ...)
    int byte_size = 0;
    std::vector<std::uint32_t> enum_values;
    std::vector<std::string> enum_names;
    std::vector<std::string> member_names;    // structures and unions
    std::vector<std::uint32_t> dimensions;    // arrays: element counts
    bool dimensions_known = true;
};

struct VariableEvaluation {
    bool evaluated = false;
    bool out_of_scope = false;
    std::uint32_t location = 0;  // address, or register number
    bool in_register = false;
    bool is_address = false;     // a label or a function: shown by its location
    bool has_type = false;
    VariableType type;
};

// The debug-information side: expressions evaluated in the current scope, register values
// and names, the kind of file loaded.
class VariableSource {
public:
    virtual ~VariableSource() = default;
    virtual VariableEvaluation evaluate(std::string_view expression) = 0;
    virtual debuginfo::LoadFileType file_type() const = 0;
    virtual std::uint32_t register_value(std::uint32_t number) = 0;
    virtual std::string register_name(std::uint32_t number) = 0;
    virtual int small_pointer_size() const { return 2; }
    virtual int large_pointer_size() const { return 4; }
    virtual std::string type_name(int code) const { return debuginfo::debug_type_name(static_cast<std::uint16_t>(code)); }
};

class VariableFormatter {
public:
    VariableFormatter(TargetMemoryAccess& memory, SessionState& state, VariableSource& source)
        : memory_(memory), state_(state), source_(source) {}

    // TVarWatch1.UpdateRow: the row of `variable`, given the text it shows now.
    std::string row_text(const WatchVariable& variable, const std::string& shown);
    // format_variable_text: "expr : value" with " {Address=$.. Type=..}" as asked; empty when
    // the expression does not evaluate.
    std::string format_variable_text(std::string_view expression, bool show_address_and_type, bool braces);
    // build_variable_tree: the same for an expression already evaluated (no braces).
    std::string build_variable_tree(std::string_view expression, const VariableEvaluation& evaluation);
    // The last evaluation of row_text or format_variable_text (the examine window starts there).
    const VariableEvaluation& last_evaluation() const { return ev_; }
    VariableSource& source() { return source_; }
    int digits() const { return state_.address_digits(); }

private:
    void format(const WatchVariable& v);
    std::uint16_t read_byte(int size, int i, bool real_time);
    bool read_value(const WatchVariable& v, int n, std::uint64_t& value);
    void text_bytes(const WatchVariable& v, int n);
    void text_string(const WatchVariable& v);
    void text_location();
    void text_number(const WatchVariable& v, int type);
    void text_default(const WatchVariable& v);
    void text_enumeration(const WatchVariable& v);
    void text_register(const WatchVariable& v);

    TargetMemoryAccess& memory_;
    SessionState& state_;
    VariableSource& source_;
    VariableEvaluation ev_;
    std::string row_;
    std::string value_;
};

}  // namespace varnok::ui
