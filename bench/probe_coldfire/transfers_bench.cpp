// A 4 KB read of target RAM through the ColdFire V1 layer, the cable layer and the real USB
// back end, over the simulated full-speed cable: frames per read, bytes sent, time; and the
// same 4 KB read byte by byte through the debugger's read cache (a memory window's redraw).
#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

#include "platform/clock.h"
#include "probe/coldfire/cable_layer.h"
#include "probe/coldfire/cfv1_read_cache.h"
#include "probe/coldfire/cfv1_parts.h"
#include "probe/coldfire/cfv1_probe.h"
#include "probe/interface/cable_link.h"
#include "probe/usb/usb_cable_backends.h"
#include "sim/coldfire/simulator.h"

namespace {

using namespace varnok;
using namespace varnok::coldfire;

// Drops the status lines, so that none reach the benchmark's output.
struct Quiet final : CableMessages {
    void status_line(std::string_view) override {}
};

// The simulated part behind the full-speed cable, connected.
struct V1Rig {
    // The order of the members matters: later ones are built on earlier ones (timer on clock, io
    // on usb, target on cable) and are destroyed before them.
    VirtualClock clock;
    HiresTimer timer{clock};
    sim::coldfire::ColdFireSimulator sim;
    UsbCableBackends usb;
    UsbBackendsCableLink io{usb};
    Quiet quiet;
    FailExportOnLinkDown policy;
    CableLayer cable{timer, policy, quiet};
    Cfv1Host host;
    Cfv1Probe target{cable, Cfv1Options::library(), host};
    bool connected = false;

    // Static because the initialiser list calls it to build sim, before the rig is complete.
    static sim::coldfire::ColdFireSimulatorConfig config() {
        auto c = sim::coldfire::coldfire_defaults(sim::cable::SimulatorFamily::cfv1);
        c.interfaces.usb_hs = false;
        return c;
    }
    V1Rig() : sim(config(), clock), usb(sim.ftdi(), sim.usb_bulk(), clock) {
        usb.refresh();
        // Returning here leaves connected false, so one flag covers both a cable that did not open
        // and a part that did not connect.
        if (!usb.open_cable(1)) return;
        // The cable layer gets its link only here, so this must come before connect().
        cable.attach_usb(io);
        connected = target.target().connect();
    }
};

void BM_Read4KThroughTheCache(benchmark::State& state) {
    V1Rig r;
    if (!r.connected) {
        state.SkipWithError("no connection");
        return;
    }
    // 1: a data window's bytes through the cache; 0: a code window's instruction words with
    // the cache off (program space, read directly).
    const bool cached = state.range(0) != 0;
    Cfv1ReadCache cache(r.target.target());
    cache.set_enabled(cached);
    cache.set_mode(cached ? AccessMode::data : AccessMode::program);
    // Taken after the connection, so that its packets do not count as frames of the reads.
    const auto packets_before = r.cable.stats().usb_packets;
    std::uint64_t reads = 0;
    for (auto _ : state) {
        // Each round starts with nothing cached; otherwise later rounds could be answered from the
        // first round's bytes, and frames_per_4K would shrink as the iterations grow.
        cache.invalidate();
        if (cached) {
            for (std::uint32_t a = 0x800000; a < 0x801000; ++a) benchmark::DoNotOptimize(cache.cfv1_cached_read_byte(a));
        } else {
            // 2,048 words cover the same 4,096 bytes as the byte loop above.
            for (std::uint32_t a = 0x800000; a < 0x801000; a += 2) benchmark::DoNotOptimize(cache.cfv1_cached_read_word(a));
        }
        ++reads;
    }
    const auto packets = r.cable.stats().usb_packets - packets_before;
    state.counters["frames_per_4K"] = static_cast<double>(packets) / static_cast<double>(reads);
}
BENCHMARK(BM_Read4KThroughTheCache)->Arg(1)->Arg(0)->ArgName("cached");

// Builds the same chain as V1Rig from locals, in the same order of dependency, so that a missing
// cable and a failed connection give different errors.
void BM_Read4K(benchmark::State& state) {
    VirtualClock clock;
    HiresTimer timer(clock);
    auto config = sim::coldfire::coldfire_defaults(sim::cable::SimulatorFamily::cfv1);
    config.interfaces.usb_hs = false;
    sim::coldfire::ColdFireSimulator sim(config, clock);
    UsbCableBackends usb(sim.ftdi(), sim.usb_bulk(), clock);
    usb.refresh();
    if (!usb.open_cable(1)) {
        state.SkipWithError("no cable");
        return;
    }
    UsbBackendsCableLink io(usb);
    Quiet quiet;
    FailExportOnLinkDown policy;
    CableLayer cable(timer, policy, quiet);
    cable.attach_usb(io);
    Cfv1Host host;
    Cfv1Probe target(cable, Cfv1Options::library(), host);
    if (!target.target().connect()) {
        state.SkipWithError("no connection");
        return;
    }
    // The element width in bytes: 4, 2 or 1. The block stays at 4,096 bytes, so frames_per_4K
    // compares the widths directly.
    const unsigned size = static_cast<unsigned>(state.range(0));
    std::vector<std::uint8_t> data(4096);
    const auto packets_before = cable.stats().usb_packets;
    std::uint64_t reads = 0;
    for (auto _ : state) {
        target.parts().blocks().cfv1_get_data_block(0x800000, 4096, size, data.data());
        ++reads;
    }
    const auto packets = cable.stats().usb_packets - packets_before;
    state.counters["frames_per_4K"] = static_cast<double>(packets) / static_cast<double>(reads);
    // The rate is taken over the host's time; the virtual clock behind the cable does not enter
    // into it.
    state.counters["bytes_per_s"] =
        benchmark::Counter(static_cast<double>(reads) * 4096, benchmark::Counter::kIsRate);
}
BENCHMARK(BM_Read4K)->Arg(4)->Arg(2)->Arg(1)->ArgName("element_size");

} // namespace

BENCHMARK_MAIN();
