#pragma once
// The windows the maps talk to: the two code windows, the breakpoint window, pick lists
// and the "List Variables" form. The debugger implements it; every method has a quiet
// default so tools and tests implement only what they use.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace varnok::debuginfo {

// The result every map query fills (the code, variables and hint windows read it).
struct MapQueryResult {
    std::uint32_t address = 0;
    std::int32_t file_index = 0;
    std::uint16_t line = 0;
    std::uint32_t scope_start = 0;
    std::uint32_t scope_end = 0xFFFFFFFF;
    // Full width: ELF type numbers (entry offset + 1000) pass 65535 in large programs.
    std::uint32_t type_number = 0;
    std::uint8_t result_class = 0;
    std::uint8_t attribute = 0;
    std::uint8_t symbol_kind = 0;  // 0 variable, 1 pointer, 2 constant
    std::string name;
};

struct BreakpointInfo {
    std::uint32_t address = 0;
    std::int32_t file_index = 0;
    std::uint16_t line = 0;
    std::uint32_t count = 0;
};

class MapHost {
public:
    virtual ~MapHost() = default;
    // Code windows are numbered 1 and 2.
    virtual int selected_row(int /*window*/) { return -1; }
    virtual int source_module(int /*window*/) { return 0; }
    virtual void set_source_module(int /*window*/, int /*module*/) {}
    virtual void set_base_address(int /*window*/, std::uint32_t /*address*/) {}
    virtual void invalidate_source(int /*window*/) {}
    // Shows a pick list; the chosen row, nullopt when the user cancels.
    virtual std::optional<std::size_t> pick(std::string_view /*caption*/, const std::vector<std::string>& /*rows*/) {
        return std::nullopt;
    }
    // The breakpoint table (at most 7 entries) and the breakpoint window's rows.
    virtual std::vector<BreakpointInfo>* breakpoints() { return nullptr; }
    virtual void set_breakpoint_rows(std::vector<std::string> /*rows*/) {}
    // The "List Variables" form: rows shown and the symbol name behind each row.
    virtual void show_symbol_pick_list(std::vector<std::string> /*rows*/, std::vector<std::string> /*names*/) {}
    // SOURCEPATH, and the stop request of the command window for long listings.
    virtual std::string source_path() { return {}; }
    virtual bool stop_requested() { return false; }
    virtual void variables_window_update() {}
};

}  // namespace varnok::debuginfo
