// The simulated cores never change what a program computes when they stop: generated programs
// (differential/generate.py) run freely to their HALT, by single steps (the registers read and
// written back at every stop, as a debugger does) and with a breakpoint on every branch must
// end in the same registers and memory, with the same instruction count, on every core. The
// committed programs are one fixed seed; differential/run.sh runs more.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "sim/coldfire/core.h"

namespace varnok::sim::coldfire {
namespace {

namespace fs = std::filesystem;

constexpr std::uint32_t kBase = 0x10000, kSize = 0x10000, kData = 0x18000, kStackTop = 0x1F000;

class QuietBus final : public CoreBus {
public:
    bool io_read(std::uint32_t, unsigned, std::uint32_t& value) override {
        value = 0;
        return false;
    }
    bool io_write(std::uint32_t, unsigned, std::uint32_t) override { return false; }
    void array_write(std::uint32_t, unsigned, std::uint32_t) override {}
    bool halt_allowed() override { return true; }
};

struct Board {
    QuietBus bus;
    std::vector<std::uint8_t> ram = std::vector<std::uint8_t>(kSize, 0);
    ColdFireCore core;
    Board(CpuModel model, const std::vector<std::uint8_t>& image) : core(model, bus) {
        std::copy(image.begin(), image.end(), ram.begin());
        core.map_ram(kBase, ram);
        core.set_sr(0x2700);
        core.set_a(7, kStackTop);
        core.set_pc(kBase);
    }
};

struct Outcome {
    CoreRegisters registers;
    std::vector<std::uint8_t> data;
    std::uint64_t instructions = 0;
};

Outcome outcome(Board& b) {
    return {b.core.registers(), std::vector<std::uint8_t>(b.ram.begin() + (kData - kBase), b.ram.begin() + (kData - kBase) + 0x100),
            b.core.instructions()};
}

std::string describe(const CoreRegisters& r) {
    std::ostringstream o;
    o << std::hex;
    for (unsigned i = 0; i < 8; ++i)
        o << " D" << i << "=" << r.d[i];
    for (unsigned i = 0; i < 8; ++i)
        o << " A" << i << "=" << r.a[i];
    o << " PC=" << r.pc << " SR=" << r.sr;
    return o.str();
}

CpuModel model_of(const std::string& core) {
    if (core == "v1")
        return CpuModel::isa_c;
    if (core == "v2")
        return CpuModel::v2_isa_a_plus;
    return CpuModel::v4_isa_b;
}

constexpr int kStopLimit = 200000;

// For differential/run.sh's comparison with qemu-m68k: D0-D7, the CCR (big-endian longs) and
// the 256 data bytes, as the user-mode build of the program writes them.
void write_state(const std::string& name, const Outcome& o) {
    const char* dir = std::getenv("VARNOK_CF_DIFF_STATE_DIR");
    if (!dir || !*dir)
        return;
    std::ofstream out(fs::path(dir) / (name + ".state"), std::ios::binary);
    auto put = [&](std::uint32_t v) {
        const char b[4] = {char(v >> 24), char(v >> 16), char(v >> 8), char(v)};
        out.write(b, 4);
    };
    for (std::uint32_t d : o.registers.d)
        put(d);
    put(o.registers.sr & 0x1Fu);
    out.write(reinterpret_cast<const char*>(o.data.data()), static_cast<std::streamsize>(o.data.size()));
}

Outcome run_free(CpuModel model, const std::vector<std::uint8_t>& image) {
    Board b(model, image);
    EXPECT_EQ(b.core.run(50'000'000), StopReason::halted);
    return outcome(b);
}

Outcome run_stepped(CpuModel model, const std::vector<std::uint8_t>& image) {
    Board b(model, image);
    for (int i = 0; i < kStopLimit; ++i) {
        const StopReason why = b.core.step();
        b.core.set_registers(b.core.registers()); // what a debugger reads at a stop, written back
        if (why == StopReason::halted)
            return outcome(b);
        EXPECT_EQ(why, StopReason::budget);
    }
    ADD_FAILURE() << "no HALT by single steps";
    return outcome(b);
}

Outcome run_sliced(CpuModel model, const std::vector<std::uint8_t>& image, std::uint64_t slice) {
    Board b(model, image);
    for (int i = 0; i < kStopLimit; ++i) {
        const StopReason why = b.core.run(slice);
        (void)b.core.sr();
        if (why == StopReason::halted)
            return outcome(b);
    }
    ADD_FAILURE() << "no HALT in slices of " << slice;
    return outcome(b);
}

Outcome run_to_breakpoints(CpuModel model, const std::vector<std::uint8_t>& image,
                           const std::vector<std::uint32_t>& branches, int& hits) {
    Board b(model, image);
    std::vector<PcBreakpoint> list;
    for (std::uint32_t a : branches)
        list.push_back({a, 0});
    b.core.set_breakpoints(list);
    hits = 0;
    for (int i = 0; i < kStopLimit; ++i) {
        StopReason why = b.core.run(50'000'000);
        if (why == StopReason::breakpoint) {
            ++hits;
            b.core.set_registers(b.core.registers());
            why = b.core.step(); // off the breakpoint, as GO from a breakpoint does
        }
        if (why == StopReason::halted)
            return outcome(b);
    }
    ADD_FAILURE() << "no HALT with breakpoints";
    return outcome(b);
}

// Free runs (no instruction count) to every branch's breakpoint, with a step and a counted
// slice of 3 at each stop.
Outcome run_free_and_counted(CpuModel model, const std::vector<std::uint8_t>& image,
                             const std::vector<std::uint32_t>& branches, int& hits) {
    Board b(model, image);
    std::vector<PcBreakpoint> list;
    for (std::uint32_t a : branches)
        list.push_back({a, 0});
    b.core.set_breakpoints(list);
    hits = 0;
    for (int i = 0; i < kStopLimit; ++i) {
        HaltCause why = b.core.run_free(std::uint64_t{1} << 40);
        if (why == HaltCause::breakpoint) {
            ++hits;
            b.core.set_registers(b.core.registers());
            why = b.core.step_cause();
            if (why == HaltCause::step)
                why = b.core.run_instructions(3);
        }
        if (why == HaltCause::halt_instruction)
            return outcome(b);
        EXPECT_NE(why, HaltCause::fault);
    }
    ADD_FAILURE() << "no HALT in free runs";
    return outcome(b);
}

struct Program {
    std::string name;
    std::vector<std::uint8_t> image;
    std::vector<std::uint32_t> branches;
};

std::vector<Program> programs() {
    fs::path dir;
    if (const char* d = std::getenv("VARNOK_CF_DIFF_DIR"); d && *d)
        dir = d;
    else
        dir = fs::path(VARNOK_SOURCE_DIR) / "sim" / "coldfire" / "tests" / "differential" / "programs";
    std::vector<Program> out;
    for (const auto& entry : fs::directory_iterator(dir)) {
        if (entry.path().extension() != ".bin")
            continue;
        Program p;
        p.name = entry.path().stem().string();
        std::ifstream bin(entry.path(), std::ios::binary);
        p.image.assign(std::istreambuf_iterator<char>(bin), {});
        std::ifstream txt(fs::path(entry.path()).replace_extension(".txt"));
        std::string line;
        while (std::getline(txt, line)) {
            if (line.rfind("branches=", 0) != 0)
                continue;
            std::istringstream list(line.substr(9));
            for (std::string a; std::getline(list, a, ',');)
                p.branches.push_back(static_cast<std::uint32_t>(std::stoul(a, nullptr, 16)));
        }
        out.push_back(std::move(p));
    }
    std::sort(out.begin(), out.end(), [](const Program& a, const Program& b) { return a.name < b.name; });
    return out;
}

void expect_same(const Outcome& want, const Outcome& got, const std::string& how) {
    EXPECT_EQ(got.registers, want.registers) << how << "\n  free:" << describe(want.registers) << "\n  " << how
                                             << ":" << describe(got.registers);
    EXPECT_EQ(got.data, want.data) << how << ": memory differs";
    EXPECT_EQ(got.instructions, want.instructions) << how << ": instruction count";
}

TEST(ColdFireCoreDifferential, FreeSteppedSlicedAndBreakpointRunsEndAlike) {
    const auto list = programs();
    ASSERT_FALSE(list.empty()) << "no generated programs";
    for (const auto& p : list) {
        SCOPED_TRACE(p.name);
        const CpuModel model = model_of(p.name.substr(0, 2));
        const Outcome free = run_free(model, p.image);
        write_state(p.name, free);
        EXPECT_GT(free.instructions, 20u);
        expect_same(free, run_stepped(model, p.image), "stepped");
        expect_same(free, run_sliced(model, p.image, 3), "slices of 3");
        int hits = 0;
        expect_same(free, run_to_breakpoints(model, p.image, p.branches, hits), "breakpoints");
        EXPECT_GT(hits, 0) << "no breakpoint was hit";
        // Free runs count only their steps and slices: the same end, a smaller count.
        Outcome mixed = run_free_and_counted(model, p.image, p.branches, hits);
        EXPECT_GT(hits, 0) << "no breakpoint was hit in a free run";
        EXPECT_LT(mixed.instructions, free.instructions);
        mixed.instructions = free.instructions;
        expect_same(free, mixed, "free runs");
    }
}

// A free run ends after its blocks and counts nothing; a counted run after it counts exactly.
TEST(ColdFireCoreDifferential, AFreeRunEndsAfterItsBlocksAndCountsNothing) {
    // MOVEQ #6,D3; HALT; then at +4: SUBQ.L #1,D0; BRA.B back to it.
    const std::vector<std::uint8_t> code = {0x76, 0x06, 0x4A, 0xC8, 0x53, 0x80, 0x60, 0xFC};
    for (CpuModel model : {CpuModel::isa_c, CpuModel::v2_isa_a_plus, CpuModel::v4_isa_b}) {
        SCOPED_TRACE(static_cast<int>(model));
        Board b(model, code);
        b.core.set_pc(kBase + 4);
        EXPECT_EQ(b.core.run_free(1000), HaltCause::running);
        EXPECT_EQ(b.core.pc(), kBase + 4);
        EXPECT_EQ(b.core.d(0), static_cast<std::uint32_t>(-1000)) << "one pass a block";
        EXPECT_EQ(b.core.instructions(), 0u) << "free runs count nothing";
        b.core.set_pc(kBase);
        EXPECT_EQ(b.core.run(5), StopReason::halted);
        EXPECT_EQ(b.core.instructions(), 2u);
        EXPECT_EQ(b.core.d(3), 6u);
    }
}

// A handler that cannot be fetched faults again at once: each entry stacks the SR the one
// before left (the first the SR the run began with), read back or known without a read.
TEST(ColdFireCoreDifferential, ExceptionsWhoseHandlerCannotBeFetchedStackEachEntrysSr) {
    constexpr std::uint32_t kNowhere = 0x00F00000, kVectors = kBase + 0x1000;
    constexpr int kEntries = 6;
    for (CpuModel model : {CpuModel::isa_c, CpuModel::v2_isa_a_plus, CpuModel::v4_isa_b}) {
        for (std::uint16_t first_sr : {std::uint16_t{0x2713}, std::uint16_t{0xA704}}) {
            SCOPED_TRACE(std::to_string(static_cast<int>(model)) + " SR " + std::to_string(first_sr));
            Board b(model, {});
            for (std::uint32_t v = 0; v < 256; ++v)
                for (int i = 0; i < 4; ++i)
                    b.ram[kVectors - kBase + 4 * v + i] = static_cast<std::uint8_t>(kNowhere >> (24 - 8 * i));
            b.core.set_vbr(kVectors);
            b.core.set_sr(first_sr);
            b.core.set_pc(kNowhere);
            EXPECT_EQ(b.core.run_free(kEntries), HaltCause::running);
            ASSERT_EQ(b.core.a(7), kStackTop - 8 * kEntries);
            const auto entered = static_cast<std::uint16_t>((first_sr & ~0x8000u) | 0x2000u);
            for (int n = 0; n < kEntries; ++n) {
                const std::size_t at = kStackTop - 8 * (n + 1) - kBase;
                const std::uint32_t word = std::uint32_t{b.ram[at]} << 24 | b.ram[at + 1] << 16 | b.ram[at + 2] << 8 | b.ram[at + 3];
                EXPECT_EQ(word >> 16, 0x4000u | (2u << 2)) << "entry " << n << ": format 4, access error";
                EXPECT_EQ(word & 0xFFFFu, n == 0 ? first_sr : entered) << "entry " << n;
            }
            EXPECT_EQ(b.core.registers().sr, entered);
        }
    }
}

// A blank vector table over illegal words (a board's zeroed memory): the handler raises the
// exception again at once, each entry only stacking a frame, until the stack leaves memory.
// The passes are the engine's (one block and one exception each, the stack where it would be
// after any budget) but cost no engine run each.
TEST(ColdFireCoreDifferential, AnExceptionItsOwnHandlerRaisesAgainStacksFramesUntilTheStackLeavesMemory) {
    constexpr std::uint32_t kVectors = kStackTop + 0x400, kHandler = kStackTop + 0x800; // 0x0000: illegal
    for (CpuModel model : {CpuModel::isa_c, CpuModel::v2_isa_a_plus, CpuModel::v4_isa_b}) {
        struct Case {
            std::uint64_t blocks;
            HaltCause cause;
            std::uint32_t stack;
        };
        const Case cases[] = {
            {1, HaltCause::running, kStackTop - 8},          // the first pass ends the budget
            {2, HaltCause::running, kStackTop - 8},          // its block and its exception
            {7, HaltCause::running, kStackTop - 8 * 4},      // a pass cut after its block
            {1000, HaltCause::running, kStackTop - 8 * 500}, // two blocks a pass
            {std::uint64_t{1} << 20, HaltCause::fault, kBase}, // the next frame would be below RAM
        };
        for (const Case& c : cases) {
            SCOPED_TRACE(std::to_string(static_cast<int>(model)) + " blocks " + std::to_string(c.blocks));
            Board b(model, {});
            for (std::uint32_t v = 0; v < 256; ++v)
                for (int i = 0; i < 4; ++i)
                    b.ram[kVectors - kBase + 4 * v + i] = static_cast<std::uint8_t>(kHandler >> (24 - 8 * i));
            b.core.set_vbr(kVectors);
            b.core.set_pc(kHandler);
            EXPECT_EQ(b.core.run_free(c.blocks), c.cause);
            EXPECT_EQ(b.core.a(7), c.stack);
            EXPECT_EQ(b.core.pc(), kHandler);
            const std::size_t top = kStackTop - 8 - kBase;
            const std::uint32_t word = std::uint32_t{b.ram[top]} << 24 | b.ram[top + 1] << 16 | b.ram[top + 2] << 8 | b.ram[top + 3];
            EXPECT_EQ(word >> 16, 0x4000u | (4u << 2)) << "format 4, illegal instruction";
            EXPECT_LE(b.core.engine_runs(), 2u) << "each pass ran the engine again";
        }
    }
}

// A handler the engine cannot fetch, with the stack in peripheral space (a blank part: its
// erased vectors send it to all ones, its stack pointer all ones too): each entry stacks a
// frame through the peripherals until the stack leaves them, without an engine run each. The
// frames reach the peripherals as they would through engine runs; a breakpoint set on the
// handler while it goes on (by a peripheral write here) stops the next pass there.
TEST(ColdFireCoreDifferential, AHandlerThatCannotBeFetchedStacksFramesThroughThePeripheralsUntilTheStackLeavesThem) {
    constexpr std::uint32_t kIo = 0x00E00000, kIoSize = 0x1000, kNowhere = 0x00F00000, kVectors = kBase + 0x1000;
    constexpr std::uint32_t kFrames = kIoSize / 8;
    struct RecordingBus final : CoreBus {
        std::vector<std::uint8_t> bytes = std::vector<std::uint8_t>(kIoSize, 0);
        std::vector<std::pair<std::uint32_t, unsigned>> writes; // address and size, in order
        std::optional<std::uint32_t> break_at_handler_from; // a write there sets the breakpoint
        ColdFireCore* core = nullptr;
        bool io_read(std::uint32_t, unsigned, std::uint32_t& value) override {
            value = 0;
            return true;
        }
        bool io_write(std::uint32_t address, unsigned size, std::uint32_t value) override {
            writes.emplace_back(address, size);
            for (unsigned i = 0; i < size; ++i)
                bytes.at(address - kIo + i) = static_cast<std::uint8_t>(value >> (8 * (size - 1 - i)));
            if (break_at_handler_from && address == *break_at_handler_from) {
                break_at_handler_from.reset();
                core->set_breakpoints({{kNowhere, 0}});
            }
            return true;
        }
        void array_write(std::uint32_t, unsigned, std::uint32_t) override {}
        bool halt_allowed() override { return true; }
    };
    struct Case {
        std::uint64_t blocks;
        std::optional<std::uint32_t> break_at_handler_from;
        HaltCause cause;
        std::uint32_t frames;  // stacked
    };
    const Case cases[] = {
        {1, std::nullopt, HaltCause::running, 1},            // each pass one exception, no block
        {5, std::nullopt, HaltCause::running, 5},
        {std::uint64_t{1} << 20, std::nullopt, HaltCause::fault, kFrames}, // the next frame would leave them
        {std::uint64_t{1} << 20, kIo + kIoSize - 8 * 10, HaltCause::breakpoint, 10},
    };
    for (CpuModel model : {CpuModel::isa_c, CpuModel::v2_isa_a_plus, CpuModel::v4_isa_b}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::to_string(static_cast<int>(model)) + " blocks " + std::to_string(c.blocks));
            RecordingBus bus;
            std::vector<std::uint8_t> ram(kSize, 0);
            ColdFireCore core(model, bus);
            bus.core = &core;
            bus.break_at_handler_from = c.break_at_handler_from;
            core.map_ram(kBase, ram);
            core.map_io(kIo, kIoSize);
            for (std::uint32_t v = 0; v < 256; ++v)
                for (int i = 0; i < 4; ++i)
                    ram[kVectors - kBase + 4 * v + i] = static_cast<std::uint8_t>(kNowhere >> (24 - 8 * i));
            core.set_vbr(kVectors);
            core.set_sr(0x2700);
            core.set_a(7, kIo + kIoSize);
            core.set_pc(kNowhere);
            EXPECT_EQ(core.run_free(c.blocks), c.cause);
            EXPECT_EQ(core.a(7), kIo + kIoSize - 8 * c.frames);
            for (std::uint32_t n = 0; n < c.frames; ++n) {
                const std::size_t at = kIoSize - 8 * (n + 1);
                const auto word = [&](std::size_t i) {
                    return std::uint32_t{bus.bytes[i]} << 24 | bus.bytes[i + 1] << 16 | bus.bytes[i + 2] << 8 | bus.bytes[i + 3];
                };
                ASSERT_EQ(word(at), (0x4u << 28) | (2u << 18) | 0x2700u) << "frame " << n << ": format 4, access error";
                ASSERT_EQ(word(at + 4), kNowhere) << "frame " << n;
            }
            // Each frame as two long words, the format word first, as the bus would carry them.
            ASSERT_EQ(bus.writes.size(), 2u * c.frames);
            for (std::uint32_t n = 0; n < c.frames; ++n) {
                const std::uint32_t at = kIo + kIoSize - 8 * (n + 1);
                EXPECT_EQ(bus.writes[2 * n], std::pair(at, 4u)) << "frame " << n;
                EXPECT_EQ(bus.writes[2 * n + 1], std::pair(at + 4, 4u)) << "frame " << n;
            }
            if (c.frames < kFrames) {
                EXPECT_EQ(bus.bytes[kIoSize - 8 * (c.frames + 1)], 0) << "no frame below the last";
            }
            EXPECT_EQ(core.pc(), kNowhere);
            EXPECT_LE(core.engine_runs(), 3u) << "each pass ran the engine again";
        }
    }
}

