// Bad input and faults on the simulated HCS08 board: the cases every family shares
// (programmer/common/testing/.../engine_faults.h) over the HCS08 rig and files, and the
// HCS08's own (the secured part erased by the algorithm reader, an unpowered target, the
// blank check).
#include <chrono>

#include <gtest/gtest.h>

#include "engine_rig.h"
#include "programmer/common/testing/engine_faults.h"

namespace varnok::programmer::hcs08::testing {
namespace {


// The HCS08 rig and files the shared cases run over.
struct Hcs08Faults {
    using Rig = EngineRig;
    using Setup = BoardSetup;
    static constexpr const char* algorithm = "FLAT60K.S8P";
    static constexpr const char* base = "1080";
    static constexpr const char* stem = ".S8P";

    // Each case holds a name, an edit made to the text of the algorithm file, the exit code and
    // the lines expected. The edits find their place by the file's own text (S1130100, S1130200,
    // ADDR_RANGE=00000000, VERSION=1.52), so those texts must stay in FLAT60K.S8P. S1130200 is cut
    // two ways: 20 characters in, it has 8 of header and only 6 of its 16 data bytes, so the line
    // is invalid; cut just before it, every remaining line parses and the failure only comes when
    // the module is enabled.
    static std::vector<AlgorithmCase> damaged_algorithms() {
        return {
            {"a changed digit in a routine record",
             [](std::string& b) {
                 // Offset 12 is the first digit of the third data byte, after S1, the count, four
                 // address digits and two bytes. Swapping 0 and 1 keeps the line valid hex, so
                 // only the checksum can give it away.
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
    }

    static fs::path program_file(const fs::path&) { return fixture("mixed_records.s19"); }
    static fs::path long_program_file(const fs::path&) { return fixture("flash_demo.s19"); }
    // A data digit of the second data record changes; its checksum no longer fits.
    static void damage_checksum(std::string& text) {
        // The inner search finds the first data record and the outer one the next. The match
        // starts at the newline, so offset 12 is the second digit of the second data byte; it
        // changes whatever it was and stays a hex digit.
        const auto at = text.find("\nS1", text.find("\nS1") + 1);
        text[at + 12] = text[at + 12] == 'A' ? 'B' : 'A';
    }
    static constexpr std::pair<std::uint32_t, std::uint32_t> checksum_untouched{0x1080, 0x1100};

    // Data on the register block between the two flash pieces.
    static constexpr const char* outside_records = "S1131080000102030405060708090A0B0C0D0E0FE4\n"
                                                   "S11318000102030405060708090A0B0C0D0E0F104C\n";
    // The count 13 hex is 19 bytes: two of address, 16 of data, one checksum. The second record so
    // spans $1800 to $180F, while the first lies inside the module.
    static constexpr const char* outside_message = "Invalid addresses in srecord block from $00001800 to $0000180F.";
    // The second byte of the valid first record, and below it the first byte of the rejected one.
    static constexpr std::uint32_t inside_address = 0x1081;
    static constexpr std::uint32_t outside_address = 0x1800;

    static sim::hcs08::Hcs08Target& part(Rig& rig) { return rig.target(); }
    // The address is cut to 16 bits, so $11080 would read $1080. The optional is always filled
    // here.
    static std::optional<std::uint8_t> flash_byte(Rig& rig, std::uint32_t a) {
        return rig.flash_byte(static_cast<std::uint16_t>(a));
    }
    static sim::cable::LinkFaults& link_faults(Rig& rig) { return rig.faults(); }
    // Protection from $F200 up until the next reset.
    static void protect_upper_flash(Rig& rig) { rig.bdm.target().write_memory(0x1824, AccessSize::byte, 0xF0); }
    // Stops after two of the five address digits, so an error anywhere from $0F000 to $0FFFF fits,
    // which takes in the protected flash from $F200.
    static constexpr const char* verify_error_line = "Verify error at address $0F";
};

// The shared cases reach the rig, files and messages through the static members of Hcs08Faults, so
// a member they use that is missing or misnamed breaks the build.
INSTANTIATE_TYPED_TEST_SUITE_P(Hcs08, EngineFaults, Hcs08Faults);

// ---- the part --------------------------------------------------------------------------------

TEST(SecuredPart, TheScriptErasesItAndProgramsIt) {
    BoardSetup setup;
    // Must be set before the rig is made: its constructor builds the simulated part from the
    // setup.
    setup.secured = true;
    EngineRig rig(setup);
    ASSERT_TRUE(rig.target().secured());
    ASSERT_EQ(rig.run(choose("FLAT60K.S8P", "1080")), 0) << rig.all_text();
    EXPECT_TRUE(rig.has_line("Device is secured. Erasing ... Done.")) << rig.all_text();
    // An erased byte reads $FF, so $FE shows that choosing the module also wrote the option byte
    // after the erase, before any PM.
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
    // Answers are taken in order: the algorithm file, then the reply to the erase question. No
    // base address is queued, because the refusal ends the command first.
    rig.queued.queue = {data_file("FLAT60K.S8P").string(), "N"};
    EXPECT_EQ(rig.run("CM"), exit_code::algorithm_load);
    EXPECT_EQ(rig.queued.questions[1], "Device is secure. Erase?");
    EXPECT_TRUE(rig.has_line("Error loading .S8P file : ")) << rig.all_text();
    EXPECT_FALSE(rig.engine.module().chosen);
    // Asked again, the user agrees: the part is erased and the module chosen.
    rig.queued.queue = {data_file("FLAT60K.S8P").string(), "Y", "1080"};
    // The same rig is used again, so this also shows that a refused erase leaves the engine able
    // to choose a module later.
    EXPECT_EQ(rig.run("CM"), 0) << rig.all_text();
    EXPECT_TRUE(rig.engine.module().chosen);
    EXPECT_FALSE(rig.target().secured());
}

TEST(UnpoweredTarget, TheScriptEndsAndTheWindowedProgramOffersTheConnectionDialog) {
    {
        EngineRig rig;
        {
            // The lock covers only the power change; its scope closes before the command runs, so
            // the simulator is not held while the engine talks to it. The rig connected with power
            // on, so the power is lost between connecting and the first command.
            const auto held = rig.sim->lock();
            rig.target().power_off();
        }
        EXPECT_EQ(rig.run(choose("FLAT60K.S8P", "1080")), exit_code::no_background);
        EXPECT_TRUE(rig.has_line("Cannot enter background mode. Check connnections.")) << rig.all_text();
        // The failed CM is not left active.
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
    // The same fault gives the script build an exit code and the windowed build an exception,
    // since the rig picks its transfer policy by build.
    EXPECT_THROW(rig.run("CM"), CommandException);
    EXPECT_EQ(rig.dialog.shown, 1);
}

TEST(FlashErrorStatus, ANotBlankByteIsNamedByTheBlankCheck) {
    EngineRig rig;
    ASSERT_EQ(rig.run(choose("FLAT60K.S8P", "1080")), 0);
    ASSERT_EQ(rig.run("EM"), 0);
    // Set after the erase, so bit 4 reads 0 in an otherwise blank byte: $FF without $10 is the $EF
    // reported below.
    rig.target().flash().set_stuck_zero(0x2345, 0x10);
    EXPECT_EQ(rig.run("BM"), exit_code::byte_not_erased);
    EXPECT_TRUE(rig.has_line("Module byte not erased at address $02345 byte is $EF.")) << rig.all_text();
    // The range ends one byte before the stuck one, so the check passes although the fault is
    // still there.
    EXPECT_EQ(rig.run("BR 1080 2344"), 0) << rig.all_text();
}

} // namespace
} // namespace varnok::programmer::hcs08::testing
