// BrevikCFW on the simulated ColdFire V1 part (VARNOK_SIMULATOR=cfv1, its fast pace, no
// display), started as a user starts it and timed from outside. A command is timed as the run
// with it less the same run without it (the program's output reaches a pipe in chunks, so
// single lines do not tell a command's time):
//   BM_GoToBreakpoint50M  GO from the start of a loop in RAM to a breakpoint 50,000,001
//                         instructions later, beside qemu-m68k's whole run of the same loop as a
//                         Linux program (limit: 1.5 times that; also millions of instructions a
//                         second)
//   BM_HloadElfV234       HLOAD of an ELF holding 2.7 MB of code into the V2 board's SDRAM
//                         (BrevikCFW V234, VARNOK_SIMULATOR=cfv234); also KB/s
//   BM_HloadElfV1         HLOAD of an ELF holding 120 KB of code into the V1 part's flash
//                         (what fits the part); also KB/s
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "assembler/common/object_records.h"
#include "peer_process.h"
#include "testing/program_folder.h"

namespace {

namespace fs = std::filesystem;

using Folder = varnok::test::ProgramFolder;

// The whole run of the program with a macro file, in seconds; nothing when it failed or no
// line of its output starts with `expected`.
std::optional<double> run_seconds(const Folder& f, const fs::path& script, const std::string& expected,
                                  bool v234 = false, const std::string& flash_image = {}) {
    const auto start = std::chrono::steady_clock::now();
    std::vector<std::string> argv{BREVIK_PROGRAM, "-scriptfile", script.string()};
    if (v234) argv.insert(argv.begin() + 1, "V234");
    const auto lines = varnok::bench::timed_output_lines(
        argv,
        {v234 ? "VARNOK_SIMULATOR=cfv234" : "VARNOK_SIMULATOR=cfv1", "VARNOK_SIM_PACE=", "VARNOK_CONFIG_DIR=" + (f.path() / "cfg").string(),
         "XDG_RUNTIME_DIR=" + (f.path() / "run").string(), "QT_QPA_PLATFORM=offscreen",
         "VARNOK_SIM_FLASH=" + flash_image});
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    if (!lines) return std::nullopt;
    for (const auto& l : *lines)
        if (l.text.rfind(expected, 0) == 0) return seconds;
    return std::nullopt;
}

void put16(std::string& s, std::size_t at, std::uint16_t v) {
    s[at] = static_cast<char>(v >> 8);
    s[at + 1] = static_cast<char>(v);
}
void put32(std::string& s, std::size_t at, std::uint32_t v) {
    put16(s, at, static_cast<std::uint16_t>(v >> 16));
    put16(s, at + 2, static_cast<std::uint16_t>(v));
}

// A user-mode m68k Linux program for qemu-m68k: the same loop, then exit(0).
std::string linux_loop_elf(std::uint32_t passes) {
    const std::uint32_t base = 0x10000, code_at = 52 + 32;
    const std::vector<std::uint8_t> code = {0x20, 0x3C, std::uint8_t(passes >> 24), std::uint8_t(passes >> 16),
                                            std::uint8_t(passes >> 8), std::uint8_t(passes),  // MOVE.L #passes,D0
                                            0x53, 0x80, 0x66, 0xFC,                            // SUBQ.L #1,D0; BNE.B
                                            0x70, 0x01, 0x72, 0x00, 0x4E, 0x40};               // exit(0): TRAP #0
    std::string s(code_at + code.size(), '\0');
    s.replace(0, 4, "\x7f" "ELF");
    s[4] = 1, s[5] = 2, s[6] = 1;
    put16(s, 16, 2), put16(s, 18, 4), put32(s, 20, 1), put32(s, 24, base + code_at), put32(s, 28, 52);
    put16(s, 40, 52), put16(s, 42, 32), put16(s, 44, 1), put16(s, 46, 40);
    put32(s, 52, 1), put32(s, 56, 0), put32(s, 60, base), put32(s, 64, base);
    put32(s, 68, static_cast<std::uint32_t>(s.size())), put32(s, 72, static_cast<std::uint32_t>(s.size()));
    put32(s, 76, 5), put32(s, 80, 0x1000);
    std::copy(code.begin(), code.end(), s.begin() + code_at);
    return s;
}

void BM_GoToBreakpoint50M(benchmark::State& state) {
    Folder f;
    constexpr std::uint32_t kPasses = 25'000'000;
    // In RAM at $800000: MOVE.L #25000000,D0; loop: SUBQ.L #1,D0; BNE.B loop; then at $80000A
    // NOP and BRA.B to itself. One instruction and 25,000,000 passes of two reach $80000A.
    const std::vector<std::uint8_t> code = {0x20, 0x3C, 0x01, 0x7D, 0x78, 0x40, 0x53, 0x80,
                                            0x66, 0xFC, 0x4E, 0x71, 0x60, 0xFE};
    const auto program = f.write("loop.s19", varnok::assembler::format_s_record(0x800000, code) + "\nS804000000FB\n");
    const std::string setup = "HLOAD " + program.string() + "\nPC 800000\nBR 80000A\n";
    const auto go = f.write("go.mac", setup + "GO\nREG\nQUIT\n");
    const auto none = f.write("none.mac", setup + "REG\nQUIT\n");
    double total = 0;
    for (auto _ : state) {
        // Each side the best of three runs, so that a busy machine does not swamp the difference.
        const auto with = varnok::bench::best_of(3, [&] { return run_seconds(f, go, "PC 0080000A"); });
        const auto without = varnok::bench::best_of(3, [&] { return run_seconds(f, none, "PC 00800000"); });
        if (!with || !without) return state.SkipWithError("BrevikCFW did not stop at the breakpoint");
        if (*with <= *without) return state.SkipWithError("the run with GO took no longer than the run without it");
        total += *with - *without;
        state.SetIterationTime(*with - *without);
    }
    constexpr double kInstructions = 2.0 * kPasses + 1;
    state.counters["instructions"] = kInstructions;
    state.counters["M_instr_per_s"] = kInstructions * static_cast<double>(state.iterations()) / total / 1e6;
    // The peer: qemu-m68k running the same loop as a Linux program, its whole run.
    const auto elf = f.write("loop.elf", linux_loop_elf(kPasses));
    std::filesystem::permissions(elf, std::filesystem::perms::owner_all);
    if (const auto peer = varnok::bench::peer_run({"qemu-m68k", "-cpu", "cfv4e", elf.string()}, 5)) {
        state.counters["qemu_s"] = peer->seconds;
        state.counters["limit_ratio"] = 1.5;
    }
}

BENCHMARK(BM_GoToBreakpoint50M)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);

