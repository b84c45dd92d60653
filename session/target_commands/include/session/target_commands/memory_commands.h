#pragma once
// Memory and registers: FILL in bytes, words and longs (target table), and the window
// commands REG/STATUS (the CPU state line) and DUMP (target memory as hex lines).
#include <optional>

#include "session/command/command_sets.h"
#include "session/target_commands/command_group.h"

namespace varnok {

class MemoryCommands final : public TargetCommandGroup {
public:
    static constexpr CommandGroupId kGroupId = CommandGroupId::memory;
    explicit MemoryCommands(TargetSession& session) : TargetCommandGroup(session) {}

    // BF, FILL, BF.B, FILL.B / BF.W, FILL.W / BF.L, FILL.L start end value.
    void cmd_fill_bytes(CommandContext& context) { fill(context, 1); }
    void cmd_fill_words(CommandContext& context) { fill(context, 2); }
    void cmd_fill_longs(CommandContext& context) { fill(context, 4); }

private:
    void fill(CommandContext& context, int unit);
};

// The start and end words of DUMP and UPLOAD_SREC (tokens 2 and 3): false after errors 63,
// 27, 64 or 28 when one is missing, above the parameter mask or the end below the start.
bool address_range(CommandContext& context, std::uint32_t& start, std::uint32_t& end);

// REG and STATUS of the GUI table, DUMP and DASM. Other GUI commands go to `next`.
class TargetGuiCommands : public ChainedGuiCommands<TargetGuiCommands> {
public:
    explicit TargetGuiCommands(TargetSession& session, GuiCommandSet* next = nullptr)
        : ChainedGuiCommands(next), session_(session) {}
    static const std::span<const GuiRoutineRow<TargetGuiCommands>> routines;

    // Error register_while_running while the target runs, else the CPU state line.
    void cmd_reg(CommandContext& context);
    // DUMP, DUMP.B, DUMP.W, DUMP.L start end [per-line], `size` bytes per element.
    void cmd_dump_bytes(CommandContext& context) { dump(context, 1); }
    void cmd_dump_words(CommandContext& context) { dump(context, 2); }
    void cmd_dump_longs(CommandContext& context) { dump(context, 4); }
    // DASM [start [end]]: the listing from start up to end (one instruction without an end);
    // without a start it goes on where the last DASM stopped.
    void cmd_dasm(CommandContext& context);

private:
    void dump(CommandContext& context, int size);

    TargetSession& session_;
    std::optional<std::uint32_t> dasm_next_;  // where the last DASM stopped
};

}  // namespace varnok
