// Bad input and faults on the simulated board: each gets its message in the windowed build
// and its exit code in the script build, no block that did not program is reported as done,
// and the next command works.
#include <fstream>
#include <iterator>

#include <gtest/gtest.h>

#include "engine_rig.h"

namespace varnok::programmer::hcs08::testing {
namespace {

std::string read_bytes(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void write_bytes(const fs::path& p, const std::string& bytes) { std::ofstream(p, std::ios::binary) << bytes; }

// The text up to the end mark of a shipped algorithm file, changed by `edit`, written to
// `to` (with the original trailer, which then no longer matches).
fs::path edited_algorithm(const fs::path& to, const std::function<void(std::string&)>& edit) {
    std::string bytes = read_bytes(data_file("FLAT60K.S8P"));
    edit(bytes);
    write_bytes(to, bytes);
    return to;
}

// The flat60k module chosen, erased; the file to program named (from the command line or
// the file choosers, as the build asks).
void prepared(EngineRig& rig, const fs::path& object_file) {
    const bool windowed = rig.build == Build::windowed;
    if (windowed) rig.queued.queue = {data_file("FLAT60K.S8P").string(), "1080"};
    ASSERT_EQ(rig.run(windowed ? "CM" : choose("FLAT60K.S8P", "1080")), 0) << rig.all_text();
    ASSERT_EQ(rig.run("EM"), 0) << rig.all_text();
    if (windowed) rig.queued.queue = {object_file.string()};
    ASSERT_EQ(rig.run(windowed ? "SS" : "SS " + object_file.string()), 0) << rig.all_text();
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
        {"a changed digit in a routine record",
         [](std::string& b) {
             const auto at = b.find("S1130100");
             b[at + 12] = b[at + 12] == '0' ? '1' : '0';
         },
         exit_code::invalid_algorithm,
         {"Invalid algorithm line : S1130100", "Invalid .S8P file : "}},
        {"a range that is no number",
         [](std::string& b) { b.replace(b.find("ADDR_RANGE=00000000"), 19, "ADDR_RANGE=0000000G"); },
         exit_code::invalid_algorithm,
         {"Invalid algorithm line : ADDR_RANGE=0000000G", "Invalid .S8P file : "}},
        {"cut off in the middle of a record",
         [](std::string& b) { b.resize(b.find("S1130200") + 20); },
         exit_code::invalid_algorithm,
         {"Invalid algorithm line : S1130200", "Invalid .S8P file : "}},
        {"cut off after a whole record, before the routines it names",
         [](std::string& b) { b.resize(b.find("S1130200")); },
         exit_code::module_enable,
         {"WARNING - Selected .S8P file has been modified. CRC16 = $", "that the .S8P file does not hold.",
          "Error enabling module just selected."}},
        {"a newer programmer required",
         [](std::string& b) { b.replace(b.find("VERSION=1.52"), 12, "VERSION=1.60"); },
         exit_code::algorithm_load,
         {"Error loading algorithm. This algorithm requires ", "version 1.60 of the flash programmer."}},
    };
    for (const Build build : {Build::script, Build::windowed}) {
        for (const AlgorithmCase& c : cases) {
            SCOPED_TRACE(std::string(c.what) + (build == Build::script ? " (script)" : " (windowed)"));
            TempDir dir;
            const fs::path bad = edited_algorithm(dir.path / "BAD.S8P", c.edit);
            BoardSetup setup;
            setup.build = build;
            EngineRig rig(setup);
            if (build == Build::windowed) rig.queued.queue = {bad.string(), "1080"};
            const std::size_t from = rig.line_count();
            EXPECT_EQ(rig.run(build == Build::script ? "CM " + bad.string() + " 1080" : "CM"), c.code);
            const std::string said = rig.text_since(from);
            for (const auto& m : c.messages) EXPECT_NE(said.find(m), std::string::npos) << m << "\n" << said;
            EXPECT_FALSE(rig.engine.module().chosen);
            EXPECT_FALSE(rig.engine.slots().active(command::PM));
            // The target is fine: the good file can be chosen at once.
            if (build == Build::windowed) rig.queued.queue = {data_file("FLAT60K.S8P").string(), "1080"};
            EXPECT_EQ(rig.run(build == Build::script ? choose("FLAT60K.S8P", "1080") : "CM"), 0) << rig.all_text();
            EXPECT_TRUE(rig.engine.module().chosen);
        }
    }
}

TEST(DamagedAlgorithmFiles, AMissingFileIsNamed) {
    EngineRig rig;
    EXPECT_EQ(rig.run("CM /nonexistent/NONE.S8P 1080"), exit_code::algorithm_missing);
    EXPECT_TRUE(rig.has_line(".S8P file does not exist."));
}

// ---- object files ----------------------------------------------------------------------------

TEST(ObjectFiles, ABadChecksumProgramsNothing) {
    for (const Build build : {Build::script, Build::windowed}) {
        SCOPED_TRACE(build == Build::script ? "script" : "windowed");
        TempDir dir;
        std::string text = read_bytes(fixture("mixed_records.s19"));
        // A data digit of the second data record changes; its checksum no longer fits.
        const auto at = text.find("\nS1", text.find("\nS1") + 1);
        text[at + 12] = text[at + 12] == 'A' ? 'B' : 'A';
        write_bytes(dir.path / "bad.s19", text);
        BoardSetup setup;
        setup.build = build;
        EngineRig rig(setup);
        ASSERT_NO_FATAL_FAILURE(prepared(rig, dir.path / "bad.s19"));
        EXPECT_EQ(rig.run("PM"), exit_code::bad_srecord);
        EXPECT_TRUE(rig.has_line("Invalid Checksum in S-Record file.")) << rig.all_text();
        EXPECT_TRUE(rig.has_line("Error reading S record file.")) << rig.all_text();
        EXPECT_FALSE(rig.has_line("Programmed."));
        for (std::uint32_t a = 0x1080; a < 0x1100; ++a) ASSERT_EQ(rig.flash_byte(static_cast<std::uint16_t>(a)), 0xFF);
        // Nothing is verified from it either, and a good file programs next.
        EXPECT_EQ(rig.run("VM"), exit_code::bad_srecord);
        if (build == Build::windowed) rig.queued.queue = {fixture("mixed_records.s19").string()};
        EXPECT_EQ(rig.run(build == Build::windowed ? "SS" : "SS " + fixture("mixed_records.s19").string()), 0);
        EXPECT_EQ(rig.run("PM"), 0) << rig.all_text();
        EXPECT_EQ(rig.run("VM"), 0) << rig.all_text();
    }
}

TEST(ObjectFiles, AddressesOutsideTheModuleStopTheScriptAndAskTheUser) {
    TempDir dir;
    // Data on the register block between the two flash pieces.
    std::ofstream(dir.path / "outside.s19") << "S1131080000102030405060708090A0B0C0D0E0FE4\n"
                                               "S11318000102030405060708090A0B0C0D0E0F104C\n";
    {
        EngineRig rig;
        ASSERT_NO_FATAL_FAILURE(prepared(rig, dir.path / "outside.s19"));
        EXPECT_EQ(rig.run("PM"), exit_code::serial_parse_or_range);
        EXPECT_TRUE(rig.has_line("Invalid addresses in srecord block from $00001800 to $0000180F.")) << rig.all_text();
        EXPECT_EQ(rig.flash_byte(0x1081), 0xFF);
    }
    for (const char* answer : {"N", "Y"}) {
        SCOPED_TRACE(answer);
        BoardSetup setup;
        setup.build = Build::windowed;
        EngineRig rig(setup);
        rig.queued.queue = {data_file("FLAT60K.S8P").string(), "1080"};
        ASSERT_EQ(rig.run("CM"), 0) << rig.all_text();
        ASSERT_EQ(rig.run("EM"), 0);
        rig.queued.queue = {(dir.path / "outside.s19").string()};
        ASSERT_EQ(rig.run("SS"), 0);
        rig.queued.queue = {answer};
        const int code = rig.run("PM");
        EXPECT_EQ(rig.queued.questions.back(), "All S record addresses not in range or module. Continue ?");
        if (std::string(answer) == "N") {
            EXPECT_EQ(code, exit_code::cancelled);
            EXPECT_EQ(rig.flash_byte(0x1081), 0xFF);
        } else {
            // The user goes on: what lies in the module is programmed, the rest is left out.
            EXPECT_EQ(code, 0) << rig.all_text();
            EXPECT_TRUE(rig.has_line("Programmed."));
            EXPECT_EQ(rig.flash_byte(0x1081), 0x01);
        }
    }
}

// ---- the part --------------------------------------------------------------------------------

TEST(SecuredPart, TheScriptErasesItAndProgramsIt) {
    BoardSetup setup;
    setup.secured = true;
    EngineRig rig(setup);
    ASSERT_TRUE(rig.target().secured());
    ASSERT_EQ(rig.run(choose("FLAT60K.S8P", "1080")), 0) << rig.all_text();
    EXPECT_TRUE(rig.has_line("Device is secured. Erasing ... Done.")) << rig.all_text();
    EXPECT_EQ(rig.flash_byte(0xFFBF), 0xFE);
    ASSERT_EQ(rig.run("SS " + fixture("mixed_records.s19").string()), 0);
    EXPECT_EQ(rig.run("PM"), 0) << rig.all_text();
    EXPECT_EQ(rig.run("VM"), 0) << rig.all_text();
}

TEST(SecuredPart, TheWindowedProgramAsksAndALeftSecuredPartCannotBeChosen) {
    BoardSetup setup;
    setup.secured = true;
    setup.build = Build::windowed;
    EngineRig rig(setup);
    rig.queued.queue = {data_file("FLAT60K.S8P").string(), "N"};
    EXPECT_EQ(rig.run("CM"), exit_code::algorithm_load);
    EXPECT_EQ(rig.queued.questions[1], "Device is secure. Erase?");
    EXPECT_TRUE(rig.has_line("Error loading .S8P file : ")) << rig.all_text();
    EXPECT_FALSE(rig.engine.module().chosen);
    // Asked again, the user agrees: the part is erased and the module chosen.
    rig.queued.queue = {data_file("FLAT60K.S8P").string(), "Y", "1080"};
    EXPECT_EQ(rig.run("CM"), 0) << rig.all_text();
    EXPECT_TRUE(rig.engine.module().chosen);
    EXPECT_FALSE(rig.target().secured());
}

TEST(UnpoweredTarget, TheScriptEndsAndTheWindowedProgramOffersTheConnectionDialog) {
    {
        EngineRig rig;
        {
            const auto held = rig.sim->lock();
            rig.target().power_off();
        }
        EXPECT_EQ(rig.run(choose("FLAT60K.S8P", "1080")), exit_code::no_background);
        EXPECT_TRUE(rig.has_line("Cannot enter background mode. Check connnections.")) << rig.all_text();
        EXPECT_FALSE(rig.engine.slots().active(command::CM));
        EXPECT_EQ(rig.engine.current_command(), command::RE);
    }
    EngineRig rig({.build = Build::windowed});
    {
        const auto held = rig.sim->lock();
        rig.target().power_off();
    }
    // The user gives up in the connection dialog: the program ends.
    rig.dialog.answer = ModalResult::abort;
    rig.queued.queue = {data_file("FLAT60K.S8P").string(), "1080"};
    EXPECT_THROW(rig.run("CM"), CommandException);
    EXPECT_EQ(rig.dialog.shown, 1);
}

TEST(FlashErrorStatus, AProtectedBlockIsAnErrorNeverVerifiedAndAResetClearsIt) {
    for (const Build build : {Build::script, Build::windowed}) {
        SCOPED_TRACE(build == Build::script ? "script" : "windowed");
        BoardSetup setup;
        setup.build = build;
        EngineRig rig(setup);
        ASSERT_NO_FATAL_FAILURE(prepared(rig, fixture("mixed_records.s19")));
        // Protection from $F200 up until the next reset: the controller answers FPVIOL.
        rig.bdm.bdm_write_byte(0x1824, 0xF0);
        EXPECT_EQ(rig.run("PM"), exit_code::programming);
        EXPECT_TRUE(rig.has_line("Error during programming.")) << rig.all_text();
        EXPECT_FALSE(rig.has_line("Programmed."));
        EXPECT_GT(rig.target().flash().counters().protection_errors, 0u);
        if (build == Build::windowed) rig.queued.queue = {"N"};
        EXPECT_EQ(rig.run("VM"), exit_code::verify_difference);
        EXPECT_TRUE(rig.has_line("Verify error at address $0F")) << rig.all_text();
        EXPECT_FALSE(rig.has_line("Verified."));
        // A reset takes the protection away; the module is chosen again and programs.
        EXPECT_EQ(rig.run("RE"), 0) << rig.all_text();
        EXPECT_TRUE(rig.has_line("Target has been RESET and is active."));
        if (build == Build::windowed) rig.queued.queue = {data_file("FLAT60K.S8P").string(), "1080"};
        ASSERT_EQ(rig.run(build == Build::script ? choose("FLAT60K.S8P", "1080") : "CM"), 0) << rig.all_text();
        EXPECT_EQ(rig.run("PM"), 0) << rig.all_text();
        EXPECT_EQ(rig.run("VM"), 0) << rig.all_text();
    }
}

TEST(FlashErrorStatus, ANotBlankByteIsNamedByTheBlankCheck) {
    EngineRig rig;
    ASSERT_EQ(rig.run(choose("FLAT60K.S8P", "1080")), 0);
    ASSERT_EQ(rig.run("EM"), 0);
    rig.target().flash().set_stuck_zero(0x2345, 0x10);
    EXPECT_EQ(rig.run("BM"), exit_code::byte_not_erased);
    EXPECT_TRUE(rig.has_line("Module byte not erased at address $02345 byte is $EF.")) << rig.all_text();
    EXPECT_EQ(rig.run("BR 1080 2344"), 0) << rig.all_text();
}

// ---- the link and the user ----------------------------------------------------------------

TEST(DroppedLink, TheScriptEndsWithItsCodeAndAfterReconnectingTheWindowedProgramGoesOn) {
    {
        EngineRig rig;
        ASSERT_NO_FATAL_FAILURE(prepared(rig, fixture("mixed_records.s19")));
        rig.faults().lost_after_go = true;
        EXPECT_EQ(rig.run("PM"), exit_code::transfer_failed);
        EXPECT_FALSE(rig.has_line("Programmed."));
    }
    BoardSetup setup;
    setup.build = Build::windowed;
    EngineRig rig(setup);
    ASSERT_NO_FATAL_FAILURE(prepared(rig, fixture("mixed_records.s19")));
    rig.faults().lost_after_go = true;
    EXPECT_EQ(rig.run("PM"), exit_code::programming);
    EXPECT_GE(rig.dialog.shown, 1);
    EXPECT_TRUE(rig.has_line("Error during programming.")) << rig.all_text();
    EXPECT_FALSE(rig.has_line("Programmed."));
    rig.queued.queue = {"N"};
    EXPECT_EQ(rig.run("VM"), exit_code::verify_difference);
    // The reconnected target reset: the module is chosen again, and programming completes.
    rig.queued.queue = {data_file("FLAT60K.S8P").string(), "1080"};
    ASSERT_EQ(rig.run("CM"), 0) << rig.all_text();
    EXPECT_EQ(rig.run("PM"), 0) << rig.all_text();
    EXPECT_EQ(rig.run("VM"), 0) << rig.all_text();
}

TEST(EscapeAbort, StopsProgrammingAndTheNextRunCompletes) {
    for (const Build build : {Build::script, Build::windowed}) {
        SCOPED_TRACE(build == Build::script ? "script" : "windowed");
        BoardSetup setup;
        setup.build = build;
        EngineRig rig(setup);
        ASSERT_NO_FATAL_FAILURE(prepared(rig, fixture("flash_demo.s19")));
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
} // namespace varnok::programmer::hcs08::testing
