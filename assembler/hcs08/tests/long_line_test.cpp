// One very long line: a data line of a million items is assembled with memory that grows
// with the line at a small factor. The memory is counted through this test program's own
// allocation functions, so the figure is the same on every machine and every run.
#include <malloc.h>

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <new>
#include <string>
#include <vector>

#include "assembler/common/testing/scratch_dir.h"
#include "assembler/hcs08/assembler.h"

namespace {

std::atomic<long long> g_live{0};
std::atomic<long long> g_peak{0};

void* counted(std::size_t n) {
    void* p = std::malloc(n ? n : 1);
    if (!p) return nullptr;
    const long long now = g_live += static_cast<long long>(malloc_usable_size(p));
    long long peak = g_peak.load();
    while (now > peak && !g_peak.compare_exchange_weak(peak, now)) {
    }
    return p;
}

void released(void* p) {
    if (!p) return;
    g_live -= static_cast<long long>(malloc_usable_size(p));
    std::free(p);
}

}  // namespace

void* operator new(std::size_t n) {
    if (void* p = counted(n)) return p;
    throw std::bad_alloc();
}
void* operator new[](std::size_t n) { return operator new(n); }
void* operator new(std::size_t n, const std::nothrow_t&) noexcept { return counted(n); }
void* operator new[](std::size_t n, const std::nothrow_t&) noexcept { return counted(n); }
void operator delete(void* p) noexcept { released(p); }
void operator delete[](void* p) noexcept { released(p); }
void operator delete(void* p, std::size_t) noexcept { released(p); }
void operator delete[](void* p, std::size_t) noexcept { released(p); }
void operator delete(void* p, const std::nothrow_t&) noexcept { released(p); }
void operator delete[](void* p, const std::nothrow_t&) noexcept { released(p); }

namespace varnok::asm08 {
namespace {

using assembler::testing::RecordingView;
using assembler::testing::ScratchDir;

// The most the run may hold above what was held before it, in bytes.
long long peak_of_run(const std::vector<std::string>& args, RunResult& result) {
    RecordingView view;
    RunHooks hooks;
    hooks.clock = [] { return assembler::DateTime{2024, 5, 6, 7, 8, 9}; };
    const long long before = g_live.load();
    g_peak = before;
    result = run_assembly(args, view, hooks);
    return g_peak.load() - before;
}

// Data bytes in an S-record file (S1, S2 and S3 records).
std::size_t data_bytes(const std::string& s19) {
    std::size_t total = 0;
    for (const std::string& record : assembler::testing::split_lines(s19)) {
        if (record.size() < 4 || record[0] != 'S' || record[1] < '1' || record[1] > '3') continue;
        const std::size_t count = std::stoul(record.substr(2, 2), nullptr, 16);
        total += count - static_cast<std::size_t>(record[1] - '0' + 1) - 1;  // less address and checksum
    }
    return total;
}

struct LineCase {
    const char* op;
    std::string item;  // one operand, repeated
    std::size_t items;
    std::size_t bytes_per_item;
};

TEST(LongLine, MemoryGrowsWithTheLineAtASmallFactor) {
    const LineCase cases[] = {
        {"DB", "1", 1'000'000, 1},
        {"DC.L", "$12345678", 300'000, 4},
        // Every use of the label is a cross-reference (X) the run keeps.
        {"DW", "HERE", 500'000, 2},
        {"FCC", "'" + std::string(1'000'000, 'A') + "'", 1, 1'000'000},
    };
    for (const LineCase& c : cases) {
        ScratchDir d("asm08-long");
        std::string line = std::string(" ") + c.op + " ";
        line.reserve(line.size() + c.items * (c.item.size() + 1));
        for (std::size_t i = 0; i < c.items; ++i) {
            if (i) line += ',';
            line += c.item;
        }
        const auto line_size = static_cast<long long>(line.size());
        // Room for every byte of the line, so that it assembles.
        d.write("T.ASM", " ORG $0,$FFFFFF\nHERE" + line + "\n NOP\n");
        std::string().swap(line);
        RunResult r;
        const long long peak = peak_of_run({"T.ASM", "L", "S", "X"}, r);
        ASSERT_EQ(r.outcome, RunResult::Outcome::success) << c.op << "\n" << d.read("T.err");
        EXPECT_EQ(data_bytes(d.read("T.s19")), c.items * c.bytes_per_item + 1) << c.op;
        // The file, the line, its bytes and a listing line of it are each about the line's
        // size; a copy of every item in a larger form would be tens of times as much.
        EXPECT_LT(peak, 8 * line_size) << c.op << ": " << peak << " bytes for a line of " << line_size;
    }
}

}  // namespace
}  // namespace varnok::asm08
