// The ColdFire programming engine end to end on the simulated V1 part and the V2 and V4
// boards, through the real layers and cables, with the shipped algorithm files: module
// choice, erase, blank check, programming, verify, checksum verify and upload of a gcc
// program in S1, S2 and S3 records (the upload compared by srec_cmp).
#include <gtest/gtest.h>

#include "engine_rig.h"

namespace varnok::programmer::coldfire::testing {
namespace {

using programmer::testing::file_bytes;
using programmer::testing::record_types;
using programmer::testing::srec_cmp_within;

TEST(Cfv1, ProgramsVerifiesAndUploadsTheGccProgram) {
    TempDir dir;
    const fs::path input = fixture("cfv1_demo.s19");
    const fs::path upload = dir.path() / "upload.s19";
    EngineRig rig;
    ASSERT_TRUE(rig.opened);
    ASSERT_EQ(rig.run(choose("CFV1.CFP")), 0) << rig.all_text();
    EXPECT_TRUE(rig.has_line("Initialized.")) << rig.all_text();
    ASSERT_EQ(rig.run("EM"), 0) << rig.all_text();
    ASSERT_EQ(rig.run("BM"), 0) << rig.all_text();
    ASSERT_EQ(rig.run("SS " + input.string()), 0);
    ASSERT_EQ(rig.run("PM"), 0) << rig.all_text();
    ASSERT_EQ(rig.run("VM"), 0) << rig.all_text();
    ASSERT_EQ(rig.run("VC"), 0) << rig.all_text();
    for (const auto& [address, value] : file_bytes(input)) ASSERT_EQ(rig.peek(address), value) << std::hex << address;
    ASSERT_EQ(rig.run("UM " + upload.string()), 0) << rig.all_text();
    EXPECT_EQ(srec_cmp_within(input, upload), 0);
    // All of it ran on the bus clock the algorithm file sets up, the link following it: no
    // frame went out at a shift clock the part could not take, and the blocks written while
    // the flash programmed the one before broke no rule of the debug interface.
    EXPECT_NEAR(rig.part().bus_hz(), 24e6, 0.1e6);
    EXPECT_EQ(rig.sim->usb_cable().complaints(), std::vector<std::string>{});
    EXPECT_EQ(rig.part().violations(), std::vector<std::string>{});
    EXPECT_GT(rig.engine->access().blocks_programmed, 1u);
    std::cerr << rig.all_text() << "\nsimulated " << rig.simulated_seconds() << "\n";
}

struct BoardCase {
    const char* profile;
    int port;
    const char* file;
    const char* base;
    const char* input;
};

class V234 : public ::testing::TestWithParam<BoardCase> {};

TEST_P(V234, ProgramsVerifiesAndUploadsTheGccProgram) {
    const BoardCase& c = GetParam();
    TempDir dir;
    const fs::path input = fixture(c.input);
    const fs::path upload = dir.path() / "upload.s19";
    EngineRig rig({.profile = c.profile, .port = c.port});
    ASSERT_TRUE(rig.opened);
    ASSERT_EQ(rig.run(choose(c.file, c.base)), 0) << rig.all_text();
    EXPECT_TRUE(rig.has_line("Initialized.")) << rig.all_text();
    ASSERT_EQ(rig.run("EM"), 0) << rig.all_text();
    ASSERT_EQ(rig.run("BM"), 0) << rig.all_text();
    ASSERT_EQ(rig.run("SS " + input.string()), 0);
    ASSERT_EQ(rig.run("PM"), 0) << rig.all_text();
    ASSERT_EQ(rig.run("VM"), 0) << rig.all_text();
    ASSERT_EQ(rig.run("VC"), 0) << rig.all_text();
    for (const auto& [address, value] : file_bytes(input)) ASSERT_EQ(rig.peek(address), value) << std::hex << address;
    ASSERT_EQ(rig.run("UM " + upload.string()), 0) << rig.all_text();
    EXPECT_EQ(srec_cmp_within(input, upload), 0);
    std::cerr << rig.all_text() << "\nsimulated " << rig.simulated_seconds() << "\n";
}

INSTANTIATE_TEST_SUITE_P(Boards, V234,
                         ::testing::Values(BoardCase{"cfv2", kUsbPort, "CFV2.CFP", "0", "cfv2_demo.s19"},
                                           BoardCase{"cfv2", kParallelPort, "CFV2.CFP", "0", "cfv2_demo.s19"},
                                           BoardCase{"cfv4", kUsbPort, "CFV4.CFP", "", "cfv4_demo.s19"}));

} // namespace
} // namespace varnok::programmer::coldfire::testing