// Reads of the core's memory see the regions mapped at the time: RAM and arrays alike, a read
// across two of them, nothing where nothing is mapped (also just past a region's end), and a
// region mapped again at the same base with other bytes.
TEST(ColdFireCoreDifferential, MemoryReadsSeeTheRegionsMappedNow) {
    constexpr std::uint32_t kArray = kBase + kSize, kArraySize = 0x1000;
    QuietBus bus;
    std::vector<std::uint8_t> ram(kSize), array(kArraySize), other(kArraySize, 0x5A);
    for (std::size_t i = 0; i < ram.size(); ++i)
        ram[i] = static_cast<std::uint8_t>(i * 7);
    for (std::size_t i = 0; i < array.size(); ++i)
        array[i] = static_cast<std::uint8_t>(0xFF - i);
    ColdFireCore core(CpuModel::isa_c, bus);
    core.map_ram(kBase, ram);
    core.map_array(kArray, array);
    const auto expected = [&](std::uint32_t address, std::size_t size) {
        std::vector<std::uint8_t> out;
        for (std::uint32_t a = address; a < address + size; ++a)
            out.push_back(a < kArray ? ram[a - kBase] : array[a - kArray]);
        return out;
    };
    struct Case {
        std::uint32_t address;
        std::size_t size;
        bool mapped;
    } cases[] = {
        {kBase, 4, true},                      // RAM's first bytes
        {kArray - 4, 4, true},                 // RAM's last bytes
        {kArray + 0x10, 8, true},              // the array
        {kArray - 2, 4, true},                 // across the two
        {kArray + kArraySize - 2, 2, true},    // the array's last bytes
        {kArray + kArraySize - 2, 4, false},   // past its end
        {kBase - 4, 8, false},                 // before RAM
        {0x00F00000, 4, false},                // nothing there
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.address) + " size " + std::to_string(c.size));
        std::vector<std::uint8_t> out(c.size, 0xEE);
        ASSERT_EQ(core.read_memory(c.address, out), c.mapped);
        if (c.mapped)
            EXPECT_EQ(out, expected(c.address, c.size));
    }
    std::vector<std::uint8_t> out(4);
    core.unmap(kArray, kArraySize);
    EXPECT_FALSE(core.read_memory(kArray, out)) << "unmapped";
    EXPECT_TRUE(core.read_memory(kArray - 4, out)) << "RAM stays";
    core.map_ram(kArray, other);
    ASSERT_TRUE(core.read_memory(kArray, out));
    EXPECT_EQ(out, std::vector<std::uint8_t>(4, 0x5A)) << "the bytes mapped there now";
}

