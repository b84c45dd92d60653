// The programming pipeline of the module access over a recording target: blocks in one RAM
// buffer run to their end one by one; with overlapped programming the next block goes into
// the other half of the buffer while the routine still works on the last, and nothing is
// read from the chip, started after a failure or left running when a flush returns.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/session_state.h"
#include "platform/clock.h"
#include "platform/event_pump.h"
#include "programmer/common/module_access.h"

namespace varnok::programmer {
namespace {

constexpr std::uint32_t kBuffer = 0x1000, kRoutine = 0x2000;

// Records every target access as a line; the routine started last is "running" until
// finished.
class RecordingTarget final : public ModuleTarget {
public:
    std::vector<std::string> log;
    bool running = false;
    unsigned failing_block = 0;  // the n-th block (from 1) reports a failure; 0: none
    unsigned blocks = 0;

    std::uint8_t target_read_byte(std::uint32_t a) override {
        note("read " + std::to_string(a));
        return 0xEE;
    }
    std::uint16_t target_read_word(std::uint32_t a) override { return target_read_byte(a); }
    std::uint32_t target_read_long(std::uint32_t a) override { return target_read_byte(a); }
    void target_write_byte(std::uint32_t a, std::uint8_t) override { note("byte " + std::to_string(a)); }
    void target_write_block(std::uint32_t a, std::span<const std::uint8_t> bytes) override {
        note("write " + std::to_string(a) + " " + std::to_string(bytes.size()));
    }
    std::size_t target_read_cells(std::uint32_t, std::span<std::uint16_t>) override { return 0; }
    void prepare_target_access(std::uint32_t) override {}
    void finish_target_access() override {}
    std::uint32_t read_address(std::uint32_t chip) const override { return chip; }
    std::uint32_t load_routine(std::uint32_t address, bool) override {
        note("load");
        return address;
    }
    bool run_program_routine(std::uint32_t pc, std::uint32_t chip, std::uint32_t count) override {
        note("run " + std::to_string(pc) + " " + std::to_string(chip) + " " + std::to_string(count));
        return ++blocks != failing_block;
    }
    bool start_program_routine(std::uint32_t pc, std::uint32_t buffer, std::uint32_t chip,
                               std::uint32_t count) override {
        EXPECT_FALSE(running) << "a routine started while another runs";
        note("start " + std::to_string(buffer) + " " + std::to_string(chip) + " " + std::to_string(count));
        EXPECT_EQ(pc, kRoutine);
        running = true;
        return true;
    }
    bool finish_program_routine() override {
        EXPECT_TRUE(running) << "finished with nothing running";
        running = false;
        log.push_back("finish");
        return ++blocks != failing_block;
    }
    std::string progress_text(std::uint32_t) const override { return ""; }

private:
    void note(const std::string& what) {
        // Reads of the chip and starts happen only with the routine at rest; buffer writes may
        // overlap it.
        if (what.rfind("write", 0) != 0 && what.rfind("byte", 0) != 0) {
            EXPECT_FALSE(running) << what;
        }
        log.push_back(running ? what + " (overlapped)" : what);
    }
};

struct Rig {
    VirtualClock clock;
    NullEventPump pump;
    SessionState state{clock, pump};
    RecordingTarget target;
    ModuleDescription module;
    algorithm::AlgorithmSettings settings;
    ModuleAccess access;

