// Bad input and faults on the simulated ColdFire parts: the cases every family shares
// (programmer/common/testing/.../engine_faults.h) over the ColdFire V1 rig and files, and the
// ColdFire's own (the CRC-16 trailer, the secured V1 part erased at connection, NOR flash,
// the RAM test, routines that never end, the V2/V3/V4 cable losing an answer).
#include <chrono>
#include <functional>

#include <gtest/gtest.h>

#include "engine_rig.h"
#include "platform/text.h"
#include "programmer/common/testing/engine_faults.h"
#include "programmer/common/utilities.h"

namespace varnok::programmer::coldfire::testing {
namespace {


// The ColdFire V1 rig and files the shared cases run over.
struct ColdFireFaults {
    using Rig = EngineRig;
    using Setup = PartSetup;
    static constexpr const char* algorithm = "CFV1.CFP";
    static constexpr const char* base = "";
    static constexpr const char* stem = ".CFP";

    static std::vector<AlgorithmCase> damaged_algorithms() {
        return {
            {"a keyword line whose field is no number",
             [](std::string& b) { b.replace(b.find("ADDR_RANGE=00000000"), 19, "ADDR_RANGE=0000000G"); },
             exit_code::invalid_algorithm,
             {"Invalid algorithm line : ADDR_RANGE=0000000G", "Invalid .CFP file : "}},
            {"a changed digit in a routine record",
             [](std::string& b) {
                 const auto at = b.find("S214800060");
                 b[at + 14] = b[at + 14] == '0' ? '1' : '0';
             },
             exit_code::invalid_algorithm,
             {"Invalid algorithm line : S214800060", "Invalid .CFP file : "}},
            {"cut off in the middle of a record",
             [](std::string& b) { b.resize(b.find("S214800080") + 20); },
             exit_code::invalid_algorithm,
             {"Invalid algorithm line : S214800080", "Invalid .CFP file : "}},
            {"cut off after the module table, before the routines it names",
             [](std::string& b) { b.resize(b.find("S214800050")); },
             exit_code::module_enable,
             {"WARNING - Selected .CFP file has been modified. CRC16 = $", "that the .CFP file does not hold.",
              "Error enabling module just selected."}},
            {"a newer programmer required",
             [](std::string& b) { b.replace(b.find("VERSION=1.01"), 12, "VERSION=1.02"); },
             exit_code::algorithm_load,
             {"Error loading algorithm. This algorithm requires ", "version 1.02 of the flash programmer.",
              "You are currently running version 1.01."}},
        };
    }

    static fs::path program_file(const fs::path& dir) { return small_v1_demo(dir); }
    static fs::path long_program_file(const fs::path& dir) { return small_v1_demo(dir); }
    // A data digit of an S2 record changes; its checksum no longer fits.
    static void damage_checksum(std::string& text) {
        const auto at = text.find("\nS2");
        text[at + 14] = text[at + 14] == 'A' ? 'B' : 'A';
    }
    static constexpr std::pair<std::uint32_t, std::uint32_t> checksum_untouched{0x410, 0x500};

    // Data at 0x410 and in RAM at 0x803F00, which is no part of the module (the module is the
    // whole flash, its configuration field included).
    static constexpr const char* outside_records = "S1130410000102030405060708090A0B0C0D0E0F60\n"
                                                   "S214803F000102030405060708090A0B0C0D0E0F10A4\n";
    static constexpr const char* outside_message = "Invalid addresses in srecord block from $00803F00 to $00803F0F.";
    static constexpr std::uint32_t inside_address = 0x411;
    static constexpr std::uint32_t outside_address = 0x803F00;

