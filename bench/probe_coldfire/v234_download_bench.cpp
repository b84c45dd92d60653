// A 64 KB download through the ColdFire V2/V3/V4 layer to the simulated V2 board, over the
// parallel-port cable, the USB cable and the stand-alone programmer, for both builds: the
// transfers per KB beside the fewest the block commands allow (one FILL of four packets per
// long word on the parallel cable, one block escape per sub-block on the others). A download
// that needs more than 10 % over that minimum is reported as an error.
#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

#include "v234_sim_rig.h"

namespace varnok::coldfire {
namespace {

using testing::kParallelPort;
using testing::kProgrammerPort;
using testing::kUsbPort;
using testing::V234SimRig;
using testing::V234SimSetup;

constexpr std::uint32_t kBytes = 64 * 1024;
constexpr std::uint32_t kRam = 0x40000000;

std::uint64_t transfers(V234SimRig& r) {
    const CableStats& c = r.cable->stats();
    return r.parts().packets().stats().packets + c.usb_packets + c.programmer_requests;
}

// Block commands alone: the first long word is a WRITE (six packets with its completion),
// every other one a FILL (four); the cables take one escape per sub-block.
std::uint64_t minimum(V234SimRig& r) {
    if (r.setup.port == kParallelPort)
        return 6 + 4 * (kBytes / 4 - 1);
    const std::uint32_t sub = r.parts().packets().block_limits().write / 4 * 4;
    return (kBytes + sub - 1) / sub;
}

void BM_Download64K(benchmark::State& state) {
    const int port = static_cast<int>(state.range(0));
    const V234Options options = state.range(1) ? V234Options::debugger() : V234Options::programmer();
    V234SimRig r(V234SimSetup{.options = options, .port = port});
    r.dialog.otherwise = ModalResult::abort;
    if (!r.opened || !r.parts().connection().cfz_connect_port())
        return state.SkipWithError("the simulated board did not connect");
    std::vector<std::uint8_t> image(kBytes);
    for (std::size_t i = 0; i < image.size(); ++i)
        image[i] = static_cast<std::uint8_t>(i * 13 + 7);
    std::uint64_t sent = 0;
    for (auto _ : state) {
        const std::uint64_t before = transfers(r);
        r.parts().access().cfz_put_data_byte_block(kRam, image);
        sent += transfers(r) - before;
        if (r.parts().packets().last_access_failed())
            return state.SkipWithError("the download failed");
    }
    std::vector<std::uint8_t> back(kBytes);
    r.parts().access().cfz_get_data_block(kRam, kBytes, 4, back.data());
    if (back != image)
        return state.SkipWithError("the download does not read back");
    const double per_download = static_cast<double>(sent) / static_cast<double>(state.iterations());
    const double least = static_cast<double>(minimum(r));
    state.counters["transfers_per_KB"] = per_download / (kBytes / 1024.0);
    state.counters["minimum_per_KB"] = least / (kBytes / 1024.0);
    state.counters["ratio"] = per_download / least;
    state.counters["bytes_per_s"] = benchmark::Counter(static_cast<double>(kBytes) * static_cast<double>(state.iterations()),
                                                       benchmark::Counter::kIsRate);
    if (per_download > least * 1.10)
        state.SkipWithError("more than 10 % over the transfers the block commands allow");
}
BENCHMARK(BM_Download64K)
    ->ArgNames({"port", "debugger"})
    ->ArgsProduct({{kParallelPort, kUsbPort, kProgrammerPort}, {0, 1}})
    ->Iterations(2)
    ->Unit(benchmark::kMillisecond);

} // namespace
} // namespace varnok::coldfire

BENCHMARK_MAIN();
