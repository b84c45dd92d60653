/*
 * Looks up command codes by keyword in a table of fixed columns: 16 characters of keyword, then 4
 * of code. The constructor fills two maps in one pass, as a keyword may occur in several rows;
 * find_last and find_first answer from them, and rows are numbered from 1.
 */
#include "shell/keyword_table.h"

#include "platform/text.h"

namespace varnok {

CommandTable::CommandTable(ConstantArray array) : rows_(load_constant_array(array).rows) {
    for (int row = 1; row <= row_count(); ++row) {
        std::string k(text::trim(std::string_view(rows_[static_cast<std::size_t>(row - 1)]).substr(0, 16)));
        // Assignment overwrites, so the last row wins here, while try_emplace keeps the first. k
        // is moved from in the second call, so this order matters.
        last_code_[k] = code(row);
        first_code_.try_emplace(std::move(k), code(row));
    }
}

std::string CommandTable::keyword(int row) const {
    if (row < 1 || row > row_count()) return std::string(16, ' ');
    std::string k = rows_[static_cast<std::size_t>(row - 1)].substr(0, 16);
    // Short rows are padded, so the result has 16 characters whatever the row holds.
    k.resize(16, ' ');
    return k;
}

int CommandTable::code(int row) const {
    if (row < 1 || row > row_count()) return command_code_past_end;
    const std::string& r = rows_[static_cast<std::size_t>(row - 1)];
    std::string_view field = r.size() > 16 ? text::trim(std::string_view(r).substr(16, 4))
                                           : std::string_view{};
    int value = 0;
    bool negative = false;
    if (!field.empty() && field.front() == '-') {
        negative = true;
        field.remove_prefix(1);
    }
    for (char c : field) {
        // A non-digit makes the code 0, as does an empty field; " -12" gives -12.
        if (c < '0' || c > '9') return 0;
        value = value * 10 + (c - '0');
    }
    return negative ? -value : value;
}

int CommandTable::find_last(std::string_view keyword) const {
    const auto it = last_code_.find(std::string(text::trim(keyword)));
    return it == last_code_.end() ? no_command : it->second;
}

int CommandTable::find_first(std::string_view keyword) const {
    const auto it = first_code_.find(std::string(text::trim(keyword)));
    return it == first_code_.end() ? no_command : it->second;
}

} // namespace varnok