// A big-endian ColdFire executable: `size` bytes of code (NOPs ending in a BRA to itself) at
// `address`, in one loadable segment and one .text section.
std::string code_elf(std::uint32_t address, std::uint32_t size) {
    const std::string names("\0.text\0.shstrtab\0", 17);
    const std::uint32_t code_at = 0x100, names_at = code_at + size, sections_at = (names_at + names.size() + 3) & ~3u;
    std::string s(sections_at + 3 * 40, '\0');
    s.replace(0, 4, "\x7f" "ELF");
    s[4] = 1, s[5] = 2, s[6] = 1;  // 32-bit, big-endian, version 1
    put16(s, 16, 2);               // executable
    put16(s, 18, 4);               // Motorola 68000 family
    put32(s, 20, 1);
    put32(s, 24, address);
    put32(s, 28, 52);              // the program header
    put32(s, 32, sections_at);
    put16(s, 40, 52), put16(s, 42, 32), put16(s, 44, 1), put16(s, 46, 40), put16(s, 48, 3), put16(s, 50, 2);
    put32(s, 52, 1), put32(s, 56, code_at), put32(s, 60, address), put32(s, 64, address);
    put32(s, 68, size), put32(s, 72, size), put32(s, 76, 5), put32(s, 80, 4);
    for (std::uint32_t i = 0; i + 1 < size; i += 2) put16(s, code_at + i, 0x4E71);
    put16(s, code_at + size - 2, 0x60FE);
    s.replace(names_at, names.size(), names);
    const std::size_t text = sections_at + 40, strings = sections_at + 80;
    put32(s, text, 1), put32(s, text + 4, 1), put32(s, text + 8, 6), put32(s, text + 12, address);
    put32(s, text + 16, code_at), put32(s, text + 20, size), put32(s, text + 32, 2);
    put32(s, strings, 7), put32(s, strings + 4, 3), put32(s, strings + 16, names_at);
    put32(s, strings + 20, static_cast<std::uint32_t>(names.size())), put32(s, strings + 32, 1);
    return s;
}

// HLOAD of such a file, timed as the run with it less the same run without it; the program's
// own "Download time was" figure is reported beside it. The debugger does not program flash, so
// a load into the V1 part's flash finds the same code already there (a part the programmer
// left), and its read-back passes.
void hload(benchmark::State& state, bool v234, std::uint32_t address, std::uint32_t size) {
    Folder f;
    const auto elf = f.write("code.elf", code_elf(address, size));
    std::string flash_image;
    if (!v234) {
        std::string image(0x40000, '\xFF');
        const std::string code = code_elf(address, size);
        image.replace(address, size, code, 0x100, size);
        image[0x3FE] = '\xFE', image[0x3FF] = '\x98';  // the factory trim
        image[0x40D] = '\xFE';                          // unsecured
        flash_image = f.write("flash.bin", image).string();
    }
    const auto with = f.write("with.mac", "HLOAD " + elf.string() + "\nQUIT\n");
    const auto without = f.write("without.mac", "QUIT\n");
    double worst = 0, total = 0;
    for (auto _ : state) {
        const auto a = varnok::bench::best_of(
            3, [&] { return run_seconds(f, with, std::to_string(size) + " object bytes loaded.", v234, flash_image); });
        const auto b = varnok::bench::best_of(3, [&] { return run_seconds(f, without, ">QUIT", v234, flash_image); });
        if (!a || !b) return state.SkipWithError("BrevikCFW did not load the file");
        if (*a <= *b) return state.SkipWithError("the run with HLOAD took no longer than the run without");
        const double seconds = *a - *b;
        worst = std::max(worst, seconds);
        total += seconds;
        state.SetIterationTime(seconds);
    }
    state.counters["bytes"] = size;
    state.counters["worst_s"] = worst;
    if (total > 0) state.counters["KB_per_s"] = size / 1024.0 * static_cast<double>(state.iterations()) / total;
}

void BM_HloadElfV234(benchmark::State& state) { hload(state, true, 0x40000000, 2'700'000); }
// Above the configuration field at $400-$40F, which the load would otherwise fill with code.
void BM_HloadElfV1(benchmark::State& state) { hload(state, false, 0x410, 120 * 1024); }

BENCHMARK(BM_HloadElfV234)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_HloadElfV1)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace

int main(int argc, char** argv) { return varnok::bench::benchmark_main(argc, argv); }