    explicit Rig(bool overlap, std::uint32_t buffer_size = 64)
        : access(target, module, settings, state, {.host_buffer_bytes = 8192, .overlap_programming = overlap}) {
        module.entries[table::ram_buffer] = kBuffer;
        module.entries[table::buffer_size] = buffer_size;
        module.entries[table::module_size] = 0x10000;
        module.entries[table::byte_program] = kRoutine;
        module.chosen = true;
        access.show_block_address = false;
        access.reset_buffer();
    }
    void program(std::uint32_t from, std::uint32_t count) {
        access.current_address = from;
        for (std::uint32_t i = 0; i < count && !access.error; ++i) access.program_byte(static_cast<std::uint8_t>(i));
    }
};

TEST(ModuleAccessOverlap, BlocksAlternateBetweenTheHalvesWhileTheLastOneProgrammes) {
    Rig rig(true);
    rig.program(0, 100);
    rig.access.flush_program_buffer();
    const std::vector<std::string> expected = {
        "write 4096 32", "load", "start 4096 0 32",
        "write 4128 32 (overlapped)", "finish", "load", "start 4128 32 32",
        "write 4096 32 (overlapped)", "finish", "load", "start 4096 64 32",
        "write 4128 4 (overlapped)", "finish", "load", "start 4128 96 4",
        "finish",
    };
    EXPECT_EQ(rig.target.log, expected);
    EXPECT_FALSE(rig.target.running);
    EXPECT_FALSE(rig.access.error);
    EXPECT_EQ(rig.access.blocks_programmed, 4u);
}

TEST(ModuleAccessOverlap, AFailedBlockStopsTheRunBeforeTheNextStarts) {
    Rig rig(true);
    rig.target.failing_block = 2;
    rig.program(0, 100);
    EXPECT_TRUE(rig.access.error);
    rig.access.flush_program_buffer();  // nothing more starts after the failure
    EXPECT_TRUE(rig.access.error);
    EXPECT_FALSE(rig.target.running);
    // Block 3 was written while block 2 ran but never started.
    const std::vector<std::string> expected = {
        "write 4096 32", "load", "start 4096 0 32",
        "write 4128 32 (overlapped)", "finish", "load", "start 4128 32 32",
        "write 4096 32 (overlapped)", "finish",
    };
    EXPECT_EQ(rig.target.log, expected);
    EXPECT_EQ(rig.access.blocks_programmed, 1u);
}

TEST(ModuleAccessOverlap, ChipReadsForPaddingWaitForTheRunningBlock) {
    Rig rig(true);
    rig.access.set_blocking_mask(3, 0, 0xFFFFFFFF);
    rig.program(0, 40);  // one full block running, eight bytes collected
    rig.program(42, 1);  // the gap 40-41 lies in the long at 40: read from the chip
    rig.access.flush_program_buffer();
    const std::vector<std::string> expected = {
        "write 4096 32", "load", "start 4096 0 32",
        "finish", "read 40", "read 41",
        "write 4128 11", "read 43", "byte 4139", "load", "start 4128 32 12",
        "finish",
    };
    EXPECT_EQ(rig.target.log, expected);
    EXPECT_FALSE(rig.access.error);
}

TEST(ModuleAccessOverlap, ALeftRunningBlockEndsWithTheNextBufferReset) {
    Rig rig(true);
    rig.program(0, 40);  // a block is left running, as after a run stopped by bad data
    EXPECT_TRUE(rig.target.running);
    EXPECT_TRUE(rig.access.finish_programming());
    EXPECT_FALSE(rig.target.running);
    rig.program(0, 40);
    rig.access.reset_buffer();
    EXPECT_FALSE(rig.target.running);
}

TEST(ModuleAccessOverlap, OffOrWithATinyBufferEachBlockRunsToItsEnd) {
    for (const auto& [overlap, size] : {std::pair{false, 64u}, std::pair{true, 16u}}) {
        Rig rig(overlap, size);
        rig.program(0, 40);
        rig.access.flush_program_buffer();
        const std::uint32_t half = size;
        std::vector<std::string> expected;
        for (std::uint32_t at = 0; at < 40; at += half) {
            const std::uint32_t n = std::min(half, 40 - at);
            expected.push_back("write 4096 " + std::to_string(n));
            expected.push_back("load");
            expected.push_back("run 8192 " + std::to_string(at) + " " + std::to_string(n));
        }
        EXPECT_EQ(rig.target.log, expected) << overlap << " " << size;
        EXPECT_EQ(rig.access.blocks_programmed, (40 + half - 1) / half);
    }
}

} // namespace
} // namespace varnok::programmer
