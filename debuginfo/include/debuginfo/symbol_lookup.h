#pragma once
// Symbol expressions ("*p", "&x", "arr[2][3]", "s.m", "p->m") turned into a location and
// a type, from the store and a scope address (normally the program counter).
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "debuginfo/names.h"
#include "debuginfo/store.h"

namespace varnok::debuginfo {

class DebugTarget;
class RegisterMap;

// Evaluates a DWARF location expression. `pushed` is put on the stack first; `frame_base`
// serves DW_OP_fbreg. Nullopt: the expression cannot be evaluated. Target read failures
// throw CommandException.
class LocationEvaluator {
public:
    virtual ~LocationEvaluator() = default;
    virtual std::optional<std::uint32_t> evaluate(std::span<const std::uint8_t> expression, std::uint8_t address_size,
                                                  std::optional<std::uint32_t> pushed,
                                                  std::optional<std::uint32_t> frame_base) = 0;
};

// The DWARF evaluator of debuginfo/dwarf_eval.h behind this interface: no
// frame base counts as frame base 0, a malformed expression gives nullopt.
class BasicLocationEvaluator final : public LocationEvaluator {
public:
    BasicLocationEvaluator(const RegisterMap& registers, DebugTarget& target)
        : registers_(registers), target_(target) {}
    std::optional<std::uint32_t> evaluate(std::span<const std::uint8_t> expression, std::uint8_t address_size,
                                          std::optional<std::uint32_t> pushed,
                                          std::optional<std::uint32_t> frame_base) override;

private:
    const RegisterMap& registers_;
    DebugTarget& target_;
};

struct EvaluationState {
    const DebugSymbolRecord* symbol = nullptr;
    std::uint32_t value = 0;
    std::int32_t type_number = 0;
    const DebugTypeRecord* type_record = nullptr;
    const DebugMoreRecord* more = nullptr;
    std::uint16_t cursor = 0;
    std::uint8_t location_class = 0;
    std::uint8_t result_class = 0;
    std::uint8_t symbol_kind = 0;  // 0 variable, 1 pointer (address of), 2 constant
    std::uint8_t dereference_count = 0;
    bool out_of_scope = false;
};

struct LookupContext {
    const DebugStore& store;
    const RegisterMap& registers;
    DebugTarget* target = nullptr;                 // none: stack and register variables fail
    LocationEvaluator* locations = nullptr;        // ELF location expressions
    std::function<LoadFileType()> file_type;       // the loaded file's kind
    std::function<std::uint32_t()> address_mask;   // the session's parameter mask
    std::function<void(std::string_view)> trace;   // test.dat / FINDVAR trace (optional)
    std::function<void(std::string_view)> status;  // status lines ("ERROR - Missing type ...")
};

class SymbolLookup {
public:
    explicit SymbolLookup(LookupContext ctx) : ctx_(std::move(ctx)) {}
    // The target arrives after the debug information: its registers and memory serve stack,
    // register and member locations from then on (null: none).
    // FINDVAR: the type-resolution steps as lines (empty: none).
    void set_trace(std::function<void(std::string_view)> trace) { ctx_.trace = std::move(trace); }
    void set_target(DebugTarget* target, LocationEvaluator* locations) {
        ctx_.target = target;
        ctx_.locations = locations;
    }

    EvaluationState state;

    bool resolve_debug_type();
    // Resolves `number` without touching the state.
    bool find_debug_type(std::int32_t number, const DebugTypeRecord*& record);
    bool debug_more_read_string(std::string& out);
    bool debug_more_read_number(std::uint32_t& out);
    std::uint32_t read_small_pointer_value();
    std::uint32_t read_large_pointer_value();
    // The saved-state form used by the C expression evaluator.
    std::uint32_t read_pointer_value(bool large, std::uint8_t& location_class, std::uint32_t address);

    bool lookup_symbol(std::string_view expression, std::uint32_t scope);
    // lookup_symbol on a fresh state; the caller's state is left as it was.
    bool lookup_symbol_saved(std::string_view expression, std::uint32_t scope, EvaluationState& result);
    bool eval_symbol_expression(std::string_view segment, std::uint32_t scope);
    // The saved-state form: applies the indices of `segment` to `operand`.
    bool eval_symbol_expression_saved(std::string_view segment, std::uint32_t scope, EvaluationState& operand);

    LoadFileType file_type() const { return ctx_.file_type ? ctx_.file_type() : LoadFileType::srec_map; }
    // The text set of the type names in the trace ("type string = ...").
    void set_text_set(TextSet texts) { texts_ = texts; }
    const LookupContext& context() const { return ctx_; }
    // The value of a member location expression with `base` pushed (ELF: DWARF; ImageCraft:
    // the first byte added).
    std::optional<std::uint32_t> member_location(const std::vector<std::uint32_t>& location, std::uint32_t base,
                                                 const DebugSymbolRecord* symbol);

private:
    class Saver;
    void trace(std::string_view t) const {
        if (ctx_.trace) ctx_.trace(t);
    }
    bool member_step(std::string_view word, bool through_pointer, std::uint32_t scope);
    bool other_file_member(std::string_view name);
    void trace_type_description(const DebugMoreRecord& more) const;
    std::uint32_t read_pointer(int size);
    std::optional<std::uint32_t> symbol_location(const DebugSymbolRecord& s);

    LookupContext ctx_;
    TextSet texts_ = TextSet::debugger;
};

}  // namespace varnok::debuginfo
