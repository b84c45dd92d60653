// The programming engine end to end on the simulated flat60k and small8k parts, through the
// real packet layer and USB cable, with the shipped algorithm files: module choice, erase,
// blank check, programming, verify and upload of an sdcc program and of an srec_cat file with
// S1, S2 and S3 records (the upload compared by srec_cmp), serial numbers, the oscillator trim
// and the CRC-8 device check.
#include <gtest/gtest.h>

#include "engine_rig.h"

#include "base/srecord.h"
#include "platform/process_runner.h"
#include "programmer/common/utilities.h"

namespace varnok::programmer::hcs08::testing {
namespace {

using programmer::testing::file_bytes;
using programmer::testing::record_types;
using programmer::testing::srec_cmp_within;

class ProgramVerifyUpload : public ::testing::TestWithParam<const char*> {};

TEST_P(ProgramVerifyUpload, FlashHoldsTheFileAndTheUploadEqualsIt) {
    TempDir dir;
    const fs::path input = fixture(GetParam());
    const fs::path upload = dir.path() / "upload.s19";
    EngineRig rig;
    ASSERT_TRUE(rig.opened);
    ASSERT_EQ(rig.run(choose("FLAT60K.S8P", "1080")), 0) << rig.all_text();
    EXPECT_TRUE(rig.has_line("Initialized.")) << rig.all_text();
    EXPECT_TRUE(rig.has_line("Done.(FCDIV=$95)")) << rig.all_text();
    EXPECT_EQ(rig.view.comments[1], "Flash module of the simulated flat60k part: 60 KB from $1080");
    EXPECT_EQ(rig.view.config[ConfigField::base], "Base = 01080");

    ASSERT_EQ(rig.run("EM"), 0) << rig.all_text();
    EXPECT_TRUE(rig.has_line("Module has been erased."));
    ASSERT_EQ(rig.run("BM"), 0) << rig.all_text();
    EXPECT_TRUE(rig.has_line("Erased."));
    ASSERT_EQ(rig.run("SS " + input.string()), 0);
    ASSERT_EQ(rig.run("PM"), 0) << rig.all_text();
    EXPECT_TRUE(rig.has_line("Programming and Verifying Address $")) << rig.all_text();
    EXPECT_TRUE(rig.has_line("Programmed."));
    ASSERT_EQ(rig.run("VM"), 0) << rig.all_text();
    EXPECT_TRUE(rig.has_line("Verified."));
    ASSERT_EQ(rig.run("VC"), 0) << rig.all_text();
    EXPECT_TRUE(rig.has_line("(vs S-record) ... Success.")) << rig.all_text();

    // The flash itself holds every byte of the file; the option byte keeps the part unsecured.
    const auto bytes = file_bytes(input);
    ASSERT_GT(bytes.size(), 59000u);
    for (const auto& [address, value] : bytes)
        ASSERT_EQ(rig.flash_byte(static_cast<std::uint16_t>(address)), value) << std::hex << address;
    EXPECT_EQ(rig.flash_byte(0xFFBF), 0xFE);

    ASSERT_EQ(rig.run("UM " + upload.string()), 0) << rig.all_text();
    EXPECT_TRUE(rig.has_line("Uploaded."));
    EXPECT_EQ(srec_cmp_within(input, upload), 0);
    // The upload covers the whole module and nothing else: the registers and option bytes
    // are holes in it.
    const auto uploaded = file_bytes(upload);
    EXPECT_EQ(uploaded.size(), 0x780u + (0xFFB0u - 0x1870u) + 0x40u);
    EXPECT_EQ(uploaded.count(0x1800), 0u);
    EXPECT_EQ(uploaded.count(0xFFBF), 0u);
    EXPECT_EQ(record_types(upload), std::vector<std::string>{"S1"});
}

INSTANTIATE_TEST_SUITE_P(Files, ProgramVerifyUpload, ::testing::Values("flash_demo.s19", "mixed_records.s19"));

TEST(ProgramVerifyUpload, AnElfFileIsRangeCheckedAndProgramsTheSameBytesAsItsSRecords) {
    {
        // The ELF file also loads the program's initialised data into RAM: the range check
        // sees it, although the file is no S-record file.
        EngineRig rig;
        ASSERT_EQ(rig.run(choose("FLAT60K.S8P", "1080")), 0);
        ASSERT_EQ(rig.run("SS " + fixture("flash_demo.elf").string()), 0);
        EXPECT_EQ(rig.run("PM"), exit_code::serial_parse_or_range);
        EXPECT_TRUE(rig.has_line("Invalid addresses in srecord block from $00000080 to $0000008D.")) << rig.all_text();
    }
    // Without the range check ("V"), what lies in the module is programmed.
    EngineRig rig({.options = {.skip_range_check = true}});
    ASSERT_EQ(rig.run(choose("FLAT60K.S8P", "1080")), 0);
    ASSERT_EQ(rig.run("EM"), 0);
    ASSERT_EQ(rig.run("SS " + fixture("flash_demo.elf").string()), 0);
    ASSERT_EQ(rig.run("PM"), 0) << rig.all_text();
    ASSERT_EQ(rig.run("VM"), 0) << rig.all_text();
    for (const auto& [address, value] : file_bytes(fixture("flash_demo.s19")))
        ASSERT_EQ(rig.flash_byte(static_cast<std::uint16_t>(address)), value) << std::hex << address;
}

TEST(MixedRecords, TheSrecCatFileHoldsAllThreeRecordTypes) {
    EXPECT_EQ(record_types(fixture("mixed_records.s19")), (std::vector<std::string>{"S0", "S1", "S2", "S3"}));
}

} // namespace
} // namespace varnok::programmer::hcs08::testing
