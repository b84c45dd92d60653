// The commands beyond the program-and-verify path on the simulated ColdFire parts: serial
// numbers on the V1 part and on the V2 and V4 boards, and the clock trim of the V1 part
// (whose untrimmed clock runs 6% fast): the factory trim is applied on connect and kept by a
// module erase, while the trim command itself is never offered.
#include <algorithm>
#include <fstream>
#include <optional>
#include <utility>

#include <gtest/gtest.h>

#include "engine_rig.h"
#include "platform/text.h"

namespace varnok::programmer::coldfire::testing {
namespace {

std::string read_text(const fs::path& p) {
    std::ifstream in(p);
    std::string s;
    std::getline(in, s, '\0');
    return s;
}

// ---- serial numbers ----------------------------------------------------------------------------

struct SerialCase {
    const char* profile;
    const char* file;
    const char* base;
    std::uint32_t address;
};

class SerialNumbers : public ::testing::TestWithParam<SerialCase> {};

TEST_P(SerialNumbers, EachProgrammedNumberAdvancesTheFileAndAFailureKeepsIt) {
    const SerialCase& c = GetParam();
    TempDir dir;
    const fs::path file = dir.path() / "BOARD.SER";
    const std::string address = text::hex(c.address, 8);
    // Four digits "0098": limit, value, restart per byte.
    std::ofstream(file) << "04" << address << "393030" << "393030" << "393930" << "393830";
    EngineRig rig({.profile = c.profile});
    ASSERT_TRUE(rig.opened);
    ASSERT_EQ(rig.run(choose(c.file, c.base)), 0) << rig.all_text();
    ASSERT_EQ(rig.run("EM"), 0) << rig.all_text();
    ASSERT_EQ(rig.run("CS " + file.string()), 0) << rig.all_text();
    EXPECT_EQ(rig.view.config[ConfigField::next_serial], "Next Serial = 0098");

    ASSERT_EQ(rig.run("PS"), 0) << rig.all_text();
    EXPECT_TRUE(rig.has_line("Programming serial number 0098 at address $" + address + " Success.")) << rig.all_text();
    for (std::uint32_t i = 0; i < 4; ++i) EXPECT_EQ(rig.peek(c.address + i), "0098"[i]) << i;
    EXPECT_EQ(read_text(file), "04" + address + "393030393030393930393930");
    EXPECT_EQ(rig.view.config[ConfigField::next_serial], "Next Serial = 0099");
    // The bytes around the number stay erased.
    EXPECT_EQ(rig.peek(c.address - 1), 0xFF);
    EXPECT_EQ(rig.peek(c.address + 4), 0xFF);

    // The next part: the last digit rolls over and carries.
    ASSERT_EQ(rig.run("EM"), 0) << rig.all_text();
    ASSERT_EQ(rig.run("PS"), 0) << rig.all_text();
    for (std::uint32_t i = 0; i < 4; ++i) EXPECT_EQ(rig.peek(c.address + i), "0099"[i]) << i;
    EXPECT_EQ(read_text(file), "04" + address + "393030393130393030393030");

    // "0100" over "0099" cannot be programmed: the failure is reported, the number and the
    // file stay as they were, and the next command works.
    const std::size_t from = rig.line_count();
    EXPECT_NE(rig.run("PS"), 0) << rig.all_text();
    EXPECT_TRUE(rig.text_since(from).find(" Failed.") != std::string::npos) << rig.all_text();
    EXPECT_EQ(read_text(file), "04" + address + "393030393130393030393030");
    EXPECT_EQ(rig.view.config[ConfigField::next_serial], "Next Serial = 0100");
    ASSERT_EQ(rig.run("EM"), 0) << rig.all_text();
    ASSERT_EQ(rig.run("PS"), 0) << rig.all_text();
    for (std::uint32_t i = 0; i < 4; ++i) EXPECT_EQ(rig.peek(c.address + i), "0100"[i]) << i;
    EXPECT_EQ(read_text(file), "04" + address + "393030393130393030393130");
}

INSTANTIATE_TEST_SUITE_P(Parts, SerialNumbers,
                         ::testing::Values(SerialCase{"cfv1", "CFV1.CFP", "", 0x1F002},
                                           SerialCase{"cfv2", "CFV2.CFP", "0", 0x3F001},
                                           SerialCase{"cfv4", "CFV4.CFP", "", 0xFFE3F000}),
                         [](const auto& info) { return std::string(info.param.profile); });

TEST(SerialNumbersV1, BadFilesAndANumberThatCannotAdvanceAreReported) {
    TempDir dir;
    EngineRig rig;
    ASSERT_EQ(rig.run(choose("CFV1.CFP")), 0) << rig.all_text();
    ASSERT_EQ(rig.run("EM"), 0) << rig.all_text();
    EXPECT_EQ(rig.run("CS " + (dir.path() / "NONE.SER").string()), exit_code::file_missing);
    EXPECT_TRUE(rig.has_line(".SER file " + (dir.path() / "NONE.SER").string() + " not found."));
    std::ofstream(dir.path() / "BAD.SER") << "020001F000393030XX3930";
    EXPECT_EQ(rig.run("CS " + (dir.path() / "BAD.SER").string()), exit_code::serial_parse_or_range);
    EXPECT_TRUE(rig.has_line("Error reading Serial File "));
    // PS without a readable file programs nothing.
    EXPECT_EQ(rig.run("PS"), 0) << rig.all_text();
    EXPECT_EQ(rig.peek(0x1F000), 0xFF);
    // Programmed, then it cannot advance: reported and the file untouched.
    std::ofstream(dir.path() / "LAST.SER") << "010001F010393930";
    ASSERT_EQ(rig.run("CS " + (dir.path() / "LAST.SER").string()), 0) << rig.all_text();
    EXPECT_EQ(rig.run("PS"), exit_code::serial_advance);
    EXPECT_TRUE(rig.has_line("Error - Can NOT update Serial Number."));
    EXPECT_EQ(rig.peek(0x1F010), '9');
    EXPECT_EQ(read_text(dir.path() / "LAST.SER"), "010001F010393930");
    // A number outside the module is refused and nothing is written.
    std::ofstream(dir.path() / "OUT.SER") << "0100030000393030";
    ASSERT_EQ(rig.run("CS " + (dir.path() / "OUT.SER").string()), 0) << rig.all_text();
    EXPECT_NE(rig.run("PS"), 0) << rig.all_text();
    EXPECT_EQ(read_text(dir.path() / "OUT.SER"), "0100030000393030");
}

// ---- the V1 part's clock trim --------------------------------------------------------------------

struct TrimCase {
    const char* name;
    bool factory_trim;  // a factory trim stored at $3FE-$3FF
    double bus_after_connect;
};

class Cfv1ClockTrim : public ::testing::TestWithParam<TrimCase> {};

TEST_P(Cfv1ClockTrim, TheStoredTrimIsAppliedKeptByTheEraseAndProgrammingWorksOnEitherClock) {
    const TrimCase& c = GetParam();
    EngineRig rig;
    ASSERT_TRUE(rig.opened);
    const std::uint8_t trim = *rig.peek(0x3FF);
    const std::uint8_t fine = *rig.peek(0x3FE);
    ASSERT_NE(trim, 0xFF);
    if (!c.factory_trim) {
        const std::uint8_t blank[2] = {0xFF, 0xFF};
        rig.part().flash().load(0x3FE, blank);
    }
    EXPECT_NEAR(rig.part().bus_hz() / 4e6, 1.06, 0.005);
    ASSERT_EQ(rig.run(choose("CFV1.CFP")), 0) << rig.all_text();
    // The algorithm's set-up runs the bus at six times the connected clock (the DCO's high
    // range, its output undivided), and the flash clock divider follows the measured clock.
    EXPECT_NEAR(rig.part().bus_hz() / 24e6, c.bus_after_connect, 0.005);
    EXPECT_NEAR(rig.part().bus_hz() / 8 / ((rig.part().flash().peek_register(0) & 0x3F) + 1), 175e3, 25e3);

    // The trim command is never offered.
    EXPECT_FALSE(rig.engine->slots().active(command::PT));
    EXPECT_FALSE(rig.engine->slots().listed(command::PT));
    EXPECT_EQ(rig.run("PT"), exit_code::inactive_command);
    EXPECT_TRUE(rig.has_line("Selected command is not active for this module.")) << rig.all_text();

    // The module erase keeps the trim bytes (or leaves them erased when there were none);
    // the flash clock follows the measured bus clock either way.
    ASSERT_EQ(rig.run("EM"), 0) << rig.all_text();
    EXPECT_EQ(rig.peek(0x3FF), c.factory_trim ? trim : 0xFF);
    EXPECT_EQ(rig.peek(0x3FE), c.factory_trim ? fine : 0xFF);
    TempDir dir;
    ASSERT_EQ(rig.run("SS " + small_v1_demo(dir.path()).string()), 0);
    ASSERT_EQ(rig.run("PM"), 0) << rig.all_text();
    ASSERT_EQ(rig.run("VM"), 0) << rig.all_text();

    // After a reset the next connect trims the clock again from the kept bytes.
    ASSERT_EQ(rig.run("RE"), 0) << rig.all_text();
    ASSERT_EQ(rig.run(choose("CFV1.CFP")), 0) << rig.all_text();
    EXPECT_NEAR(rig.part().bus_hz() / 24e6, c.bus_after_connect, 0.005);
    EXPECT_FALSE(rig.engine->slots().active(command::PT));
    EXPECT_EQ(rig.run("VM"), 0) << rig.all_text();
}

// The trim bytes an erase cut short by a lost link kept beside the settings go back on the
// next module erase of a part whose trim reads erased; once back, the file goes.
TEST(Cfv1PreservedTrim, TrimKeptByAnEraseThatDidNotFinishIsPutBack) {
    TempDir dir;
    EngineRig rig;
    ASSERT_TRUE(rig.opened);
    rig.state.set_program_directory(dir.path().string());
    const std::uint8_t blank[2] = {0xFF, 0xFF};
    rig.part().flash().load(0x3FE, blank);
    std::ofstream(dir.path() / "preserved.s19") << "S10503FEFE9863\n";
    ASSERT_EQ(rig.run(choose("CFV1.CFP")), 0) << rig.all_text();
    ASSERT_EQ(rig.run("EM"), 0) << rig.all_text();
    EXPECT_TRUE(rig.has_line("Preserved data kept by an erase that did not finish is put back")) << rig.all_text();
    EXPECT_TRUE(rig.has_line("Preserved $000003FE: FE 98")) << rig.all_text();
    EXPECT_EQ(rig.peek(0x3FE), 0xFE);
    EXPECT_EQ(rig.peek(0x3FF), 0x98);
    EXPECT_FALSE(std::filesystem::exists(dir.path() / "preserved.s19"));
}

// A blank check that fails leaves its line open; the module erase after it starts its
// preserve line on a line of its own.
TEST(Cfv1EraseLines, ThePreserveLineStandsAloneAfterAFailedBlankCheck) {
    EngineRig rig;
    ASSERT_TRUE(rig.opened);
    ASSERT_EQ(rig.run(choose("CFV1.CFP")), 0) << rig.all_text();
    ASSERT_EQ(rig.run("EM"), 0) << rig.all_text();
    TempDir dir;
    ASSERT_EQ(rig.run("SS " + small_v1_demo(dir.path()).string()), 0);
    ASSERT_EQ(rig.run("PM"), 0) << rig.all_text();
    EXPECT_NE(rig.run("BM"), 0) << rig.all_text();
    ASSERT_EQ(rig.run("EM"), 0) << rig.all_text();
    const auto& lines = rig.status.lines();
    const auto preserve = std::find(lines.begin(), lines.end(), "Preserving data before erase ... Done.");
    EXPECT_NE(preserve, lines.end()) << rig.all_text();
    const auto not_erased = std::find_if(lines.begin(), lines.end(), [](const std::string& l) {
        return l.starts_with("Module ") && l.find(" not erased at address $") != std::string::npos;
    });
    ASSERT_NE(not_erased, lines.end()) << rig.all_text();
    EXPECT_TRUE(not_erased->ends_with(".")) << *not_erased;
}

INSTANTIATE_TEST_SUITE_P(Parts, Cfv1ClockTrim,
                         ::testing::Values(TrimCase{"FactoryTrim", true, 1.0}, TrimCase{"Untrimmed", false, 1.06}),
                         [](const auto& info) { return std::string(info.param.name); });

// ---- the V2/V3/V4 part's speed ---------------------------------------------------------------

// A host whose clock jumps while the part runs: each look at the keyboard (the timed runs
// look at every poll) moves the clock on by the next step of `steps`.
class JumpingHostClock final : public Keyboard {
public:
    JumpingHostClock(VirtualClock& clock, std::vector<std::chrono::milliseconds> steps)
        : clock_(clock), steps_(std::move(steps)) {}
    std::optional<char> poll_key() override {
        if (!steps_.empty()) clock_.advance(steps_[polls_++ % steps_.size()]);
        return std::nullopt;
    }

private:
    VirtualClock& clock_;
    std::vector<std::chrono::milliseconds> steps_;
    std::size_t polls_ = 0;
};

struct HostClockCase {
    const char* name;
    bool fast_pace;
    std::vector<std::chrono::milliseconds> steps;  // empty: the clock moves only when slept
};

// At the fast pace the simulated part runs only while the host looks at it, so the host's
// clock would time how busy the host was, not the part. The speed is measured on the part's
// own time whatever the host's clock does meanwhile (still, or jumping by up to a quarter
// second), and comes out as on a board that keeps the host's time on an exact clock.
TEST(V234PartSpeed, IsTheSameWhateverTheHostClockDoesWhileThePartRuns) {
    using std::chrono::milliseconds;
    const HostClockCase cases[] = {
        {"a board at the host's time on an exact clock", false, {}},
        {"the fast pace, a host clock that moves only when slept", true, {}},
        {"the fast pace, a host clock that jumps", true, {milliseconds(0), milliseconds(40), milliseconds(1), milliseconds(250), milliseconds(3)}},
    };
    std::optional<std::pair<std::int32_t, std::int32_t>> first;
    for (const HostClockCase& c : cases) {
        SCOPED_TRACE(c.name);
        EngineRig rig({.profile = "cfv2", .fast_pace = c.fast_pace});
        ASSERT_TRUE(rig.opened);
        JumpingHostClock keys(rig.clock, c.steps);
        rig.state.set_keyboard(&keys);
        ASSERT_EQ(rig.run(choose("CFV2.CFP", "0")), 0) << rig.all_text();
        const cf::CfpReader& reader = rig.engine->reader();
        EXPECT_TRUE(reader.bus_frequency_measured);
        const std::pair values{reader.timing_loop_count, reader.flash_clock_divider};
        if (!first) first = values;
        EXPECT_EQ(values, *first);
    }
}

} // namespace
} // namespace varnok::programmer::coldfire::testing
