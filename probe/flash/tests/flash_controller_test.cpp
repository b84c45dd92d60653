#include "probe/flash/flash_controller.h"

#include <chrono>
#include <map>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/text.h"
#include "platform/clock.h"

namespace varnok::flash {
namespace {

TEST(FlashClockDivider, FollowsTheClockAndRefusesWhatItCannotServe) {
    struct Row {
        std::int32_t hz;
        std::optional<std::uint8_t> divider;
    };
    const Row rows[] = {
        {4000000, 0x15},  {8000000, 0x2C},  {11000000, 61},  {11200000, 0x47}, {20000000, 0x4E},
        // The edges: the lowest clock, the last one without the prescaler, the highest one.
        {kLowestBusHz, 0x00}, {64 * 175000 - 1, 62}, {kHighestBusHz, 0x7F},
        // Just outside, nothing measured, and nonsense.
        {kLowestBusHz - 1, std::nullopt}, {kHighestBusHz + 1, std::nullopt}, {100000, std::nullopt},
        {0, std::nullopt}, {-8000000, std::nullopt}, {0x7FFFFFFF, std::nullopt},
    };
    for (const Row& r : rows) EXPECT_EQ(compute_fcdiv(r.hz), r.divider) << r.hz;
    EXPECT_EQ(fcdiv_refusal(100000),
              "The bus clock (100000 Hz) is outside the range the flash clock can be set for (175000 to 89774999 Hz).");
}

// Records every access; a status register that reports completion after `busy_reads` reads.
class RecordingMemory final : public TargetMemory {
public:
    std::vector<std::string> log;
    std::map<std::uint32_t, std::uint8_t> values;
    int busy_reads = 0;
    int stale = 0;
    std::uint8_t read_byte(std::uint32_t a) override {
        log.push_back("R " + text::hex(a, 8));
        if ((a & 0xFF) == 0x25 || (a & 0xFF) == 0x2D) {
            if (busy_reads > 0) {
                --busy_reads;
                return 0x00;
            }
            return 0xC0;
        }
        return values[a];
    }
    void write_byte(std::uint32_t a, std::uint8_t v) override {
        log.push_back("W " + text::hex(a, 8) + "=" + text::hex(v, 2));
    }
    void flash_command_started() override { ++stale; }
};

struct Clocked {
    VirtualClock clock;
    HiresTimer timer{clock};
};

TEST(FlashController, NoClockSetUpForAClockWithoutADivider) {
    Clocked c;
    RecordingMemory m;
    FlashControllerRoutines hcs08(m, c.timer);
    for (const std::int32_t hz : {0, 100000, kHighestBusHz + 1}) EXPECT_FALSE(hcs08.init_flash_clock(hz)) << hz;
    EXPECT_TRUE(m.log.empty());
}

TEST(FlashController, CommandSequenceOnEachBlock) {
    Clocked c;
    RecordingMemory m;
    FlashControllerRoutines hcs08(m, c.timer);
    ASSERT_TRUE(hcs08.init_flash_clock(8000000));
    EXPECT_EQ(m.log, (std::vector<std::string>{"R 00001825", "W 00001825=F0", "R 00001825", "W 00001820=2C",
                                               "R 00001820"}));
    m.log.clear();
    m.busy_reads = 3;
    EXPECT_TRUE(hcs08.run_flash_command(false, 0xFFBF, 0xFE, 500, flash_command::byte_program));
    EXPECT_EQ(m.stale, 1);
    EXPECT_EQ(std::vector<std::string>(m.log.begin(), m.log.begin() + 5),
              (std::vector<std::string>{"W 00001824=FF", "W 00001825=30", "W 0000FFBF=FE", "W 00001826=20",
                                        "W 00001825=80"}));
    EXPECT_EQ(m.log.size(), 5u + 4u);

    // The second block: blank check EEPROM first, mass erase flash first.
    hcs08.second_block = true;
    m.log.clear();
    hcs08.flash_blank_check();
    hcs08.flash_mass_erase();
    std::vector<std::string> latches;
    for (const auto& l : m.log)
        if (l == "W 00001000=FF" || l == "W 0000FFFE=FF") latches.push_back(l);
    EXPECT_EQ(latches, (std::vector<std::string>{"W 00001000=FF", "W 0000FFFE=FF", "W 0000FFFE=FF", "W 00001000=FF"}));

    // The ColdFire V1 registers, same sequence.
    FlashControllerRoutines coldfire(m, c.timer, FlashControllerMap::coldfire_v1());
    m.log.clear();
    coldfire.run_flash_command(true, 0x1000, 0xFF, 1000, flash_command::mass_erase);
    EXPECT_EQ(m.log.front(), "W 00FF982C=FF");
    EXPECT_EQ(m.log[3], "W 00FF982E=41");
}

TEST(FlashController, ACommandThatNeverCompletesEndsAtItsTimeOut) {
    // Each status read takes 100 us here; time-out 0 counts as 1 ms.
    struct SlowMemory final : TargetMemory {
        VirtualClock& clock;
        int reads = 0;
        explicit SlowMemory(VirtualClock& c) : clock(c) {}
        std::uint8_t read_byte(std::uint32_t) override {
            ++reads;
            clock.advance(std::chrono::microseconds(100));
            return 0;
        }
        void write_byte(std::uint32_t, std::uint8_t) override {}
    };
    Clocked c;
    SlowMemory slow(c.clock);
    FlashControllerRoutines g(slow, c.timer);
    const auto start = c.clock.now();
    EXPECT_FALSE(g.run_flash_command(false, 0xFFFE, 0xFF, 0, flash_command::mass_erase));
    const auto waited = c.clock.now() - start;
    EXPECT_GE(waited, std::chrono::milliseconds(1));
    EXPECT_LT(waited, std::chrono::milliseconds(2));
    slow.reads = 0;
    EXPECT_FALSE(g.run_flash_command(false, 0xFFFE, 0xFF, 500, flash_command::blank_check));
    EXPECT_NEAR(slow.reads, 5000, 2);
}

} // namespace
} // namespace varnok::flash