// The issue's own cases, on every core: MOVEQ #0,D0; TST.L D0; SEQ D1 stepped and run; a
// written SR reaches the core's flags.
TEST(ColdFireCoreDifferential, ConditionCodesAtEveryStopAndEveryWrite) {
    const std::vector<std::uint8_t> code = {0x70, 0x00, 0x4A, 0x80, 0x57, 0xC1, 0x4A, 0xC8};
    for (CpuModel model : {CpuModel::isa_c, CpuModel::v2_isa_a_plus, CpuModel::v4_isa_b}) {
        SCOPED_TRACE(static_cast<int>(model));
        Board stepped(model, code);
        for (int i = 0; i < 3; ++i)
            ASSERT_EQ(stepped.core.step(), StopReason::budget);
        EXPECT_EQ(stepped.core.d(1) & 0xFF, 0xFFu);
        EXPECT_EQ(stepped.core.sr(), 0x2704);

        Board run(model, code);
        run.core.set_breakpoints({{kBase + 4, 0}}); // on the SEQ
        ASSERT_EQ(run.core.run(100), StopReason::breakpoint);
        EXPECT_EQ(run.core.pc(), kBase + 4);
        EXPECT_EQ(run.core.sr(), 0x2704) << "the SR read at a breakpoint";
        ASSERT_EQ(run.core.step(), StopReason::budget);
        EXPECT_EQ(run.core.d(1) & 0xFF, 0xFFu);

        for (std::uint16_t sr : {0x2700, 0x2704, 0x271F, 0x2000}) {
            Board written(model, code);
            written.core.set_pc(kBase + 4);
            written.core.set_sr(sr);
            EXPECT_EQ(written.core.sr(), sr);
            ASSERT_EQ(written.core.run(10), StopReason::halted);
            EXPECT_EQ(written.core.d(1) & 0xFF, (sr & 4) ? 0xFFu : 0u) << std::hex << sr;
        }
    }
}

