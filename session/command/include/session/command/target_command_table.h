#pragma once
// A family's target command set as one table: a row per command holds its keywords (in
// keyword-table order), its number, the routine that carries it out and whether it needs a
// halted target. The same rows give the keyword table text the command loop looks words up
// in, so a keyword and its routine cannot drift apart.
#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

#include "shell/constant_array.h"

namespace varnok {

struct CommandContext;

// Base of the classes whose routines rows name (the command groups of a target set).
class CommandGroup {
public:
    virtual ~CommandGroup() = default;
};

// Which group of a target set holds a row's routine.
enum class CommandGroupId : std::uint8_t {
    none,      // no routine: a command-line switch or a reserved row
    accepted,  // accepted, and nothing is done
    run_control,
    breakpoints,
    memory,
    download,
    options,
    family,    // what only the family has
};

// Calls one routine of the group given (the group the handler names).
using CommandRoutine = void (*)(CommandGroup& group, CommandContext& context);

struct CommandHandler {
    CommandGroupId group = CommandGroupId::none;
    CommandRoutine routine = nullptr;
};

template <class Routine>
struct RoutineOwner;
template <class Group>
struct RoutineOwner<void (Group::*)(CommandContext&)> {
    using type = Group;
};

template <auto Routine>
void call_routine(CommandGroup& group, CommandContext& context) {
    using Group = typename RoutineOwner<decltype(Routine)>::type;
    (static_cast<Group&>(group).*Routine)(context);
}

// The row handler for a routine of a group (on<&RunControl::go>); the group class names
// its slot as kGroupId. A variable template, because the routine must be a constant.
template <auto Routine>
inline constexpr CommandHandler on{RoutineOwner<decltype(Routine)>::type::kGroupId, &call_routine<Routine>};
inline constexpr CommandHandler kAccepted{CommandGroupId::accepted, nullptr};

enum class TargetNeeds : std::uint8_t {
    anything,  // options and windows: allowed while the target runs
    halted,    // reads or changes the target: refused while it runs
};

struct TargetCommandRow {
    std::string_view keywords;  // blank-separated, in table order
    int number = 0;
    CommandHandler handler{};
    TargetNeeds needs = TargetNeeds::anything;
};

struct TargetCommandTable {
    std::span<const TargetCommandRow> rows;
    ConstantArray keywords;  // the keyword table the rows give

    // The row that carries out `number`: the first row of that number with a handler.
    const TargetCommandRow* find(int number) const {
        for (const TargetCommandRow& row : rows)
            if (row.number == number && row.handler.group != CommandGroupId::none) return &row;
        return nullptr;
    }
};

}  // namespace varnok
