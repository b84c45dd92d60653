// A 64 KB download by the ColdFire V2/V3/V4 debugger to the simulated V2 board's RAM: LOADV of
// an S-record file through the target command set, the V2/V3/V4 layer and each interface, in
// transfers per KB beside the fewest the block commands allow for the same bytes (one FILL of
// four packets per long word after a WRITE of six on the parallel cable, one block escape per
// sub-block on the others). More than 10 % over that minimum is reported as an error.
// What the command costs once whatever it loads (the link test that closes every command) is
// not the download's and is left out.
#include <benchmark/benchmark.h>

#include <vector>

#include "assembler/common/object_records.h"
#include "v234_session_fixture.h"

namespace varnok::coldfire {
namespace {

using testing::Cfv234Session;
using testing::kParallelPort;
using testing::kProgrammerPort;
using testing::kUsbPort;
using testing::V234Where;

constexpr std::uint32_t kBytes = 64 * 1024;
constexpr std::uint32_t kRecord = 32;

std::uint64_t transfers(Cfv234Session& s) {
    const CableStats& c = s.rig.cable->stats();
    return s.rig.parts().packets().stats().packets + c.usb_packets + c.programmer_requests;
}

std::uint64_t minimum(Cfv234Session& s) {
    if (s.rig.setup.port == kParallelPort) return 6 + 4 * (kBytes / 4 - 1);
    const std::uint32_t sub = s.rig.parts().packets().block_limits().write / 4 * 4;
    return (kBytes + sub - 1) / sub;
}

// Records of 32 bytes over `bytes` from `address`.
std::string srecords(std::uint32_t address, std::uint32_t bytes) {
    std::string out;
    std::vector<std::uint8_t> data(kRecord);
    for (std::uint32_t a = 0; a < bytes; a += kRecord) {
        for (std::uint32_t i = 0; i < kRecord; ++i) data[i] = static_cast<std::uint8_t>((a + i) * 13 + 7);
        out += assembler::format_s_record(address + a, data) + "\n";
    }
    return out + "S70500000000FA\n";
}

void BM_Loadv64K(benchmark::State& state) {
    Cfv234Session s(V234Where{.profile = "cfv2", .port = static_cast<int>(state.range(0))});
    // Past the session's NOP loop, in the board's RAM.
    const std::uint32_t base = s.rig.ram() + 0x1000;
    const auto file = s.dir.write("image.s19", srecords(base, kBytes));
    // What LOADV costs besides the bytes (its link test after the command) is measured with a
    // file of no data and left out.
    const auto empty = s.dir.write("empty.s19", "S70500000000FA\n");
    std::uint64_t sent = 0;
    for (auto _ : state) {
        const auto before_empty = transfers(s);
        s.run("LOADV " + empty.string());
        const auto fixed = transfers(s) - before_empty;
        const auto before = transfers(s);
        s.run("LOADV " + file.string());
        sent += transfers(s) - before - fixed;
    }
    for (std::uint32_t a = 0; a < kBytes; a += 4099)
        if (*s.rig.board().peek(base + a) != ((a * 13 + 7) & 0xFF))
            return state.SkipWithError("the download did not arrive");
    const double per_download = static_cast<double>(sent) / static_cast<double>(state.iterations());
    const double least = static_cast<double>(minimum(s));
    state.counters["transfers_per_KB"] = per_download / (kBytes / 1024.0);
    state.counters["minimum_per_KB"] = least / (kBytes / 1024.0);
    state.counters["ratio"] = per_download / least;
    if (per_download > least * 1.10)
        state.SkipWithError("more than 10 % over the transfers the block commands allow");
}
BENCHMARK(BM_Loadv64K)
    ->ArgName("port")
    ->Arg(kParallelPort)
    ->Arg(kUsbPort)
    ->Arg(kProgrammerPort)
    ->Iterations(2)
    ->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace varnok::coldfire

BENCHMARK_MAIN();
