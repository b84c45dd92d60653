#pragma once
// The one place the debugger asks about addresses, labels, source lines and symbols.
// Two maps stand behind it: the debug-information map (a LOAD or HLOADMAP) and the
// MAP-file map (LOADMAP and user symbols); a flag picks the active one, and the two
// label lookups fall back to the other map.
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "debuginfo/map_file_map.h"
#include "debuginfo/debug_context.h"
#include "debuginfo/map_host.h"

namespace varnok::debuginfo {

class DebugInfoLoader;
class SymbolLookup;
class VariableEvaluator;
class DebugTarget;

class MapFacade {
public:
    MapFacade(DebugInfoContext& context, DebugInfoLoader& loader, MapFileMap& map_file, SymbolLookup& lookup,
              MapHost* host = nullptr);
    void set_variable_evaluator(VariableEvaluator* evaluator) { evaluator_ = evaluator; }
    // The lookup whose state a successful debug_map_lookup_symbol leaves (type, location).
    SymbolLookup& lookup() { return lookup_; }
    // What the maps ask of the windows (null: nothing).
    MapHost* host() const { return host_; }
    // The program counter, the scope of every symbol lookup.
    void set_program_counter_source(std::function<std::uint32_t()> pc) { pc_ = std::move(pc); }
    // The scope of symbol lookups (0 without a source).
    std::uint32_t program_counter() const { return pc_ ? pc_() : 0; }

    // HLOADMAP and LOAD set it, LOADMAP clears it.
    bool debug_info_active = false;
    MapQueryResult result;
    bool found = false;

    // The active map holds lines and labels (a debug file, or a MAP file).
    bool map_loaded() const;
    bool map_find_source_line(std::uint32_t address);
    // The line that starts at the address (into `result`), whether or not its source file
    // can be found; the code windows check the files themselves, once per module.
    bool map_find_line(std::uint32_t address);
    // The name of source module `file_index` as the map or debug file gives it (empty when none).
    std::string source_file_name(std::int32_t file_index) const;
    // The address of line `line` (from 1) of source module `file_index`.
    std::optional<std::uint32_t> map_line_address(std::int32_t file_index, std::int32_t line);
    bool map_query_selected_line();
    bool map_current_line_of_window(int window);
    bool map_goto_module_line(int window, int line_index);
    // -1 (0xFFFFFFFF) as nullopt when neither map knows the name.
    std::optional<std::uint32_t> map_label_to_address(std::string_view name);
    std::string map_address_to_label(std::uint32_t address);
    void map_load(const std::string& name);
    void map_clear_all(bool terminating = false);
    bool map_select_source_module(int window);
    void map_define_symbol(std::string_view name, std::uint32_t address);
    bool map_list_user_symbols();
    bool map_clear_user_symbols();
    bool map_list_symbols();
    bool map_fill_symbol_pick_list();
    void map_fill_breakpoint_list();

    // For command parameters: a label as typed, then upper-cased (assembler labels are
    // upper case in MAP files, users type either).
    std::optional<std::uint32_t> resolve_label(std::string_view name);

    // The debug-information side.
    bool debug_map_find_source_line(std::uint32_t address);
    bool debug_map_find_line(std::uint32_t address);
    bool debug_map_current_line_of_window(int window);
    bool debug_map_goto_module_line(int window, int line_index);
    std::optional<std::uint32_t> debug_map_label_to_address(std::string_view name);
    std::string debug_map_address_to_label(std::uint32_t address);
    bool debug_map_lookup_symbol(std::string_view name);
    void debug_map_clear();
    bool debug_map_list_symbols();
    bool debug_map_fill_symbol_pick_list();
    bool debug_map_select_source_module(int window);
    void debug_map_update_breakpoint_lines();
    void debug_map_fill_breakpoint_list();

    std::string plain_hex(std::uint32_t address) const;

private:
    std::uint32_t pc() const { return pc_ ? pc_() : 0; }
    void clear_result();

    DebugInfoContext& context_;
    DebugInfoLoader& loader_;
    MapFileMap& map_file_;
    SymbolLookup& lookup_;
    MapHost* host_;
    VariableEvaluator* evaluator_ = nullptr;
    std::function<std::uint32_t()> pc_;
};

}  // namespace varnok::debuginfo
