#pragma once
// The two keyword tables of the debugger command language: the target table (commands
// numbered below 1180, given by the family's target command rows) and the GUI table (1180
// and above), which every family shares.
#include <cstdint>
#include <string>
#include <string_view>

#include "shell/keyword_table.h"
#include "session/command/target_command_table.h"

namespace varnok {

inline constexpr int gui_command_base = 1180;     // first GUI command number
inline constexpr int empty_command = -5;          // an empty line

// Who carries out a GUI command: nobody (the command does nothing), the command loop
// itself (macros, log file, SHOWCOMMANDS) or the window layer's GUI command sets.
enum class GuiRoutine : std::uint8_t { none, loop, windows };

struct GuiCommandRow {
    std::string_view keywords;  // blank-separated, in table order
    int number;
    GuiRoutine routine;
};

// The GUI table (109 rows) and who carries out each number (none for a number not in it).
ConstantArray gui_command_table_text();
GuiRoutine gui_routine(int number);

// Both tables of one program: the family's target table and the shared GUI table.
struct CommandTables final : KeywordLookup {
    // Throws ConstantArrayError when a table text is damaged.
    explicit CommandTables(const TargetCommandTable& target_table);

    CommandTable main;
    CommandTable ext;
    const TargetCommandTable* target;  // the rows behind `main`

    // Main table first (last match); the GUI table only when the main table has no row.
    int lookup(std::string_view keyword) const override;
};

} // namespace varnok
