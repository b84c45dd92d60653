#include "debuginfo/source_files.h"

#include <stdexcept>

namespace varnok {

// Entries are made on first use: most sessions name a handful of files, not 20000.
SourceFileTable::SourceFileTable() = default;

SourceFileEntry& SourceFileTable::entry(std::size_t n) {
    if (n < 1 || n > kCapacity) throw std::out_of_range("source file number out of range");
    if (entries_.size() < n) entries_.resize(n);
    return entries_[n - 1];
}

const SourceFileEntry& SourceFileTable::entry(std::size_t n) const {
    static const SourceFileEntry empty;
    if (n < 1 || n > kCapacity) throw std::out_of_range("source file number out of range");
    return n <= entries_.size() ? entries_[n - 1] : empty;
}

void SourceFileTable::clear() { entries_.clear(); }

} // namespace varnok
