// The service commands that talk to the cable and the debug module directly: raw command
// bytes, cable memory words, the resume with background mode disabled, and the profiler.
#include "session_fixture.h"

namespace varnok::hcs08::testing {
namespace {

using Lines = std::vector<std::string>;
using Sent = std::vector<std::pair<std::uint8_t, std::uint32_t>>;

// Each test types a service command and checks both the printed line and what reached the
// simulated target: cable bytes paired with their timeouts, resumes, registers or profile counts.
// Cable replies, key presses and link failures are arranged before the command is typed, because
// run() returns only when the command has finished. The profiler tests cover its three ends: the
// target stops by itself, a key is pressed, or the link is lost.
class CableOptions : public Hcs08Fixture {};

TEST_F(CableOptions, Send8SendsPlainBytesThenTheLastWithItsTimeout) {
    EXPECT_EQ(run("_SEND8 E0 10 00"), (Lines{"SENDING $E0 $10 $00 Success."}));
    // A timeout of 0 marks a plain byte; only the last one carries 3000, since the cable's answer
    // is awaited after it.
    EXPECT_EQ(target.cable_bytes, (Sent{{0xE0, 0}, {0x10, 0}, {0x00, 3000}}));
    EXPECT_TRUE(cmds.follow_pc);

    target.cable_bytes.clear();
    target.cable_ok = false;
    EXPECT_EQ(run("_SEND8 7"), (Lines{"SENDING $07 Failure."}));
    // A single byte is also the last one, so it gets the timeout.
    EXPECT_EQ(target.cable_bytes, (Sent{{0x07, 3000}}));
}

TEST_F(CableOptions, Send8RefusesMissingOrBadBytesAndSendsNothing) {
    // The second and third lines start with a good byte, and 100 is hex 0x100, too large for a
    // byte. The whole line must be checked before the first byte goes out.
    for (const char* line : {"_SEND8", "_SEND8 E0 XYZ", "_SEND8 10 100"}) {
        EXPECT_EQ(run(line), (Lines{"Unrecognizable or improper parameter value."})) << line;
    }
    EXPECT_TRUE(target.cable_bytes.empty());
}

TEST_F(CableOptions, ReadCableWordsShowsEightWordsFromTheAddress) {
    target.cable_replies = {0x1234, 0x5678, 0x9ABC, 0xDEF0, 0x0001, 0x0203, 0x0405, 0x0607};
    EXPECT_EQ(run("_12R C058"),
              (Lines{"C058 12 34 56 78 9A BC DE F0 00 01 02 03 04 05 06 07 "}));
    // Eight words at four bytes each. The assertion also keeps the iterator ranges in the loop
    // inside the vector.
    ASSERT_EQ(target.cable_bytes.size(), 32u);
    for (int i = 0; i < 8; ++i) {
        // Word addresses advance by two: for i = 4 the address is 0xC060, sent as 04 C0 60 and
        // then 02 with a timeout of 1250.
        const auto a = static_cast<std::uint16_t>(0xC058 + 2 * i);
        EXPECT_EQ(Sent(target.cable_bytes.begin() + 4 * i, target.cable_bytes.begin() + 4 * i + 4),
                  (Sent{{4, 0}, {static_cast<std::uint8_t>(a >> 8), 0}, {static_cast<std::uint8_t>(a), 0}, {2, 1250}}))
            << i;
    }
    target.cable_bytes.clear();
    EXPECT_EQ(run("_12R"), (Lines{"Unrecognizable or improper parameter value."}));
    EXPECT_TRUE(target.cable_bytes.empty());
}

TEST_F(CableOptions, GoBdcOffResumesClearsEnbdmAndReconnectsAfterAKey) {
    // 0100 BRA 0100: runs until the reconnect.
    target.load(0x100, {0x20, 0xFE});
    const auto goes = target.goes;
    // Scheduled beforehand, because the command blocks until a key arrives.
    keys.press_at_poll(5, ' ');
    EXPECT_EQ(run("_GOBDCOFF"), (Lines{"Executing Resume ... Done.", "Setting BDCSCR = $08 (Clearing bit 7) ... Done.",
                                       "Waiting for keypress to reset part..."}));
    EXPECT_EQ(target.goes, goes + 1);
    EXPECT_TRUE(target.bdmact) << "the connect brought the target back into background";
    EXPECT_TRUE(target.enbdm);
    // The key that ended the wait was consumed, so it cannot be taken for input by a later
    // command.
    EXPECT_FALSE(state.key_waiting);
}

// 0100 LDA #0; 0102 DECA; 0103 BNE 0102; 0105 BGND: 256 rounds of the loop, then a stop.
const std::vector<std::uint8_t> kCountdown = {0xA6, 0x00, 0x4A, 0x26, 0xFD, 0x82};

TEST_F(CableOptions, ProfileCountsPcSamplesUntilTheTargetStops) {
    target.load(0x100, kCountdown);
    // One instruction per poll keeps the sample count close to the instruction count: 1 + 2 * 256
    // + 1 = 514. The last multiple of 125 reached is 500, the number expected on the line below.
    target.instructions_per_poll = 1;
    // Set to false so that the check after the run proves PROFILE set it.
    cmds.target_stopped = false;
    const Lines out = run("PROFILE");
    ASSERT_EQ(out.size(), 2u) << ::testing::PrintToString(out);
    EXPECT_EQ(out[0], "Clearing profile info ... Done.");
    // The count is redrawn in place every 125 samples, over the seven blanks first written;
    // the last one drawn stays.
    EXPECT_EQ(out[1], "Profiling... (data_points =    500)Done.");

    std::uint64_t total = 0;
    for (std::uint32_t a = 0; a < 0x10000; ++a) {
        const std::uint32_t n = cmds.profile_counts()[a];
        total += n;
        if (n) {
            // 0x106 is allowed because the program counter stands one past the BGND at 0x105 once
            // the target has stopped.
            EXPECT_TRUE(a >= 0x100 && a <= 0x106) << std::hex << a;
        }
    }
    // The two loop instructions make up 512 of the roughly 514 executed, so 400 leaves a margin
    // for sampling.
    EXPECT_GT(cmds.profile_counts()[0x102] + cmds.profile_counts()[0x103], 400u) << "the loop is where the time goes";
    EXPECT_GE(total, 500u);
    EXPECT_TRUE(cmds.target_stopped);
    EXPECT_FALSE(state.target_running);
    EXPECT_EQ(target.peek(0x1816), 0) << "the debug module is switched off again";
    EXPECT_EQ(target.cpu.pc, 0x106);
    EXPECT_EQ(loop.status_timer_users(), 0);
}

TEST_F(CableOptions, ProfileEndsOnAKeyAndStopsTheTarget) {
    target.load(0x100, {0x20, 0xFE});  // BRA *: never stops by itself
    keys.press_at_poll(300, ' ');
    const Lines out = run("PROFILE");
    ASSERT_EQ(out.size(), 2u) << ::testing::PrintToString(out);
    // The number drawn before it depends on when the key lands, so only the end of the line is
    // compared.
    EXPECT_EQ(out[1].substr(out[1].size() - 5), "Done.");
    EXPECT_TRUE(target.bdmact);
    // The loop is one instruction branching to itself, so the count at 0x100 must equal the sum
    // over all addresses; a sample anywhere else would make them differ.
    EXPECT_EQ(cmds.profile_counts()[0x100], [&] {
        std::uint32_t total = 0;
        for (auto n : cmds.profile_counts()) total += n;
        return total;
    }());
    EXPECT_FALSE(state.key_waiting);
    EXPECT_EQ(target.peek(0x1816), 0);
}

TEST_F(CableOptions, ProfileThatLosesTheLinkPutsTheSessionBack) {
    target.load(0x100, {0x20, 0xFE});
    // The link drops while PROFILE is at work. It must still clear the running flag and release
    // the status timer.
    target.fail_after(40);
    run("PROFILE");
    EXPECT_FALSE(state.target_running);
    EXPECT_EQ(loop.status_timer_users(), 0);
}

}  // namespace
}  // namespace varnok::hcs08::testing
