#pragma once
// What the ColdFire CPU models of the windows (disassembler, line assembler, CPU window,
// symbol lists) need of the debugger session, over the session's own pieces: instruction
// words through the target read cache in program space, labels from the maps, the symbol
// store of the loaded debug information, operand values from the command parameters, and
// the layer's register display into the CPU window (the register reads come through the
// target operation table: table_register_reader.h).
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "cpu/coldfire/code_memory.h"
#include "windows/coldfire/cpu_window.h"
#include "cpu/coldfire/line_assembler.h"
#include "windows/coldfire/symbol_lists.h"
#include "probe/coldfire/cf_read_cache.h"
#include "probe/coldfire/register_display.h"

namespace varnok {
class ParameterEvaluator;
}
namespace varnok::debuginfo {
class DebugInfoLoader;
class MapFacade;
struct DebugSymbolRecord;
}  // namespace varnok::debuginfo

namespace varnok::coldfire {


// Instruction fetches and patches through the read cache, in program space. Between
// begin_program_reads and end_program_reads (one listing) the cache stays in program space,
// so its lines serve the whole listing; a single word outside switches it for that word and
// back (a change of space drops the cache's lines).
class CfCacheCodeMemory final : public WritableCodeMemory {
public:
    explicit CfCacheCodeMemory(CfReadCache& cache) : cache_(cache) {}

    std::uint32_t read_code_word(std::uint32_t address) override;
    // cfv1_write_prog_word through the cache (which drops its lines); false on a bus error.
    bool write_code_word(std::uint32_t address, std::uint16_t value) override;
    void invalidate_cache() override { cache_.invalidate(); }

    // Nested calls share the outer switch.
    void begin_program_reads();
    void end_program_reads();

private:
    CfReadCache& cache_;
    int depth_ = 0;
    AccessMode saved_ = AccessMode::data;
};

// Labels of the loaded program (the debug map or the MAP file, whichever is active); no
// label where the map answers with the address itself.
class MapAddressNamer final : public AddressNamer {
public:
    explicit MapAddressNamer(debuginfo::MapFacade& map) : map_(map) {}
    std::string_view label_at(std::uint32_t address) const override;

private:
    debuginfo::MapFacade& map_;
    mutable std::string label_;
};

// The symbol store of the last load in its name-sorted form, with the texts of its cells.
class StoreSymbolSource final : public CfSymbolSource {
public:
    explicit StoreSymbolSource(debuginfo::DebugInfoLoader& loader) : loader_(loader) {}

    CfLoadType load_type() const override;
    // Takes the store's sorted walk afresh (a fill starts here); record() reads from the walk
    // the last record_count() took.
    std::size_t record_count() const override;
    CfSymbolRecord record(std::size_t index) const override;
    // The name of the type the symbol's type number ends at (through 'T' and qualifier
    // records); empty when the number names a record the store does not hold.
    std::string type_name(std::int32_t type_number) const override;
    std::string attribute_name(std::uint8_t attribute) const override;
    // In the numbering of the load: DWARF for ELF and ImageCraft, IEEE695.INI for IEEE-695.
    std::string register_name(std::uint32_t number) const override;

private:
    debuginfo::DebugInfoLoader& loader_;
    mutable std::vector<const debuginfo::DebugSymbolRecord*> order_;
};

// Operand values as command parameters: labels of the loaded program or numbers in the
// command language's syntax (32-bit, as the commands take them).
class ParameterValueEvaluator final : public CfValueEvaluator {
public:
    explicit ParameterValueEvaluator(ParameterEvaluator& parameters) : parameters_(parameters) {}
    std::optional<std::int64_t> evaluate(std::string_view text) override;

private:
    ParameterEvaluator& parameters_;
};

// The target layer's register display writing into the CPU window's fields; `changed` runs
// after each field so the window shows it.
// While the part runs the window shows placeholders: the reads a run makes on its own
// (stepping over a breakpoint, checking a stop) do not put values into the fields.
class CpuWindowDisplay final : public CfRegisterDisplay {
public:
    CpuWindowDisplay(CfCpuWindowModel& model, std::function<void()> changed, std::function<bool()> running = {})
        : model_(model), changed_(std::move(changed)), running_(std::move(running)) {}
    void data_register(unsigned n, std::uint32_t value) override;
    void address_register(unsigned n, std::uint32_t value) override;
    void pc(std::uint32_t value) override;
    void vbr(std::uint32_t value) override;
    void sr_text(std::string_view text) override;

private:
    bool shown() const { return !running_ || !running_(); }
    void done() {
        if (changed_) changed_();
    }
    CfCpuWindowModel& model_;
    std::function<void()> changed_;
    std::function<bool()> running_;
};

}  // namespace varnok::coldfire