    static simcf::Cfv1Target& part(Rig& rig) { return rig.part(); }
    static std::optional<std::uint8_t> flash_byte(Rig& rig, std::uint32_t a) { return rig.peek(a); }
    static sim::cable::LinkFaults& link_faults(Rig& rig) { return rig.usb_link().faults(); }
    // Protection from 0x8400 up until the next reset.
    static void protect_upper_flash(Rig& rig) { rig.target->write_byte(0xFF9824, 0x40); }
    static constexpr const char* verify_error_line = "Verify error at address $00008400.";
};

INSTANTIATE_TYPED_TEST_SUITE_P(ColdFire, EngineFaults, ColdFireFaults);

// A shipped algorithm file changed by `edit`, written to `to` (its trailer no longer matches).
fs::path edited(const std::string& name, const fs::path& to, const std::function<void(std::string&)>& edit) {
    std::string bytes = read_bytes(data_file(name));
    edit(bytes);
    write_bytes(to, bytes);
    return to;
}

// The choice of a good algorithm file, in either build.
int choose_again(EngineRig& rig, const std::string& algorithm, const std::string& base = "") {
    if (rig.build == Build::windowed) {
        rig.queued.queue = {data_file(algorithm).string()};
        if (!base.empty()) rig.queued.queue.push_back(base);
        return rig.run("CM");
    }
    return rig.run(choose(algorithm, base));
}

// The module chosen (from the command line or the file chooser, as the build asks), erased,
// the object file named.
void prepared(EngineRig& rig, const std::string& algorithm, const std::string& base, const fs::path& object_file) {
    ASSERT_EQ(choose_again(rig, algorithm, base), 0) << rig.all_text();
    ASSERT_EQ(rig.run("EM"), 0) << rig.all_text();
    if (rig.build == Build::windowed) rig.queued.queue = {object_file.string()};
    ASSERT_EQ(rig.run(rig.build == Build::windowed ? "SS" : "SS " + object_file.string()), 0) << rig.all_text();
}

// ---- algorithm files ------------------------------------------------------------------------

TEST(DamagedAlgorithmFiles, AChangedTrailerIsReportedAndTheFileStillServes) {
    TempDir dir;
    // A comment changed: every line still reads, only the CRC-16 trailer no longer fits.
    const fs::path changed =
        edited("CFV1.CFP", dir.path() / "CHANGED.CFP", [](std::string& b) { b[b.find("128 KB")] = '2'; });
    EngineRig rig;
    EXPECT_EQ(rig.run("CM " + changed.string()), 0) << rig.all_text();
    EXPECT_TRUE(rig.has_line("WARNING - Selected .CFP file has been modified. CRC16 = $")) << rig.all_text();
    EXPECT_FALSE(rig.has_line("WARNING - Selected .CFP file has been modified. CRC16 = $" +
                              text::hex(text_file_crc16(data_file("CFV1.CFP").string()).crc, 4)));
    EXPECT_TRUE(rig.engine->module().chosen);
    // The shipped file's trailer fits.
    EXPECT_TRUE(text_file_crc16(data_file("CFV1.CFP").string()).matches);
}

// ---- the part --------------------------------------------------------------------------------

TEST(SecuredPart, TheScriptErasesItAndProgramsIt) {
    EngineRig rig({.secured = true});
    ASSERT_TRUE(rig.part().secured());
    ASSERT_EQ(rig.run(choose("CFV1.CFP")), 0) << rig.all_text();
    EXPECT_TRUE(rig.has_line("Device is secured. Erasing ...")) << rig.all_text();
    EXPECT_FALSE(rig.part().secured());
    ASSERT_EQ(rig.run("EM"), 0) << rig.all_text();
    ASSERT_EQ(rig.run("SS " + fixture("cfv1_demo.s19").string()), 0);
    EXPECT_EQ(rig.run("PM"), 0) << rig.all_text();
    EXPECT_EQ(rig.run("VM"), 0) << rig.all_text();
    // The module erase left the option byte unsecured: the part stays open after a reset.
    EXPECT_EQ(rig.peek(0x40D), 0xFE);
    EXPECT_EQ(rig.run("RE"), 0) << rig.all_text();
    EXPECT_FALSE(rig.part().secured());
}

TEST(SecuredPart, TheWindowedProgramAsksAndALeftSecuredPartCannotBeChosen) {
    EngineRig rig({.build = Build::windowed, .secured = true});
    rig.queued.queue = {data_file("CFV1.CFP").string(), "N"};
    EXPECT_NE(rig.run("CM"), 0);
    EXPECT_EQ(rig.queued.questions[1], "Device is secure. Erase?");
    EXPECT_FALSE(rig.engine->module().chosen);
    EXPECT_TRUE(rig.part().secured());
    // After a reset the user is asked again and agrees: the part is erased and the module chosen.
    rig.queued.queue = {"Y"};
    EXPECT_EQ(rig.run("RE"), 0) << rig.all_text();
    rig.queued.queue = {data_file("CFV1.CFP").string(), "Y"};
    EXPECT_EQ(rig.run("CM"), 0) << rig.all_text();
    EXPECT_TRUE(rig.engine->module().chosen);
    EXPECT_FALSE(rig.part().secured());
}

TEST(FlashErrorStatus, ANorWordThatDoesNotProgramFailsTheBlock) {
    EngineRig rig({.profile = "cfv2"});
    ASSERT_NO_FATAL_FAILURE(prepared(rig, "CFV2.CFP", "0", fixture("cfv2_demo.s19")));
    ASSERT_EQ(rig.run("PM"), 0) << rig.all_text();
    // Programming again over the programmed flash without an erase: the words read back wrong.
    ASSERT_EQ(rig.run("PB 20000 12"), 0) << rig.all_text();
    EXPECT_EQ(rig.run("PB 20000 34"), exit_code::pb_readback);
    EXPECT_TRUE(rig.has_line("Error during last byte programming.")) << rig.all_text();
    EXPECT_EQ(rig.peek(0x20000), 0x12 & 0x34);
    EXPECT_EQ(rig.run("BR 20000 20001"), exit_code::byte_not_erased);
    EXPECT_TRUE(rig.has_line("Module byte not erased at address $00020000 byte is $10.")) << rig.all_text();
    // The user function erases that sector; the byte programs then.
    ASSERT_EQ(rig.run("SE 2"), 0) << rig.all_text();
    EXPECT_EQ(rig.run("PB 20000 34"), 0) << rig.all_text();
    EXPECT_EQ(rig.peek(0x20000), 0x34);
    EXPECT_EQ(rig.run("SE 4"), exit_code::user_value_range);
    EXPECT_TRUE(rig.has_line("User parameter is not in the range 00000000 to 00000003.")) << rig.all_text();
}

TEST(RamTest, AFailingRamEndsTheInitialisationAndTheNextChoiceWorks) {
    for (const Build build : {Build::script, Build::windowed}) {
        SCOPED_TRACE(build_name(build));
        EngineRig rig({.profile = "cfv2", .build = build});
        // The on-chip RAM does not hold its third word.
        rig.board().faults().bad_ram = {{0x80000004, 0x80000005}};
        if (build == Build::windowed) rig.queued.queue = {data_file("CFV2.CFP").string(), "0"};
        EXPECT_EQ(rig.run(build == Build::script ? choose("CFV2.CFP", "0") : "CM"), exit_code::device_not_initialised);
        EXPECT_TRUE(rig.has_line("Not able to access processor RAM. Try a software reset.")) << rig.all_text();
        EXPECT_TRUE(rig.has_line("Device did not initialize.")) << rig.all_text();
        EXPECT_FALSE(rig.has_line("Initialized."));
        EXPECT_FALSE(rig.engine->module().chosen);
        rig.board().faults().bad_ram.clear();
        EXPECT_EQ(rig.run("RE"), 0) << rig.all_text();
        EXPECT_EQ(choose_again(rig, "CFV2.CFP", "0"), 0) << rig.all_text();
        EXPECT_TRUE(rig.engine->module().chosen);
    }
}

void expect_a_routine_without_end_fails_and_the_next_choice_recovers(const char* profile, const std::string& file) {
    // The limit is half a second here (30 s in the programs), longer than the module erase
    // takes: the loop runs as long either way, and only the limit ends it.
    EngineRig rig({.profile = profile, .options = {.routine_limit_ms = 500}});
    ASSERT_EQ(rig.run(choose(file)), 0) << rig.all_text();
    // The module erase routine in target RAM becomes a loop without end ("bra *").
    const std::uint32_t routine = rig.engine->module().entry(table::module_erase);
    rig.target->write_word(routine, 0x60FE);
    const double before = rig.simulated_seconds();
    EXPECT_EQ(rig.run("EM"), exit_code::erase_failed);
    EXPECT_TRUE(rig.has_line("Module could not be erased.")) << rig.all_text();
    EXPECT_FALSE(rig.has_line("Module has been erased."));
    EXPECT_GE(rig.simulated_seconds() - before, 0.5);
    // The target was stopped: the choice downloads the routines again and the erase works.
    ASSERT_EQ(rig.run(choose(file)), 0) << rig.all_text();
    EXPECT_EQ(rig.run("EM"), 0) << rig.all_text();
    EXPECT_EQ(rig.run("BM"), 0) << rig.all_text();
}

TEST(NeverHalts, ARoutineThatDoesNotEndFailsItsCommandAndTheNextChoiceRecoversOnTheV1Part) {
    expect_a_routine_without_end_fails_and_the_next_choice_recovers("cfv1", "CFV1.CFP");
}

TEST(NeverHalts, ARoutineThatDoesNotEndFailsItsCommandAndTheNextChoiceRecoversOnTheV4Board) {
    expect_a_routine_without_end_fails_and_the_next_choice_recovers("cfv4", "CFV4.CFP");
}

// ---- the link ------------------------------------------------------------------------------

TEST(DroppedLink, AfterAV234CableLostAnAnswerTheWindowedProgramGoesOn) {
    EngineRig rig({.profile = "cfv2", .build = Build::windowed});
    ASSERT_NO_FATAL_FAILURE(prepared(rig, "CFV2.CFP", "0", fixture("cfv2_demo.s19")));
    rig.usb_link().faults().drop_replies = 1;
    EXPECT_EQ(rig.run("PM"), exit_code::programming);
    EXPECT_GE(rig.dialog.shown, 1);
    EXPECT_TRUE(rig.has_line("Error during programming.")) << rig.all_text();
    EXPECT_FALSE(rig.has_line("Programmed.")) << rig.all_text();
    // The reconnected target was reset: the module is chosen again, and programming completes.
    ASSERT_EQ(choose_again(rig, "CFV2.CFP", "0"), 0) << rig.all_text();
    EXPECT_EQ(rig.run("EM"), 0) << rig.all_text();
    EXPECT_EQ(rig.run("PM"), 0) << rig.all_text();
    EXPECT_EQ(rig.run("VM"), 0) << rig.all_text();
}

} // namespace
} // namespace varnok::programmer::coldfire::testing
