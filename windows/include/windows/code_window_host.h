#pragma once
// What a code window reads of its debugger: the target (PC, run state, disassembly through
// the read cache), the breakpoint and counter tables and the debug information (source
// lines, the files of the modules). One implementation per family; the HCS08 debugger's
// lists 16-bit addresses, the ColdFire debugger's 32-bit ones, with the same windows.
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace varnok::ui {

// A source line: module (source file table index, from 1) and line number (from 1).
struct CodeLine {
    int module = 0;
    int line = 0;
    bool operator==(const CodeLine&) const = default;
};

inline constexpr int kNoModule = 99;

class CodeWindowHost {
public:
    virtual ~CodeWindowHost() = default;

    // ---- the target ----
    // The rows are blank while the target runs or quiet mode is on; nothing is read then.
    virtual bool target_running() const = 0;
    virtual bool quiet() const { return false; }
    virtual bool application_closing() const { return false; }
    virtual std::uint32_t pc() = 0;
    // The listing line of the instruction at `address`; `address` moves past it (at least
    // one byte, wrapping in the target's address space).
    virtual void disassemble(std::uint32_t& address, std::string& line) = 0;
    // Where a listing that is to start at `address` starts: instructions of some cores sit on
    // aligned addresses only.
    virtual std::uint32_t instruction_start(std::uint32_t address) const { return address; }
    // Around the reads of one window's listing: the target read cache serves them, register
    // areas included (window 1 or 2).
    virtual void begin_listing_reads(int /*window*/) {}
    virtual void end_listing_reads(int /*window*/) {}

    // ---- breakpoints, counters and profile counts ----
    virtual bool breakpoint_at(std::uint32_t address) = 0;
    virtual bool breakpoint_at_line(const CodeLine& line) = 0;
    virtual bool counter_at(std::uint32_t address) = 0;
    // The PROFILE command's sample counts; nothing when it has not filled its table.
    virtual std::optional<std::uint32_t> profile_count(std::uint32_t /*address*/) { return std::nullopt; }
    virtual bool profile_filled() const { return false; }

    // ---- debug information ----
    virtual bool debug_info_loaded() = 0;
    // The source line that starts at exactly this address (and whose file can be shown).
    virtual std::optional<CodeLine> source_line(std::uint32_t address) = 0;
    // The code address of a source line; nothing when the line generated no code.
    virtual std::optional<std::uint32_t> line_address(const CodeLine& line) = 0;
    // The module's file name as the debug information gives it.
    virtual std::string module_file_name(int module) = 0;
    // Where the module's file is on disk: as named (relative names from the object file's
    // folder), then the object file's folder, then SOURCEPATH; nothing when nowhere.
    virtual std::optional<std::filesystem::path> find_module_file(int module) = 0;
    // The file's bytes; nothing when it cannot be read.
    virtual std::optional<std::string> read_file(const std::filesystem::path& path);
    // The map's module choice for "Select Source Module" (its own messages on failure).
    virtual std::optional<int> choose_source_module(int /*window*/) { return std::nullopt; }
    // The value text of a word under the mouse (a variable or label); nothing for none.
    virtual std::optional<std::string> word_hint(std::string_view /*word*/) { return std::nullopt; }
};

} // namespace varnok::ui
