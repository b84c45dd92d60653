#pragma once
// Where a looked-up command goes: numbers below 1180 to the target command set of the
// program (HCS08 or ColdFire), 1180 and above to the GUI command set. Both are interfaces
// the higher layers implement; the command loop owns the commands of its own (macros,
// LOGFILE, SHOWCOMMANDS) and hands the rest over.
#include "session/command/parameters.h"
#include "session/command/parsed_command.h"

namespace varnok {

class CommandLoop;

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

// The rules every target command obeys (table-wide, not per command): register commands
// (48 to 109) need their parameter; switch-only and reserved rows answer "No such
// command."; IRQ/INT and TEST1 to TEST3 are accepted silently; after every command the
// link check runs unless the target is running. A target set derives from this and fills
// in run_command and the link hooks.
class BasicTargetCommandSet : public TargetCommandSet {
public:
    void execute_target_command(CommandContext& context) override;

protected:
    // Runs one command; false when the number has no command here.
    virtual bool run_command(CommandContext& context) = 0;
    // True while the target runs (no link check after the command).
    virtual bool target_running() const { return false; }
    // The link check of the start-up connection; false when the link failed.
    virtual bool check_target_link() { return true; }
    // Recovers a failed link; may throw CommandException.
    virtual void recover_target_link() {}
    // Message 1 "Unrecognizable or improper parameter value." (the debugger messages).
    virtual void report_improper_parameter(CommandContext& context);
};

// True for the numbers the HCS08 target table gives a command (the other rows are
// command-line switches or reserved and answer "No such command.").
bool is_hcs08_target_command(int n);

// The target set of a program that has no target layer yet: only the table-wide rules,
// every other command answers "Command not available - no target command set.".
class NullTargetCommandSet final : public BasicTargetCommandSet {
protected:
    bool run_command(CommandContext& context) override;
};

} // namespace varnok