// Breakpoints and steps change where the engine ends its blocks; code translated around an
// address that stops being one runs on past it. The first word of a memory (nothing mapped
// below it) is where the engine once kept stopping for good.
TEST(ColdFireCoreDifferential, ABreakpointRemovedNoLongerStops) {
    // MOVEQ #3,D0; loop: SUBQ.L #1,D0; BNE.B loop; HALT
    const std::vector<std::uint8_t> code = {0x70, 0x03, 0x53, 0x80, 0x66, 0xFC, 0x4A, 0xC8};
    for (std::uint32_t at : {kBase, kBase + 2, kBase + 6}) {
        SCOPED_TRACE(at);
        Board b(CpuModel::isa_c, code);
        b.core.set_breakpoints({{at, 0}});
        ASSERT_EQ(b.core.run(1000), StopReason::breakpoint);
        EXPECT_EQ(b.core.pc(), at);
        b.core.set_breakpoints({});
        ASSERT_EQ(b.core.run(1000), StopReason::halted);
        EXPECT_EQ(b.core.d(0), 0u);
        // From the top again: no stop at the old breakpoint, by steps or freely.
        b.core.set_pc(kBase);
        ASSERT_EQ(b.core.step(), StopReason::budget);
        ASSERT_EQ(b.core.run(1000), StopReason::halted);
    }
}

