#pragma once
// The code window's source-module pick list as both maps offer it: the named entries of the
// source file table (1..count), sorted by name, the chosen one shown in `window`.
#include <algorithm>
#include <cstddef>
#include <string>
#include <utility>
#include <vector>

#include "debuginfo/map_host.h"
#include "platform/text.h"
#include "debuginfo/debug_context.h"

namespace varnok::debuginfo {

inline bool pick_source_module(MapHost* host, DebugInfoContext& context, bool map_loaded, std::size_t file_count,
                               int window) {
    if (!map_loaded) {
        context.status_line("Code Window : MAP not loaded. Cannot select source module.");
        return false;
    }
    std::vector<std::pair<std::string, std::size_t>> items;
    for (std::size_t i = 1; i <= file_count; ++i) {
        const auto& n = context.source_files().entry(i).name;
        if (!text::trim(n).empty()) items.emplace_back(n, i);
    }
    if (items.empty()) {
        context.status_line("Code Window : No source modules referenced in MAP.");
        return false;
    }
    std::stable_sort(items.begin(), items.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    std::vector<std::string> rows;
    for (const auto& it : items) rows.push_back(it.first);
    if (!host) return false;
    auto chosen = host->pick(" MODULES ", rows);
    if (!chosen || *chosen >= items.size()) return false;
    host->set_source_module(window, static_cast<int>(items[*chosen].second));
    return true;
}

}  // namespace varnok::debuginfo
