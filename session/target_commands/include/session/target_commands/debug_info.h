#pragma once
// What the target commands ask of the loaded program: labels, source lines, the object
// records to download and the load itself. The debug-information module stands
// behind it (MapFacadeDebugInfo); tests and a session without a map use small fakes.
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "shell/parameters.h"

namespace varnok::debuginfo {
class MapFacade;
class DebugInfoLoader;
class DebugStore;
}  // namespace varnok::debuginfo

namespace varnok {

class CommandLoop;

struct SourceLineKey {
    std::int32_t file = 0;
    std::uint16_t line = 0;
};

// One row of the breakpoint window: where the breakpoint is and how many passes it waits.
struct BreakpointMark {
    std::uint32_t address = 0;
    std::uint32_t count = 0;
};

class TargetDebugInfo {
public:
    virtual ~TargetDebugInfo() = default;
    // A label of the loaded program, as typed (the caller retries upper-cased).
    virtual std::optional<std::uint32_t> label_address(std::string_view name) = 0;
    // The label at an address, or the address in hex when there is none.
    virtual std::string address_label(std::uint32_t address) = 0;
    // The source line at exactly this address, when the map knows one and its file can be
    // found to be shown.
    virtual std::optional<SourceLineKey> source_line(std::uint32_t address) = 0;
    // The line of the line table that starts at exactly this address, whether or not its
    // file can be found (source-level steps stop there all the same).
    virtual std::optional<SourceLineKey> line_at(std::uint32_t address) { return source_line(address); }
    // The name of source file `file` as the debug information gives it.
    virtual std::string source_file_name(std::int32_t /*file*/) { return {}; }
    // The debug information of a LOAD/HLOAD is loaded (source stepping needs it).
    virtual bool debug_info_loaded() const = 0;
    // Clears all maps and debug data.
    virtual void clear_all() = 0;
    // Loads an object/debug file (asking for one when the name is empty); the loader
    // writes its own status lines. True when the file loaded cleanly.
    virtual bool load(const std::string& name) = 0;
    // The same, with `accept` seeing the object records before the load reports success; a
    // false answer (which has said why) makes it a failed load.
    virtual bool load_checked(const std::string& name, const std::function<bool()>& accept) {
        return load(name) && accept();
    }
    // The file filter a load offers when it asks for its file.
    virtual std::string load_file_filter() const { return {}; }
    // The object records of the last load, in address order.
    virtual void first_object_record() = 0;
    virtual bool next_object_record(std::uint32_t& address, std::span<const std::uint8_t>& data) = 0;
    // The breakpoint table changed to `breakpoints` (the breakpoint window's list is rebuilt).
    virtual void breakpoints_changed(std::span<const BreakpointMark> /*breakpoints*/) {}
    // Where the target's PC comes from: symbols are looked up in the scope it lies in.
    virtual void set_program_counter_source(std::function<std::uint32_t()>) {}
};

// No program loaded and none loadable: addresses print in hex, `address_digits` wide.
class NoDebugInfo final : public TargetDebugInfo {
public:
    explicit NoDebugInfo(int address_digits = 4) : digits_(address_digits) {}
    std::optional<std::uint32_t> label_address(std::string_view) override { return std::nullopt; }
    std::string address_label(std::uint32_t address) override;
    std::optional<SourceLineKey> source_line(std::uint32_t) override { return std::nullopt; }
    bool debug_info_loaded() const override { return false; }
    void clear_all() override {}
    bool load(const std::string&) override { return false; }
    void first_object_record() override {}
    bool next_object_record(std::uint32_t&, std::span<const std::uint8_t>&) override { return false; }

private:
    int digits_;
};

// The debug-information module: the map facade answers labels and lines, the loader loads,
// the store holds the object records.
class MapFacadeDebugInfo final : public TargetDebugInfo {
public:
    MapFacadeDebugInfo(debuginfo::MapFacade& map, debuginfo::DebugInfoLoader& loader,
                       debuginfo::DebugStore& store)
        : map_(map), loader_(loader), store_(store) {}
    std::optional<std::uint32_t> label_address(std::string_view name) override;
    std::string address_label(std::uint32_t address) override;
    std::optional<SourceLineKey> source_line(std::uint32_t address) override;
    std::optional<SourceLineKey> line_at(std::uint32_t address) override;
    std::string source_file_name(std::int32_t file) override;
    bool debug_info_loaded() const override;
    void clear_all() override;
    bool load(const std::string& name) override;
    bool load_checked(const std::string& name, const std::function<bool()>& accept) override;
    std::string load_file_filter() const override;
    void first_object_record() override;
    bool next_object_record(std::uint32_t& address, std::span<const std::uint8_t>& data) override;
    void breakpoints_changed(std::span<const BreakpointMark> breakpoints) override;
    void set_program_counter_source(std::function<std::uint32_t()> pc) override;

private:
    debuginfo::MapFacade& map_;
    debuginfo::DebugInfoLoader& loader_;
    debuginfo::DebugStore& store_;
};

// A load given no file name (or a wildcard) asks for the file before anything loaded is
// cleared, so a cancelled choice keeps the loaded program. False, with the status line
// saying why, when no file results.
bool choose_object_file(CommandLoop& loop, std::string& name, std::string_view filter);

// Command parameters that name labels: the loaded program's label as typed (the
// evaluator retries upper-cased itself).
class DebugInfoSymbolResolver final : public SymbolResolver {
public:
    explicit DebugInfoSymbolResolver(TargetDebugInfo& info) : info_(&info) {}
    void set_debug_info(TargetDebugInfo& info) { info_ = &info; }
    std::optional<std::uint32_t> label_address(std::string_view name) override {
        return info_->label_address(name);
    }

private:
    TargetDebugInfo* info_;
};

}  // namespace varnok
