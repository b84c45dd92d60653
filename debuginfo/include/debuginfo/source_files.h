#pragma once
// The session's table of the source files the debug information names: the loaders fill it,
// the code windows read the file names from it.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace varnok {

// One source file known to the debug-information map: its name and line count (0 while
// not yet counted).
struct SourceFileEntry {
    std::string name;
    std::uint16_t line_count = 0;
};

// The table of source files, numbered from 1 to kCapacity.
class SourceFileTable {
public:
    static constexpr std::size_t kCapacity = 20000;
    SourceFileTable();
    // Entry n, 1 <= n <= kCapacity; std::out_of_range otherwise.
    SourceFileEntry& entry(std::size_t n);
    const SourceFileEntry& entry(std::size_t n) const;
    // Every entry back to empty and 0.
    void clear();

private:
    std::vector<SourceFileEntry> entries_;
};

} // namespace varnok