// Code the debugger rewrites in many separate places after it ran runs as rewritten.
TEST(ColdFireCoreDifferential, CodeRewrittenInManyPlacesRunsAsRewritten) {
    std::vector<std::uint8_t> code;
    for (int i = 0; i < 40; ++i)
        code.insert(code.end(), {0x52, 0x80}); // ADDQ.L #1,D0
    code.insert(code.end(), {0x4A, 0xC8});     // HALT
    Board b(CpuModel::v4_isa_b, code);
    ASSERT_EQ(b.core.run(1000), StopReason::halted);
    ASSERT_EQ(b.core.d(0), 40u);
    const std::uint8_t subq[2] = {0x53, 0x80}; // SUBQ.L #1,D0
    for (std::uint32_t i = 1; i < 40; i += 2)
        ASSERT_TRUE(b.core.write_memory(kBase + 2 * i, subq));
    b.core.set_pc(kBase);
    b.core.set_d(0, 0);
    ASSERT_EQ(b.core.run(1000), StopReason::halted);
    EXPECT_EQ(b.core.d(0), 0u);
    EXPECT_EQ(b.core.instructions(), 82u);
}

// A branch whose displacement lies in the next 4 KB page, reached from a block in its own
// page: the displacement the debugger then rewrites is the one taken, in free and counted
// runs alike (the engine ends a block after an instruction that runs into a new page).
TEST(ColdFireCoreDifferential, ABranchRewrittenWhereItRunsIntoTheNextPageBranchesAsRewritten) {
    constexpr std::uint32_t kLast = 0xFFE; // the first page's last word
    std::vector<std::uint8_t> code = {0x60, 0x00, 0x0F, 0xFC, // BRA.W kBase + kLast
                                      0x70, 0x01, 0x4A, 0xC8, // MOVEQ #1,D0; HALT
                                      0x70, 0x05, 0x4A, 0xC8}; // MOVEQ #5,D0; HALT
    code.resize(kLast + 4);
    const std::vector<std::uint8_t> back = {0x60, 0x00, 0xF0, 0x04}; // BRA.W kBase + 4
    std::copy(back.begin(), back.end(), code.begin() + kLast);
    for (const bool free : {true, false}) {
        for (CpuModel model : {CpuModel::isa_c, CpuModel::v2_isa_a_plus, CpuModel::v4_isa_b}) {
            SCOPED_TRACE(std::string(free ? "free " : "counted ") + std::to_string(static_cast<int>(model)));
            Board b(model, code);
            const auto run_to_halt = [&] {
                return free ? b.core.run_free(100) == HaltCause::halt_instruction
                            : b.core.run(100) == StopReason::halted;
            };
            ASSERT_TRUE(run_to_halt());
            ASSERT_EQ(b.core.d(0), 1u);
            const std::uint8_t to_five[2] = {0xF0, 0x08}; // the displacement to kBase + 8
            ASSERT_TRUE(b.core.write_memory(kBase + kLast + 2, to_five));
            b.core.set_pc(kBase);
            ASSERT_TRUE(run_to_halt());
            EXPECT_EQ(b.core.d(0), 5u);
        }
    }
}

// A masked breakpoint stops on every instruction address of its range.
TEST(ColdFireCoreDifferential, AMaskedBreakpointStopsInItsRange) {
    const std::vector<std::uint8_t> code = {0x70, 0x03, 0x53, 0x80, 0x66, 0xFC, 0x4A, 0xC8};
    Board b(CpuModel::v2_isa_a_plus, code);
    b.core.set_breakpoints({{kBase + 2, 0x3}}); // 0x10000 .. 0x10003
    std::vector<std::uint32_t> stops;
    for (StopReason why = b.core.run(1000); why == StopReason::breakpoint; why = b.core.run(1000)) {
        stops.push_back(b.core.pc());
        ASSERT_EQ(b.core.step(), StopReason::budget);
    }
    EXPECT_EQ(stops, (std::vector<std::uint32_t>{kBase, kBase + 2, kBase + 2, kBase + 2})); // SUBQ three times
    EXPECT_EQ(b.core.d(0), 0u);
}

} // namespace
} // namespace varnok::sim::coldfire
