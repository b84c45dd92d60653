#pragma once
// The two keyword tables of the debugger command language: the target table (commands
// numbered below 1180, given by the family's target command rows) and the GUI table (1180
// and above), which every family shares.
#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "session/command/constant_array.h"
#include "session/command/target_command_table.h"

namespace varnok {

inline constexpr int gui_command_base = 1180;     // first GUI command number
inline constexpr int command_code_past_end = 0x4000;  // code of a row past the table's end
inline constexpr int no_command = -1;             // keyword of neither table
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

// One loaded keyword table: rows of 20 characters, keyword in 1-16, code in 17-20.
class CommandTable {
public:
    CommandTable() = default;
    // Throws ConstantArrayError when the text is damaged.
    explicit CommandTable(ConstantArray array);

    int row_count() const { return static_cast<int>(rows_.size()); }
    // Columns 1-16 of row `row` (from 1); 16 blanks past the end.
    std::string keyword(int row) const;
    // The number in columns 17-20 of row `row` (from 1); 16384 past the end.
    int code(int row) const;

    // Every row is compared with the trimmed keyword; the last equal row gives the code
    // (the command loop's rule). -1 when no row matches.
    int find_last(std::string_view keyword) const;
    // The first equal row gives the code (the command-line switch reader's rule).
    int find_first(std::string_view keyword) const;

private:
    std::vector<std::string> rows_;
    // Trimmed keyword to the code of its last and its first row: a macro line's lookup then
    // costs one hash, not a pass over every row.
    std::unordered_map<std::string, int> last_code_, first_code_;
};

// Both tables of one program: the family's target table and the shared GUI table.
struct CommandTables {
    // Throws ConstantArrayError when a table text is damaged.
    explicit CommandTables(const TargetCommandTable& target_table);

    CommandTable main;
    CommandTable ext;
    const TargetCommandTable* target;  // the rows behind `main`

    // Main table first (last match); the GUI table only when the main table has no row.
    int lookup(std::string_view keyword) const;
};

} // namespace varnok
