#pragma once
// One loaded keyword table of the command language: rows of 20 characters, the keyword in
// columns 1-16 and its number in 17-20. The debuggers' command loop looks words up in two of
// them; the programmers' script pre-pass and command-line switches in one of their own.
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "shell/constant_array.h"

namespace varnok {

inline constexpr int command_code_past_end = 0x4000;  // code of a row past the table's end
inline constexpr int no_command = -1;             // keyword of no table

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

// What a parsed line's keyword is looked up in: the number of an upper-cased keyword, or
// no_command.
class KeywordLookup {
public:
    virtual ~KeywordLookup() = default;
    virtual int lookup(std::string_view keyword) const = 0;
};

} // namespace varnok
