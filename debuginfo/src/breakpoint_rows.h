#pragma once
// The breakpoint window as both maps fill it: each breakpoint's source line looked up
// again, then one row per breakpoint (label, count, line, file name).
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "debuginfo/map_host.h"
#include "platform/text.h"
#include "debuginfo/debug_context.h"

namespace varnok::debuginfo::breakpoint_rows {

inline constexpr std::size_t kMaxBreakpoints = 7;

// `find_line(address, result)` fills the file index and line of a known address; an
// address it does not know gets file 0, line 0.
template <class FindLine>
void update_lines(MapHost* host, FindLine&& find_line) {
    if (!host || !host->breakpoints()) return;
    for (auto& bp : *host->breakpoints()) {
        MapQueryResult r;
        if (find_line(bp.address, r)) {
            bp.file_index = r.file_index;
            bp.line = r.line;
        } else {
            bp.file_index = 0;
            bp.line = 0;
        }
    }
}

// `label(address)` names a breakpoint's address.
template <class Label>
void fill(MapHost* host, DebugInfoContext& context, Label&& label) {
    if (!host || !host->breakpoints()) return;
    std::vector<std::string> rows;
    std::size_t k = 0;
    for (const auto& bp : *host->breakpoints()) {
        if (++k > kMaxBreakpoints) break;
        std::string row = text::fit(label(bp.address), 15) + text::fit(std::to_string(bp.count) + "T", 9);
        if (bp.file_index != 0 && bp.line != 0) {
            row += text::fit(std::to_string(bp.line) + "T", 9);
            if (static_cast<std::size_t>(bp.file_index) <= SourceFileTable::kCapacity)
                row += context.source_files().entry(static_cast<std::size_t>(bp.file_index)).name;
        }
        rows.push_back(std::move(row));
    }
    host->set_breakpoint_rows(std::move(rows));
}

}  // namespace varnok::debuginfo::breakpoint_rows
