// Bad input and faults on the simulated ColdFire parts: each gets its message in the windowed
// build and its exit code in the script build, nothing that did not program is reported as
// programmed or verified, and the next command works.
#include <fstream>
#include <functional>
#include <iterator>

#include <gtest/gtest.h>

#include "engine_rig.h"
#include "platform/text.h"
#include "programmer/common/utilities.h"

namespace varnok::programmer::coldfire::testing {
namespace {

std::string read_bytes(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void write_bytes(const fs::path& p, const std::string& bytes) { std::ofstream(p, std::ios::binary) << bytes; }

// A shipped algorithm file changed by `edit`, written to `to` (its trailer no longer matches).
fs::path edited(const std::string& name, const fs::path& to, const std::function<void(std::string&)>& edit) {
    std::string bytes = read_bytes(data_file(name));
    edit(bytes);
    write_bytes(to, bytes);
    return to;
}

const char* build_name(Build b) { return b == Build::script ? "script" : "windowed"; }


// The module chosen (from the command line or the file chooser, as the build asks), erased,
// the object file named.
void prepared(EngineRig& rig, const std::string& algorithm, const std::string& base, const fs::path& object_file) {
    const bool windowed = rig.build == Build::windowed;
    if (windowed) {
        rig.queued.queue = {data_file(algorithm).string()};
        if (!base.empty()) rig.queued.queue.push_back(base);
    }
    ASSERT_EQ(rig.run(windowed ? "CM" : choose(algorithm, base)), 0) << rig.all_text();
    ASSERT_EQ(rig.run("EM"), 0) << rig.all_text();
    if (windowed) rig.queued.queue = {object_file.string()};
    ASSERT_EQ(rig.run(windowed ? "SS" : "SS " + object_file.string()), 0) << rig.all_text();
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

// ---- algorithm files ------------------------------------------------------------------------

struct AlgorithmCase {
    const char* what;
    std::function<void(std::string&)> edit;
    int code;
    std::vector<std::string> messages;
};

TEST(DamagedAlgorithmFiles, AreRefusedWithTheirMessageAndTheNextChoiceWorks) {
    const AlgorithmCase cases[] = {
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
    for (const Build build : {Build::script, Build::windowed}) {
        for (const AlgorithmCase& c : cases) {
            SCOPED_TRACE(std::string(c.what) + " (" + build_name(build) + ")");
            TempDir dir;
            const fs::path bad = edited("CFV1.CFP", dir.path / "BAD.CFP", c.edit);
            EngineRig rig({.build = build});
            if (build == Build::windowed) rig.queued.queue = {bad.string()};
            const std::size_t from = rig.line_count();
            EXPECT_EQ(rig.run(build == Build::script ? "CM " + bad.string() : "CM"), c.code);
            const std::string said = rig.text_since(from);
            for (const auto& m : c.messages) EXPECT_NE(said.find(m), std::string::npos) << m << "\n" << said;
            EXPECT_FALSE(rig.engine->module().chosen);
            EXPECT_FALSE(rig.engine->slots().active(command::PM));
            // The target is fine: the good file can be chosen at once.
            EXPECT_EQ(choose_again(rig, "CFV1.CFP"), 0) << rig.all_text();
            EXPECT_TRUE(rig.engine->module().chosen);
        }
    }
}

TEST(DamagedAlgorithmFiles, AChangedTrailerIsReportedAndTheFileStillServes) {
    TempDir dir;
    // A comment changed: every line still reads, only the CRC-16 trailer no longer fits.
    const fs::path changed =
        edited("CFV1.CFP", dir.path / "CHANGED.CFP", [](std::string& b) { b[b.find("128 KB")] = '2'; });
    EngineRig rig;
    EXPECT_EQ(rig.run("CM " + changed.string()), 0) << rig.all_text();
    EXPECT_TRUE(rig.has_line("WARNING - Selected .CFP file has been modified. CRC16 = $")) << rig.all_text();
    EXPECT_FALSE(rig.has_line("WARNING - Selected .CFP file has been modified. CRC16 = $" +
                              text::hex(text_file_crc16(data_file("CFV1.CFP").string()).crc, 4)));
    EXPECT_TRUE(rig.engine->module().chosen);
    // The shipped file's trailer fits.
    EXPECT_TRUE(text_file_crc16(data_file("CFV1.CFP").string()).matches);
}

TEST(DamagedAlgorithmFiles, AMissingFileIsNamed) {
    EngineRig rig;
    EXPECT_EQ(rig.run("CM /nonexistent/NONE.CFP"), exit_code::algorithm_missing);
    EXPECT_TRUE(rig.has_line(".CFP file does not exist."));
}

// ---- object files ----------------------------------------------------------------------------

TEST(ObjectFiles, ABadChecksumProgramsNothing) {
    for (const Build build : {Build::script, Build::windowed}) {
        SCOPED_TRACE(build_name(build));
        TempDir dir;
        const fs::path good = small_v1_demo(dir.path);
        std::string text = read_bytes(good);
        // A data digit of an S2 record changes; its checksum no longer fits.
        const auto at = text.find("\nS2");
        text[at + 14] = text[at + 14] == 'A' ? 'B' : 'A';
        write_bytes(dir.path / "bad.s19", text);
        EngineRig rig({.build = build});
        ASSERT_NO_FATAL_FAILURE(prepared(rig, "CFV1.CFP", "", dir.path / "bad.s19"));
        EXPECT_EQ(rig.run("PM"), exit_code::bad_srecord);
        EXPECT_TRUE(rig.has_line("Invalid Checksum in S-Record file.")) << rig.all_text();
        EXPECT_TRUE(rig.has_line("Error reading S record file.")) << rig.all_text();
        EXPECT_FALSE(rig.has_line("Programmed."));
        for (std::uint32_t a = 0x410; a < 0x500; ++a) ASSERT_EQ(rig.peek(a), 0xFF) << std::hex << a;
        // Nothing is verified from it either, and a good file programs next.
        EXPECT_EQ(rig.run("VM"), exit_code::bad_srecord);
        EXPECT_EQ(rig.run("VC"), exit_code::no_object_file);
        if (build == Build::windowed) rig.queued.queue = {good.string()};
        EXPECT_EQ(rig.run(build == Build::windowed ? "SS" : "SS " + good.string()), 0);
        EXPECT_EQ(rig.run("PM"), 0) << rig.all_text();
        EXPECT_EQ(rig.run("VM"), 0) << rig.all_text();
    }
}

TEST(ObjectFiles, AddressesOutsideTheModuleStopTheScriptAndAskTheUser) {
    TempDir dir;
    // Data at 0x410 and in RAM at 0x803F00, which is no part of the module (the module is the
    // whole flash, its configuration field included).
    std::ofstream(dir.path / "outside.s19") << "S1130410000102030405060708090A0B0C0D0E0F60\n"
                                               "S214803F000102030405060708090A0B0C0D0E0F10A4\n";
    {
        EngineRig rig;
        ASSERT_NO_FATAL_FAILURE(prepared(rig, "CFV1.CFP", "", dir.path / "outside.s19"));
        EXPECT_EQ(rig.run("PM"), exit_code::serial_parse_or_range);
        EXPECT_TRUE(rig.has_line("Invalid addresses in srecord block from $00803F00 to $00803F0F.")) << rig.all_text();
        EXPECT_EQ(rig.peek(0x411), 0xFF);
    }
    for (const char* answer : {"N", "Y"}) {
        SCOPED_TRACE(answer);
        EngineRig rig({.build = Build::windowed});
        ASSERT_NO_FATAL_FAILURE(prepared(rig, "CFV1.CFP", "", dir.path / "outside.s19"));
        rig.queued.queue = {answer};
        const auto ram_before = rig.peek(0x803F00);
        const int code = rig.run("PM");
        EXPECT_EQ(rig.queued.questions.back(), "All S record addresses not in range or module. Continue ?");
        if (std::string(answer) == "N") {
            EXPECT_EQ(code, exit_code::cancelled);
            EXPECT_EQ(rig.peek(0x411), 0xFF);
        } else {
            // What lies in the module is programmed; the RAM block is left alone.
            EXPECT_EQ(code, 0) << rig.all_text();
            EXPECT_EQ(rig.peek(0x411), 0x01);
            EXPECT_EQ(rig.peek(0x803F00), ram_before);
            EXPECT_NE(ram_before, std::optional<std::uint8_t>(0x01));
        }
    }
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

TEST(FlashErrorStatus, AProtectedBlockIsAnErrorNeverVerifiedAndAResetClearsIt) {
    for (const Build build : {Build::script, Build::windowed}) {
        SCOPED_TRACE(build_name(build));
        TempDir dir;
        EngineRig rig({.build = build});
        ASSERT_NO_FATAL_FAILURE(prepared(rig, "CFV1.CFP", "", small_v1_demo(dir.path)));
        // Protection from 0x8400 up until the next reset: the controller answers FPVIOL.
        rig.v1_layer->cfv1_write_data_byte(0xFF9824, 0x40);
        EXPECT_EQ(rig.run("PM"), exit_code::programming);
        EXPECT_TRUE(rig.has_line("Error during programming.")) << rig.all_text();
        EXPECT_FALSE(rig.has_line("Programmed."));
        EXPECT_GT(rig.part().flash().counters().protection_errors, 0u);
        if (build == Build::windowed) rig.queued.queue = {"N"};
        EXPECT_EQ(rig.run("VM"), exit_code::verify_difference);
        EXPECT_FALSE(rig.has_line("Verified."));
        EXPECT_EQ(rig.run("VC"), exit_code::crc_mismatch);
        EXPECT_TRUE(rig.has_line("Error in block.")) << rig.all_text();
        // A reset takes the protection away; the module is chosen again and programs.
        EXPECT_EQ(rig.run("RE"), 0) << rig.all_text();
        EXPECT_TRUE(rig.has_line("Target has been RESET and is active."));
        ASSERT_EQ(choose_again(rig, "CFV1.CFP"), 0) << rig.all_text();
        EXPECT_EQ(rig.run("PM"), 0) << rig.all_text();
        EXPECT_EQ(rig.run("VM"), 0) << rig.all_text();
        EXPECT_EQ(rig.run("VC"), 0) << rig.all_text();
    }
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

// ---- the link and the user ----------------------------------------------------------------

TEST(DroppedLink, TheScriptEndsWithItsCodeAndAfterReconnectingTheWindowedProgramGoesOn) {
    TempDir dir;
    {
        EngineRig rig;
        ASSERT_NO_FATAL_FAILURE(prepared(rig, "CFV1.CFP", "", small_v1_demo(dir.path)));
        rig.usb_link().faults().lost_after_go = true;
        EXPECT_EQ(rig.run("PM"), exit_code::transfer_failed);
        EXPECT_FALSE(rig.has_line("Programmed."));
    }
    for (const char* profile : {"cfv1", "cfv2"}) {
        SCOPED_TRACE(profile);
        const bool v1 = std::string(profile) == "cfv1";
        EngineRig rig({.profile = profile, .build = Build::windowed});
        const std::string file = v1 ? "CFV1.CFP" : "CFV2.CFP";
        const std::string base = v1 ? "" : "0";
        const fs::path input = v1 ? small_v1_demo(dir.path) : fixture("cfv2_demo.s19");
        ASSERT_NO_FATAL_FAILURE(prepared(rig, file, base, input));
        // The V1 cable goes dead while a routine runs; the V2/V3/V4 cable loses an answer.
        if (v1) rig.usb_link().faults().lost_after_go = true;
        else rig.usb_link().faults().drop_replies = 1;
        EXPECT_EQ(rig.run("PM"), exit_code::programming);
        EXPECT_GE(rig.dialog.shown, 1);
        EXPECT_TRUE(rig.has_line("Error during programming.")) << rig.all_text();
        EXPECT_FALSE(rig.has_line("Programmed.")) << rig.all_text();
        if (v1) {
            // The target was reset in the middle of the programming: the flash is incomplete.
            rig.queued.queue = {"N"};
            EXPECT_EQ(rig.run("VM"), exit_code::verify_difference);
            EXPECT_FALSE(rig.has_line("Verified.")) << rig.all_text();
        }
        // The reconnected target was reset: the module is chosen again, and programming completes.
        ASSERT_EQ(choose_again(rig, file, base), 0) << rig.all_text();
        EXPECT_EQ(rig.run("EM"), 0) << rig.all_text();
        EXPECT_EQ(rig.run("PM"), 0) << rig.all_text();
        EXPECT_EQ(rig.run("VM"), 0) << rig.all_text();
    }
}

TEST(EscapeAbort, StopsProgrammingAndTheNextRunCompletes) {
    for (const Build build : {Build::script, Build::windowed}) {
        SCOPED_TRACE(build_name(build));
        TempDir dir;
        EngineRig rig({.build = build});
        ASSERT_NO_FATAL_FAILURE(prepared(rig, "CFV1.CFP", "", small_v1_demo(dir.path)));
        rig.keys.press_at_poll(rig.keys.polls() + 300, 27);
        EXPECT_EQ(rig.run("PM"), exit_code::cancelled);
        EXPECT_TRUE(rig.has_line("Canceled by user.")) << rig.all_text();
        EXPECT_FALSE(rig.has_line("Programmed."));
        if (build == Build::windowed) rig.queued.queue = {"N"};
        EXPECT_EQ(rig.run("VM"), exit_code::verify_difference);
        EXPECT_EQ(rig.run("PM"), 0) << rig.all_text();
        EXPECT_EQ(rig.run("VM"), 0) << rig.all_text();
    }
}

} // namespace
} // namespace varnok::programmer::coldfire::testing
