#pragma once
// The watched variables' view of the debug information: an expression is a debug symbol
// expression (C lvalues over ELF symbols), a MAP-file label or a number, evaluated in the
// scope of the program counter, with its type as the store describes it.
#include <functional>
#include <string>

#include "shell/parameters.h"
#include "windows/variable_format.h"

namespace varnok::debuginfo {
class MapFacade;
class DebugInfoLoader;
class SymbolLookup;
class RegisterMap;
class DebugTarget;
}  // namespace varnok::debuginfo

namespace varnok::ui {

class MapVariableSource final : public VariableSource {
public:
    MapVariableSource(debuginfo::MapFacade& map, debuginfo::DebugInfoLoader& loader, debuginfo::SymbolLookup& lookup,
                      ParameterEvaluator& parameters, debuginfo::DebugTarget* target)
        : map_(map), loader_(loader), lookup_(lookup), parameters_(parameters), target_(target) {}

    VariableEvaluation evaluate(std::string_view expression) override;
    debuginfo::LoadFileType file_type() const override;
    std::uint32_t register_value(std::uint32_t number) override;
    std::string register_name(std::uint32_t number) override;
    int small_pointer_size() const override;
    int large_pointer_size() const override;

private:
    debuginfo::MapFacade& map_;
    debuginfo::DebugInfoLoader& loader_;
    debuginfo::SymbolLookup& lookup_;
    ParameterEvaluator& parameters_;
    debuginfo::DebugTarget* target_;
};

}  // namespace varnok::ui
