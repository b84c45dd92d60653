/*
 * Keeps the latest program counters in a ring of kSize entries and lists them with their age.
 * write_ is the slot to be filled next, so the newest entry lies just before it and, once the ring
 * is full, the oldest lies on it.
 */
#include "cpu/common/trace_buffer.h"

#include <cstdio>

namespace varnok::cpu {

void TraceRing::add(std::uint32_t pc) {
    entries_[static_cast<std::size_t>(write_)] = {pc, true};
    write_ = (write_ + 1) % kSize;
}

void TraceRing::clear() {
    entries_.fill({});
    write_ = 0;
}

std::string TraceRing::age_suffix(int index) const {
    // Adding kSize keeps the remainder from going negative: with write_ at 0, the last slot gets
    // age 0.
    const int age = ((write_ - 1 - index) % kSize + kSize) % kSize;
    if (age == 0) return "; PC  ";
    char buf[16];
    std::snprintf(buf, sizeof buf, ";-%04X", static_cast<unsigned>(age));
    return buf;
}

std::vector<std::string> TraceRing::window_lines(const ListingLine& listing, int pad_to) const {
    std::vector<std::string> lines;
    lines.reserve(kSize);
    // Runs from the oldest slot to the newest, with unused slots as placeholders.
    for (int k = 0; k < kSize; ++k) {
        const int index = (write_ + k) % kSize;
        const Entry& e = entries_[static_cast<std::size_t>(index)];
        if (!e.valid) {
            lines.emplace_back(kNoRecord);
            continue;
        }
        std::string line = listing(e.pc);
        if (pad_to > 0 && line.size() < static_cast<std::size_t>(pad_to)) line.resize(static_cast<std::size_t>(pad_to), ' ');
        lines.push_back(line + age_suffix(index));
    }
    return lines;
}

std::vector<std::string> TraceRing::dump_lines(const ListingLine& listing) const {
    std::vector<std::string> lines{"Dump of trace buffer."};
    for (int k = 1; k < kSize; ++k) {
        const int index = ((write_ - k) % kSize + kSize) % kSize;
        const Entry& e = entries_[static_cast<std::size_t>(index)];
        // Slots fill in order, so nothing older follows an unused one.
        if (!e.valid) break;
        lines.push_back(listing(e.pc) + age_suffix(index));
    }
    return lines;
}

} // namespace varnok::cpu
