#pragma once
// The ring of the last 256 PCs recorded while stepping or tracing, and the lines of the
// trace window and of the trace dump. The ColdFire debugger uses the same ring with its own
// disassembler, so the listing comes in as a function.
#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace varnok::cpu {

class TraceRing {
public:
    static constexpr int kSize = 256;
    using ListingLine = std::function<std::string(std::uint32_t pc)>;

    void add(std::uint32_t pc);
    void clear();

    // "; PC  " for the newest entry, else ";-" and the age as four hex digits.
    std::string age_suffix(int index) const;

    // The 256 window lines, oldest position first: each valid entry's listing line
    // blank-padded to `pad_to` characters plus its age suffix, or the no-record text.
    std::vector<std::string> window_lines(const ListingLine& listing, int pad_to) const;
    // "Dump of trace buffer." and then the entries newest first (at most 255).
    std::vector<std::string> dump_lines(const ListingLine& listing) const;

    static constexpr const char* kNoRecord = "      ********* No Trace Record *********     ";

private:
    struct Entry {
        std::uint32_t pc = 0;
        bool valid = false;
    };
    std::array<Entry, kSize> entries_{};
    int write_ = 0;
};

} // namespace varnok::cpu
