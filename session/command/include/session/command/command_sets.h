#pragma once
// Where a looked-up command goes: numbers below 1180 to the target command set of the
// program (HCS08 or ColdFire), 1180 and above to the GUI command set. Both are interfaces
// the higher layers implement; the command loop owns the commands of its own (macros,
// LOGFILE, SHOWCOMMANDS) and hands the rest over.
#include <cstddef>
#include <span>
#include <string_view>

#include "shell/parameters.h"
#include "shell/parsed_command.h"
#include "session/command/target_command_table.h"

namespace varnok {

class CommandLoop;

// What a command answers whose window or action this program does not have.
inline constexpr std::string_view kCommandNotAvailable = "Command not available in this program.";

// What a running command sees: its own parsed line, the evaluated first parameter and the
// loop (for status output, messages and nested lines).
struct CommandContext {
    const ParsedCommand& command;
    ParameterEvaluator& parameters;
    CommandLoop& loop;
};

class TargetCommandSet {
public:
    virtual ~TargetCommandSet() = default;
    // Carries out command number command.command_code (below 1180, or -5 for an empty
    // line). May throw CommandException.
    virtual void execute_target_command(CommandContext& context) = 0;
    // The command loop marks the target read cache stale before every command.
    virtual void invalidate_read_cache() {}
};

class GuiCommandSet {
public:
    virtual ~GuiCommandSet() = default;
    // Carries out GUI command number command.command_code. False when this set has no
    // routine for the number (the loop then reports it).
    virtual bool execute_gui_command(CommandContext& context) = 0;
};

// A GUI set's routines by command number.
template <class Set>
struct GuiRoutineRow {
    int number;
    void (Set::*routine)(CommandContext&);
};

// Runs the routine of the row for the command's number; false when no row has it.
template <class Set>
bool run_gui_routine(Set& set, std::span<const GuiRoutineRow<Set>> rows, CommandContext& context) {
    for (const auto& row : rows) {
        if (row.number != context.command.command_code) continue;
        (set.*row.routine)(context);
        return true;
    }
    return false;
}

// A GUI set whose routines are the rows `Set::routines` (a span); numbers it has no row for go to
// the next set of the chain.
template <class Set>
class ChainedGuiCommands : public GuiCommandSet {
public:
    explicit ChainedGuiCommands(GuiCommandSet* next) : next_(next) {}
    void set_next(GuiCommandSet* next) { next_ = next; }
    bool execute_gui_command(CommandContext& context) override {
        if (run_gui_routine<Set>(static_cast<Set&>(*this), Set::routines, context)) return true;
        return next_ && next_->execute_gui_command(context);
    }

private:
    GuiCommandSet* next_;
};

// A target command set over its table, with the rules every target command obeys: register
// commands need their value; rows without a routine (command-line switches, reserved rows)
// answer "No such command."; accepted rows do nothing; a row that needs a halted target is
// refused while the target runs; after every command the link check runs unless the target
// is running. Without the group a row names, the row answers "Command not available - no
// target command set." (a program that has no target layer yet).
class BasicTargetCommandSet : public TargetCommandSet {
public:
    explicit BasicTargetCommandSet(const TargetCommandTable& table) : table_(table) {}
    void execute_target_command(CommandContext& context) override;
    const TargetCommandTable& table() const { return table_; }

protected:
    // The group that holds the routines of `id`; null when this set has none.
    virtual CommandGroup* group(CommandGroupId) { return nullptr; }
    // True while the target runs (no link check after the command).
    virtual bool target_running() const { return false; }
    // The link check of the start-up connection; false when the link failed.
    virtual bool check_target_link() { return true; }
    // Recovers a failed link; may throw CommandException.
    virtual void recover_target_link() {}

private:
    void run_row(const TargetCommandRow& row, CommandContext& context);

    const TargetCommandTable& table_;
};

// The target set of a program that has no target layer yet: only the table-wide rules.
class NullTargetCommandSet final : public BasicTargetCommandSet {
public:
    using BasicTargetCommandSet::BasicTargetCommandSet;
};

} // namespace varnok
