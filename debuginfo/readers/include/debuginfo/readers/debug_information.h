#pragma once
// The debug information one debugger program holds: one store, its family's register map,
// the loader with all four reader modules in their probing order (S-records with MAP,
// IEEE-695, ELF/DWARF, ImageCraft), the MAP-file map, the symbol lookup and the map facade
// that answers every address, label and line question. Every debugger program builds its
// debug information here, so none can leave a reader out.
#include <functional>
#include <memory>
#include <string_view>

#include "debuginfo/debug_context.h"
#include "debuginfo/load_address_question.h"
#include "debuginfo/loader.h"
#include "debuginfo/map_facade.h"
#include "debuginfo/map_file_map.h"
#include "debuginfo/map_host.h"
#include "debuginfo/readers/reader_host.h"
#include "debuginfo/register_map.h"
#include "debuginfo/store.h"
#include "debuginfo/symbol_lookup.h"
#include "debuginfo/variable_expression.h"

namespace varnok::debuginfo {

struct DebugInformationSetup {
    // The family: its register numbering and the ELF files it loads.
    std::unique_ptr<RegisterMap> registers;
    ElfReaderOptions elf = ElfReaderOptions::hcs08();
    LoaderOptions loader{};
    // The windows the maps talk to; may be null.
    MapHost* host = nullptr;
    // Runs a command line the loader issues ("pc ..."), nested in the running load.
    std::function<void(std::string_view)> execute_command_line{};
    // The p_paddr question; null: the answer is Yes.
    LoadAddressQuestion* load_address_question = nullptr;
};

class DebugInformation {
public:
    DebugInformation(DebugInfoContext& context, DebugInformationSetup setup);
    DebugInformation(const DebugInformation&) = delete;
    DebugInformation& operator=(const DebugInformation&) = delete;

    DebugStore& store() { return store_; }
    RegisterMap& registers() { return *registers_; }
    DebugInfoLoader& loader() { return *loader_; }
    MapFileMap& map_file() { return *map_file_; }
    SymbolLookup& lookup() { return *lookup_; }
    MapFacade& map() { return *map_; }
    // The target the locations of variables are evaluated on (stack, registers, members of
    // structures) and C expressions over ELF symbols; null detaches it.
    void attach_target(DebugTarget* target);

private:
    DebugInfoContext& context_;
    DebugStore store_;
    std::unique_ptr<RegisterMap> registers_;
    std::unique_ptr<DebugInfoLoader> loader_;
    std::unique_ptr<MapFileMap> map_file_;
    std::unique_ptr<SymbolLookup> lookup_;
    std::unique_ptr<MapFacade> map_;
    std::unique_ptr<LocationEvaluator> locations_;
    std::unique_ptr<VariableEvaluator> variables_;
};

}  // namespace varnok::debuginfo
