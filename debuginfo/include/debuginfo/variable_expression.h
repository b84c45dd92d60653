#pragma once
// C lvalue expressions over ELF/DWARF symbols: names (with "[n]" indices), ".", "->",
// prefix "*" and "&", and parentheses, for the variables window and symbol queries.
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

namespace varnok::debuginfo {

class SymbolLookup;
struct DebugSymbolRecord;
struct DebugTypeRecord;

struct VariableResult {
    std::string text;  // the variables window's line for it
    const DebugSymbolRecord* symbol = nullptr;
    const DebugTypeRecord* type_record = nullptr;
    std::uint32_t type_number = 0;
    std::uint32_t value = 0;
    std::uint8_t location_class = 0;
    std::uint8_t result_class = 0;
    std::uint8_t symbol_kind = 0;
    bool out_of_scope = false;
};

class VariableEvaluator {
public:
    // The variables window's line builder: (name, type number, type record, result class,
    // symbol kind, value) -> text. Without one the text is the expression's name.
    using LineBuilder = std::function<std::string(std::string_view, std::uint32_t, const DebugTypeRecord*,
                                                  std::uint8_t, std::uint8_t, std::uint32_t)>;

    VariableEvaluator(SymbolLookup& lookup, std::function<std::uint32_t()> program_counter);
    void set_line_builder(LineBuilder builder) { build_line_ = std::move(builder); }

    // True when the expression denotes one variable; `out` then holds it. On false only
    // out.out_of_scope may have been set and out.text is empty (untouched for "").
    bool eval_variable_expression(std::string_view expression, VariableResult& out, std::size_t max_len);

private:
    SymbolLookup& lookup_;
    std::function<std::uint32_t()> pc_;
    LineBuilder build_line_;
};

}  // namespace varnok::debuginfo
