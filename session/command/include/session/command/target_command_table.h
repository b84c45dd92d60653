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

// ---- tables put together at compile time ----

template <std::size_t N>
struct CommandRows {
    TargetCommandRow rows[N];
};

// Marks that weave a family's own rows into the rows every family shares, keeping one table
// order: in the shared rows, a place where the family's next own rows stand; in the family's
// rows, a place where the next run of shared rows stands (up to the next family mark).
inline constexpr TargetCommandRow family_rows_here{"", -1001};
inline constexpr TargetCommandRow shared_rows_here{"", -1002};

namespace rows_detail {
consteval bool is_mark(const TargetCommandRow& row, const TargetCommandRow& mark) {
    return row.keywords.empty() && row.number == mark.number;
}
}  // namespace rows_detail

// How many rows weave_rows(shared, own) gives.
template <std::size_t S, std::size_t O>
consteval std::size_t woven_row_count(const TargetCommandRow (&shared)[S], const TargetCommandRow (&own)[O]) {
    std::size_t count = 0;
    for (const auto& row : shared) count += rows_detail::is_mark(row, family_rows_here) ? 0 : 1;
    for (const auto& row : own) count += rows_detail::is_mark(row, shared_rows_here) ? 0 : 1;
    return count;
}

// The family's rows `own` in order, each shared_rows_here replaced by the next run of `shared`.
// Both must have as many places as the other has runs, or the table does not compile.
template <std::size_t N, std::size_t S, std::size_t O>
consteval CommandRows<N> weave_rows(const TargetCommandRow (&shared)[S], const TargetCommandRow (&own)[O]) {
    CommandRows<N> out{};
    std::size_t n = 0;
    std::size_t s = 0;
    bool shared_left = true;
    for (const auto& row : own) {
        if (rows_detail::is_mark(row, family_rows_here)) throw "a family mark among the family's own rows";
        if (!rows_detail::is_mark(row, shared_rows_here)) {
            out.rows[n++] = row;
            continue;
        }
        if (!shared_left) throw "more places for shared rows than runs of them";
        while (s < S && !rows_detail::is_mark(shared[s], family_rows_here)) out.rows[n++] = shared[s++];
        shared_left = s < S;
        ++s;  // past the family mark
    }
    if (shared_left) throw "shared rows left with no place among the family's rows";
    if (n != N) throw "row count";
    return out;
}

template <std::size_t A, std::size_t B>
consteval CommandRows<A + B> join_rows(const TargetCommandRow (&a)[A], const TargetCommandRow (&b)[B]) {
    CommandRows<A + B> out{};
    std::size_t n = 0;
    for (const auto& row : a) out.rows[n++] = row;
    for (const auto& row : b) out.rows[n++] = row;
    return out;
}

// The table of `Rows` (a CommandRows constant), with its keyword table text.
template <const auto& Rows>
const TargetCommandTable& command_table_of() {
    static constexpr auto keyword_chars = make_keyword_array<keyword_row_count(Rows.rows)>(Rows.rows);
    static const TargetCommandTable table{Rows.rows, {{keyword_chars.data(), keyword_chars.size()}}};
    return table;
}

}  // namespace varnok
